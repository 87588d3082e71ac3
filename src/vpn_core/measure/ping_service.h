#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace harlix {

// Where a probe must leave from while a full tunnel is up: the physical interface and its IPv4
// address.
struct BypassSource {
    QString address;
    QString interfaceName;

    bool operator==(const BypassSource&) const = default;
};

// The measuring settings every probe reads, and the way around a running tunnel. Process-wide,
// used on the app's event-loop thread.
class PingService {
public:
    // Time-out of every measurement through the measuring engine.
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds value);

    // The DNS server the measuring engine resolves names with.
    static QString pingDnsServer();
    static void setPingDnsServer(QString server);

    // The address belongs to the app's own tunnel or to the engine's fake-address range.
    static bool isTunnelAddress(const QString& address);

    // The physical interface and its IPv4 address while a full tunnel is connected, else none.
    static QCoro::Task<std::optional<BypassSource>> tunnelBypass();
    // The address of tunnelBypass().
    static QCoro::Task<std::optional<QString>> tunnelBypassSource();
};

}  // namespace harlix
