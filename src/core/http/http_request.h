#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include "core/http/http_cancel.h"
#include "core/http/http_response.h"

namespace harlix {

// Called with each piece of the final answer's body, in order; returning false stops the exchange
// (error Aborted). Runs on the client's thread, between the client's own network steps.
using HttpChunkSink = std::function<bool(int status, QByteArrayView chunk)>;
// Called once with the final answer's status and headers, before any of its body (a stream can
// be open long before its first byte). Runs inside the client's network step: it must not send,
// cancel or drop anything of the client there.
using HttpHeadSink = std::function<void(int status, const QList<HttpHeader>& headers)>;

// Instead of looking the URL's host up, connect to this address (TLS still checks the URL's host).
struct HttpPin {
    QString address;  // IPv4, IPv6 or a host name
    int port = 0;     // 0: the URL's port
};

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<HttpHeader> headers;  // sent as given; no User-Agent unless one is given here
    QByteArray body;            // sent with POST, PUT, PATCH... (not with GET or HEAD)

    // Limits; a zero duration means no limit of that kind.
    std::chrono::milliseconds connectTimeout{10'000};  // TCP, proxy tunnel and TLS handshake
    std::chrono::milliseconds responseTimeout{0};      // from sending until the answer's headers
    std::chrono::milliseconds receiveTimeout{0};       // longest silence while the body arrives
    std::chrono::milliseconds totalTimeout{0};         // the whole exchange
    qint64 maxBodyBytes = 16 * 1024 * 1024;            // larger bodies fail with TooLarge; < 0: no cap

    int maxRedirects = 5;  // 0: a redirect is the answer itself
    // "http://host:port", "socks5h://host:port", ...; empty: connect directly (proxy variables of
    // the environment are not used).
    QString proxy;
    std::optional<HttpPin> pin;
    bool reuseConnection = true;  // false: the connection is closed when the exchange ends
    // HTTP/1.1 only, and TLS offers the single application protocol "http/1.1".
    bool http1Only = false;

    HttpHeadSink onHead;
    HttpChunkSink onChunk;  // when set, the body goes here and HttpResponse::body stays empty
    HttpCancel cancel;      // fire it to end the exchange with Cancelled
};

}  // namespace harlix
