#pragma once

#include "core/providers/provider_container.h"
#include "features/configs/config_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// The connect dock's current choice, filled by the connect screen.
struct SelectedConnect {
    QString key;    // a configuration's link, or "auto:" + a group id
    QString label;  // the configuration's remark, or the group's label
    bool isFree = false;
    bool persist = true;
    std::optional<QString> groupId;
    std::optional<std::vector<ConfigEntry>> candidates;  // an automatic choice's members
};

// None until the connect screen chooses; the connection controller reads it as the dock's choice.
extern StateProvider<std::optional<SelectedConnect>> selectedConnectProvider;

}  // namespace harlix
