#pragma once

#include "core/providers/provider_container.h"
#include "features/configs/config_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// The connect dock's current choice, published by the connect screen after a frame.
struct SelectedConnect {
    QString key;    // a configuration's link, or "auto:" + a group id
    QString label;  // the configuration's remark, or "\u26A1 " + the group's name
    bool isFree = false;
    bool persist = true;  // the user chose it: a connect from it stores it as the last selection
    QString groupId;      // "free", "imported" or a group id; empty for none
    std::optional<std::vector<ConfigEntry>> candidates;  // an automatic choice's members, best first

    // Equal key, label, flags and group, and the same candidate links in the same order; an empty
    // candidate list counts as none.
    bool sameAs(const SelectedConnect& other) const;
};

// Whether a publication of `next` over `current` changes anything.
bool sameChoice(const std::optional<SelectedConnect>& current, const std::optional<SelectedConnect>& next);

// None until the connect screen chooses; the connection controller reads it as the dock's choice.
extern StateProvider<std::optional<SelectedConnect>> selectedConnectProvider;

}  // namespace harlix
