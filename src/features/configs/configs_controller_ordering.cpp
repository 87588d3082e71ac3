#include "features/configs/configs_cache.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"

#include "core/app_storage.h"
#include "core/async_result.h"
#include "core/off_loop.h"
#include "platform/debug_console.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>
#include <numeric>

namespace harlix {

int compareForList(const PingedConfig& a, const PingedConfig& b) {
    if (a.ping.has_value() != b.ping.has_value()) return a.ping ? -1 : 1;
    if (!a.ping) return 0;
    const bool dnsA = a.isDnsOnly();
    const bool dnsB = b.isDnsOnly();
    if (dnsA != dnsB) return dnsA ? 1 : -1;
    return *a.ping < *b.ping ? -1 : (*a.ping > *b.ping ? 1 : 0);
}

std::vector<PingedConfig> sortedForList(std::vector<PingedConfig> rows) {
    // isDnsOnly parses the link; work it out once per row, not once per comparison.
    struct Key {
        std::optional<int> ping;
        bool dns;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (const PingedConfig& r : rows) keys.push_back({r.ping, r.ping && r.isDnsOnly()});
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](size_t i, size_t j) {
        const Key& a = keys[i];
        const Key& b = keys[j];
        if (a.ping.has_value() != b.ping.has_value()) return a.ping.has_value();
        if (!a.ping) return false;
        if (a.dns != b.dns) return b.dns;
        return *a.ping < *b.ping;
    });
    std::vector<PingedConfig> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    return sorted;
}

std::vector<ConfigGroup> ConfigsController::_sortGroups(std::vector<ConfigGroup> groups) const {
    for (ConfigGroup& g : groups) g.configs = sortedForList(std::move(g.configs));
    return _applyGroupOrder(std::move(groups));
}

namespace {
// The groups named by `ids` in that order (each once), then the rest in the order given.
std::vector<ConfigGroup> orderedBy(std::vector<ConfigGroup> groups, const QStringList& ids) {
    QHash<QString, size_t> byId;
    for (size_t i = 0; i < groups.size(); ++i)
        if (!byId.contains(groups[i].id)) byId.insert(groups[i].id, i);
    std::vector<bool> taken(groups.size(), false);
    std::vector<ConfigGroup> out;
    out.reserve(groups.size());
    for (const QString& id : ids) {
        const auto it = byId.constFind(id);
        if (it == byId.cend() || taken[*it]) continue;
        taken[*it] = true;
        out.push_back(std::move(groups[*it]));
    }
    for (size_t i = 0; i < groups.size(); ++i)
        if (!taken[i]) out.push_back(std::move(groups[i]));
    return out;
}
}  // namespace

std::vector<ConfigGroup> ConfigsController::_applyGroupOrder(std::vector<ConfigGroup> groups) const {
    if (_groupOrder.isEmpty()) return groups;
    return orderedBy(std::move(groups), _groupOrder);
}

QCoro::Task<QStringList> ConfigsController::_loadGroupOrder() {
    auto self = shared_from_this();
    const std::optional<Json> doc = co_await parts_.storage->readJson(QString::fromLatin1(kGroupOrderKey));
    QStringList order;
    if (!doc) co_return order;
    const auto it = doc->find("order");
    if (it == doc->end() || !it->is_array()) co_return order;
    for (const Json& id : *it) order.append(id.is_string() ? toQ(id.get<std::string>()) : toQ(id.dump()));
    co_return order;
}

QCoro::Task<bool> ConfigsController::reorderGroupsByIds(QStringList ids) {
    auto self = shared_from_this();
    std::vector<ConfigGroup> groups = orderedBy(current().groups, ids);
    QStringList order;
    for (const ConfigGroup& g : groups) order.append(g.id);
    _groupOrder = order;
    setState(current().copyWith({.groups = std::move(groups)}));
    Json saved = Json::array();
    for (const QString& id : order) saved.push_back(toStd(id));
    Json doc = Json::object();
    doc["order"] = std::move(saved);
    if (!co_await parts_.storage->writeJson(QString::fromLatin1(kGroupOrderKey), std::move(doc)))
        co_return false;
    co_return co_await _persistCache();
}

