#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

// Where a probe must leave from while a full tunnel is up: the physical interface and its IPv4
// address.
struct BypassSource {
    QString address;
    QString interfaceName;

    bool operator==(const BypassSource&) const = default;
};

// One network interface as the platform lists it by default: loopback interfaces and link-local
// addresses left out.
struct ListedInterface {
    QString name;
    QList<QString> addresses;  // IPv4 and IPv6, as text
};

// The machine's network interfaces; the real one asks the OS each time.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    virtual std::vector<ListedInterface> list() const = 0;

    static std::shared_ptr<NetworkInterfaces> system();
};

// The measuring settings every probe reads, and the way around a running tunnel. Process-wide,
// used on the app's event-loop thread.
class PingService {
public:
    PingService() = delete;

    // Time-out of every measurement through the measuring engine.
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds value);

    // The DNS server the measuring engine resolves names with.
    static QString pingDnsServer();
    static void setPingDnsServer(QString server);

    // The address belongs to the app's own tunnel or to the engine's fake-address range.
    static bool isTunnelAddress(const QString& address);
    // The address belongs to the app's own tunnel (its TUN interface's ranges).
    static bool isOwnTunnelAddress(const QString& address);
    // A fake-address or link-local address, never a way out.
    static bool isUnusableAddress(const QString& address);

    // The physical interface and its IPv4 address while a full tunnel is connected, else none.
    // The answer is kept for 15 s; off the main thread the answer is none.
    static QCoro::Task<std::optional<BypassSource>> tunnelBypass();
    // The address of tunnelBypass().
    static QCoro::Task<std::optional<QString>> tunnelBypassSource();

    // The physical interface while a full tunnel (not proxy mode) is connected, else none.
    static QCoro::Task<std::optional<QString>> _resolveBindInterface();
    // The first interface that is not the tunnel's and has a usable address.
    static QCoro::Task<std::optional<QString>> _physicalInterface();

    // Where the interfaces are listed from (the system's until another is installed).
    static void installInterfaces(std::shared_ptr<NetworkInterfaces> interfaces);
    // Drops the kept bypass answer, so the next call works it out afresh.
    static void forgetBypass();
};

}  // namespace harlix
