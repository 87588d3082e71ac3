/*
 * Turns the subscription and imported-config stores into the list the controller publishes.
 * _gather reads both stores, after downloads if asked, and yields bare rows; _softRefresh lays the
 * current state's latencies and busy flags over them, publishes and saves the result, then starts
 * measuring links it has not seen. Latencies are matched by link first and by connection key
 * second, so the helpers lean on one process-wide memo of keys. That memo takes a mutex for its
 * map only, while controller state is read and replaced between suspension points.
 */
#include "features/configs/configs_controller.h"

#include "core/http/http_cancel.h"
#include "core/l10n/text_format.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <mutex>

namespace harlix {

using namespace std::chrono_literals;

namespace {
// A subscription's group id is this prefix plus its id in the store, so subscription "ab" is shown
// as group "sub_ab". subFetchStateOf cuts the prefix off again, because fetch states are stored
// under the bare id.
const QString kSubPrefix = QStringLiteral("sub_");
const QString kImportedId = QStringLiteral("imported");
}  // namespace

namespace {
// Each link's connection key and information-line answer, kept across rebuilds: every rebuild,
// result and ranking asks for them again, and each answer parses the link (the parser's own memo
// holds far fewer links than a large list has). Bounded by starting afresh when it grows past a
// few lists' worth.
class LinkMemo {
public:
    QString keyOf(const QString& link) {
        {
            // The lock covers the look-up only and is dropped while the link is parsed, so a slow
            // parse does not hold up other callers. Two threads may therefore parse the same link
            // at once; the later write just replaces the earlier one.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = facts_.constFind(link);
            if (it != facts_.cend() && it->key) return *it->key;
        }
        QString key = connKey(link);
        std::lock_guard<std::mutex> lock(mutex_);
        slot(link).key = key;
        return key;
    }

    // Both with one look-up when both are known.
    LinkFacts factsOf(const QString& link) {
        std::optional<QString> key;
        std::optional<bool> info;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = facts_.constFind(link);
            if (it != facts_.cend()) {
                key = it->key;
                info = it->info;
            }
        }
        // Only the half that is missing gets worked out. Both halves are then written back,
        // because another caller may have emptied the map between the two locks, and slot() would
        // in that case hand out a blank entry.
        if (key && info) return {*key, *info};
        if (!key) key = connKey(link);
        if (!info) info = ConfigParser::isInfoUri(link);
        std::lock_guard<std::mutex> lock(mutex_);
        Facts& f = slot(link);
        f.key = key;
        f.info = info;
        return {*key, *info};
    }

    bool isInfo(const QString& link) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = facts_.constFind(link);
            if (it != facts_.cend() && it->info) return *it->info;
        }
        const bool info = ConfigParser::isInfoUri(link);
        std::lock_guard<std::mutex> lock(mutex_);
        slot(link).info = info;
        return info;
    }

private:
    // Either half may be absent: keyOf fills in the key alone and isInfo the answer alone. An
    // empty optional means "not asked yet", which differs from a stored false.
    struct Facts {
        std::optional<QString> key;
        std::optional<bool> info;
    };

    // The caller must hold mutex_. The reference is good only until the map changes again, so it
    // is used at once and not kept. Clearing comes before the insert, so the entry handed out is
    // not itself swept away.
    Facts& slot(const QString& link) {
        auto it = facts_.find(link);
        if (it != facts_.end()) return *it;
        if (facts_.size() >= kLimit) facts_.clear();
        return *facts_.insert(link, Facts{});
    }

    // 65536 links. A new link arriving when the map holds that many empties it first, leaving one
    // entry; a link already present does not trigger this.
    static constexpr qsizetype kLimit = 1 << 16;
    std::mutex mutex_;
    QHash<QString, Facts> facts_;
};

LinkMemo& linkMemo() {
    static LinkMemo memo;
    return memo;
}

QString keyOfLink(const QString& link) { return linkMemo().keyOf(link); }

// Latency of a link and of its connection key; a row without latency never replaces what the key
// already has.
void addToIndex(LatencyIndex& index, const QString& link, const QString& key, std::optional<int> ping) {
    // The link's own entry takes the latest row's value, even an empty one; only the shared key
    // entry is protected. Two links with key K, the first at 80 ms and the second unmeasured,
    // leave K at 80 and the second link's entry empty.
    index.insert(link, ping);
    if (key == link) return;
    const auto it = index.find(key);
    if (it == index.end())
        index.insert(key, ping);
    else if (ping)
        *it = ping;
}

