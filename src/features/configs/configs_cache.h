#pragma once

#include "data/models/json.h"
#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"
#include "features/configs/configs_state.h"

#include <optional>
#include <vector>

namespace harlix {

// The lists kept under tolmar_connect_configs, so that a start shows the last list at once.
struct CachedLists {
    std::vector<ConfigGroup> groups;
    std::vector<PingedConfig> imported;
};

inline constexpr const char* kConnectConfigsKey = "tolmar_connect_configs";
inline constexpr const char* kGroupOrderKey = "tolmar_group_order";

// {"groups": [...], "imported": [...]} of the state's groups and imported rows.
Json configsCacheDocument(const ConfigsState& state);

// The lists of a cache document; elements that are no objects are skipped, a key that is not
// an array reads as empty. None when a known key of a group or row has the wrong JSON type:
// then the whole cache does not read.
std::optional<CachedLists> readConfigsCache(const Json& document);

// Caches of earlier versions kept the imported rows as groups of kind imported. When the
// imported list is empty, those groups become the imported list, group by group.
CachedLists migrateOlderCache(CachedLists lists);

}  // namespace harlix
