#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace harlix {

struct HttpHeader {
    QByteArray name;
    QByteArray value;
    bool operator==(const HttpHeader&) const = default;
};

// Why an exchange gave no usable answer. `text` is readable English for logs and diagnostics.
struct HttpError {
    enum class Kind {
        InvalidRequest,  // not an http/https URL, a header with a line break, a bad pin
        Resolve,         // the host (or the proxy's) has no address
        Connect,         // no connection to the server or proxy
        Proxy,           // the proxy refused or broke the tunnel
        Tls,             // handshake failed or the certificate is not trusted for the host
        Timeout,         // one of the request's time limits passed
        Redirect,        // a redirect that is not followed: https to http, another scheme, too many
        TooLarge,        // the body passed the request's size cap
        Cancelled,       // the request's cancel token fired (or the client went away)
        Aborted,         // the chunk callback asked to stop
        Network,         // the exchange broke in any other way
    };
    // Which of the request's limits passed, for a Timeout.
    enum class Limit {
        None,      // not a Timeout
        Connect,   // connectTimeout
        Response,  // responseTimeout
        Receive,   // receiveTimeout
        Total,     // totalTimeout
    };
    Kind kind = Kind::Network;
    QString text;
    Limit limit = Limit::None;
};

struct HttpResponse {
    int status = 0;             // the final answer's status; 0 when none arrived
    QList<HttpHeader> headers;  // the final answer's headers in order, repeated names kept
    QByteArray body;
    QUrl url;  // where the final answer came from (after redirects)
    std::optional<HttpError> error;

    bool ok() const { return !error.has_value(); }
    // First value of a header, names compared without case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
};

}  // namespace harlix
