#pragma once

#include "vpn_core/model/proxy_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace harlix {

// The measurement entry's direct probes, chosen by the kind of entry. Process-wide, on the app's
// event-loop thread.
class RealPing {
public:
    RealPing() = delete;

    // Time-out of the WebSocket upgrade probe; set by the settings.
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds value);

    // The direct probe of a link without the measuring engine, as a result with its error text.
    static QCoro::Task<PingResult> pingConfigResult(QString link);
    // Its delay, or none.
    static QCoro::Task<std::optional<int>> pingConfig(QString link);

    // The time from a WebSocket upgrade request to the response head, over a connection already
    // made (and secured, with TLS); connect and TLS set-up are not in it.
    static QCoro::Task<PingResult> _wsHandshake(ProxyProfile profile, std::chrono::milliseconds timeout);
};

}  // namespace harlix
