#include "core/endpoint/endpoint_manager.h"

#include <QMap>

#include <algorithm>
#include <chrono>

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_pins.h"
#include "core/http/http_client.h"
#include "platform/debug_console.h"

namespace harlix {

namespace {

using namespace std::chrono_literals;

void trace(const QString& text) { dbg::print(dbg::endpoint, text); }

// Clears a flag however the coroutine that set it ends.
struct FlagReset {
    bool& flag;
    ~FlagReset() { flag = false; }
};

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(u'/')) text.chop(1);
    return text;
}

}  // namespace

std::shared_ptr<EndpointManager> EndpointManager::create(AppStorage& store, Parts parts, HttpClient& http) {
    return std::shared_ptr<EndpointManager>(new EndpointManager(store, std::move(parts), http));
}

EndpointManager::EndpointManager(AppStorage& store, Parts parts, HttpClient& http)
    : store_(store), parts_(std::move(parts)), http_(http) {}

std::shared_ptr<EndpointManager> EndpointManager::standard(AppStorage& store,
                                                           std::function<void(AppEnv)> publish,
                                                           HttpClient& http, const BuiltinValues& builtin) {
    AppStorage* settings = &store;
    Parts parts{
        .publish = std::move(publish),
        .storedOrigin = [settings]() { return readStoredBackendOrigin(*settings); },
        .fetcher = BootstrapResolver::fromBuiltin(http, builtin),
        .resolver = DohResolver::fromBuiltin(http, builtin),
        .seeds = builtinSeeds(builtin),
        .defaultOrigin = defaultBackendOrigin(builtin),
    };
    return create(store, std::move(parts), http);
}

QList<Endpoint> EndpointManager::builtinSeeds(const BuiltinValues& builtin) {
    QList<Endpoint> seeds;
    if (const auto front = builtin.frontOrigin())
        seeds.append(Endpoint(*front, 100, EndpointType::cfFront, builtin.frontIp()));
    if (const auto origin = builtin.defaultBackendOrigin())
        seeds.append(Endpoint(*origin, 50, EndpointType::direct));
    return seeds;
}

void EndpointManager::_apply(const Endpoint& endpoint) {
    trace(QStringLiteral("using %1").arg(endpoint.toString()));
    if (parts_.publish) parts_.publish(AppEnv::forOrigin(endpoint.origin()));
}

QCoro::Task<std::optional<QString>> EndpointManager::_safeReadManual() {
    if (!parts_.storedOrigin) co_return std::nullopt;
    const std::optional<QString> stored = co_await parts_.storedOrigin();
    if (!stored) co_return std::nullopt;
    const QString origin = stored->trimmed();
    if (origin.isEmpty() || origin == parts_.defaultOrigin) co_return std::nullopt;
    co_return withoutTrailingSlashes(origin);
}

QList<Endpoint> EndpointManager::_mergeWithSeed(const QList<Endpoint>& seeds,
                                                const std::optional<EndpointDoc>& document) {
    QList<Endpoint> merged;
    auto put = [&merged](const Endpoint& endpoint) {
        auto at = std::find(merged.begin(), merged.end(), endpoint);
        if (at == merged.end())
            merged.append(endpoint);
        else
            *at = endpoint;
    };
    for (const Endpoint& seed : seeds) put(seed);
    if (document)
        for (const Endpoint& endpoint : document->ranked()) put(endpoint);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Endpoint& a, const Endpoint& b) { return a.priority() > b.priority(); });
    return merged;
}

void EndpointManager::_setPool(QList<Endpoint> list) {
    pool_ = std::move(list);
    QMap<QString, QString> pins;
    for (const Endpoint& endpoint : pool_)
        if (const auto ip = endpoint.pinnedIp()) pins.insert(endpoint.host(), *ip);
    EndpointPins::replaceAll(pins);
}

std::optional<Endpoint> EndpointManager::_pickCurrent(const QList<Endpoint>& pool,
                                                      const std::optional<QString>& lastGood) {
    if (pool.isEmpty()) return std::nullopt;
    if (lastGood)
        for (const Endpoint& endpoint : pool)
            if (endpoint.origin() == *lastGood) return endpoint;
    return pool.first();
}

