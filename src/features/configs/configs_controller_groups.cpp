/*
 * Adds, downloads and measures subscription groups. A new subscription is listed as pending, then
 * downloaded, and its outcome is kept as a fetch state or, on success, followed by measuring
 * through pingNewSubs and _pingGroup. An existing group is updated inside a sweep of the shared
 * runner, which may cancel it in favour of another. State is changed by copying the groups,
 * editing the copy and calling setState, and since it can change at any suspension, groups are
 * found again by id instead of by a remembered index.
 */
#include "features/configs/configs_controller.h"

#include "core/app_storage.h"
#include "features/configs/configs_cache.h"
#include "features/configs/new_id.h"
#include "features/configs/subscriptions_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/config_parser.h"

#include <QCoro/QCoroTimer>

#include <exception>
#include <utility>

namespace harlix {

using namespace std::chrono_literals;

namespace {
const QString kSubPrefix = QStringLiteral("sub_");
const QString kFetching = QStringLiteral("fetching");
const QString kEmpty = QStringLiteral("empty");
const QString kImportedId = QStringLiteral("imported");

// Cuts out the first occurrence of the prefix: "sub_ab" gives "ab". An id without the prefix comes
// back unchanged.
QString subIdOf(const QString& groupId) {
    QString id = groupId;
    const qsizetype at = id.indexOf(kSubPrefix);
    if (at >= 0) id.remove(at, kSubPrefix.size());
    return id;
}

// Answers -1 when the group is gone. The index fits only the state it was taken from, so it must
// be looked up again after a co_await.
int groupIndexOf(const ConfigsState& s, const QString& groupId) {
    for (size_t i = 0; i < s.groups.size(); ++i)
        if (s.groups[i].id == groupId) return int(i);
    return -1;
}
}  // namespace

// An empty state removes the entry instead of storing a blank, because readers such as
// refreshGroup test whether the id is present at all. The map is copied, changed and handed back
// whole.
void ConfigsController::_setFetchState(const QString& subId, std::optional<QString> state) {
    if (!parts_.setFetchStates) return;
    QHash<QString, QString> states = parts_.fetchStates ? parts_.fetchStates() : QHash<QString, QString>{};
    if (state) {
        states.insert(subId, *state);
    } else {
        states.remove(subId);
    }
    parts_.setFetchStates(std::move(states));
}

// Ends a measurement that has not been sorted yet: flags are set from _pingingUris, so a link
// still in that set keeps its flag, and the rows are then put in list order.
void ConfigsController::_settleGroup(const QString& groupId) {
    const int g = groupIndexOf(current(), groupId);
    if (g < 0) return;
    std::vector<ConfigGroup> groups = current().groups;
    std::vector<PingedConfig> rows = groups[size_t(g)].configs;
    for (PingedConfig& r : rows) r.pinging = _pingingUris.contains(r.entry.uri);
    groups[size_t(g)] = groups[size_t(g)].withConfigs(sortedForList(std::move(rows)));
    setState(current().copyWith({.groups = std::move(groups)}));
}

// Same flags as _settleGroup but the rows keep their places. It serves groups that were not
// measured or that onPinged has already sorted, where a second sort could move rows under the
// user.
void ConfigsController::_idleGroup(const QString& groupId) {
    const int g = groupIndexOf(current(), groupId);
    if (g < 0) return;
    std::vector<ConfigGroup> groups = current().groups;
    std::vector<PingedConfig> rows = groups[size_t(g)].configs;
    for (PingedConfig& r : rows) r.pinging = _pingingUris.contains(r.entry.uri);
    groups[size_t(g)] = groups[size_t(g)].withConfigs(std::move(rows));
    setState(current().copyWith({.groups = std::move(groups)}));
}

void ConfigsController::_sortGroupOnly(const QString& groupId) {
    const int g = groupIndexOf(current(), groupId);
    if (g < 0) return;
    std::vector<ConfigGroup> groups = current().groups;
    groups[size_t(g)] = groups[size_t(g)].withConfigs(sortedForList(groups[size_t(g)].configs));
    setState(current().copyWith({.groups = std::move(groups)}));
}

QCoro::Task<void> ConfigsController::addSubscriptionLive(QString name, QString link, bool adoptTitle,
                                                         std::function<void()> listed) {
    auto self = shared_from_this();
    co_await parts_.subscriptions->ready();
    const QString trimmed = link.trimmed();
    // The trimmed link is compared with the stored addresses. A match adds nothing, but listed is
    // still called, so the caller is told that the subscription is in the list.
    for (const Subscription& s : *parts_.subscriptions->state()) {
        if (s.url == trimmed) {
            if (listed) listed();
            co_return;
        }
    }
    const QString id = newId();
    // Before the pending entry shows, so that a watcher seeing the new id knows it is live.
    _liveAddedSubIds.insert(id);
    auto adding = parts_.subscriptions->addPending(name, link, id, !adoptTitle);
    co_await std::move(adding);
    _setFetchState(id, kFetching);
    // A saved order exists only once it is non-empty; otherwise there is nothing to update. The
    // new group goes first: with [sub_a, sub_b] and new id c the order becomes [sub_c, sub_a,
    // sub_b].
    if (!_groupOrder.isEmpty()) {
        const QString groupId = kSubPrefix + id;
        QStringList order{groupId};
        for (const QString& other : _groupOrder)
            if (other != groupId) order.append(other);
        _groupOrder = order;
        Json saved = Json::array();
        for (const QString& g : order) saved.push_back(toStd(g));
        Json doc = Json::object();
        doc["order"] = std::move(saved);
        auto writing = parts_.storage->writeJson(QString::fromLatin1(kGroupOrderKey), std::move(doc));
        co_await std::move(writing);
    }
    co_await _softRefreshQuiet();
    // Called once the rebuild is over and before the download starts, so a caller waiting to show
    // the list is not held up by the network.
    if (listed) listed();
    auto fetching = _fetchNewSub(id, adoptTitle);
    co_await std::move(fetching);
}

QCoro::Task<void> ConfigsController::_fetchNewSub(QString id, bool adoptTitle,
                                                  std::optional<PingCancelToken> token) {
    auto self = shared_from_this();
    _setFetchState(id, kFetching);
    // A new state object equal to the old one, so that every watcher shows the fetch state.
    setState(current());
    std::optional<HttpCancel> request;
    int owner = 0;
    // With a token the download belongs to a sweep, so its request is registered through
    // _holdFetchCancel and must be released under the same owner number. Without one, refresh gets
    // no cancel token.
    if (token) {
        request = HttpCancel();
        owner = _holdFetchCancel(*request);
    }
    SubRefreshOptions options;
    options.adoptTitle = adoptTitle;
    options.cancelToken = request;
    SubResult<Subscription> got;
    try {
        auto downloading = parts_.subscriptions->refresh(id, options);
        got = co_await std::move(downloading);
    } catch (const std::exception& e) {
        // An exception is turned into an ordinary failed result, so both kinds of failure pass
        // through the same release and the same recording of a fetch state below.
        got = SubResult<Subscription>::failed(SubFetchError::ofAnswer(QString::fromUtf8(e.what())));
    }
    if (request) _releaseFetchCancel(owner);
    if (!mounted()) co_return;
    if (!got.ok()) {
        _setFetchState(id, subFetchFailureKind(*got.error));
        co_await _softRefreshQuiet();
        co_return;
    }
    // A download that succeeds but brings no links gets its own state, so the group can say it has
    // no servers instead of reporting a failure.
    if (got.value->configUris.isEmpty()) {
        _setFetchState(id, kEmpty);
        co_await _softRefreshQuiet();
        co_return;
    }
    // The state is cleared before measuring: while an entry exists, refreshGroup treats the
    // subscription as not yet fetched and _softRefresh skips its rows.
    _setFetchState(id, std::nullopt);
    if (token && token->isCancelled()) co_return;
    QSet<QString> only;
    only.insert(id);
    auto measuring = pingNewSubs(std::move(only), token);
    co_await std::move(measuring);
}

// Rebuilds the list with the new groups' rows flagged as busy, then measures those groups one
// after another. With a token it already runs inside a sweep and measures directly under it;
// without one, each group asks the runner for a sweep of its own.
QCoro::Task<void> ConfigsController::pingNewSubs(QSet<QString> ids, std::optional<PingCancelToken> token) {
    auto self = shared_from_this();
    dbg::print(u"sweep", QStringLiteral("newSubs %1").arg(ids.size()));
    if (ids.isEmpty()) co_return;
    QSet<QString> newGroups;
    for (const QString& id : ids) newGroups.insert(kSubPrefix + id);

    QStringList order;
    try {
        auto gathering = _gather(std::nullopt, false);
        const GatheredLists gathered = co_await std::move(gathering);
        if (!mounted()) co_return;
        std::vector<PingedConfig> present;
        for (const ConfigGroup& g : current().groups)
            present.insert(present.end(), g.configs.begin(), g.configs.end());
        present.insert(present.end(), current().importedConfigs.begin(), current().importedConfigs.end());
        // Built from the state as it is after the gather, so latencies and flags that changed
        // during the wait are carried over. A link new to its group can take its latency from the
        // same link or key elsewhere in the list.
        const LatencyLookup lookup = _seedLookup(_latencyIndex(present));
        QSet<QString> inFlight;
        for (const PingedConfig& r : present)
            if (r.pinging) inFlight.insert(r.entry.uri);
        std::vector<ConfigGroup> groups;
        for (const ConfigGroup& g : gathered.groups) {
            const bool fresh = newGroups.contains(g.id);
            std::vector<PingedConfig> rows;
            rows.reserve(g.configs.size());
            // In a new group each row except information lines is flagged at once, before its
            // measurement begins. In other groups a row is flagged only if its link was already
            // being measured.
            for (const PingedConfig& r : g.configs) {
                const bool flag =
                    fresh ? !ConfigParser::isInfoUri(r.entry.uri) : inFlight.contains(r.entry.uri);
                rows.push_back(PingedConfig{r.entry, lookup(g.id, r.entry.uri), flag});
            }
            groups.push_back(g.withConfigs(std::move(rows)));
        }
        std::vector<PingedConfig> imported;
        for (const PingedConfig& r : gathered.imported)
            imported.push_back(
                PingedConfig{r.entry, lookup(kImportedId, r.entry.uri), inFlight.contains(r.entry.uri)});
        groups = _sortGroups(std::move(groups));
        // Taken after sorting, so groups are measured in the order in which they are shown.
        for (const ConfigGroup& g : groups)
            if (newGroups.contains(g.id)) order.append(g.id);
        setState(current().copyWith({.groups = std::move(groups), .importedConfigs = std::move(imported)}));
        co_await _persistCache();
    } catch (const std::exception& e) {
        dbg::print(u"sweep", QStringLiteral("newSubs rebuild failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }

    for (const QString& groupId : order) {
        if (!mounted()) co_return;
        if (token) {
            // The groups not measured lose the flags the rebuild gave them.
            if (token->isCancelled()) {
                for (const QString& left : order) _idleGroup(left);
                co_return;
            }
            auto measuring = _pingGroupById(groupId, *token);
            co_await std::move(measuring);
            continue;
        }
        const int g = groupIndexOf(current(), groupId);
        // The group may have been removed or emptied while an earlier one was being measured.
        if (g < 0 || current().groups[size_t(g)].configs.empty()) continue;
        SweepRunner::RunOptions options;
        options.waitIfBusy = true;
        SweepRunner::Body body = [self, groupId](PingCancelToken t) {
            return self->_pingGroupById(groupId, std::move(t));
        };
        auto running = runner().run(std::move(body), options);
        const bool ran = co_await std::move(running);
        // When the runner reports that the body did not run, nothing else would take back the busy
        // flags set by the rebuild.
        if (!ran && mounted()) _idleGroup(groupId);
    }
}

QCoro::Task<void> ConfigsController::_pingGroupById(QString groupId, PingCancelToken token) {
    auto self = shared_from_this();
    dbg::print(u"sweep", QStringLiteral("group ") + groupId);
    const int g = groupIndexOf(current(), groupId);
    if (g < 0 || current().groups[size_t(g)].configs.empty()) co_return;
    // The rows are passed by value, so _pingGroup works on its own copy and is not affected when
    // setState replaces the list.
    auto measuring = _pingGroup(groupId, current().groups[size_t(g)].configs, std::move(token));
    co_await std::move(measuring);
}

QCoro::Task<void> ConfigsController::_pingGroup(QString groupId, std::vector<PingedConfig> rows,
                                                PingCancelToken token) {
    auto self = shared_from_this();
    const int g = groupIndexOf(current(), groupId);
    if (g < 0) co_return;
    QStringList links;
    // Information lines are not measured and do not enter links, so the positions reported by the
    // batch refer to links and not to rows. With rows [info, A, B], result 0 belongs to A.
    for (PingedConfig& r : rows) {
        r.pinging = !ConfigParser::isInfoUri(r.entry.uri);
        if (r.pinging) links.append(r.entry.uri);
    }
    {
        std::vector<ConfigGroup> groups = current().groups;
        groups[size_t(g)] = groups[size_t(g)].withConfigs(std::move(rows));
        setState(current().copyWith({.groups = std::move(groups)}));
    }
    // Shared with onPinged, which may set it while the batch is still running; the code after the
    // batch reads it to choose how to finish.
    auto pinged = std::make_shared<bool>(false);
    try {
        // Keeps what _unstall returned, so that a cancelled measurement can put it back through
        // _restoreStalled.
        const QMap<QString, QString> lifted = _unstall(links);
        std::weak_ptr<ConfigsController> weak = weak_from_this();
        auto onResult = [weak, groupId, links](int i, std::optional<int> ms) {
            // The callback holds only a weak pointer, so by itself it does not keep the controller
            // alive. The inner lambda borrows its variables by reference and is valid only during
            // the _coalesce call.
            auto c = weak.lock();
            if (!c || i < 0 || i >= links.size()) return;
            c->_coalesce([&] { c->_markPing(groupId, links[i], ms, false); });
        };
        auto onStall = [weak, links](int i, QString verdict) {
            auto c = weak.lock();
            if (c && i >= 0 && i < links.size()) c->_markStalled(links[i], verdict);
        };
        auto onPinged = [weak, groupId, pinged] {
            auto c = weak.lock();
            if (!c) return;
            // Sorts as soon as the latencies are in and then releases the runner, although
            // pingBatch itself may not have returned yet.
            c->_sortGroupOnly(groupId);
            *pinged = true;
            c->runner().release();
        };
        auto measuring = parts_.measuring.pingBatch(links, token, onResult, onStall, onPinged);
        co_await std::move(measuring);
        if (mounted() && token.isCancelled()) _restoreStalled(lifted);
    } catch (const std::exception& e) {
        dbg::print(u"sweep", QStringLiteral("group failed: ") + QString::fromUtf8(e.what()));
    }
    if (!mounted()) co_return;
    // If onPinged ran, the rows are already sorted and only the flags need settling. Otherwise, as
    // after a cancel or an exception before that point, sorting is still due.
    if (*pinged) {
        _idleGroup(groupId);
    } else {
        _settleGroup(groupId);
    }
    co_await _persistCache();
}

QCoro::Task<bool> ConfigsController::refreshGroup(QString groupId) {
    auto self = shared_from_this();
    const QString subId = subIdOf(groupId);
    const QHash<QString, QString> states =
        parts_.fetchStates ? parts_.fetchStates() : QHash<QString, QString>{};
    // An id with a fetch state is still waiting for a good first download, so it takes the same
    // route as a new subscription. The answer is then true whatever the download brings; its
    // outcome shows in the fetch state.
    if (states.contains(subId)) {
        SweepRunner::Body fetch = [self, subId](PingCancelToken t) {
            return self->_fetchNewSub(subId, false, std::move(t));
        };
        auto fetching = runner().run(std::move(fetch));
        co_await std::move(fetching);
        co_return true;
    }
    auto result = std::make_shared<bool>(true);
    auto cancelled = std::make_shared<bool>(false);
    const int generation = _runnerGeneration;
    // Both numbers are noted before the sweep starts and compared after it. If a second update of
    // the group raises the count from 1 to 2 meanwhile, the first finds 2 instead of 1 and does
    // not retry.
    const int seq = ++_groupRefreshSeq[groupId];
    // The body may be run twice, so its results go into shared flags. The inner coroutine receives
    // copies as parameters and therefore does not depend on this lambda's captures staying alive
    // while it is suspended.
    const auto body = [self, groupId, subId, result, cancelled](PingCancelToken t) -> QCoro::Task<void> {
        return [](std::shared_ptr<ConfigsController> c, QString g, QString s, PingCancelToken token,
                  std::shared_ptr<bool> out, std::shared_ptr<bool> stopped) -> QCoro::Task<void> {
            auto updating = c->_refreshGroup(g, s, token);
            *out = co_await std::move(updating);
            *stopped = token.isCancelled();
        }(self, groupId, subId, std::move(t), result, cancelled);
    };
    auto running = runner().run(body);
    co_await std::move(running);
    // Pre-empted by another sweep (not by the user, and no newer update of this group): once more,
    // after that sweep.
    if (*cancelled && generation == _runnerGeneration && _groupRefreshSeq.value(groupId) == seq) {
        *cancelled = false;
        auto pause = QCoro::sleepFor(50ms);
        co_await std::move(pause);
        SweepRunner::RunOptions options;
        options.waitIfBusy = true;
        auto retrying = runner().run(body, options);
        co_await std::move(retrying);
    }
    // It starts as true, so a run that never reaches the body does not count as a failed update.
    const bool out = *result;
    co_return out;
}

QCoro::Task<bool> ConfigsController::_refreshGroup(QString groupId, QString subId, PingCancelToken token) {
    auto self = shared_from_this();
    const HttpCancel request;
    // The hold must be released on each way out: after a cancel, after an exception and at the
    // normal end.
    const int owner = _holdFetchCancel(request);
    auto slow = std::make_shared<QTimer>();
    slow->setSingleShot(true);
    QObject::connect(slow.get(), &QTimer::timeout, [request] {
        if (!request.isCancelled()) request.cancel();
    });
    slow->start(parts_.slowSubscription);
    bool ok = false;
    try {
        SubRefreshOptions options;
        options.cancelToken = request;
        auto downloading = parts_.subscriptions->refresh(subId, options);
        const SubResult<Subscription> got = co_await std::move(downloading);
        // An update that answered without error but left emptyFetchAt set does not count as
        // successful, so the list is not rebuilt from it.
        ok = got.ok() && !got.value->emptyFetchAt;
    } catch (const std::exception& e) {
        dbg::print(u"sweep", QStringLiteral("group update failed: ") + QString::fromUtf8(e.what()));
    }
    // The time limit is for the download alone; measuring the group afterwards may take longer.
    slow->stop();
    try {
        if (ok) co_await _softRefreshQuiet();
        // A cancelled update answers true, so stopping it is not reported as a failure. Without a
        // cancel the group is measured even when the download failed, using the rows it already
        // has, and ok still tells the caller about the failure.
        if (token.isCancelled()) {
            _releaseFetchCancel(owner);
            co_return true;
        }
        auto measuring = _pingGroupById(groupId, token);
        co_await std::move(measuring);
    } catch (...) {
        _releaseFetchCancel(owner);
        throw;
    }
    _releaseFetchCancel(owner);
    co_return ok;
}

}  // namespace harlix
