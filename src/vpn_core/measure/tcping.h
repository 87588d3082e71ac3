#pragma once

#include "vpn_core/model/proxy_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace harlix {

// Where a probe dials and from where it leaves: while a full tunnel is up, through the physical
// interface (its address and the interface itself), else as the system routes it.
struct BypassTarget {
    std::optional<QString> error;  // "not measurable while connected", or a failed look-up
    QString host;                  // the host text unchanged, or the address it resolved to
    std::optional<QString> source;
    std::optional<QString> device;

    bool operator==(const BypassTarget&) const = default;
};

// Direct TCP probes and the way every direct probe leaves a running tunnel. Process-wide, on the
// app's event-loop thread.
class Tcping {
public:
    Tcping() = delete;

    // Time-out of direct TCP connects and of the OpenVPN probe; set by the settings.
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds value);

    static QCoro::Task<BypassTarget> bypassTarget(QString host);

    // The TCP connect time to host:port, or the failure's text.
    static QCoro::Task<PingResult> pingResult(QString host, int port);
    static QCoro::Task<std::optional<int>> ping(QString host, int port);

    // A DNS entry: a DNS query over UDP, a TCP connect for the stream transports.
    static QCoro::Task<PingResult> pingDnsResult(ProxyProfile profile);

    // An OpenVPN entry: its server's answer to a session's first packet, with the relay leg.
    static QCoro::Task<PingResult> pingOpenVpnResult(ProxyProfile profile);

    // The direct probe of a link inside an engine sweep: its delay, or none.
    static QCoro::Task<std::optional<int>> pingConfig(QString link);
};

}  // namespace harlix