std::optional<qsizetype> EndpointManager::_indexOf(const QString& origin) const {
    for (qsizetype i = 0; i < pool_.size(); ++i)
        if (pool_[i].origin() == origin) return i;
    return std::nullopt;
}

QCoro::Task<std::optional<EndpointDoc>> EndpointManager::_readCache() {
    const std::optional<QString> text = co_await store_.read(QString::fromLatin1(kDocumentKey));
    if (!text || text->isEmpty()) co_return std::nullopt;
    const std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_object()) co_return std::nullopt;
    auto read = EndpointDoc::fromJson(*json);
    if (auto* error = std::get_if<EndpointDocError>(&read)) {
        trace(QStringLiteral("cached endpoint document unreadable: %1").arg(error->text));
        co_return std::nullopt;
    }
    co_return std::get<EndpointDoc>(std::move(read));
}

QCoro::Task<std::optional<QString>> EndpointManager::_readLastGood() {
    co_return co_await store_.read(QString::fromLatin1(kLastGoodKey));
}

void EndpointManager::_storeLastGood(const QString& origin) {
    // Not waited for: a slow disk must not hold up the request that answered.
    store_.write(QString::fromLatin1(kLastGoodKey), origin);
}

QCoro::Task<void> EndpointManager::initialize() {
    auto self = shared_from_this();
    if (initialized_) co_return;
    initialized_ = true;
    if (const std::optional<QString> fixed = co_await _safeReadManual()) {
        manual_ = true;
        const Endpoint endpoint(*fixed, kManualPriority, EndpointType::direct);
        current_ = endpoint;
        _setPool({endpoint});
        trace(QStringLiteral("fixed backend origin %1").arg(*fixed));
        _apply(endpoint);
        startupDone_.set(true);
        co_return;
    }
    const std::optional<EndpointDoc> cached = co_await _readCache();
    _setPool(_mergeWithSeed(parts_.seeds, cached));
    const std::optional<QString> lastGood = co_await _readLastGood();
    current_ = _pickCurrent(pool_, lastGood);
    if (current_) _apply(*current_);
    _healthCheckThenRefresh();
}

QCoro::Task<void> EndpointManager::startupCheckDone() {
    auto self = shared_from_this();
    co_await startupDone_;
}

QCoro::Task<void> EndpointManager::_healthCheckThenRefresh() {
    auto self = shared_from_this();
    bool reachable = false;
    if (current_) reachable = co_await _canReach(*current_);
    if (!reachable) co_await _pickFirstReachable();
    co_await _refreshPool();
    startupDone_.set(true);
}

QCoro::Task<void> EndpointManager::_pickFirstReachable() {
    auto self = shared_from_this();
    const QList<Endpoint> candidates = pool_;
    for (const Endpoint& endpoint : candidates) {
        if (!co_await _canReach(endpoint)) continue;
        current_ = endpoint;
        _apply(endpoint);
        _storeLastGood(endpoint.origin());
        co_return;
    }
    trace(QStringLiteral("no endpoint of %1 reachable").arg(candidates.size()));
}

QCoro::Task<bool> EndpointManager::_canReach(Endpoint endpoint) {
    auto self = shared_from_this();
    const QString host = endpoint.host();
    const std::optional<QString> own = endpoint.pinnedIp();
    if (own)
        EndpointPins::setOne(host, *own);
    else
        EndpointPins::removeOne(host);
    if (co_await _isHealthy(endpoint)) co_return true;

    // The name may be poisoned or moved: try what DNS over HTTPS says it is now.
    const QStringList addresses = co_await parts_.resolver.resolveA(host);
    int tried = 0;
    for (const QString& address : addresses) {
        if (tried == 2) break;
        if (EndpointPins::ipFor(host) == address) continue;
        ++tried;
        EndpointPins::setOne(host, address);
        if (co_await _isHealthy(endpoint)) co_return true;
    }

    EndpointPins::removeOne(host);
    if (!own) co_return false;
    // The built-in address may be the one that moved; ordinary name resolution may still work.
    if (co_await _isHealthy(endpoint)) co_return true;
    EndpointPins::setOne(host, *own);
    co_return false;
}

