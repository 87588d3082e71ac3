#pragma once

#include <QString>

#include <optional>

#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"
#include "features/configs/configs_state.h"

namespace harlix {

// The part of the lists the column shows: the shown server's row and the group whose quota is
// shown. Rows are values here, so the row compares by link, remark and latency; the group by the
// fields the quota bar reads.
struct ShellPick {
    std::optional<PingedConfig> config;
    std::optional<ConfigGroup> group;

    bool operator==(const ShellPick& other) const;
};

struct ColumnLookup {
    std::optional<ConfigGroup> group;
    std::optional<PingedConfig> row;
};

// The group and row a key stands for; an "auto:" key names its group even when no row resolves.
ColumnLookup _lookup(const ConfigsState& state, const std::optional<QString>& key,
                     const std::optional<QString>& groupId = std::nullopt);

// The pick for the shown key (the active link while live) and the selection's key and group.
ShellPick shellPickOf(const ConfigsState& state, const std::optional<QString>& shownKey,
                      const std::optional<QString>& selectionKey,
                      const std::optional<QString>& selectionGroup);

}  // namespace harlix
