#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/endpoint/pinned_http_client.h"
#include "core/http/http_cancel.h"
#include "core/http/http_client.h"
#include "core/http/http_request.h"
#include "data/api/api_exception.h"
#include "data/models/json.h"

namespace harlix {

// One request of the backend client, relative to its base (origin + "/api").
struct ApiCall {
    QByteArray method = "GET";
    QString path;  // "/apps/harlix"; outside input in it already percent-encoded
    QList<std::pair<QString, QString>> query;
    std::optional<Json> body;  // sent as JSON
    QList<HttpHeader> headers;
    std::chrono::milliseconds receiveTimeout{
        15'000};  // until the headers, and again as the longest silence after
    HttpCancel cancel;
    // A long poll that the server holds open: its receive time-out is an idle wait, not a failure
    // of the origin, so it ends the call at once, with no failover.
    bool longPoll = false;
};

// What the client's HTTP layer gives back after its hooks and failover: a reply of any status, or
// the failure without one.
struct ApiReply {
    int status = 0;
    Json body;  // parsed JSON; a body that is no JSON as a JSON string; null when empty
    std::optional<HttpError> error;

    bool hasReply() const { return !error.has_value(); }
    // A time-out of the receive limit (not the connect one).
    bool receiveTimedOut() const;
};

// What the client is handed by whoever builds it.
struct ApiClientWiring {
    std::function<QCoro::Task<std::optional<QString>>()> readToken;  // AppStorage::readToken
    std::function<QCoro::Task<QString>()> deviceId;                  // AppStorage::deviceId
    // EndpointManager::advanceOnFailure: the origin to re-send a failed request to, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString origin)> onFailure;
    std::function<void(QString origin)> onSuccess;  // EndpointManager::reportSuccess
};

// The app's client of the maker's backend. Every request goes to the base URL (origin + "/api")
// with the device id and the stored token; a request that cannot connect or times out is re-sent
// to the origin the endpoint manager names, up to kHopLimit times. A reply of any status promotes
// its origin to this client's base. Connections go through the pinned connection factory, so a
// pinned host is reached at its pinned address. Use from the thread that owns the HTTP client.
class ApiClient : public std::enable_shared_from_this<ApiClient> {
public:
    static constexpr int kHopLimit = 3;
    static constexpr std::chrono::milliseconds kConnectTimeout{5'000};

    static std::shared_ptr<ApiClient> create(QString origin, ApiClientWiring wiring,
                                             HttpClient& http = HttpClient::shared());

    // A 2xx reply's body; any other status, or no reply after failover, fails with ApiException.
    QCoro::Task<ApiResult<Json>> get(QString path, QList<std::pair<QString, QString>> query = {});
    QCoro::Task<ApiResult<Json>> post(QString path, Json body, HttpCancel cancel = {});

    // The HTTP client itself: hooks and failover apply, every status is a reply.
    QCoro::Task<ApiReply> send(ApiCall call);

    QString baseUrl() const { return base_; }

    // The body's string "message", else the fallback text.
    static ApiException _refusal(const ApiReply& reply);
    static void _trace(const QString& text);

private:
    ApiClient(QString origin, ApiClientWiring wiring, HttpClient& http);

    QCoro::Task<ApiReply> _attempt(ApiCall call, QString base, int hops);
    QCoro::Task<std::optional<ApiReply>> _tryFailover(ApiCall call, QString base, int hops,
                                                      HttpError failure);
    void _promote(const QString& base);
    QCoro::Task<ApiResult<Json>> _send(ApiCall call);
    HttpRequest _request(const ApiCall& call, const QString& base) const;

    QString base_;
    ApiClientWiring wiring_;
    HttpClient& http_;
    PinnedHttpClientAdapter connections_ = buildPinnedHttpClientAdapter();
};

}  // namespace harlix
