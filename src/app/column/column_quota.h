#pragma once

#include <QString>

#include <optional>

#include "app/column/column_texts.h"
#include "core/l10n/strings.h"
#include "features/configs/config_group.h"

namespace harlix {

// The quota bar of a group: it shows what is left, so the fill is 1 − used.
struct ColumnQuota {
    QString name;
    double fill = 0;  // of the track, from the left in every language
    NamedColor color;
    std::optional<QString> ended;     // "Ended · Traffic finished" and the like
    std::optional<QString> left;      // "12.5 GB left"
    std::optional<QString> subtitle;  // with Latin digits
    bool operator==(const ColumnQuota&) const = default;
};

// None when the group has no used fraction.
std::optional<ColumnQuota> columnQuota(const Strings& strings, const std::optional<ConfigGroup>& group);

}  // namespace harlix
