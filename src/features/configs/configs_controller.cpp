/*
 * Starts the connect list, publishes its state and runs the automatic refreshes. create() wires
 * the listeners and launches _init, which shows the cached lists first, then waits for both
 * stores, rebuilds and does the open-time work. Changes are built from current() and handed to
 * setState, which publishes at once or parks them in _pending for the flush timer. Most coroutines
 * hold a shared_ptr to the controller while suspended, and _init checks mounted() after its waits,
 * because dispose() may have run meanwhile.
 */
#include "features/configs/configs_controller.h"

#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/connection_keys.h"

#include <QCoro/QCoroTimer>
#include <QSet>

#include <exception>
#include <utility>

namespace harlix {

using namespace std::chrono_literals;

ConfigsClock ConfigsClock::system() {
    return ConfigsClock{[] {
                            return std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch());
                        },
                        [] { return QDateTime::currentDateTime(); }};
}

std::shared_ptr<ConfigsController> ConfigsController::create(ConfigsControllerParts parts) {
    std::shared_ptr<ConfigsController> controller(new ConfigsController(std::move(parts)));
    // Must follow the construction of the shared_ptr: weak_from_this() gives an empty pointer
    // inside the constructor.
    controller->_listen();
    // The start-up runs on by itself; its end is told through started().
    [](std::shared_ptr<ConfigsController> self) -> QCoro::Task<void> {
        try {
            co_await self->_init();
        } catch (const std::exception& e) {
            dbg::print(u"subs", QStringLiteral("start-up failed: ") + QString::fromUtf8(e.what()));
        }
        // Reached after a logged failure as well, so whoever awaits started() is released even
        // when the start-up broke off.
        if (!self->started_.isSet()) self->started_.set(true);
    }(controller);
    return controller;
}

ConfigsController::ConfigsController(ConfigsControllerParts parts)
    : Notifier<ConfigsState>(ConfigsState{}), parts_(std::move(parts)) {
    _flushTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% early, publishing before the interval has passed.
    _flushTimer.setTimerType(Qt::PreciseTimer);
    _flushTimer.setInterval(parts_.publishEvery);
    QObject::connect(&_flushTimer, &QTimer::timeout, this, [this] { _flush(); });
    _settleTimer.setSingleShot(true);
    _settleTimer.setInterval(parts_.settleAfter);
    QObject::connect(&_settleTimer, &QTimer::timeout, this, [this] { _markSubsSettled(); });
}

ConfigsController::~ConfigsController() = default;

void ConfigsController::_listen() {
    std::weak_ptr<ConfigsController> weak = weak_from_this();
    if (parts_.language) {
        // Group names and subtitles are localised when the groups are built.
        QObject::connect(parts_.language.get(), &NotifierBase::changed, this, [weak] {
            if (auto self = weak.lock()) self->_softRefreshQuiet();
        });
    }
    if (parts_.imported) {
        // The baseline is taken before connecting, so the first change already has a list to be
        // compared with.
        _lastImportedLinks = _importedLinks();
        QObject::connect(parts_.imported.get(), &NotifierBase::changed, this,
                         [this] { _onImportedChanged(); });
    }
}

QStringList ConfigsController::_importedLinks() const {
    QStringList links;
    for (const CustomConfig& c : parts_.imported->state()->configs) links.append(c.uri);
    return links;
}

void ConfigsController::_onImportedChanged() {
    QStringList links = _importedLinks();
    // The new links are remembered before any return, so the next change is compared with this
    // one. From [a, b], [b, a] goes on to the reorder, while [a, b, c] stops at the size and [a,
    // c] at the unknown link.
    const std::optional<QStringList> before = std::exchange(_lastImportedLinks, links);
    if (!before || before->size() != links.size()) return;
    const QSet<QString> known(before->cbegin(), before->cend());
    for (const QString& link : links)
        if (!known.contains(link)) return;
    // The same links in another order; additions and removals rebuild through their callers.
    _reorderImported();
}

QCoro::Task<void> ConfigsController::_init() {
    auto self = shared_from_this();
    _groupOrder = co_await _loadGroupOrder();
    const std::optional<ConfigsState> loaded = co_await _loadCache();
    const ConfigsState cached = loaded.value_or(ConfigsState{});
    if (!mounted()) co_return;
    const auto hasRows = [](const ConfigsState& s) {
        return !s.groups.empty() || !s.importedConfigs.empty();
    };
    const ConfigsState& now = current();
    // A rebuild that came first is newer than the cache.
    ConfigsState chosen = hasRows(now) || !hasRows(cached) ? now : cached;
    // cacheLoaded is set even when the cache was empty or did not read; it says the attempt is
    // over, not that rows were found.
    setState(chosen.copyWith({.cacheLoaded = true}));
    // Started before the waits below, so subsSettled is set after settleAfter even if a store or a
    // download takes longer.
    _settleTimer.start();
    co_await parts_.subscriptions->ready();
    co_await parts_.imported->ready();
    if (!mounted()) co_return;
    co_await softRefresh();
    co_await autoRefreshOnOpen();
}

