/*
 * Merges the configurations and groups of a backup into the imported store and saves the result.
 * Groups are settled first, because the group id of each configuration is checked against them.
 * The task gives the number of configurations added, without the groups, or nullopt when the save
 * failed.
 */
#include "features/configs/imported_configs_controller.h"
#include "features/configs/new_id.h"
#include "vpn_core/parse/connection_keys.h"

#include <QSet>

namespace harlix {

QCoro::Task<std::optional<int>> ImportedConfigsController::importBackup(Json items,
                                                                        std::optional<Json> groups) {
    auto self = shared_from_this();
    co_await ready();
    // Taken after the load, and nothing is awaited from here to publish(), so no change made
    // elsewhere can be overwritten by this copy.
    const ImportedState now = *state();

    QSet<QString> groupIds;
    for (const ImportGroup& g : now.groups) groupIds.insert(g.id);
    std::vector<ImportGroup> takenGroups;
    if (groups && groups->is_array()) {
        for (const Json& item : *groups) {
            if (!item.is_object()) continue;
            ImportGroup g = ImportGroup::fromJson(item);
            // A group of this installation keeps its own name.
            if (g.id.isEmpty() || groupIds.contains(g.id)) continue;
            // Recorded at once, so a repeated id in the backup is taken once and the
            // configurations below may refer to the new group.
            groupIds.insert(g.id);
            takenGroups.push_back(std::move(g));
        }
    }

    // The link decides what is new, never the id.
    QSet<QString> keys, ids;
    keys.reserve(qsizetype(now.configs.size()));
    ids.reserve(qsizetype(now.configs.size()));
    for (const CustomConfig& c : now.configs) {
        keys.insert(connKey(c.uri));
        ids.insert(c.id);
    }
    std::vector<CustomConfig> taken;
    if (items.is_array()) {
        for (const Json& item : items) {
            if (!item.is_object()) continue;
            // Most of a restore is links this store has: those are judged by the link alone,
            // before the dates of the whole record are read.
            const auto uri = item.find("uri");
            const bool plain = uri != item.end() && uri->is_string();
            QString k = plain ? connKey(toQ(uri->get<std::string>())) : QString();
            if (plain && (uri->get_ref<const std::string&>().empty() || keys.contains(k))) continue;
            CustomConfig c = CustomConfig::fromJson(item);
            if (c.uri.isEmpty()) continue;
            if (!plain) k = connKey(c.uri);
            if (keys.contains(k)) continue;
            // Recorded at once as well, so a link that occurs twice in the backup is added once.
            keys.insert(std::move(k));
            // Ids have to stay unique, since rename and remove act on each entry that matches.
            if (ids.contains(c.id)) c.id = newId();
            ids.insert(c.id);
            // A group known neither here nor in the backup would leave a dangling id, so the entry
            // becomes ungrouped.
            if (!groupIds.contains(c.groupId)) c.groupId.clear();
            taken.push_back(std::move(c));
        }
    }
    if (taken.empty() && takenGroups.empty()) co_return 0;

    const int added = int(taken.size());
    std::vector<CustomConfig> configs = std::move(taken);
    // Restored configurations go in front of the present ones, restored groups behind them.
    configs.insert(configs.end(), now.configs.begin(), now.configs.end());
    std::vector<ImportGroup> allGroups = now.groups;
    allGroups.insert(allGroups.end(), takenGroups.begin(), takenGroups.end());
    publish(ImportedState{std::move(configs), std::move(allGroups)});
    if (!co_await _persist()) co_return std::nullopt;
    co_return added;
}

}  // namespace harlix