LatencyIndex indexOf(const std::vector<PingedConfig>& rows) {
    LatencyIndex index;
    // A row adds at most two entries, its link and its key, hence twice the row count.
    index.reserve(qsizetype(rows.size() * 2));
    for (const PingedConfig& row : rows) addToIndex(index, row.entry.uri, keyOfLink(row.entry.uri), row.ping);
    return index;
}

// The value under the link, else under its key; whether either was there.
bool findIn(const LatencyIndex& index, const QString& link, const QString& key, std::optional<int>& out) {
    // An entry that exists without a latency still counts as found: out becomes empty, the answer
    // is true, and the key is not tried. Callers can thus tell a known but unmeasured link from an
    // unknown one.
    if (const auto it = index.constFind(link); it != index.cend()) {
        out = *it;
        return true;
    }
    if (const auto it = index.constFind(key); it != index.cend()) {
        out = *it;
        return true;
    }
    return false;
}

// Per group id (and "imported"), then the whole list: the same link in the same group first.
struct SeedIndexes {
    QHash<QString, LatencyIndex> perGroup;
    LatencyIndex whole;

    std::optional<int> lookup(const QString& groupId, const QString& link, const QString& key) const {
        std::optional<int> out;
        // A hit in the group ends the search even when its latency is empty, so a row unmeasured
        // in its own group does not borrow a number from another group. The whole list serves only
        // links that are new to the group.
        if (const auto it = perGroup.constFind(groupId); it != perGroup.cend() && findIn(*it, link, key, out))
            return out;
        findIn(whole, link, key, out);
        return out;
    }
};

// The per-group indexes of a state, and, when `whole` is set, the index of all its rows (groups,
// then imported rows) with them: each row's key is worked out once for both.
std::shared_ptr<SeedIndexes> seedIndexes(const ConfigsState& s, bool whole) {
    auto out = std::make_shared<SeedIndexes>();
    const auto add = [&out, whole](LatencyIndex& group, const std::vector<PingedConfig>& rows) {
        group.reserve(qsizetype(rows.size() * 2));
        for (const PingedConfig& row : rows) {
            const QString key = keyOfLink(row.entry.uri);
            addToIndex(group, row.entry.uri, key, row.ping);
            if (whole) addToIndex(out->whole, row.entry.uri, key, row.ping);
        }
    };
    // Counts the rows beforehand, so that filling the whole-list index does not rehash it again
    // and again on a large list.
    if (whole) {
        size_t rows = s.importedConfigs.size();
        for (const ConfigGroup& g : s.groups) rows += g.configs.size();
        out->whole.reserve(qsizetype(rows * 2));
    }
    for (const ConfigGroup& g : s.groups) {
        // A later group with the same id replaces the earlier one's index, as an insert does.
        LatencyIndex index;
        add(index, g.configs);
        out->perGroup.insert(g.id, std::move(index));
    }
    LatencyIndex imported;
    add(imported, s.importedConfigs);
    // Inserted after the groups, so the imported rows own this id whatever ids the groups carry.
    out->perGroup.insert(kImportedId, std::move(imported));
    return out;
}

// The returned function shares ownership of the indexes, so it stays usable after the caller's own
// pointer is gone.
LatencyLookup lookupOver(std::shared_ptr<const SeedIndexes> indexes) {
    return [indexes](const QString& groupId, const QString& link) {
        return indexes->lookup(groupId, link, keyOfLink(link));
    };
}
}  // namespace

QString _connKeyOf(const QString& link) { return linkMemo().keyOf(link); }

bool _isInfoLink(const QString& link) { return linkMemo().isInfo(link); }

LinkFacts _linkFacts(const QString& link) { return linkMemo().factsOf(link); }

LatencyIndex _latencyIndex(const std::vector<PingedConfig>& rows) { return indexOf(rows); }

// An empty answer has two meanings here: the link is not in the index, or it is there without a
// latency.
std::optional<int> _lookupLatency(const LatencyIndex& index, const QString& link) {
    std::optional<int> out;
    findIn(index, link, keyOfLink(link), out);
    return out;
}

// Gives no label without an expiry or once it has passed. Whole days are rounded down: 86399
// seconds left reads as ending today, 86400 as 1 day, and 200000 as 2 days.
std::optional<QString> daysLeftLabel(const Strings& strings, const std::optional<QDateTime>& expiry,
                                     const QDateTime& now) {
    if (!expiry) return std::nullopt;
    const qint64 secs = now.secsTo(*expiry);
    if (secs < 0) return std::nullopt;
    if (secs < 24 * 3600) return strings.t(u"endsToday");
    return fmt(strings.t(u"daysLeft"), secs / (24 * 3600));
}

