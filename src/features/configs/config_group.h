#pragma once

#include "data/models/json.h"
#include "features/configs/config_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// Declaration order is part of the contract; stored by member name. The controller builds only
// customSub; imported is found in caches of earlier versions, free is never built.
enum class GroupKind { customSub, imported, free };

QString groupKindName(GroupKind kind);
std::optional<GroupKind> groupKindFromName(const QString& name);

// One group of the connect list, as the lists show it.
struct ConfigGroup {
    QString id;  // "sub_" + the subscription's id
    QString name;
    std::optional<QString> subtitle;
    std::optional<double> usedFraction;  // 0.0 to 1.0; 1.0 once ended
    std::optional<QString> remainingLabel;
    GroupKind kind = GroupKind::customSub;
    std::vector<PingedConfig> configs;
    std::optional<QString> endedReason;  // "quota" or "expired"
    std::optional<QString> announce;
    bool endsSoon = false;

    ConfigGroup withConfigs(std::vector<PingedConfig> rows) const;

    // Every key always written, in the cache's order; a missing value is null.
    Json toJson() const;
    // None when a known key holds a value of the wrong JSON type.
    static std::optional<ConfigGroup> fromJson(const Json& object);
};

}  // namespace harlix
