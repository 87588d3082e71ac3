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

namespace harlix {

using namespace std::chrono_literals;

namespace {
const QString kSubPrefix = QStringLiteral("sub_");
const QString kImportedId = QStringLiteral("imported");
}  // namespace

namespace {
// The connection key of each link worked out once per rebuild: a rebuild asks for the same
// link's key several times, and parsing a link is the costly part.
class KeyMemo {
public:
    const QString& of(const QString& link) {
        auto it = keys_.find(link);
        if (it == keys_.end()) it = keys_.insert(link, connKey(link));
        return *it;
    }

private:
    QHash<QString, QString> keys_;
};

template <typename KeyOf>
LatencyIndex indexWith(const std::vector<PingedConfig>& rows, KeyOf&& keyOf) {
    LatencyIndex index;
    index.reserve(qsizetype(rows.size() * 2));
    for (const PingedConfig& row : rows) {
        index.insert(row.entry.uri, row.ping);
        const QString& key = keyOf(row.entry.uri);
        if (key == row.entry.uri) continue;
        const auto it = index.find(key);
        if (it == index.end() || row.ping) index.insert(key, row.ping);
    }
    return index;
}

template <typename KeyOf>
std::optional<int> lookupWith(const LatencyIndex& index, const QString& link, KeyOf&& keyOf) {
    const auto byLink = index.constFind(link);
    if (byLink != index.cend()) return *byLink;
    const auto byKey = index.constFind(keyOf(link));
    if (byKey != index.cend()) return *byKey;
    return std::nullopt;
}

const auto plainKey = [](const QString& link) { return connKey(link); };

// Per group id (and "imported"), then the whole list: the same link in the same group first.
LatencyLookup seedWith(const ConfigsState& s, LatencyIndex index, std::shared_ptr<KeyMemo> memo) {
    auto keyOf = [memo](const QString& link) -> const QString& { return memo->of(link); };
    auto perGroup = std::make_shared<QHash<QString, LatencyIndex>>();
    for (const ConfigGroup& g : s.groups) perGroup->insert(g.id, indexWith(g.configs, keyOf));
    perGroup->insert(kImportedId, indexWith(s.importedConfigs, keyOf));
    auto whole = std::make_shared<const LatencyIndex>(std::move(index));
    return [perGroup, whole, keyOf](const QString& groupId, const QString& link) -> std::optional<int> {
        const auto it = perGroup->constFind(groupId);
        if (it != perGroup->cend() && (it->contains(link) || it->contains(keyOf(link))))
            return lookupWith(*it, link, keyOf);
        return lookupWith(*whole, link, keyOf);
    };
}
}  // namespace

LatencyIndex _latencyIndex(const std::vector<PingedConfig>& rows) { return indexWith(rows, plainKey); }

std::optional<int> _lookupLatency(const LatencyIndex& index, const QString& link) {
    return lookupWith(index, link, plainKey);
}

std::optional<QString> daysLeftLabel(const Strings& strings, const std::optional<QDateTime>& expiry,
                                     const QDateTime& now) {
    if (!expiry) return std::nullopt;
    const qint64 secs = now.secsTo(*expiry);
    if (secs < 0) return std::nullopt;
    if (secs < 24 * 3600) return strings.t(u"endsToday");
    return fmt(strings.t(u"daysLeft"), secs / (24 * 3600));
}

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
    if (fetchState) {
        const auto it = keys.constFind(*fetchState);
        if (it != keys.cend()) return *it;
    }
    return QStringLiteral("emptyGroup");
}

ConfigGroup ConfigsController::_customSubGroup(const Subscription& sub,
                                               const QList<ConfigEntry>& entries) const {
    const Strings strings = parts_.strings();
    const QDateTime now = parts_.clock.now();
    ConfigGroup g;
    g.id = kSubPrefix + sub.id;
    g.name = sub.name.isEmpty() ? strings.t(u"subscriptionDefault") : sub.name;
    g.endedReason = sub.endedReason(now);
    std::optional<QDateTime> expiry;
    if (sub.expireEpoch && *sub.expireEpoch >= 1) expiry = QDateTime::fromSecsSinceEpoch(*sub.expireEpoch);
    const std::optional<QString> daysLeft = daysLeftLabel(strings, expiry, now);
    g.endsSoon = daysLeft && now.secsTo(*expiry) / (24 * 3600) < 4;
    const bool ended = g.endedReason.has_value();
    if (sub.totalBytes && *sub.totalBytes > 0 && sub.usedBytes) {
        const qint64 total = *sub.totalBytes;
        const qint64 used = std::clamp<qint64>(*sub.usedBytes, 0, total);
        g.usedFraction = ended ? 1.0 : std::clamp(double(used) / double(total), 0.0, 1.0);
        g.remainingLabel = formatBytes(total - used);
        g.subtitle = daysLeft;
    } else {
        int servers = 0;
        for (const ConfigEntry& e : entries)
            if (!ConfigParser::isInfoUri(e.uri)) ++servers;
        g.subtitle = daysLeft ? *daysLeft : fmt(strings.t(u"configCount"), servers);
        if (ended) g.usedFraction = 1.0;
    }
    g.kind = GroupKind::customSub;
    g.configs.reserve(size_t(entries.size()));
    for (const ConfigEntry& e : entries) g.configs.push_back(PingedConfig{e, std::nullopt, false});
    g.announce = sub.announce;
    return g;
}

