#pragma once

#include "core/async_result.h"
#include "core/http/http_cancel.h"
#include "core/l10n/strings.h"
#include "core/state/notifier.h"
#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"
#include "features/configs/configs_state.h"
#include "features/configs/subscription.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/sweep_runner.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AppStorage;
class ImportedConfigsController;
class RowPlaces;
class SettingsController;
class SubscriptionsController;

// What the controller reads of the connection: whether it is up and on which link.
struct ConnectionView {
    bool connected = false;
    std::optional<QString> activeUri;
};

// The measurements, handed in so that a test can script them.
struct ConfigsMeasuring {
    using PingBatch = std::function<QCoro::Task<RealPing::Delays>(
        QStringList, PingCancelToken, RealPing::OnResult, RealPing::OnStall, std::function<void()>)>;
    using PingOne = std::function<QCoro::Task<PingResult>(QString)>;
    PingBatch pingBatch;
    PingOne pingOne;
};

// Elapsed times run on a monotonic clock; stored dates are compared with the wall clock.
struct ConfigsClock {
    std::function<std::chrono::milliseconds()> monotonic;
    std::function<QDateTime()> now;

    static ConfigsClock system();
};

// Everything the controller works with, handed in by its provider (or by a test).
struct ConfigsControllerParts {
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SubscriptionsController> subscriptions;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SettingsController> settings;
    // Tells of every change of the settings' language; may be null.
    std::shared_ptr<NotifierBase> language;
    std::function<Strings()> strings;
    // Subscription id to fetch state.
    std::function<QHash<QString, QString>()> fetchStates;
    // Replaces the whole map of fetch states; may be null.
    std::function<void(QHash<QString, QString>)> setFetchStates;
    std::function<ConnectionView()> connection;
    ConfigsMeasuring measuring;
    ConfigsClock clock = ConfigsClock::system();
    std::chrono::milliseconds publishEvery{120};
    std::chrono::milliseconds settleAfter{20000};
    // One subscription download of a refresh or a group update gives up after this long.
    std::chrono::milliseconds slowSubscription{25000};
    // What an automatic choice may spend waiting for a running sweep and measuring in all.
    std::chrono::milliseconds rankBudget{14000};
};

// Link or connection key to latency.
using LatencyIndex = QHash<QString, std::optional<int>>;
// (group id, link) to latency.
using LatencyLookup = std::function<std::optional<int>(const QString& groupId, const QString& link)>;

// The lists as the stores hold them, rows without latency.
struct GatheredLists {
    std::vector<ConfigGroup> groups;
    std::vector<PingedConfig> imported;
};

// Row order: measured rows first, lower latency first, measured DNS entries after the other
// measured rows.
int compareForList(const PingedConfig& a, const PingedConfig& b);
// Stable: rows that compare equal keep their relative order.
std::vector<PingedConfig> sortedForList(std::vector<PingedConfig> rows);

std::optional<QString> daysLeftLabel(const Strings& strings, const std::optional<QDateTime>& expiry,
                                     const QDateTime& now);
std::optional<QString> subFetchStateOf(const QHash<QString, QString>& states, const QString& groupId);
QString emptySubNoteKey(const std::optional<QString>& fetchState);
// A link's connection key and ConfigParser::isInfoUri, remembered per link for the process: a
// large list asks for them on every rebuild, result and ranking, and each answer parses the link.
QString _connKeyOf(const QString& link);
bool _isInfoLink(const QString& link);
struct LinkFacts {
    QString key;
    bool info = false;
};
LinkFacts _linkFacts(const QString& link);
// A later row with the same link wins; a row without latency never replaces the latency its
// connection key already has.
LatencyIndex _latencyIndex(const std::vector<PingedConfig>& rows);
std::optional<int> _lookupLatency(const LatencyIndex& index, const QString& link);

