#include "features/configs/imported_configs_controller.h"

#include <QSet>

#include <utility>

namespace harlix {

QCoro::Task<bool> ImportedConfigsController::reorderGroupsByIds(QStringList ids) {
    auto self = shared_from_this();
    co_await ready();
    const std::vector<ImportGroup>& before = state()->groups;
    std::vector<ImportGroup> groups;
    groups.reserve(before.size());
    QSet<QString> placed;
    for (const QString& id : ids) {
        if (placed.contains(id)) continue;
        for (const ImportGroup& g : before) {
            if (g.id != id) continue;
            groups.push_back(g);
            placed.insert(id);
            break;
        }
    }
    // Groups the caller did not know of (made meanwhile) keep their order after the given ones.
    for (const ImportGroup& g : before) {
        if (!placed.contains(g.id)) groups.push_back(g);
    }
    bool same = true;
    for (size_t i = 0; i < groups.size(); ++i) same = same && groups[i].id == before[i].id;
    if (same) co_return true;
    publish(state()->copyWith({.groups = std::move(groups)}));
    co_return co_await _persist();
}

}  // namespace harlix
