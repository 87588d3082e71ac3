#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/async_result.h"
#include "core/endpoint/app_env.h"
#include "core/endpoint/bootstrap_resolver.h"
#include "core/endpoint/doh_resolver.h"
#include "core/endpoint/endpoint.h"
#include "core/endpoint/endpoint_doc.h"
#include "core/endpoint/pinned_http_client.h"

namespace harlix {

class AppStorage;
class HttpClient;

// Chooses the backend origin: a pool of the built-in seeds and the endpoints of the last verified
// document, the last origin that answered, a start-up check, background refreshes of the document,
// and failover (a DNS-over-HTTPS re-resolution and a new pin first, then the next endpoint). Every
// change of the endpoint in use is published as an AppEnv. A settings origin other than the
// default fixes the backend instead: one endpoint, no checks, refreshes or failover.
//
// Lives on the UI thread's event loop; made shared (background steps keep it alive). The store and
// the HTTP client must outlive it.
class EndpointManager : public std::enable_shared_from_this<EndpointManager> {
public:
    struct Parts {
        std::function<void(AppEnv)> publish;                                // the environment callback
        std::function<QCoro::Task<std::optional<QString>>()> storedOrigin;  // settings' backendOrigin
        BootstrapResolver fetcher;
        DohResolver resolver;
        QList<Endpoint> seeds;  // in order: the front, then the default origin
        QString defaultOrigin;  // the built-in default backend origin
    };

    static std::shared_ptr<EndpointManager> create(AppStorage& store, Parts parts, HttpClient& http);
    // The parts as the app has them: built-in mirrors, resolvers, seeds and default origin, and
    // the settings' backendOrigin of this store.
    static std::shared_ptr<EndpointManager> standard(AppStorage& store, std::function<void(AppEnv)> publish,
                                                     HttpClient& http, const BuiltinValues& builtin);
    // The built-in seeds: the front (priority 100, cf-front, pinned) and the default origin
    // (priority 50, direct); one that is not built in is left out.
    static QList<Endpoint> builtinSeeds(const BuiltinValues& builtin);

    // Once, before the first screen; the start-up check it starts is not waited for.
    QCoro::Task<void> initialize();
    // Completes once the start-up check and its document refresh have ended (at once with a fixed
    // origin); tools and tests wait for it, the app does not.
    QCoro::Task<void> startupCheckDone();

    QList<Endpoint> pool() const { return pool_; }
    std::optional<Endpoint> current() const { return current_; }
    bool manual() const { return manual_; }

    // The origin a request that failed to connect should be re-sent to (possibly the same one with
    // a new pinned address), or none when there is no other.
    QCoro::Task<std::optional<QString>> advanceOnFailure(QString origin);
    // An origin answered.
    void reportSuccess(QString origin);

    static constexpr const char* kDocumentKey = "tolmar_endpoints_doc";
    static constexpr const char* kLastGoodKey = "tolmar_endpoint_last_good";
    static constexpr int kManualPriority = 1000;

    // Seeds first, then the document's ranked endpoints by origin (a repeated origin replaces its
    // entry in place), sorted by priority, highest first, keeping that order among equals.
    static QList<Endpoint> _mergeWithSeed(const QList<Endpoint>& seeds,
                                          const std::optional<EndpointDoc>& document);
    // The entry with the last good origin, else the pool's first; none for an empty pool.
    static std::optional<Endpoint> _pickCurrent(const QList<Endpoint>& pool,
                                                const std::optional<QString>& lastGood);

private:
    EndpointManager(AppStorage& store, Parts parts, HttpClient& http);

    void _apply(const Endpoint& endpoint);
    QCoro::Task<std::optional<QString>> _safeReadManual();
    void _setPool(QList<Endpoint> list);
    QCoro::Task<std::optional<EndpointDoc>> _readCache();
    QCoro::Task<std::optional<QString>> _readLastGood();
    void _storeLastGood(const QString& origin);
    QCoro::Task<void> _healthCheckThenRefresh();
    QCoro::Task<void> _pickFirstReachable();
    QCoro::Task<bool> _canReach(Endpoint endpoint);
    QCoro::Task<bool> _isHealthy(Endpoint endpoint);
    QCoro::Task<void> _refreshPool();
    void _refreshInBackground();
    std::optional<qsizetype> _indexOf(const QString& origin) const;

    AppStorage& store_;
    Parts parts_;
    HttpClient& http_;
    PinnedHttpClientAdapter health_ = buildPinnedHttpClientAdapter();
    QSet<QString> reResolved_;
    QList<Endpoint> pool_;
    std::optional<Endpoint> current_;
    bool manual_ = false;
    bool refreshing_ = false;
    bool initialized_ = false;
    AsyncResult<bool> startupDone_;
};

}  // namespace harlix
