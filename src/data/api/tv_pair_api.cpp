/*
 * Talks to the backend's tv-pair routes for both ends of a pairing. The TV calls create() and
 * passes the session it gets to wait(), whose path and header come from the session's id and poll
 * token; the sending end turns a typed code into an id with resolveCode() and passes that to
 * submitLink(). Replies are judged by the static _sessionOf and _resultOf, which work without a
 * network. Failed calls come back as an ApiException inside the ApiResult.
 */
#include "data/api/tv_pair_api.h"

#include <QUrl>

#include <algorithm>

namespace harlix {

namespace {

// Encodes "/" too, so an id "a/b" becomes "a%2Fb" and stays one path segment.
QString segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The text form of a member: a string as it is, another value as JSON, empty when absent.
QString textAt(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    return it->is_string() ? toQ(it->get<std::string>()) : toQ(it->dump());
}

}  // namespace

TvPairApi::TvPairApi(std::shared_ptr<ApiClient> client, std::chrono::milliseconds waitTimeout)
    : client_(std::move(client)), waitTimeout_(waitTimeout) {}

QCoro::Task<ApiResult<TvPairSession>> TvPairApi::create() const {
    // The copy lives in the coroutine frame, so the client outlasts the co_await even if this
    // object is destroyed meanwhile. Code after the await must not read members.
    const auto client = client_;
    ApiResult<Json> body = co_await client->post(QStringLiteral("/tv-pair"), Json::object());
    if (!body.ok()) co_return body.error();
    // The clock is read after the reply has arrived, so a lifetime in seconds counts from receipt.
    if (auto session = _sessionOf(body.value(), QDateTime::currentDateTime())) co_return std::move(*session);
    co_return ApiException{apiFallbackText(), std::nullopt, std::nullopt};
}

QCoro::Task<ApiResult<TvPairResult>> TvPairApi::wait(TvPairSession session, HttpCancel cancel) const {
    const auto client = client_;
    ApiCall call;
    call.path = QStringLiteral("/tv-pair/") + segment(session.id) + QStringLiteral("/wait");
    call.headers.append(HttpHeader{"X-Pair-Token", session.pollToken.toUtf8()});
    call.receiveTimeout = waitTimeout_;
    call.cancel = std::move(cancel);
    call.longPoll = true;
    const ApiReply reply = co_await client->send(std::move(call));
    if (!reply.hasReply()) {
        // Silence until the timeout is the normal end of a long poll: the default result is
        // pending, and the caller may wait again.
        if (reply.receiveTimedOut()) co_return TvPairResult{};
        co_return ApiException{reply.error->text, std::nullopt, reply.error};
    }
    // 403 and 404 are answers about the session, not failures; a 500, say, falls through to the
    // exception with its status.
    if (reply.status == 403 || reply.status == 404 || (reply.status >= 200 && reply.status <= 299))
        co_return _resultOf(reply);
    co_return ApiException{apiFallbackText(), reply.status, std::nullopt};
}

QCoro::Task<ApiResult<QString>> TvPairApi::submitLink(QString id, QString subUrl) const {
    const auto client = client_;
    Json body = Json::object();
    body["subUrl"] = toStd(subUrl);
    ApiResult<Json> reply = co_await client->post(
        QStringLiteral("/tv-pair/") + segment(id) + QStringLiteral("/submit"), std::move(body));
    if (!reply.ok()) co_return reply.error();
    // A reply without a name still counts as success, with empty text.
    co_return textAt(reply.value(), "name");
}

QCoro::Task<ApiResult<QString>> TvPairApi::resolveCode(QString code) const {
    const auto client = client_;
    // Only ASCII digits survive latinDigits, so the code needs no percent-encoding: "12-34 56" is
    // sent as "123456".
    ApiResult<Json> reply = co_await client->get(QStringLiteral("/tv-pair/code/") + latinDigits(code));
    if (!reply.ok()) co_return reply.error();
    // Without an id the submit would go to a wrong path.
    const std::optional<QString> id =
        reply.value().is_object() ? stringAt(reply.value(), "id") : std::nullopt;
    if (!id || id->isEmpty()) co_return ApiException{apiFallbackText(), std::nullopt, std::nullopt};
    co_return *id;
}

// Each digit is moved by its distance from its block's zero: U+06F5 minus U+06F0 is 5, giving '5'.
QString TvPairApi::latinDigits(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            out += c;
        else if (u >= 0x06F0 && u <= 0x06F9)
            out += QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            out += QChar(u'0' + (u - 0x0660));
    }
    return out;
}

std::optional<TvPairSession> TvPairApi::_sessionOf(const Json& body, const QDateTime& now) {
    static const Json empty = Json::object();
    const Json& o = body.is_object() ? body : empty;
    const auto id = stringAt(o, "id");
    const auto code = stringAt(o, "code");
    const auto pollToken = stringAt(o, "pollToken");
    const auto pairUrl = stringAt(o, "pairUrl");
    if (!id || !code || !pollToken || !pairUrl) return std::nullopt;
    // Ten minutes is the fallback, kept when neither ttlSec nor expiresAt is usable.
    TvPairSession s{*id, *code, *pollToken, *pairUrl, now.addSecs(600)};
    const auto ttl = o.find("ttlSec");
    if (ttl != o.end() && ttl->is_number() && ttl->get<double>() > 0) {
        // Held to ten years so an absurd number cannot overflow the clock.
        const double seconds = std::min(ttl->get<double>(), 10.0 * 365 * 24 * 3600);
        // The fraction is cut and five seconds are taken off, so the session ends early here:
        // ttlSec 90.7 gives now plus 85 seconds.
        s.expiry = now.addSecs(qint64(seconds) - 5);
    } else {
        const QDateTime at = QDateTime::fromString(textAt(o, "expiresAt"), Qt::ISODateWithMs);
        if (at.isValid()) s.expiry = at.toLocalTime();
    }
    return s;
}

TvPairResult TvPairApi::_resultOf(const ApiReply& reply) {
    if (reply.status == 403 || reply.status == 404) return TvPairResult{TvPairStatus::expired, {}, {}};
    const QString status =
        reply.body.is_object() ? stringAt(reply.body, "status").value_or(QString()) : QString();
    if (status == QLatin1String("paired"))
        return TvPairResult{TvPairStatus::paired, textAt(reply.body, "subUrl"), textAt(reply.body, "name")};
    if (status == QLatin1String("expired")) return TvPairResult{TvPairStatus::expired, {}, {}};
    // A missing or unknown status counts as pending, not as an error.
    return {};
}

}  // namespace harlix
