/*
 * Sends the backend's JSON calls over HTTP and moves on to another origin when one cannot be
 * reached. get and post fill an ApiCall and go through _send, which turns the outcome into a value
 * or an ApiException, while send hands back the plain reply. Both lead to _attempt; when that gets
 * no reply it calls _tryFailover, which calls _attempt again with the next base and one more hop.
 * Any reply makes its origin the base_ that later calls start from.
 */
#include "data/api/api_client.h"

#include <QUrl>

#include <chrono>

#include "platform/debug_console.h"

namespace harlix {

namespace {

qint64 nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Undoes the "/api" that the constructor and _promote append. The suffix has four characters, so
// "x/api" gives "x"; a base without it comes back unchanged.
QString originOf(const QString& base) {
    return base.endsWith(QStringLiteral("/api")) ? base.chopped(4) : base;
}

QString hostOf(const QString& origin) { return QUrl(origin).host(); }

// The wait for the answer, as opposed to the wait for a connection.
bool isReceiveLimit(const HttpError& e) {
    using L = HttpError::Limit;
    return e.kind == HttpError::Kind::Timeout && (e.limit == L::Response || e.limit == L::Receive);
}

// The failure kinds by the names the diagnostics have always used.
QString kindName(const HttpError& e) {
    using K = HttpError::Kind;
    switch (e.kind) {
        case K::Resolve:
        case K::Connect:
            return QStringLiteral("connectionError");
        case K::Timeout:
            return isReceiveLimit(e) ? QStringLiteral("receiveTimeout") : QStringLiteral("connectionTimeout");
        case K::Tls:
            return QStringLiteral("badCertificate");
        case K::Cancelled:
            return QStringLiteral("cancel");
        default:
            return QStringLiteral("unknown");
    }
}

// Connection failures and time-outs say nothing against the request itself, so another origin may
// answer it; a long poll's idle receive time-out says nothing against the origin either.
bool failsOver(const HttpError& e, bool longPoll) {
    using K = HttpError::Kind;
    if (e.kind == K::Resolve || e.kind == K::Connect) return true;
    if (e.kind != K::Timeout) return false;
    // With longPoll set, a Response or Receive time-out gives false and ends the call there, while
    // a time-out of the connection still gives true and fails over.
    return !(longPoll && isReceiveLimit(e));
}

// A body that does not parse is no error here: it is wrapped as a JSON string, so a plain-text
// error page still reaches the caller together with its status.
Json decodeBody(const QByteArray& body) {
    if (body.isEmpty()) return Json();
    if (auto parsed = parseJson(body)) return std::move(*parsed);
    return Json(body.toStdString());
}

// Keys and values are encoded one by one, before the separators go in, so a "&" or "=" inside a
// value cannot split a pair: key "q" with value "a&b=c" gives "q=a%26b%3Dc". Order and repeated
// keys are kept.
QString encodedQuery(const QList<std::pair<QString, QString>>& query) {
    QString text;
    for (const auto& [key, value] : query) {
        if (!text.isEmpty()) text += QLatin1Char('&');
        text += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return text;
}

}  // namespace

bool ApiReply::receiveTimedOut() const { return error && isReceiveLimit(*error); }

// The constructor is private so that a client is made here, under a shared_ptr: shared_from_this
// in the coroutines needs one, and make_shared could not reach the constructor.
std::shared_ptr<ApiClient> ApiClient::create(QString origin, ApiClientWiring wiring, HttpClient& http) {
    return std::shared_ptr<ApiClient>(new ApiClient(std::move(origin), std::move(wiring), http));
}

// origin has to come without "/api". http is kept by reference, so it must outlive the client.
ApiClient::ApiClient(QString origin, ApiClientWiring wiring, HttpClient& http)
    : base_(origin + QStringLiteral("/api")), wiring_(std::move(wiring)), http_(http) {}

void ApiClient::_trace(const QString& text) { dbg::print(dbg::endpoint, text); }

QCoro::Task<ApiResult<Json>> ApiClient::get(QString path, QList<std::pair<QString, QString>> query) {
    ApiCall call;
    call.path = std::move(path);
    call.query = std::move(query);
    co_return co_await _send(std::move(call));
}

QCoro::Task<ApiResult<Json>> ApiClient::post(QString path, Json body, HttpCancel cancel) {
    ApiCall call;
    call.method = "POST";
    call.path = std::move(path);
    call.body = std::move(body);
    call.cancel = std::move(cancel);
    co_return co_await _send(std::move(call));
}

QCoro::Task<ApiResult<Json>> ApiClient::_send(ApiCall call) {
    // The caller may drop its last pointer while this waits; self keeps the client alive until the
    // coroutine ends.
    auto self = shared_from_this();
    const ApiReply reply = co_await send(std::move(call));
    // Tested before the status, because an ApiReply without a reply carries status 0. The
    // transport error goes along, since ApiException::cancelled() reads it.
    if (!reply.hasReply()) co_return ApiException{apiFallbackText(), std::nullopt, reply.error};
    // An empty 204 therefore succeeds with null JSON, while a 304 is a failure.
    if (reply.status >= 200 && reply.status <= 299) co_return reply.body;
    co_return _refusal(reply);
}

ApiException ApiClient::_refusal(const ApiReply& reply) {
    ApiException e{apiFallbackText(), reply.status, std::nullopt};
    if (reply.body.is_object()) {
        if (auto message = stringAt(reply.body, "message")) e.message = *message;
    }
    return e;
}

QCoro::Task<ApiReply> ApiClient::send(ApiCall call) {
    auto self = shared_from_this();
    const QString base = base_;  // a copy: the coroutine must not move from the member
    co_return co_await _attempt(std::move(call), base, 0);
}

HttpRequest ApiClient::_request(const ApiCall& call, const QString& base) const {
    HttpRequest r;
    // StrictMode does not repair bad input, so a path that is not properly percent-encoded gives
    // an invalid URL. The query is set strictly too and must already be encoded.
    QUrl url(base + call.path, QUrl::StrictMode);
    if (!call.query.isEmpty()) url.setQuery(encodedQuery(call.query), QUrl::StrictMode);
    r.url = url;
    r.method = call.method;
    r.headers = call.headers;
    r.headers.append(HttpHeader{"Accept", "application/json"});
    if (call.body) {
        r.body = dumpJson(*call.body).toUtf8();
        r.headers.append(HttpHeader{"Content-Type", "application/json"});
    }
    r.connectTimeout = kConnectTimeout;
    // Neither limit bounds the whole call: with the default 15 s, headers after 14 s followed by a
    // silence of 14 s still pass.
    r.responseTimeout = call.receiveTimeout;
    r.receiveTimeout = call.receiveTimeout;
    r.cancel = call.cancel;
    return r;
}

// One try at one base. The hooks are asked anew on every hop, so a re-sent request carries the
// token as it is then; call itself stays without those headers, and they do not pile up.
QCoro::Task<ApiReply> ApiClient::_attempt(ApiCall call, QString base, int hops) {
    auto self = shared_from_this();
    HttpRequest request = _request(call, base);
    if (wiring_.readToken) {
        const std::optional<QString> token = co_await wiring_.readToken();
        // An empty token counts as none, which avoids sending a "Bearer" header with nothing
        // behind it.
        if (token && !token->isEmpty())
            request.headers.append(HttpHeader{"Authorization", "Bearer " + token->toUtf8()});
    }
    if (wiring_.deviceId) {
        const QString id = co_await wiring_.deviceId();
        request.headers.append(HttpHeader{"X-Device-Id", id.toUtf8()});
    }
    // Taken after the hooks have run, so the traced time covers the HTTP exchange and not the
    // reading of token or device id.
    const qint64 started = nowMicros();
    HttpResponse response = co_await connections_.send(http_, std::move(request));
    const QString elapsed = QString::number((nowMicros() - started) / 1000) + QStringLiteral("ms ");
    const QString what = QString::fromLatin1(call.method) + QLatin1Char(' ') + call.path;
    const QString host = hostOf(originOf(base));

    if (response.ok()) {
        _trace(what + QStringLiteral(" <- ") + host + QLatin1Char(' ') + elapsed +
               QString::number(response.status));
        // Even a 500 gets here: it shows that the origin can be reached, which is all that
        // promotion asks for.
        _promote(base);
        co_return ApiReply{response.status, decodeBody(response.body), std::nullopt};
    }
    const HttpError failure = *response.error;
    _trace(what + QStringLiteral(" x ") + host + QLatin1Char(' ') + elapsed + kindName(failure));
    std::optional<ApiReply> elsewhere = co_await _tryFailover(std::move(call), base, hops, failure);
    if (elsewhere) co_return std::move(*elsewhere);
    // On every hop this is that hop's own failure. As _tryFailover drops a failed later hop, the
    // caller normally sees the failure of the first origin.
    co_return ApiReply{0, Json(), failure};
}

QCoro::Task<std::optional<ApiReply>> ApiClient::_tryFailover(ApiCall call, QString base, int hops,
                                                             HttpError failure) {
    auto self = shared_from_this();
    if (!failsOver(failure, call.longPoll)) co_return std::nullopt;
    // hops starts at 0 and the limit is 3, so hops 0, 1 and 2 may move on: at most four attempts,
    // the first included.
    if (hops >= kHopLimit) {
        _trace(QStringLiteral("failover exhausted after %1 hop(s)").arg(hops));
        co_return std::nullopt;
    }
    const QString origin = originOf(base);
    std::optional<QString> next;
    if (wiring_.onFailure) next = co_await wiring_.onFailure(origin);
    if (!next) {
        _trace(QStringLiteral("failover gave up at ") + hostOf(origin));
        co_return std::nullopt;
    }
    _trace(QStringLiteral("failover %1 -> %2 (%3/%4)")
               .arg(hostOf(origin), hostOf(*next))
               .arg(hops + 1)
               .arg(kHopLimit));
    // Read out now, because call is moved into the next attempt.
    const bool longPoll = call.longPoll;
    ApiReply again = co_await _attempt(std::move(call), *next + QStringLiteral("/api"), hops + 1);
    // A long poll that reached the next origin and was held there past its wait is answered, not
    // lost: the caller hears the idle wait rather than the first origin's failure.
    if (!again.hasReply() && longPoll && again.receiveTimedOut()) co_return again;
    if (!again.hasReply()) co_return std::nullopt;  // its own hops are made; the first failure stands
    co_return again;
}

// Runs for each reply, so onSuccess hears of an unchanged origin as well. When several calls
// overlap, the reply handled last decides base_.
void ApiClient::_promote(const QString& base) {
    const QString origin = originOf(base);
    if (base_ != origin + QStringLiteral("/api")) {
        base_ = origin + QStringLiteral("/api");
        _trace(QStringLiteral("pinned ") + hostOf(origin));
    }
    if (wiring_.onSuccess) wiring_.onSuccess(origin);
}

}  // namespace harlix