// Owns and publishes the connect list: built from the two stores, kept in the cache for the next
// start, ordered, and published at most once per publish interval while measurements arrive.
class ConfigsController final : public Notifier<ConfigsState>,
                                public std::enable_shared_from_this<ConfigsController> {
public:
    static std::shared_ptr<ConfigsController> create(ConfigsControllerParts parts);
    ~ConfigsController() override;

    // The state not yet published when there is one, else the published state.
    const ConfigsState& current() const;
    // The batched publish: held back while a coalesced update runs, else published at once.
    void setState(ConfigsState s);
    // Completes when the start-up (cache, rebuild, open-time work) has ended.
    QCoro::Task<void> started();
    bool isStarted() const { return started_.isSet(); }

    QCoro::Task<void> softRefresh();
    QCoro::Task<void> autoRefreshOnOpen();
    QCoro::Task<void> autoRefreshOnResume(std::chrono::milliseconds away);

    // The free list has no source: these complete without a change.
    QCoro::Task<void> refreshFree(bool quiet = true);
    QCoro::Task<void> refreshFreeIfStale();
    QCoro::Task<void> pingFreeAll();

    // Ordering.
    QCoro::Task<bool> reorderGroupsByIds(QStringList ids);
    QCoro::Task<bool> applyLocalOrder();
    void _reorderImported();
    std::vector<ConfigGroup> _sortGroups(std::vector<ConfigGroup> groups) const;
    std::vector<ConfigGroup> _applyGroupOrder(std::vector<ConfigGroup> groups) const;
    QCoro::Task<QStringList> _loadGroupOrder();
    const QStringList& groupOrder() const { return _groupOrder; }

    // The cache.
    QCoro::Task<bool> _persistCache();
    QCoro::Task<std::optional<ConfigsState>> _loadCache();

    // Assembly.
    // refetch downloads every subscription first (except those updated within skipFresherThan);
    // cancelToken gives up the downloads still running.
    QCoro::Task<GatheredLists> _gather(std::optional<HttpCancel> cancelToken = std::nullopt,
                                       bool refetch = true,
                                       std::optional<std::chrono::seconds> skipFresherThan = std::nullopt);
    ConfigGroup _customSubGroup(const Subscription& sub, const QList<ConfigEntry>& entries) const;
    LatencyLookup _seedLookup(LatencyIndex index) const;
    std::vector<ConfigGroup> _stillListed(std::vector<ConfigGroup> groups) const;

    // Row operations.
    void _setConfig(int groupIndex, int rowIndex, PingedConfig row);
    static int _indexOfConfig(const std::vector<PingedConfig>& rows, const QString& link);
    void _markSubsSettled();
    QCoro::Task<void> _softRefreshQuiet();
    QCoro::Task<void> _pruneEndedSubs();
    // Runs `change` with every publish held back to the publish interval.
    void _coalesce(const std::function<void()>& change);

    QCoro::Task<void> _pingFreeWhenIdle();
    QCoro::Task<void> _pingFreeProgressive();

    // Measuring. A forced refresh pre-empts whatever sweep runs; an automatic one gives way.
    QCoro::Task<void> refresh(bool autoRefresh = false, bool force = false);
    QCoro::Task<void> pingTargets(std::vector<RowTarget> targets);
    // None for a latency, a row not found or a measurement that did not happen; else the
    // failure's text (empty when it has none).
    QCoro::Task<std::optional<QString>> pingOne(QString groupId, QString link);
    void cancelRefresh();
    // A sweep body runs, also after it released the runner.
    bool sweeping() const;

    QCoro::Task<void> _pingTargets(std::vector<RowTarget> targets, PingCancelToken token);
    // Rows measured with a latency; links of rows that had one and failed now go to failedKnown.
    // `known`: the latencies the list had, by link and by connection key, before the measuring.
    QCoro::Task<int> _pingProgressive(PingCancelToken token, std::shared_ptr<QSet<QString>> failedKnown,
                                      LatencyIndex known);
    void _markPing(const QString& groupId, const QString& link, std::optional<int> ms, bool pinging);
    // -2 when the row is not found, -1 without a latency.
    int _currentLatency(const QString& groupId, const QString& link) const;
    std::vector<ConfigGroup> _clearPinging(std::vector<ConfigGroup> groups) const;
    void _clearAllPinging();
    void _markStalled(const QString& link, const QString& verdict);
    // Lifts the marks of links about to be measured and gives back what it lifted.
    QMap<QString, QString> _unstall(const QStringList& links);
    void _restoreStalled(const QMap<QString, QString>& lifted);

    // Groups: measuring new subscriptions, a live add, one group's update.
    QCoro::Task<void> pingNewSubs(QSet<QString> ids, std::optional<PingCancelToken> token = std::nullopt);
    // `listed` runs once the pending group is in the lists (before any download), or at once
    // when that URL is stored already.
    QCoro::Task<void> addSubscriptionLive(QString name, QString link, bool adoptTitle,
                                          std::function<void()> listed = {});
    // Subscriptions a live add took in: it measures them itself, so no one else needs to.
    const QSet<QString>& liveAddedSubIds() const { return _liveAddedSubIds; }
    // False when the download failed or gave nothing; true when updated or cancelled.
    QCoro::Task<bool> refreshGroup(QString groupId);
    QCoro::Task<void> _fetchNewSub(QString id, bool adoptTitle = false,
                                   std::optional<PingCancelToken> token = std::nullopt);
    QCoro::Task<void> _pingGroupById(QString groupId, PingCancelToken token);
    QCoro::Task<void> _pingGroup(QString groupId, std::vector<PingedConfig> rows, PingCancelToken token);
    void _settleGroup(const QString& groupId);
    void _idleGroup(const QString& groupId);
    void _sortGroupOnly(const QString& groupId);

    // Ranking for an automatic choice: the given entries best first, stalled servers last unless
    // all are; empty when none is listed any more.
    QCoro::Task<std::vector<ConfigEntry>> rankForAuto(std::vector<ConfigEntry> entries);
    QString _groupOf(const QString& link) const;
    bool _exists(const QString& link) const;
    // Where the rows are, kept while the list keeps its group ids and links.
    std::shared_ptr<const RowPlaces> _places() const;

    SweepRunner& runner();
    void dispose() override;

private:
    explicit ConfigsController(ConfigsControllerParts parts);

    void _listen();
    QCoro::Task<void> _init();
    QCoro::Task<void> _softRefresh(bool pingNew);
    void _flush();
    void _onImportedChanged();
    QCoro::Task<void> _refreshBody(bool autoRefresh, bool force, PingCancelToken token);
    QCoro::Task<void> _refresh(bool autoRefresh, HttpCancel request, bool force, PingCancelToken token);
    QCoro::Task<std::optional<PingResult>> _pingOneBody(QString link, PingCancelToken token);
    QCoro::Task<bool> _refreshGroup(QString groupId, QString subId, PingCancelToken token);
    void _setFetchState(const QString& subId, std::optional<QString> state);
    // Sets _fetchCancel and returns the owner id that _releaseFetchCancel checks.
    int _holdFetchCancel(HttpCancel token);
    void _releaseFetchCancel(int owner);
    QStringList _importedLinks() const;

    ConfigsControllerParts parts_;
    std::optional<ConfigsState> _pending;
    QTimer _flushTimer;
    QTimer _settleTimer;
    bool _coalescing = false;
    bool _quietSoftRefresh = false;
    QStringList _groupOrder;
    QSet<QString> _liveAddedSubIds;
    std::optional<std::chrono::milliseconds> _lastAutoRefresh;
    bool _freeSweepBusy = false;
    bool _freeSweepCancelled = false;
    int _freeSweepCount = 0;
    std::optional<std::chrono::milliseconds> _freeRefreshedAt;
    QStringList _pingingUris;
    std::unique_ptr<SweepRunner> _runner;
    std::optional<QStringList> _lastImportedLinks;
    // The downloads of the running refresh or group update, with the id of whoever set it.
    std::optional<HttpCancel> _fetchCancel;
    int _fetchCancelOwner = 0;
    std::optional<std::chrono::milliseconds> _lastFullPing;
    bool _sortedInSweep = false;
    QHash<QString, int> _groupRefreshSeq;
    int _runnerGeneration = 0;
    mutable std::shared_ptr<RowPlaces> _rowPlaces;
    AsyncResult<bool> started_;
};

}  // namespace harlix
