#include "features/configs/configs_controller.h"

#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <exception>
#include <utility>

namespace harlix {

using namespace std::chrono_literals;

namespace {
const QString kImportedId = QStringLiteral("imported");
const QString kFreeId = QStringLiteral("free");

std::vector<PingedConfig> allRows(const ConfigsState& s) {
    std::vector<PingedConfig> rows;
    for (const ConfigGroup& g : s.groups) rows.insert(rows.end(), g.configs.begin(), g.configs.end());
    rows.insert(rows.end(), s.importedConfigs.begin(), s.importedConfigs.end());
    return rows;
}

QString targetKey(const QString& groupId, const QString& link) { return groupId + QChar(0) + link; }
}  // namespace

SweepRunner& ConfigsController::runner() {
    if (!_runner) {
        std::weak_ptr<ConfigsController> weak = weak_from_this();
        _runner = std::make_unique<SweepRunner>(
            [weak](bool busy) {
                auto self = weak.lock();
                if (self && self->mounted() && self->current().sweeping != busy)
                    self->setState(self->current().copyWith({.sweeping = busy}));
            },
            [weak] {
                auto self = weak.lock();
                if (self && self->_fetchCancel && !self->_fetchCancel->isCancelled())
                    self->_fetchCancel->cancel();
            });
    }
    return *_runner;
}

bool ConfigsController::sweeping() const { return _runner && _runner->isRunning(); }

int ConfigsController::_holdFetchCancel(HttpCancel token) {
    _fetchCancel = std::move(token);
    return ++_fetchCancelOwner;
}

void ConfigsController::_releaseFetchCancel(int owner) {
    if (_fetchCancel && _fetchCancelOwner == owner) _fetchCancel.reset();
}

// ---- rows and marks

void ConfigsController::_markPing(const QString& groupId, const QString& link, std::optional<int> ms,
                                  bool pinging) {
    const bool flag = pinging || _pingingUris.contains(link);
    if (_coalescing && _pending) {
        // The state waiting for the publish timer is this controller's own copy: a result changes
        // its row in place instead of copying the whole list again.
        std::vector<PingedConfig>* rows = nullptr;
        if (groupId == kImportedId) {
            rows = &_pending->importedConfigs;
        } else if (groupId == kFreeId) {
            rows = &_pending->freeConfigs;
        } else {
            for (ConfigGroup& g : _pending->groups)
                if (g.id == groupId) {
                    rows = &g.configs;
                    break;
                }
        }
        if (!rows) return;
        const int i = _indexOfConfig(*rows, link);
        if (i < 0) return;
        PingedConfig& row = (*rows)[size_t(i)];
        row.ping = ms;
        row.pinging = flag;
        return;
    }
    const ConfigsState& s = current();
    if (groupId == kImportedId || groupId == kFreeId) {
        const bool imported = groupId == kImportedId;
        std::vector<PingedConfig> rows = imported ? s.importedConfigs : s.freeConfigs;
        const int i = _indexOfConfig(rows, link);
        if (i < 0) return;
        rows[size_t(i)] = PingedConfig{rows[size_t(i)].entry, ms, flag};
        setState(imported ? s.copyWith({.importedConfigs = std::move(rows)})
                          : s.copyWith({.freeConfigs = std::move(rows)}));
        return;
    }
    for (size_t g = 0; g < s.groups.size(); ++g) {
        if (s.groups[g].id != groupId) continue;
        const int i = _indexOfConfig(s.groups[g].configs, link);
        if (i < 0) return;
        _setConfig(int(g), i, PingedConfig{s.groups[g].configs[size_t(i)].entry, ms, flag});
        return;
    }
}

int ConfigsController::_currentLatency(const QString& groupId, const QString& link) const {
    const ConfigsState& s = current();
    const std::vector<PingedConfig>* rows = nullptr;
    if (groupId == kImportedId) {
        rows = &s.importedConfigs;
    } else if (groupId == kFreeId) {
        rows = &s.freeConfigs;
    } else {
        for (const ConfigGroup& g : s.groups)
            if (g.id == groupId) {
                rows = &g.configs;
                break;
            }
    }
    if (!rows) return -2;
    const int i = _indexOfConfig(*rows, link);
    if (i < 0) return -2;
    const std::optional<int>& ping = (*rows)[size_t(i)].ping;
    return ping ? *ping : -1;
}

std::vector<ConfigGroup> ConfigsController::_clearPinging(std::vector<ConfigGroup> groups) const {
    for (ConfigGroup& g : groups)
        for (PingedConfig& r : g.configs) r.pinging = _pingingUris.contains(r.entry.uri);
    return groups;
}

void ConfigsController::_clearAllPinging() {
    const ConfigsState& s = current();
    const auto clear = [this](std::vector<PingedConfig> rows) {
        for (PingedConfig& r : rows) r.pinging = _pingingUris.contains(r.entry.uri);
        return rows;
    };
    setState(s.copyWith({.groups = _clearPinging(s.groups),
                         .importedConfigs = clear(s.importedConfigs),
                         .freeConfigs = clear(s.freeConfigs)}));
}

void ConfigsController::_markStalled(const QString& link, const QString& verdict) {
    _coalesce([&] {
        QMap<QString, QString> stalled = current().stalled;
        stalled.insert(link, verdict);
        setState(current().copyWith({.stalled = std::move(stalled)}));
    });
}

QMap<QString, QString> ConfigsController::_unstall(const QStringList& links) {
    const QMap<QString, QString>& stalled = current().stalled;
    if (stalled.isEmpty()) return {};
    const QSet<QString> measured(links.cbegin(), links.cend());
    QMap<QString, QString> lifted;
    QMap<QString, QString> kept;
    for (auto it = stalled.cbegin(); it != stalled.cend(); ++it)
        (measured.contains(it.key()) ? lifted : kept).insert(it.key(), it.value());
    if (lifted.isEmpty()) return {};
    setState(current().copyWith({.stalled = std::move(kept)}));
    return lifted;
}

void ConfigsController::_restoreStalled(const QMap<QString, QString>& lifted) {
    if (lifted.isEmpty()) return;
    QMap<QString, QString> stalled = lifted;
    // A verdict that came while the sweep ran is newer than the one it lifted.
    const QMap<QString, QString>& now = current().stalled;
    for (auto it = now.cbegin(); it != now.cend(); ++it) stalled.insert(it.key(), it.value());
    setState(current().copyWith({.stalled = std::move(stalled)}));
}

// ---- refresh

QCoro::Task<void> ConfigsController::refresh(bool autoRefresh, bool force) {
    auto self = shared_from_this();
    if (current().refreshing && !(force && !autoRefresh)) co_return;
    SweepRunner::RunOptions options;
    options.yieldIfBusy = autoRefresh;
    // Temporaries stay out of co_await expressions: the compiler has destroyed them twice there.
    SweepRunner::Body body = [self, autoRefresh, force](PingCancelToken token) {
        return self->_refreshBody(autoRefresh, force, std::move(token));
    };
    auto running = runner().run(std::move(body), options);
    co_await std::move(running);
}

QCoro::Task<void> ConfigsController::_refreshBody(bool autoRefresh, bool force, PingCancelToken token) {
    auto self = shared_from_this();
    const HttpCancel request;
    const int owner = _holdFetchCancel(request);
    try {
        auto refreshing = _refresh(autoRefresh, request, force, token);
        co_await std::move(refreshing);
    } catch (...) {
        _releaseFetchCancel(owner);
        throw;
    }
    _releaseFetchCancel(owner);
}

QCoro::Task<void> ConfigsController::_refresh(bool autoRefresh, HttpCancel request, bool force,
                                              PingCancelToken token) {
    auto self = shared_from_this();
    dbg::print(u"sweep", QStringLiteral("refresh force=%1 auto=%2")
                             .arg(force ? u"true" : u"false", autoRefresh ? u"true" : u"false"));
    _sortedInSweep = false;
    const AppSettings settings = *parts_.settings->state();
    const bool download = force || settings.autoUpdateSubs;
    const std::chrono::milliseconds now = parts_.clock.monotonic();
    const bool connected = parts_.connection && parts_.connection().connected;
    const bool recent = autoRefresh && (connected || (_lastFullPing && now - *_lastFullPing < 900s));
    const bool measureAll = force || (settings.autoPing && !recent);

    std::vector<ConfigGroup> groups = current().groups;
    std::vector<PingedConfig> imported = current().importedConfigs;
    std::vector<PingedConfig> before;
    for (const ConfigGroup& g : groups) before.insert(before.end(), g.configs.begin(), g.configs.end());
    before.insert(before.end(), imported.begin(), imported.end());
    const LatencyIndex beforeIndex = _latencyIndex(before);
    setState(current().copyWith({.refreshing = true}));

    // Every way out leaves the list unflagged and not refreshing; a failure still reaches the caller.
    bool gatheredLists = false;
    try {
        if (download || (groups.empty() && imported.empty())) {
            gatheredLists = true;
            std::optional<GatheredLists> gathered;
            try {
                std::optional<std::chrono::seconds> skip;
                if (autoRefresh) skip = 3600s;
                auto gathering = _gather(request, true, skip);
                gathered = co_await std::move(gathering);
            } catch (const std::exception& e) {
                dbg::print(u"sweep", QStringLiteral("gather failed: ") + QString::fromUtf8(e.what()));
            }
            if (!mounted()) co_return;
            if (token.isCancelled()) {
                setState(current().copyWith(
                    {.groups = _stillListed(_clearPinging(current().groups)), .refreshing = false}));
                _markSubsSettled();
                co_await _softRefreshQuiet();
                co_return;
            }
            if (gathered && !gathered->groups.empty()) {
                groups = std::move(gathered->groups);
                imported = std::move(gathered->imported);
            } else if (gathered && !gathered->imported.empty()) {
                groups.clear();
                imported = std::move(gathered->imported);
            } else {
                groups = _stillListed(std::move(groups));
            }
        }

        LatencyIndex seed = beforeIndex;
        // Without a gather the rows are still the ones indexed before, and indexing them again
        // would only hold the loop.
        if (gatheredLists) {
            const LatencyIndex present = _latencyIndex(allRows(current()));
            for (auto it = present.cbegin(); it != present.cend(); ++it) seed.insert(it.key(), it.value());
        }
        const LatencyLookup lookup = _seedLookup(seed);
        const auto rebuild = [&](const QString& groupId, const PingedConfig& r) {
            const QString& link = r.entry.uri;
            bool flag = false;
            if (!_isInfoLink(link))
                flag = measureAll ||
                       (settings.autoPing && !seed.contains(link) && !seed.contains(_connKeyOf(link)));
            return PingedConfig{r.entry, lookup(groupId, link), flag};
        };
        std::vector<ConfigGroup> rebuilt;
        rebuilt.reserve(groups.size());
        for (const ConfigGroup& g : groups) {
            std::vector<PingedConfig> rows;
            rows.reserve(g.configs.size());
            for (const PingedConfig& r : g.configs) rows.push_back(rebuild(g.id, r));
            rebuilt.push_back(g.withConfigs(std::move(rows)));
        }
        std::vector<PingedConfig> rebuiltImported;
        rebuiltImported.reserve(imported.size());
        for (const PingedConfig& r : imported) rebuiltImported.push_back(rebuild(kImportedId, r));
        setState(current().copyWith({.groups = _applyGroupOrder(std::move(rebuilt)),
                                     .importedConfigs = std::move(rebuiltImported),
                                     .refreshing = measureAll}));
        _markSubsSettled();

        if (!measureAll) {
            std::vector<RowTarget> targets;
            for (const ConfigGroup& g : current().groups)
                for (const PingedConfig& r : g.configs)
                    if (r.pinging) targets.push_back({g.id, r.entry.uri});
            for (const PingedConfig& r : current().importedConfigs)
                if (r.pinging) targets.push_back({kImportedId, r.entry.uri});
            if (!targets.empty()) {
                auto measuring = _pingTargets(std::move(targets), token);
                co_await std::move(measuring);
            }
        } else {
            auto failedKnown = std::make_shared<QSet<QString>>();
            auto measuring = _pingProgressive(token, failedKnown, std::move(seed));
            const int measured = co_await std::move(measuring);
            if (!mounted()) co_return;
            if (!token.isCancelled()) _lastFullPing = parts_.clock.monotonic();
            if (token.isCancelled()) {
                std::vector<PingedConfig> rows = current().importedConfigs;
                for (PingedConfig& r : rows) r.pinging = _pingingUris.contains(r.entry.uri);
                setState(current().copyWith({.groups = _clearPinging(current().groups),
                                             .importedConfigs = std::move(rows),
                                             .refreshing = false}));
                co_await _persistCache();
                co_return;
            }
            if (measured >= 1 && !failedKnown->isEmpty()) {
                const auto forget = [&failedKnown](std::vector<PingedConfig>& rows) {
                    for (PingedConfig& r : rows)
                        if (failedKnown->contains(r.entry.uri))
                            r = PingedConfig{r.entry, std::nullopt, false};
                };
                std::vector<ConfigGroup> out = current().groups;
                for (ConfigGroup& g : out) forget(g.configs);
                std::vector<PingedConfig> rows = current().importedConfigs;
                forget(rows);
                setState(current().copyWith({.groups = std::move(out), .importedConfigs = std::move(rows)}));
            }
        }
    } catch (...) {
        if (mounted()) {
            _clearAllPinging();
            setState(current().copyWith({.refreshing = false}));
        }
        throw;
    }
    if (!mounted()) co_return;
    std::vector<ConfigGroup> finalGroups = _sortedInSweep ? current().groups : _sortGroups(current().groups);
    setState(current().copyWith({.groups = std::move(finalGroups), .refreshing = false}));
    co_await _persistCache();
}

QCoro::Task<int> ConfigsController::_pingProgressive(PingCancelToken token,
                                                     std::shared_ptr<QSet<QString>> failedKnown,
                                                     LatencyIndex known) {
    auto self = shared_from_this();
    _sortedInSweep = false;
    auto count = std::make_shared<int>(0);
    QStringList ids;
    QStringList links;
    // A row being measured is never an information line, and after the rebuild that is nearly
    // every row: the flag spares asking about each link again.
    for (const ConfigGroup& g : current().groups)
        for (const PingedConfig& r : g.configs)
            if (r.pinging || !_isInfoLink(r.entry.uri)) {
                ids.append(g.id);
                links.append(r.entry.uri);
            }
    for (const PingedConfig& r : current().importedConfigs)
        if (r.pinging || !_isInfoLink(r.entry.uri)) {
            ids.append(kImportedId);
            links.append(r.entry.uri);
        }
    if (links.isEmpty()) co_return 0;

    const QMap<QString, QString> lifted = _unstall(links);
    std::weak_ptr<ConfigsController> weak = weak_from_this();
    auto onResult = [weak, ids, links, known, failedKnown, count](int i, std::optional<int> ms) {
        auto c = weak.lock();
        if (!c || i < 0 || i >= links.size()) return;
        c->_coalesce([&] {
            const QString& link = links[i];
            if (ms) {
                ++*count;
            } else if (known.value(link) || known.value(_connKeyOf(link))) {
                failedKnown->insert(link);
                return;
            }
            c->_markPing(ids[i], link, ms, false);
        });
    };
    auto onStall = [weak, links](int i, QString verdict) {
        auto c = weak.lock();
        if (c && i >= 0 && i < links.size()) c->_markStalled(links[i], verdict);
    };
    auto onPinged = [weak] {
        auto c = weak.lock();
        if (!c) return;
        c->setState(c->current().copyWith({.groups = c->_sortGroups(c->current().groups)}));
        c->_sortedInSweep = true;
        c->runner().release();
    };
    try {
        auto measuring = parts_.measuring.pingBatch(links, token, onResult, onStall, onPinged);
        co_await std::move(measuring);
    } catch (...) {
        if (mounted()) _clearAllPinging();
        throw;
    }
    if (!mounted()) co_return *count;
    if (token.isCancelled()) _restoreStalled(lifted);
    _clearAllPinging();
    co_return *count;
}

// ---- targets and single rows

QCoro::Task<void> ConfigsController::pingTargets(std::vector<RowTarget> targets) {
    auto self = shared_from_this();
    dbg::print(u"sweep", QStringLiteral("targets %1").arg(targets.size()));
    if (targets.empty()) co_return;
    SweepRunner::RunOptions options;
    options.waitIfBusy = true;
    SweepRunner::Body body = [self, targets](PingCancelToken token) {
        return self->_pingTargets(targets, std::move(token));
    };
    auto running = runner().run(std::move(body), options);
    const bool ran = co_await std::move(running);
    if (ran || !mounted()) co_return;
    for (const RowTarget& t : targets) {
        const int ms = _currentLatency(t.groupId, t.uri);
        if (ms != -2) _markPing(t.groupId, t.uri, ms >= 0 ? std::optional<int>(ms) : std::nullopt, false);
    }
}

QCoro::Task<void> ConfigsController::_pingTargets(std::vector<RowTarget> targets, PingCancelToken token) {
    auto self = shared_from_this();
    QSet<QString> seen;
    std::vector<RowTarget> kept;
    for (RowTarget& t : targets) {
        if (_isInfoLink(t.uri)) continue;
        const QString key = targetKey(t.groupId, t.uri);
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.push_back(std::move(t));
    }
    if (kept.empty()) co_return;
    const auto latencyOf = [this](const RowTarget& t) -> std::optional<std::optional<int>> {
        const int ms = _currentLatency(t.groupId, t.uri);
        if (ms == -2) return std::nullopt;
        return ms >= 0 ? std::optional<int>(ms) : std::nullopt;
    };
    for (const RowTarget& t : kept)
        if (const auto ms = latencyOf(t)) _markPing(t.groupId, t.uri, *ms, true);

    QStringList ids;
    QStringList links;
    for (const RowTarget& t : kept) {
        ids.append(t.groupId);
        links.append(t.uri);
    }
    try {
        const QMap<QString, QString> lifted = _unstall(links);
        std::weak_ptr<ConfigsController> weak = weak_from_this();
        auto onResult = [weak, ids, links](int i, std::optional<int> ms) {
            auto c = weak.lock();
            if (!c || i < 0 || i >= links.size()) return;
            c->_coalesce([&] { c->_markPing(ids[i], links[i], ms, false); });
        };
        auto onStall = [weak, links](int i, QString verdict) {
            auto c = weak.lock();
            if (c && i >= 0 && i < links.size()) c->_markStalled(links[i], verdict);
        };
        auto onPinged = [weak] {
            if (auto c = weak.lock()) c->runner().release();
        };
        auto measuring = parts_.measuring.pingBatch(links, token, onResult, onStall, onPinged);
        co_await std::move(measuring);
        if (mounted() && token.isCancelled()) _restoreStalled(lifted);
    } catch (const std::exception& e) {
        dbg::print(u"sweep", QStringLiteral("targets failed: ") + QString::fromUtf8(e.what()));
    }
    if (!mounted()) co_return;
    for (const RowTarget& t : kept)
        if (const auto ms = latencyOf(t)) _markPing(t.groupId, t.uri, *ms, false);
    co_await _persistCache();
}

QCoro::Task<std::optional<QString>> ConfigsController::pingOne(QString groupId, QString link) {
    auto self = shared_from_this();
    if (_isInfoLink(link)) co_return std::nullopt;
    const int before = _currentLatency(groupId, link);
    if (before == -2) co_return std::nullopt;
    _markPing(groupId, link, before >= 0 ? std::optional<int>(before) : std::nullopt, true);
    _pingingUris.append(link);

    auto result = std::make_shared<std::optional<PingResult>>();
    SweepRunner::RunOptions options;
    options.waitIfBusy = true;
    std::exception_ptr failure;
    try {
        SweepRunner::Body body = [self, link, result](PingCancelToken token) -> QCoro::Task<void> {
            return [](std::shared_ptr<ConfigsController> c, QString l, PingCancelToken t,
                      std::shared_ptr<std::optional<PingResult>> out) -> QCoro::Task<void> {
                auto measuring = c->_pingOneBody(std::move(l), std::move(t));
                *out = co_await std::move(measuring);
            }(self, link, std::move(token), result);
        };
        auto running = runner().run(std::move(body), options);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    _pingingUris.removeOne(link);
    if (!mounted()) co_return std::nullopt;
    if (failure) std::rethrow_exception(failure);
    if (*result) {
        const PingResult r = **result;
        _markPing(groupId, link, r.delay, false);
        co_await _persistCache();
        if (r.delay) co_return std::nullopt;
        co_return r.error.value_or(QString());
    }
    const int now = _currentLatency(groupId, link);
    if (now != -2) _markPing(groupId, link, now >= 0 ? std::optional<int>(now) : std::nullopt, false);
    co_return std::nullopt;
}

QCoro::Task<std::optional<PingResult>> ConfigsController::_pingOneBody(QString link, PingCancelToken token) {
    auto self = shared_from_this();
    // The first of the measurement and the cancellation decides.
    struct Race {
        std::optional<PingResult> result;
        CompletionSignal done;
    };
    auto race = std::make_shared<Race>();
    [](std::shared_ptr<Race> r, ConfigsMeasuring::PingOne measure, QString l) -> QCoro::Task<void> {
        PingResult got;
        try {
            auto measuring = measure(std::move(l));
            got = co_await std::move(measuring);
        } catch (const std::exception& e) {
            got = PingResult::failed(QString::fromUtf8(e.what()));
        }
        if (r->done.isCompleted()) co_return;
        r->result = std::move(got);
        r->done.complete();
    }(race, parts_.measuring.pingOne, link);
    const int hook = token.whenCancelled().onComplete([race] { race->done.complete(); });
    auto waiting = race->done.wait();
    co_await std::move(waiting);
    token.whenCancelled().removeListener(hook);
    std::optional<PingResult> out = race->result;
    co_return out;
}

void ConfigsController::cancelRefresh() {
    ++_runnerGeneration;
    runner().cancel();
    const ConfigsState& s = current();
    if (s.freeLoading)
        setState(s.copyWith(
            {.freeLoading = false, .freeFetchedOnce = true, .freeFetchFailed = s.freeConfigs.empty()}));
}

}  // namespace harlix
