#pragma once

#include "core/http/http_cancel.h"
#include "core/http/http_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class HttpClient;

// The subscription download's client: the app's HTTP client with the subscription settings and
// the app's user agent on every request. Every status comes back; the caller judges it.
class SubClient {
public:
    struct Limits {
        std::chrono::milliseconds connect{20'000};
        std::chrono::milliseconds response{30'000};
        std::chrono::milliseconds receive{30'000};
        // Bounds, so that no dripping or endless server holds a download forever.
        std::chrono::milliseconds total{120'000};
        qint64 maxBodyBytes = 32 * 1024 * 1024;
        int maxRedirects = 5;
    };
    // The app's version as the platform reports it; none or empty when it cannot be read.
    using VersionSource = std::function<std::optional<QString>()>;

    SubClient(std::shared_ptr<HttpClient> http, VersionSource version, Limits limits);
    SubClient(std::shared_ptr<HttpClient> http, VersionSource version);

    // The platform's version through AppPackage.
    static std::optional<QString> runningVersion();

    // "Harlix/<version> (windows; sub-client) Quindle", built on first use and kept.
    QCoro::Task<QString> userAgent();

    // One GET. With a proxy ("http://host:port") the exchange goes through it on a connection of
    // its own that is closed when it ends.
    QCoro::Task<HttpResponse> get(QString url, std::optional<HttpCancel> cancel, QString proxy = {});

    const Limits& limits() const { return limits_; }

private:
    std::shared_ptr<HttpClient> http_;
    VersionSource version_;
    Limits limits_;
    std::optional<QString> userAgent_;
};

}  // namespace harlix