// Empty for groups that are not subscriptions and for subscriptions with no recorded state.
// Callers use the mere presence of a state as a sign that the first download has not been settled.
std::optional<QString> subFetchStateOf(const QHash<QString, QString>& states, const QString& groupId) {
    if (!groupId.startsWith(kSubPrefix)) return std::nullopt;
    const auto it = states.constFind(groupId.mid(kSubPrefix.size()));
    if (it == states.cend()) return std::nullopt;
    return *it;
}

QString emptySubNoteKey(const std::optional<QString>& fetchState) {
    static const QHash<QString, QString> keys{
        {QStringLiteral("fetching"), QStringLiteral("subFetching")},
        {QStringLiteral("failed"), QStringLiteral("subFetchFailedRow")},
        {QStringLiteral("unreachable"), QStringLiteral("subFetchUnreachable")},
        {QStringLiteral("invalid"), QStringLiteral("subLinkInvalid")},
        {QStringLiteral("empty"), QStringLiteral("subNoServers")}};
    // No state, or a state missing from the table, falls through to the plain empty-group note.
    if (fetchState) {
        const auto it = keys.constFind(*fetchState);
        if (it != keys.cend()) return *it;
    }
    return QStringLiteral("emptyGroup");
}

// Builds the group as the store describes it. The rows carry no latency and no busy flag;
// _softRefresh and pingNewSubs add those from the current state.
ConfigGroup ConfigsController::_customSubGroup(const Subscription& sub,
                                               const QList<ConfigEntry>& entries) const {
    const Strings strings = parts_.strings();
    const QDateTime now = parts_.clock.now();
    ConfigGroup g;
    g.id = kSubPrefix + sub.id;
    g.name = sub.name.isEmpty() ? strings.t(u"subscriptionDefault") : sub.name;
    g.endedReason = sub.endedReason(now);
    std::optional<QDateTime> expiry;
    // An epoch below 1 is treated as no expiry at all, so a zero does not show up as a date in
    // 1970.
    if (sub.expireEpoch && *sub.expireEpoch >= 1) expiry = QDateTime::fromSecsSinceEpoch(*sub.expireEpoch);
    const std::optional<QString> daysLeft = daysLeftLabel(strings, expiry, now);
    // daysLeft is set only when there is an expiry that has not passed, so testing it first makes
    // the dereference valid. The limit is in whole days: 345599 seconds give 3 and count as soon,
    // 345600 give 4 and do not.
    g.endsSoon = daysLeft && now.secsTo(*expiry) / (24 * 3600) < 4;
    const bool ended = g.endedReason.has_value();
    if (sub.totalBytes && *sub.totalBytes > 0 && sub.usedBytes) {
        const qint64 total = *sub.totalBytes;
        // Usage reported outside the quota is pulled into it: 120 used of 100 becomes 100, which
        // leaves 0 remaining and a full bar, and a negative figure becomes 0. An ended
        // subscription shows a full bar whatever it used.
        const qint64 used = std::clamp<qint64>(*sub.usedBytes, 0, total);
        g.usedFraction = ended ? 1.0 : std::clamp(double(used) / double(total), 0.0, 1.0);
        g.remainingLabel = formatBytes(total - used);
        g.subtitle = daysLeft;
    } else {
        // For the subscription's own links the store has counted them once per list: telling an
        // information line parses the link.
        int servers = 0;
        if (entries.size() == sub.configUris.size()) {
            servers = sub.configCount();
        } else {
            for (const ConfigEntry& e : entries)
                if (!_isInfoLink(e.uri)) ++servers;
        }
        g.subtitle = daysLeft ? *daysLeft : fmt(strings.t(u"configCount"), servers);
        if (ended) g.usedFraction = 1.0;
    }
    g.kind = GroupKind::customSub;
    g.configs.reserve(size_t(entries.size()));
    for (const ConfigEntry& e : entries) g.configs.push_back(PingedConfig{e, std::nullopt, false});
    g.announce = sub.announce;
    return g;
}

// Drops subscription groups whose subscription is no longer in the store at the moment of the
// call. Groups without the prefix pass through untouched.
std::vector<ConfigGroup> ConfigsController::_stillListed(std::vector<ConfigGroup> groups) const {
    QSet<QString> listed;
    for (const Subscription& s : *parts_.subscriptions->state()) listed.insert(kSubPrefix + s.id);
    std::erase_if(groups, [&listed](const ConfigGroup& g) {
        return g.id.startsWith(kSubPrefix) && !listed.contains(g.id);
    });
    return groups;
}

