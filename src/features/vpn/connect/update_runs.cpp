/*
 * Refreshes a group and keeps the outcome for a while so that line() can show it. run() clears
 * what the previous run left, waits for the refresh, stores the result with its server count and
 * starts a timer that takes it away again. cancel() leaves a mark that the waiting run picks up,
 * ending without a result. Timers, results and marks are kept per group id, and after the wait
 * nothing is touched unless the screen is still mounted.
 */
#include "features/vpn/connect/update_runs.h"

#include "core/l10n/text_format.h"
#include "features/configs/configs_controller.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

void UpdateRuns::_changed() const {
    if (onChange && context_->mounted()) onChange();
}

bool UpdateRuns::timerRunning(const QString& groupId) const {
    const auto it = updateTimers_.find(groupId);
    return it != updateTimers_.end() && it->second && it->second->isActive();
}

bool UpdateRuns::busy(const ConfigGroup& group) const {
    const ActionParts& p = context_->parts;
    // A sweep makes every group busy, whichever group it was started for.
    if (p.configs->sweeping()) return true;
    for (const PingedConfig& r : group.configs) {
        if (r.pinging) return true;
    }
    const QHash<QString, QString> states = p.fetchStates ? p.fetchStates() : QHash<QString, QString>();
    return subFetchStateOf(states, group.id) == QStringLiteral("fetching");
}

UpdateLine UpdateRuns::line(const ConfigGroup& group) const {
    const ActionContext& c = *context_;
    UpdateLine l;
    l.busy = busy(group);
    if (l.busy) {
        l.key = QStringLiteral("updatingNow");
        l.text = c.t("updatingNow");
        return l;
    }
    const auto it = updateResults_.find(group.id);
    // With no result, because none ran, it was cancelled or its time is over, the line stays
    // empty.
    if (it == updateResults_.end()) return l;
    if (it->second.ok) {
        l.key = QStringLiteral("updatedCount");
        l.text = fmt(c.t("updatedCount"), it->second.servers);
    } else {
        l.key = QStringLiteral("updateFailedShort");
        l.text = c.t("updateFailedShort");
        l.again = true;
    }
    return l;
}

QCoro::Task<void> UpdateRuns::run(ConfigGroup group) {
    // Held in the coroutine so that this object outlives the wait below; it must therefore be
    // owned by a shared_ptr.
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    const QString id = group.id;
    // The previous run's timer has to go first, or it would remove this run's result too early.
    if (auto it = updateTimers_.find(id); it != updateTimers_.end()) {
        if (it->second) it->second->deleteLater();
        updateTimers_.erase(it);
    }
    // A mark left by a cancel that no run picked up would otherwise discard this run's result.
    cancelledUpdates_.remove(id);
    if (updateResults_.erase(id)) _changed();
    std::shared_ptr<ConfigsController> configs = c->parts.configs;
    auto refreshing = configs->refreshGroup(id);
    const bool ok = co_await refreshing;
    if (!c->mounted()) co_return;
    if (cancelledUpdates_.remove(id)) co_return;
    const ConfigGroup* counted = &group;
    // `group` was passed in before the refresh, so the servers are counted in the current list,
    // with `group` as the fallback when the id is gone. The copy keeps `counted` valid.
    const ConfigsState lists = *configs->state();
    for (const ConfigGroup& g : lists.groups) {
        if (g.id == id) {
            counted = &g;
            break;
        }
    }
    int servers = 0;
    // Adds 1 for each link that is not an information entry: three links with one such entry count
    // as 2.
    for (const PingedConfig& r : counted->configs) servers += !ConfigParser::isInfoUri(r.entry.uri);
    updateResults_[id] = UpdateResult{ok, servers};
    _changed();
    auto* timer = new QTimer(c->screen.data());
    timer->setSingleShot(true);
    timer->setInterval(ok ? c->parts.updateShownOk : c->parts.updateShownFailed);
    // The timer belongs to the screen and holds only a weak pointer, so a waiting timer does not
    // keep this object alive.
    std::weak_ptr<UpdateRuns> weak = weak_from_this();
    QObject::connect(timer, &QTimer::timeout, timer, [weak, id, timer] {
        timer->deleteLater();
        auto me = weak.lock();
        if (!me || !me->context_->mounted()) return;
        // The entry is removed only if it is still this timer's own.
        if (auto it = me->updateTimers_.find(id); it != me->updateTimers_.end() && it->second == timer)
            me->updateTimers_.erase(it);
        if (me->updateResults_.erase(id)) me->_changed();
    });
    updateTimers_[id] = timer;
    timer->start();
}

void UpdateRuns::cancel(const ConfigGroup& group) {
    // Marked first: the waiting run finds the mark when the cancelled sweep returns.
    cancelledUpdates_.insert(group.id);
    // This call names no group; the mark alone tells which run to end without a result.
    context_->parts.configs->cancelRefresh();
}

}  // namespace harlix