QCoro::Task<void> ConfigsController::started() {
    auto self = shared_from_this();
    co_await started_;
}

// The reference may point into _pending, which setState and _flush replace, so do not use it after
// either call or across a co_await.
const ConfigsState& ConfigsController::current() const { return _pending ? *_pending : *state(); }

void ConfigsController::setState(ConfigsState s) {
    if (!mounted()) return;
    if (_coalescing) {
        _pending = std::move(s);
        // A running timer is not restarted, otherwise a steady stream of results would postpone
        // the publish for ever. With 120 ms, changes at 0, 50 and 100 ms go out together at about
        // 120 ms.
        if (!_flushTimer.isActive()) _flushTimer.start();
        return;
    }
    // Dropping the pending state loses nothing as long as s was built from current(), which
    // includes it. Left in place, a later flush would publish the older state over this one.
    _flushTimer.stop();
    _pending.reset();
    publish(std::move(s));
}

void ConfigsController::_flush() {
    _flushTimer.stop();
    // _pending is emptied before publishing, so a listener that calls current() or setState works
    // on the published state.
    std::optional<ConfigsState> pending = std::exchange(_pending, std::nullopt);
    if (pending && mounted()) publish(std::move(*pending));
}

void ConfigsController::_coalesce(const std::function<void()>& change) {
    // Restoring the former value instead of false keeps an outer _coalesce in force after a nested
    // one ends. Only the synchronous part of change is covered: code resuming after a co_await
    // runs with the flag already restored.
    const bool outer = std::exchange(_coalescing, true);
    try {
        change();
    } catch (...) {
        _coalescing = outer;
        throw;
    }
    _coalescing = outer;
}

void ConfigsController::_markSubsSettled() {
    _settleTimer.stop();
    if (!mounted()) return;
    // Both the settle timer and autoRefreshOnOpen come here; the second one publishes nothing.
    if (current().subsSettled) return;
    setState(current().copyWith({.subsSettled = true}));
}

QCoro::Task<void> ConfigsController::autoRefreshOnOpen() {
    auto self = shared_from_this();
    co_await parts_.settings->loaded();
    const std::chrono::milliseconds now = parts_.clock.monotonic();
    if (_lastAutoRefresh && now - *_lastAutoRefresh < 15s) co_return;
    // Noted before the work starts, so an overlapping call gives way too. After a run at 100 s, a
    // call at 110 s returns and one at 115 s runs.
    _lastAutoRefresh = now;

    // A copy, since the settings can change during the waits below; autoPing and
    // autoRemoveEndedSubs are read afresh where they are used later.
    const AppSettings s = *parts_.settings->state();
    const int n = _freeSweepCount;
    auto free = refreshFree();
    bool freeAwaited = false;
    // The coroutine reaches its captures through this lambda object, so the lambda has to outlive
    // each await of it; keep it a named local.
    const auto pingFreeAfter = [this, n]() -> QCoro::Task<void> {
        auto keep = shared_from_this();
        if (parts_.settings->state()->autoPing && _freeSweepCount == n) co_await _pingFreeWhenIdle();
    };
    // With tab index 0 the free list is finished before the subscriptions, otherwise after them.
    if (s.lastConnectTabIndex == 0) {
        co_await std::move(free);
        freeAwaited = true;
        co_await pingFreeAfter();
    }

    std::exception_ptr failure;
    try {
        if (s.autoUpdateSubs || s.autoPing || current().isEmpty()) co_await refresh(true);
        if (parts_.settings->state()->autoRemoveEndedSubs) co_await _pruneEndedSubs();
    } catch (...) {
        // The exception is kept until _markSubsSettled has run, so a failed refresh does not leave
        // the lists unsettled. Rethrowing then skips the free list's steps below.
        failure = std::current_exception();
    }
    _markSubsSettled();
    if (failure) std::rethrow_exception(failure);

    if (!freeAwaited) {
        co_await std::move(free);
        co_await pingFreeAfter();
    }
}