// Per-group latencies come from the current state, while the whole-list part is the caller's
// index. That is why seedIndexes is told not to build its own, which would be thrown away.
LatencyLookup ConfigsController::_seedLookup(LatencyIndex index) const {
    std::shared_ptr<SeedIndexes> indexes = seedIndexes(current(), false);
    indexes->whole = std::move(index);
    return lookupOver(std::move(indexes));
}

namespace {
// One subscription's download inside a gather: cancelled when it takes too long or when the
// gather's own token fires; its failure leaves the subscription as the store has it.
QCoro::Task<void> refetchOne(std::shared_ptr<SubscriptionsController> subs, QString id,
                             std::optional<HttpCancel> outer, std::chrono::milliseconds limit) {
    if (outer && outer->isCancelled()) co_return;
    // Each download gets its own token, so the time limit can end this one while its siblings in
    // the same gather carry on. The outer token is hooked to it below, so cancelling the gather
    // reaches it too.
    HttpCancel fresh;
    auto slow = std::make_shared<QTimer>();
    slow->setSingleShot(true);
    QObject::connect(slow.get(), &QTimer::timeout, [fresh] {
        if (!fresh.isCancelled()) fresh.cancel();
    });
    slow->start(limit);
    int hook = -1;
    if (outer)
        hook = outer->onCancel([fresh] {
            if (!fresh.isCancelled()) fresh.cancel();
        });
    try {
        SubRefreshOptions options;
        options.cancelToken = fresh;
        co_await subs->refresh(id, options);
    } catch (const std::exception&) {
    }
    // Reached after success and after a caught failure alike. The timer and the hook both hold the
    // token, so they are taken down once the download no longer needs them.
    slow->stop();
    if (outer) outer->remove(hook);
}
}  // namespace

// Waits until both stores are ready before reading them. Without refetch nothing is downloaded and
// the result mirrors the stores. With skipFresherThan at 60 seconds, a subscription updated 20
// seconds ago is left alone, while one with no update time is downloaded.
QCoro::Task<GatheredLists> ConfigsController::_gather(std::optional<HttpCancel> cancelToken, bool refetch,
                                                      std::optional<std::chrono::seconds> skipFresherThan) {
    auto self = shared_from_this();
    co_await parts_.subscriptions->ready();
    co_await parts_.imported->ready();
    if (refetch) {
        const QDateTime now = parts_.clock.now();
        std::vector<QCoro::Task<void>> fetches;
        for (const Subscription& s : *parts_.subscriptions->state()) {
            if (skipFresherThan && s.updatedAt && s.updatedAt->secsTo(now) < skipFresherThan->count())
                continue;
            fetches.push_back(refetchOne(parts_.subscriptions, s.id, cancelToken, parts_.slowSubscription));
        }
        // QCoro tasks start running when they are called, so the downloads already overlap;
        // awaiting them in turn takes about as long as the slowest. The subscription state is read
        // again afterwards to pick up what they stored.
        for (auto& f : fetches) co_await std::move(f);
    }
    GatheredLists out;
    for (const Subscription& s : *parts_.subscriptions->state())
        out.groups.push_back(_customSubGroup(s, s.entries()));
    for (const CustomConfig& c : parts_.imported->state()->configs)
        out.imported.push_back(PingedConfig{ConfigEntry{c.remark, c.uri}, std::nullopt, false});
    co_return out;
}

QCoro::Task<void> ConfigsController::softRefresh() {
    auto self = shared_from_this();
    // Reads the quiet flag and clears it in one step, so it silences a single rebuild and the next
    // call measures new links again.
    const bool quiet = std::exchange(_quietSoftRefresh, false);
    co_await _softRefresh(!quiet);
}