void ConfigsController::_reorderImported() {
    const QStringList links = _importedLinks();
    const std::vector<PingedConfig>& rows = current().importedConfigs;
    QHash<QString, QList<size_t>> byLink;
    for (size_t i = 0; i < rows.size(); ++i) byLink[rows[i].entry.uri].append(i);
    std::vector<bool> taken(rows.size(), false);
    std::vector<PingedConfig> out;
    out.reserve(rows.size());
    for (const QString& link : links) {
        auto it = byLink.find(link);
        if (it == byLink.end() || it->isEmpty()) continue;
        const size_t i = it->takeFirst();
        taken[i] = true;
        out.push_back(rows[i]);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (!taken[i]) out.push_back(rows[i]);
    setState(current().copyWith({.importedConfigs = std::move(out)}));
}

QCoro::Task<bool> ConfigsController::applyLocalOrder() {
    auto self = shared_from_this();
    _reorderImported();
    co_return co_await _persistCache();
}

namespace {
// Cache writes leave the event loop for their encoding, yet reach the store in the order they
// were asked for: one encoding at a time, each handed to the store as it ends (the store takes
// the value when called). Writes queued behind a running encoding for the same store are carried
// by the newest of them, whose outcome they all share.
struct CacheWrite {
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<const ConfigsState> state;
    std::shared_ptr<AsyncResult<bool>> done;
};

struct CacheWrites {
    std::deque<CacheWrite> queue;  // touched on the event loop only
    bool pumping = false;
};

CacheWrites& cacheWrites() {
    static CacheWrites writes;
    return writes;
}

QCoro::Task<void> tellOutcome(QCoro::Task<bool> writing,
                              std::vector<std::shared_ptr<AsyncResult<bool>>> waiting) {
    const bool ok = co_await writing;
    for (const auto& done : waiting) done->set(ok);
}

QCoro::Task<void> pumpCacheWrites() {
    CacheWrites& writes = cacheWrites();
    writes.pumping = true;
    while (!writes.queue.empty()) {
        CacheWrite job = std::move(writes.queue.front());
        writes.queue.pop_front();
        std::vector<std::shared_ptr<AsyncResult<bool>>> carried{job.done};
        while (!writes.queue.empty() && writes.queue.front().storage == job.storage) {
            job.state = std::move(writes.queue.front().state);
            carried.push_back(std::move(writes.queue.front().done));
            writes.queue.pop_front();
        }
        auto encoding = runOffLoop([state = job.state] { return dumpJson(configsCacheDocument(*state)); },
                                   OffLoopOptions{});
        OffLoopResult<QString> text = co_await encoding;
        if (!text.value) {
            dbg::print(dbg::storage, QStringLiteral("connect list cache not encoded: ") + text.error);
            for (const auto& done : carried) done->set(false);
            continue;
        }
        // Not awaited here: a store that goes away never answers, and must not hold the others up.
        tellOutcome(job.storage->write(QString::fromLatin1(kConnectConfigsKey), std::move(*text.value)),
                    std::move(carried));
    }
    writes.pumping = false;
}
}  // namespace

QCoro::Task<bool> ConfigsController::_persistCache() {
    auto self = shared_from_this();
    // The state as it is now; only its encoding waits for a thread.
    auto done = std::make_shared<AsyncResult<bool>>();
    CacheWrites& writes = cacheWrites();
    writes.queue.push_back({parts_.storage, std::make_shared<const ConfigsState>(current()), done});
    if (!writes.pumping) pumpCacheWrites();
    co_return co_await *done;
}

QCoro::Task<std::optional<ConfigsState>> ConfigsController::_loadCache() {
    auto self = shared_from_this();
    // Read on the event loop: a wait here would let a rebuild of the stores' lists come first and
    // set the cached latencies aside.
    const std::optional<Json> doc =
        co_await parts_.storage->readJson(QString::fromLatin1(kConnectConfigsKey));
    if (!doc) co_return ConfigsState{};
    std::optional<CachedLists> lists = readConfigsCache(*doc);
    // A wrong type in a known key: the whole cache does not read.
    if (!lists) co_return std::nullopt;
    CachedLists migrated = migrateOlderCache(std::move(*lists));
    ConfigsState s;
    s.groups = _applyGroupOrder(std::move(migrated.groups));
    s.importedConfigs = std::move(migrated.imported);
    co_return s;
}

}  // namespace harlix