QCoro::Task<bool> EndpointManager::_isHealthy(Endpoint endpoint) {
    auto self = shared_from_this();
    HttpRequest request;
    request.url = QUrl(endpoint.origin() + QStringLiteral("/api/status"));
    request.headers.append(HttpHeader{"User-Agent", "Quindle/1.0"});
    request.connectTimeout = 4s;
    request.responseTimeout = 4s;
    request.receiveTimeout = 4s;
    request.maxRedirects = 0;  // a redirect is a reply too
    const HttpResponse response = co_await health_.send(http_, std::move(request));
    const bool healthy = response.ok() && response.status > 0;
    if (!healthy)
        trace(QStringLiteral("%1 unreachable: %2")
                  .arg(endpoint.host(), response.error ? response.error->text : QStringLiteral("no status")));
    co_return healthy;
}

QCoro::Task<void> EndpointManager::_refreshPool() {
    auto self = shared_from_this();
    if (refreshing_ || manual_) co_return;
    refreshing_ = true;
    FlagReset reset{refreshing_};

    const std::optional<EndpointDoc> fetched = co_await parts_.fetcher.fetch();
    if (!fetched) co_return;
    const std::optional<EndpointDoc> cached = co_await _readCache();
    if (cached && cached->issued() >= fetched->issued()) co_return;
    if (!co_await store_.write(QString::fromLatin1(kDocumentKey), dumpJson(fetched->toJson()))) {
        trace(QStringLiteral("endpoint document not stored: %1").arg(store_.loadError()));
        co_return;
    }
    _setPool(_mergeWithSeed(parts_.seeds, fetched));
    trace(QStringLiteral("endpoint document issued %1: %2 endpoint(s) in the pool")
              .arg(fetched->issued())
              .arg(pool_.size()));

    if (current_) {
        if (const auto at = _indexOf(current_->origin())) {
            current_ = pool_[*at];
            co_return;
        }
    }
    const std::optional<QString> lastGood = co_await _readLastGood();
    current_ = _pickCurrent(pool_, lastGood);
    if (current_) _apply(*current_);
}

void EndpointManager::_refreshInBackground() { _refreshPool(); }

QCoro::Task<std::optional<QString>> EndpointManager::advanceOnFailure(QString origin) {
    auto self = shared_from_this();
    if (manual_ || pool_.isEmpty()) co_return std::nullopt;

    std::optional<qsizetype> at = _indexOf(origin);
    if (at && !reResolved_.contains(origin)) {
        reResolved_.insert(origin);
        const Endpoint failed = pool_[*at];
        const QString host = failed.host();
        const QStringList addresses = co_await parts_.resolver.resolveA(host);
        const std::optional<QString> pinned = EndpointPins::ipFor(host);
        for (const QString& address : addresses) {
            if (address == pinned) continue;
            EndpointPins::setOne(host, address);
            trace(QStringLiteral("re-resolved %1 -> %2").arg(host, address));
            current_ = failed;
            _apply(failed);
            _refreshInBackground();
            co_return origin;
        }
        at = _indexOf(origin);  // the pool may have changed while the resolvers answered
        if (pool_.isEmpty()) co_return std::nullopt;
    }

    const Endpoint next = (at && *at + 1 < pool_.size()) ? pool_[*at + 1] : pool_.first();
    if (next.origin() == origin) {
        _refreshInBackground();
        co_return std::nullopt;
    }
    if (const auto own = next.pinnedIp())
        EndpointPins::setOne(next.host(), *own);
    else
        EndpointPins::removeOne(next.host());
    reResolved_.remove(next.origin());
    current_ = next;
    _apply(next);
    _refreshInBackground();
    co_return next.origin();
}

void EndpointManager::reportSuccess(QString origin) {
    if (manual_) return;
    reResolved_.clear();
    if (!current_ || current_->origin() != origin)
        if (const auto at = _indexOf(origin)) current_ = pool_[*at];
    _storeLastGood(origin);
}

}  // namespace harlix
