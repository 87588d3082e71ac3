#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "data/models/json.h"

namespace harlix {

class ApiClient;
class AppStorage;

// The signed usage heartbeat, at most once every 30 minutes while calls succeed. The store and the
// backend client are fetched anew for every heartbeat, so it always goes to the origin in use.
class Telemetry : public std::enable_shared_from_this<Telemetry> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Sources {
        std::function<std::shared_ptr<AppStorage>()> storage;
        std::function<std::shared_ptr<ApiClient>()> client;
        std::function<std::optional<QString>()> appVersion;  // the package's, without a build number
        std::function<QString()> osVersion;
        std::optional<QByteArray> key;  // the 32-byte heartbeat key; none: nothing can be signed
        // Steady, so a changed wall clock neither floods the backend nor silences it.
        Clock now = &std::chrono::steady_clock::now;
    };

    enum class Outcome {
        skipped,  // one is running, the last success is recent, or the app is gone
        sent,     // the backend answered with 2xx
        failed,   // no answer, another status, or no key; the next call tries again
    };

    static constexpr std::chrono::minutes kInterval{30};
    static constexpr const char* kPath = "/telemetry/heartbeat";

    static std::shared_ptr<Telemetry> create(Sources sources);

    // Never fails.
    QCoro::Task<Outcome> heartbeat();

    // Standard base64 of HMAC-SHA-256 over "tolmar-hb-v1|" + device id.
    static QString _signature(const QByteArray& key, const QString& deviceId);
    // deviceId, appVersion, platform, osVersion, sig, in that order.
    static Json _body(const QString& deviceId, const QString& appVersion, const QString& osVersion,
                      const QString& sig);
    // The key as built in: standard base64 of 32 bytes; none otherwise.
    static std::optional<QByteArray> _key(const std::optional<QString>& base64);

private:
    explicit Telemetry(Sources sources) : sources_(std::move(sources)) {}

    Sources sources_;
    std::optional<std::chrono::steady_clock::time_point> lastSuccess_;
    bool inFlight_ = false;
};

}  // namespace harlix