QCoro::Task<void> ConfigsController::_softRefresh(bool pingNew) {
    auto self = shared_from_this();
    try {
        const GatheredLists gathered = co_await _gather(std::nullopt, false);
        // The controller may have been unmounted while the gather was suspended. From here to
        // setState there is no suspension, so base, the indexes and the busy set all describe one
        // and the same state; base must not be read after the state is replaced.
        if (!mounted()) co_return;
        const ConfigsState& base = current();
        // Latencies by link and key over the whole list and per group, each row's key once.
        const std::shared_ptr<const SeedIndexes> indexes = seedIndexes(base, true);
        const LatencyIndex& index = indexes->whole;
        QSet<QString> busy;
        const auto noteBusy = [&busy](const std::vector<PingedConfig>& rows) {
            for (const PingedConfig& r : rows)
                if (r.pinging) busy.insert(r.entry.uri);
        };
        for (const ConfigGroup& g : base.groups) noteBusy(g.configs);
        noteBusy(base.importedConfigs);
        // Groups already on screen. Rows of a group that is new to the list, or that still has a
        // fetch state, are not measured from here; for a newly added subscription _fetchNewSub
        // leads to pingNewSubs, which does it.
        QSet<QString> known;
        for (const ConfigGroup& g : base.groups) known.insert(g.id);
        const QHash<QString, QString> states =
            parts_.fetchStates ? parts_.fetchStates() : QHash<QString, QString>{};

        // The gathered rows' keys, worked out once for the scan for new rows and for the carry.
        const auto keysOf = [](const std::vector<PingedConfig>& rows) {
            std::vector<QString> keys;
            keys.reserve(rows.size());
            for (const PingedConfig& r : rows) keys.push_back(keyOfLink(r.entry.uri));
            return keys;
        };
        std::vector<std::vector<QString>> groupKeys;
        groupKeys.reserve(gathered.groups.size());
        for (const ConfigGroup& g : gathered.groups) groupKeys.push_back(keysOf(g.configs));
        const std::vector<QString> importedKeys = keysOf(gathered.imported);

        std::vector<RowTarget> targets;
        const auto unseen = [&index](const QString& link, const QString& key) {
            // The index first: telling an information line parses the link.
            return !index.contains(link) && !index.contains(key) && !_isInfoLink(link);
        };
        if (pingNew) {
            for (size_t gi = 0; gi < gathered.groups.size(); ++gi) {
                const ConfigGroup& g = gathered.groups[gi];
                if (!known.contains(g.id) || subFetchStateOf(states, g.id)) continue;
                for (size_t i = 0; i < g.configs.size(); ++i)
                    if (unseen(g.configs[i].entry.uri, groupKeys[gi][i]))
                        targets.push_back({g.id, g.configs[i].entry.uri});
            }
            for (size_t i = 0; i < gathered.imported.size(); ++i)
                if (unseen(gathered.imported[i].entry.uri, importedKeys[i]))
                    targets.push_back({kImportedId, gathered.imported[i].entry.uri});
        }
        // Holds group and link together, so only the targeted row is flagged, whereas busy marks a
        // link wherever it is listed. The zero character keeps the parts apart: "a" with "bc" and
        // "ab" with "c" stay different.
        QSet<QString> pending;
        for (const RowTarget& t : targets) pending.insert(t.groupId + QChar(0) + t.uri);

        const auto carry = [&](const QString& groupId, const PingedConfig& row, const QString& key) {
            const QString& link = row.entry.uri;
            const bool flagged = (!busy.isEmpty() && busy.contains(link)) ||
                                 (!pending.isEmpty() && pending.contains(groupId + QChar(0) + link));
            return PingedConfig{row.entry, indexes->lookup(groupId, link, key), flagged};
        };
        std::vector<ConfigGroup> groups;
        groups.reserve(gathered.groups.size());
        for (size_t gi = 0; gi < gathered.groups.size(); ++gi) {
            const ConfigGroup& g = gathered.groups[gi];
            std::vector<PingedConfig> rows;
            rows.reserve(g.configs.size());
            for (size_t i = 0; i < g.configs.size(); ++i)
                rows.push_back(carry(g.id, g.configs[i], groupKeys[gi][i]));
            groups.push_back(g.withConfigs(std::move(rows)));
        }
        std::vector<PingedConfig> imported;
        imported.reserve(gathered.imported.size());
        for (size_t i = 0; i < gathered.imported.size(); ++i)
            imported.push_back(carry(kImportedId, gathered.imported[i], importedKeys[i]));

        setState(current().copyWith(
            {.groups = _sortGroups(std::move(groups)), .importedConfigs = std::move(imported)}));
        // Measuring starts only when the save answers true.
        if (!co_await _persistCache()) co_return;
        if (!targets.empty()) {
            // The task is not awaited, so the rebuild finishes without waiting for the latencies.
            // The lambda captures nothing and takes its data as parameters, since those live in
            // the coroutine frame while captures would vanish with the temporary lambda. It
            // catches failures itself because nobody awaits it.
            [](std::shared_ptr<ConfigsController> c, std::vector<RowTarget> t) -> QCoro::Task<void> {
                try {
                    co_await c->pingTargets(std::move(t));
                } catch (const std::exception&) {
                }
            }(self, std::move(targets));
        }
    } catch (const std::exception& e) {
        dbg::print(u"subs", QStringLiteral("list rebuild failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace harlix