std::vector<ConfigGroup> ConfigsController::_stillListed(std::vector<ConfigGroup> groups) const {
    QSet<QString> listed;
    for (const Subscription& s : *parts_.subscriptions->state()) listed.insert(kSubPrefix + s.id);
    std::erase_if(groups, [&listed](const ConfigGroup& g) {
        return g.id.startsWith(kSubPrefix) && !listed.contains(g.id);
    });
    return groups;
}

LatencyLookup ConfigsController::_seedLookup(LatencyIndex index) const {
    return seedWith(current(), std::move(index), std::make_shared<KeyMemo>());
}

namespace {
// One subscription's download inside a gather: cancelled when it takes too long or when the
// gather's own token fires; its failure leaves the subscription as the store has it.
QCoro::Task<void> refetchOne(std::shared_ptr<SubscriptionsController> subs, QString id,
                             std::optional<HttpCancel> outer) {
    if (outer && outer->isCancelled()) co_return;
    HttpCancel fresh;
    auto slow = std::make_shared<QTimer>();
    slow->setSingleShot(true);
    QObject::connect(slow.get(), &QTimer::timeout, [fresh] {
        if (!fresh.isCancelled()) fresh.cancel();
    });
    slow->start(25s);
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
    slow->stop();
    if (outer) outer->remove(hook);
}
}  // namespace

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
            fetches.push_back(refetchOne(parts_.subscriptions, s.id, cancelToken));
        }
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
    const bool quiet = std::exchange(_quietSoftRefresh, false);
    co_await _softRefresh(!quiet);
}

QCoro::Task<void> ConfigsController::_softRefresh(bool pingNew) {
    auto self = shared_from_this();
    try {
        const GatheredLists gathered = co_await _gather(std::nullopt, false);
        if (!mounted()) co_return;
        const ConfigsState base = current();
        std::vector<PingedConfig> all;
        for (const ConfigGroup& g : base.groups) all.insert(all.end(), g.configs.begin(), g.configs.end());
        all.insert(all.end(), base.importedConfigs.begin(), base.importedConfigs.end());
        auto memo = std::make_shared<KeyMemo>();
        const auto keyOf = [memo](const QString& link) -> const QString& { return memo->of(link); };
        LatencyIndex index = indexWith(all, keyOf);
        QSet<QString> busy;
        for (const PingedConfig& r : all)
            if (r.pinging) busy.insert(r.entry.uri);
        QSet<QString> known;
        for (const ConfigGroup& g : base.groups) known.insert(g.id);
        const QHash<QString, QString> states =
            parts_.fetchStates ? parts_.fetchStates() : QHash<QString, QString>{};

        std::vector<RowTarget> targets;
        const auto unseen = [&index, &keyOf](const QString& link) {
            return !ConfigParser::isInfoUri(link) && !index.contains(link) && !index.contains(keyOf(link));
        };
        if (pingNew) {
            for (const ConfigGroup& g : gathered.groups) {
                if (!known.contains(g.id) || subFetchStateOf(states, g.id)) continue;
                for (const PingedConfig& r : g.configs)
                    if (unseen(r.entry.uri)) targets.push_back({g.id, r.entry.uri});
            }
            for (const PingedConfig& r : gathered.imported)
                if (unseen(r.entry.uri)) targets.push_back({kImportedId, r.entry.uri});
        }
        QSet<QString> pending;
        for (const RowTarget& t : targets) pending.insert(t.groupId + QChar(0) + t.uri);

        const LatencyLookup lookup = seedWith(base, std::move(index), memo);
        const auto carry = [&](const QString& groupId, const PingedConfig& row) {
            return PingedConfig{
                row.entry, lookup(groupId, row.entry.uri),
                busy.contains(row.entry.uri) || pending.contains(groupId + QChar(0) + row.entry.uri)};
        };
        std::vector<ConfigGroup> groups;
        groups.reserve(gathered.groups.size());
        for (const ConfigGroup& g : gathered.groups) {
            std::vector<PingedConfig> rows;
            rows.reserve(g.configs.size());
            for (const PingedConfig& r : g.configs) rows.push_back(carry(g.id, r));
            groups.push_back(g.withConfigs(std::move(rows)));
        }
        std::vector<PingedConfig> imported;
        imported.reserve(gathered.imported.size());
        for (const PingedConfig& r : gathered.imported) imported.push_back(carry(kImportedId, r));

        setState(current().copyWith(
            {.groups = _sortGroups(std::move(groups)), .importedConfigs = std::move(imported)}));
        if (!co_await _persistCache()) co_return;
        if (!targets.empty()) {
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
