/*
 * Builds the cache document from the state's lists, reads it back, and moves the rows of old
 * imported groups into the imported list. Reading and migrating are separate steps:
 * readConfigsCache returns groups of kind imported as they are, and migrateOlderCache has to be
 * run on its result.
 */
#include "features/configs/configs_cache.h"

#include <algorithm>

namespace harlix {

Json configsCacheDocument(const ConfigsState& state) {
    Json groups = Json::array();
    for (const ConfigGroup& g : state.groups) groups.push_back(g.toJson());
    Json imported = Json::array();
    for (const PingedConfig& row : state.importedConfigs) imported.push_back(row.toJson());
    Json doc = Json::object();
    doc["groups"] = std::move(groups);
    doc["imported"] = std::move(imported);
    return doc;
}

std::optional<CachedLists> readConfigsCache(const Json& document) {
    CachedLists lists;
    const auto groups = document.find("groups");
    if (groups != document.end() && groups->is_array()) {
        for (const Json& element : *groups) {
            if (!element.is_object()) continue;
            std::optional<ConfigGroup> g = ConfigGroup::fromJson(element);
            // One unreadable group discards the lists read so far, so a caller never sees part of
            // a cache.
            if (!g) return std::nullopt;
            lists.groups.push_back(std::move(*g));
        }
    }
    const auto imported = document.find("imported");
    if (imported != document.end() && imported->is_array()) {
        for (const Json& element : *imported) {
            if (!element.is_object()) continue;
            std::optional<PingedConfig> row = PingedConfig::fromJson(element);
            if (!row) return std::nullopt;
            lists.imported.push_back(std::move(*row));
        }
    }
    return lists;
}

CachedLists migrateOlderCache(CachedLists lists) {
    const auto isOld = [](const ConfigGroup& g) { return g.kind == GroupKind::imported; };
    // With imported rows already present nothing moves, and groups of kind imported stay among the
    // groups.
    if (!lists.imported.empty() || std::none_of(lists.groups.begin(), lists.groups.end(), isOld))
        return lists;
    std::vector<ConfigGroup> kept;
    for (ConfigGroup& g : lists.groups) {
        if (!isOld(g)) {
            kept.push_back(std::move(g));
            continue;
        }
        // Groups and rows keep their order: subscription A, imported B with two rows and imported
        // C with one give the groups [A] and the imported rows B1, B2, C1.
        for (PingedConfig& row : g.configs) lists.imported.push_back(std::move(row));
    }
    lists.groups = std::move(kept);
    return lists;
}

}  // namespace harlix
