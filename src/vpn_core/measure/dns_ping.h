#pragma once

#include "vpn_core/model/proxy_profile.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>

namespace harlix {

// The time of a DNS query over UDP. Process-wide, on the app's event-loop thread.
class DnsPing {
public:
    DnsPing() = delete;

    static constexpr std::chrono::milliseconds kDefaultBudget{3000};

    // Up to two queries (each re-sent once at half the remaining budget) to host:port; the best
    // answer time, at least 1 ms, or "i/o timeout".
    static QCoro::Task<PingResult> udp(QString host, int port,
                                       std::chrono::milliseconds budget = kDefaultBudget);

    // A recursion-desired query for the A record of the probe name.
    static QByteArray _dnsQuery(std::uint16_t id);
};

}  // namespace harlix
