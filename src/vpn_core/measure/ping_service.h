#pragma once

#include "vpn_core/model/proxy_profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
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

// The measuring engine's waits; tests shorten some.
struct PingEnginePeriods {
    std::chrono::milliseconds takeOverLimit{30000};  // a new run waits this long for the last one's release
    std::chrono::milliseconds apiLimit{6000};        // the controller must answer within this
    std::chrono::milliseconds apiStep{200};
    std::chrono::milliseconds retryPause{400};  // between the attempts of one start
    std::chrono::milliseconds exitGrace{2000};  // a terminated engine is killed after this
};

// The measuring settings every probe reads, the way around a running tunnel, and the measuring
// engine: one sing-box process of the app's own with one outbound per configuration of a list and
// one local user per outbound, started for a run and stopped at its end. Process-wide, used on the
// app's event-loop thread.
class PingService {
public:
    PingService() = delete;

    using IsCancelled = std::function<bool()>;
    // One measurement, given the time it may take.
    using Measure = std::function<QCoro::Task<PingResult>(std::chrono::milliseconds)>;

    // Starts the engine for these links (after the last run's release, or 30 s); false when it
    // did not come up, so the caller measures directly. The run is runNumber() from then on.
    static QCoro::Task<bool> start(QStringList links);
    // Ends the run `session` (any run when none); a later run's engine is left alone.
    static QCoro::Task<void> stop(std::optional<int> session = std::nullopt);
    // The same for a run whose caller has its answer: the run is over at once, the engine's file
    // is gone and its process is asked to end, and killed when it has not ended within the
    // grace, without the caller waiting for its exit. stop() without a run waits for those too.
    static void stopSoon(int session);
    static int runNumber();

    static bool canProbe(int index);
    static bool canStallCheck(int index);
    static QCoro::Task<PingResult> delayResult(int index, IsCancelled isCancelled = {});
    static QCoro::Task<std::optional<int>> delay(int index, IsCancelled isCancelled = {});
    static QCoro::Task<std::optional<QString>> stallCheck(int index);
    static std::optional<QString> tagFor(int index);
    // Measures once, and once more with the time left when that is at least the time spent; the
    // better of the two.
    static QCoro::Task<PingResult> bestOfTwo(Measure measure, std::chrono::milliseconds timeout,
                                             IsCancelled isCancelled = {});

    // Fragmented TLS handshakes on every outbound of the next engine; the settings set it.
    static void setFragment(bool on);
    static void setEnginePeriods(PingEnginePeriods periods);

    // The running engine's controller port (none while none runs), its secret, and "probe-in".
    static std::optional<int> controllerPort();
    static QString controllerSecret();
    static int probePort();
    static QString probePassword();
    // "PROXY u<index>:<password>@127.0.0.1:<probe port>", the way to that entry's outbound.
    static QString probeProxy(int index);
    // The bind test's connectivity checks, plain HTTP first (also the URL test's fallback).
    static QStringList connectivityCheckUrls();

    static QCoro::Task<bool> _clashUp(int port, QString secret);
    static QCoro::Task<PingResult> _queryDelay(int port, QString secret, QString tag,
                                               std::chrono::milliseconds timeout, QString url);
    static QCoro::Task<PingResult> _queryDnsDelay(int port, QString secret, QString probeName,
                                                  std::chrono::milliseconds timeout);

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