QCoro::Task<void> ConfigsController::autoRefreshOnResume(std::chrono::milliseconds away) {
    auto self = shared_from_this();
    // Counts from five minutes away; the 15 s limit of autoRefreshOnOpen still applies.
    if (away >= 300s) co_await autoRefreshOnOpen();
}

QCoro::Task<void> ConfigsController::_pruneEndedSubs() {
    auto self = shared_from_this();
    try {
        const AppSettings settings = *parts_.settings->state();
        const QString lastUri = settings.lastSelectedUri;
        const QString lastGroup = settings.lastSelectedGroup;
        const std::optional<QString> active =
            parts_.connection ? parts_.connection().activeUri : std::optional<QString>{};
        // Keeps a subscription that is selected or in use. For id "7" that means the last group
        // "sub_7", the last link "auto:sub_7", or the last or active link among its own. Values
        // are captured by copy because the predicate is handed to another coroutine.
        auto keep = [lastUri, lastGroup, active](const Subscription& sub) {
            const QString group = QStringLiteral("sub_") + sub.id;
            return lastGroup == group || lastUri == QStringLiteral("auto:") + group ||
                   sub.configUris.contains(lastUri) || (active && sub.configUris.contains(*active));
        };
        const QStringList removed = co_await parts_.subscriptions->pruneEnded(keep);
        if (!removed.isEmpty()) co_await _softRefreshQuiet();
    } catch (const std::exception& e) {
        dbg::print(u"subs", QStringLiteral("prune failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> ConfigsController::_softRefreshQuiet() {
    auto self = shared_from_this();
    _quietSoftRefresh = true;
    co_await softRefresh();
}

void ConfigsController::_setConfig(int groupIndex, int rowIndex, PingedConfig row) {
    const ConfigsState& s = current();
    // The list may have been rebuilt since the caller looked up its indexes, so an outdated
    // position is ignored.
    if (groupIndex < 0 || groupIndex >= int(s.groups.size())) return;
    const ConfigGroup& group = s.groups[size_t(groupIndex)];
    if (rowIndex < 0 || rowIndex >= int(group.configs.size())) return;
    std::vector<ConfigGroup> groups = s.groups;
    std::vector<PingedConfig> rows = group.configs;
    rows[size_t(rowIndex)] = std::move(row);
    groups[size_t(groupIndex)] = group.withConfigs(std::move(rows));
    setState(s.copyWith({.groups = std::move(groups)}));
}

// Tries the exact link over all rows before the connection key, so of two rows sharing a key the
// one with this very link is found. Gives -1 when neither matches.
int ConfigsController::_indexOfConfig(const std::vector<PingedConfig>& rows, const QString& link) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry.uri == link) return int(i);
    const QString key = connKey(link);
    for (size_t i = 0; i < rows.size(); ++i)
        if (connKey(rows[i].entry.uri) == key) return int(i);
    return -1;
}

QCoro::Task<void> ConfigsController::refreshFree(bool quiet) {
    (void)quiet;  // nothing to fetch the free list from
    co_return;
}

QCoro::Task<void> ConfigsController::refreshFreeIfStale() {
    auto self = shared_from_this();
    if (_freeRefreshedAt && parts_.clock.monotonic() - *_freeRefreshedAt < 300s) co_return;
    co_await refreshFree();
}

QCoro::Task<void> ConfigsController::pingFreeAll() {
    auto self = shared_from_this();
    co_await refreshFree(false);
}

QCoro::Task<void> ConfigsController::_pingFreeWhenIdle() {
    auto self = shared_from_this();
    const std::chrono::milliseconds deadline = parts_.clock.monotonic() + 45s;
    // Checks every 250 ms for at most 45 s. The loop also ends at the deadline, hence the second
    // check below: a runner still busy then means no free sweep.
    while (runner().isRunning() && parts_.clock.monotonic() < deadline) {
        auto pause = QCoro::sleepFor(250ms);
        co_await std::move(pause);
    }
    if (!runner().isRunning()) co_await _pingFreeProgressive();
}

QCoro::Task<void> ConfigsController::_pingFreeProgressive() {
    auto self = shared_from_this();
    // With no source the free list is always empty, so no free sweep ever starts.
    if (_freeSweepBusy || current().refreshing || current().freeConfigs.empty()) co_return;
}

void ConfigsController::dispose() {
    _settleTimer.stop();
    _flushTimer.stop();
    // An unpublished state is dropped, not flushed, and both timers are stopped before the base
    // class is disposed.
    _pending.reset();
    Notifier<ConfigsState>::dispose();
}

}  // namespace harlix
