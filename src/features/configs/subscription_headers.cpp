/*
 * Interprets the answer to a subscription download. Response headers become a title, an
 * announcement, a speed-test word and a support link, with unusable values dropped instead of
 * reported. Failures are wrapped in one error type, from which both a coarse kind and a short text
 * are derived.
 */
#include "features/configs/display_names.h"
#include "features/configs/sub_fetch.h"
#include "features/configs/subscriptions_controller.h"
#include "vpn_core/parse/uri_reading.h"

#include <QUrl>

namespace harlix {

namespace {
// Counted in UTF-16 code units, not in visible characters.
constexpr qsizetype kAnnounceLimit = 600;

// The short links of the Telegram messenger, the only hosts a plain-http support link may name.
bool isTelegramShortHost(const QString& host) { return host == u"t.me" || host == u"telegram.me"; }

QString clientKindText(const HttpError& e) {
    using K = HttpError::Kind;
    switch (e.kind) {
        case K::InvalidRequest:
            return QStringLiteral("invalid request");
        case K::Resolve:
            return QStringLiteral("host lookup failed");
        case K::Connect:
            return QStringLiteral("connection error");
        case K::Proxy:
            return QStringLiteral("proxy error");
        case K::Tls:
            return QStringLiteral("bad certificate");
        case K::Timeout:
            // A timeout is worded by the limit that ran out; waiting for the answer and receiving
            // the body share one text, and any other limit reads as the whole download's.
            switch (e.limit) {
                case HttpError::Limit::Connect:
                    return QStringLiteral("connection timeout");
                case HttpError::Limit::Response:
                case HttpError::Limit::Receive:
                    return QStringLiteral("receive timeout");
                default:
                    return QStringLiteral("download timeout");
            }
        case K::Redirect:
            return QStringLiteral("redirect refused");
        case K::TooLarge:
            return QStringLiteral("body too large");
        case K::Cancelled:
            return QStringLiteral("cancelled");
        case K::Aborted:
            return QStringLiteral("aborted");
        case K::Network:
            return QStringLiteral("transport error");
    }
    return QStringLiteral("transport error");
}
}  // namespace

SubFetchError SubFetchError::ofStatus(int status) {
    return SubFetchError{Origin::status, std::nullopt, status, QStringLiteral("HTTP %1").arg(status)};
}

SubFetchError SubFetchError::ofClient(const HttpResponse& response) {
    // With no error in the response a default one is stored, so an error of client origin made
    // here always has its client part.
    const HttpError e = response.error.value_or(HttpError{});
    return SubFetchError{Origin::client, e, response.status, e.text};
}

SubFetchError SubFetchError::ofAnswer(QString why) {
    return SubFetchError{Origin::answer, std::nullopt, 0, std::move(why)};
}

SubFetchError SubFetchError::ofState(QString message) {
    return SubFetchError{Origin::state, std::nullopt, 0, std::move(message)};
}

// Statuses 401, 403 and 404 mean "invalid", while others such as 500 mean "failed". Of the client
// errors, those where no connection or answer came give "unreachable"; certificate, redirect, size
// and cancellation errors fall through to "failed".
QString subFetchFailureKind(const SubFetchError& error) {
    if (error.origin == SubFetchError::Origin::status) {
        const int s = error.httpStatus;
        return s == 401 || s == 403 || s == 404 ? QStringLiteral("invalid") : QStringLiteral("failed");
    }
    if (error.origin == SubFetchError::Origin::client && error.client) {
        using K = HttpError::Kind;
        switch (error.client->kind) {
            case K::Resolve:
            case K::Connect:
            case K::Proxy:
            case K::Timeout:
            case K::Network:
                return QStringLiteral("unreachable");
            default:
                break;
        }
    }
    return QStringLiteral("failed");
}

QString SubscriptionsController::_why(const SubFetchError& error) {
    if (error.origin != SubFetchError::Origin::client || !error.client) {
        QString text = error.text;
        // The prefix is 10 characters long, so "Exception: no items" becomes "no items".
        if (text.startsWith(u"Exception:")) text = text.mid(10).trimmed();
        return text;
    }
    // A refused redirect is an answer of its own: its status says most.
    if (error.client->kind == HttpError::Kind::Redirect && error.httpStatus > 0)
        return QStringLiteral("HTTP %1").arg(error.httpStatus);
    return clientKindText(*error.client);
}

// Returns the first value even when the header is repeated. The repeat is only noted in repeated_,
// which is mutable so that reading stays const. Only names asked for are checked, so repeated()
// should be consulted after all the reads.
std::optional<QString> SubHeaders::one(QByteArrayView name) const {
    std::optional<QString> found;
    for (const HttpHeader& h : headers_) {
        if (QByteArrayView(h.name).compare(name, Qt::CaseInsensitive) != 0) continue;
        if (found) {
            // Keeps the first repeated name; later ones do not replace it.
            if (!repeated_) repeated_ = QString::fromLatin1(name);
            return found;
        }
        found = QString::fromLatin1(h.value);
    }
    return found;
}

// Tries the headers in order of preference, and one whose value tidies to nothing passes the turn
// to the next. The search stops at the first usable title, so the headers after it are not read
// and a repeat among them goes unnoticed.
std::optional<QString> SubscriptionsController::_titleOf(const SubHeaders& headers) {
    for (const char* name : {"profile-title", "profile-name", "subscription-title"}) {
        const std::optional<QString> value = headers.one(name);
        if (!value) continue;
        const QString title = tidyName(decodeHeaderTitle(*value));
        if (!title.isEmpty()) return title;
    }
    // The file name is a last resort, used when none of the title headers gave a name.
    if (const std::optional<QString> disposition = headers.one("content-disposition")) {
        const QString title = tidyName(filenameFromDisposition(*disposition));
        if (!title.isEmpty()) return title;
    }
    return std::nullopt;
}

std::optional<QString> SubscriptionsController::_announceOf(const SubHeaders& headers) {
    const std::optional<QString> value = headers.one("announce");
    if (!value) return std::nullopt;
    // Decoded before it is trimmed and measured, so the limit applies to the text shown and not to
    // its encoded form.
    QString text = decodeHeaderTitle(*value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text.size() > kAnnounceLimit) {
        // Never half a surrogate pair: it would not survive saving.
        const bool splitsPair = text.at(kAnnounceLimit - 1).isHighSurrogate();
        // If the 600th unit opens a pair, the text is cut to 599 units; otherwise exactly 600
        // remain.
        text.truncate(splitsPair ? kAnnounceLimit - 1 : kAnnounceLimit);
    }
    return text;
}

std::optional<QString> SubscriptionsController::_speedTestOf(const SubHeaders& headers) {
    const std::optional<QString> value = headers.one("harlix-speed-test");
    if (!value) return std::nullopt;
    const QString word = value->trimmed().toLower();
    // Only these two words are passed on, so " OFF " gives "off" and any other value counts as no
    // header.
    if (word == u"off" || word == u"no-verdict") return word;
    return std::nullopt;
}

// An absent header is treated like a blank one and gives none.
std::optional<QString> SubscriptionsController::supportUrlOf(const std::optional<QString>& header) {
    const QString text = header.value_or(QString()).trimmed();
    const std::optional<UriReading> r = readUri(text);
    if (!r || text.isEmpty()) return std::nullopt;
    // https needs a host, tg links pass without one, and plain http is taken only for the two
    // Telegram hosts.
    const bool accepted = (r->scheme == u"https" && !r->host.isEmpty()) || r->scheme == u"tg" ||
                          (r->scheme == u"http" && isTelegramShortHost(r->host));
    if (!accepted) return std::nullopt;
    const QUrl url(text);
    // A text that passed the checks but that QUrl rejects is returned trimmed and otherwise
    // unchanged, not dropped.
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : text;
}

}  // namespace harlix
