#pragma once

#include "core/http/http_response.h"
#include "features/configs/subscription.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// Why a download, or an operation built on it, gave nothing.
struct SubFetchError {
    enum class Origin {
        client,  // the HTTP client gave no usable answer
        status,  // the server answered outside 200..299 (the refused download)
        answer,  // the answer itself cannot be taken (a header sent twice)
        state,   // the store refused ("subscription not found", ...)
    };
    Origin origin = Origin::answer;
    std::optional<HttpError> client;
    int httpStatus = 0;  // status: the answer's; client: the status the exchange carried, 0 none
    QString text;        // "HTTP 404", the client's text, or the reason

    static SubFetchError ofStatus(int status);
    static SubFetchError ofClient(const HttpResponse& response);
    static SubFetchError ofAnswer(QString why);
    static SubFetchError ofState(QString message);

    bool isCancellation() const { return client && client->kind == HttpError::Kind::Cancelled; }
};

// "invalid" (the server refused the link), "unreachable" (no answer came) or "failed".
QString subFetchFailureKind(const SubFetchError& error);

// A value, or why there is none.
template <typename T>
struct SubResult {
    std::optional<T> value;
    std::optional<SubFetchError> error;

    bool ok() const { return value.has_value(); }
    static SubResult failed(SubFetchError e) { return SubResult{std::nullopt, std::move(e)}; }
};

// What one download gave.
struct SubFetchResult {
    std::optional<QString> announce;
    std::optional<QString> speedTest;
    std::optional<QString> supportUrl;
    std::optional<QString> title;
    QStringList uris;
    std::optional<SubscriptionUserinfo> userinfo;
    std::optional<QString> webPageUrl;
    // The figures of `uris`, worked out with the parse off the event loop.
    SubscriptionLinksMemo linksMemo;
};

// The final answer's headers, each read as one value: names compared without case, bytes read as
// Latin-1. A header that is read and came more than once is remembered.
class SubHeaders {
public:
    explicit SubHeaders(QList<HttpHeader> headers) : headers_(std::move(headers)) {}

    std::optional<QString> one(QByteArrayView name) const;
    // The first header read that came more than once.
    const std::optional<QString>& repeated() const { return repeated_; }

private:
    QList<HttpHeader> headers_;
    mutable std::optional<QString> repeated_;
};

}  // namespace harlix
