#pragma once

#include "vpn_core/measure/ping_cancel_token.h"
#include "vpn_core/measure/tcp_dial.h"
#include "vpn_core/model/proxy_profile.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace harlix {

// The door through which the app measures configurations: sweeps over a list through the
// measuring engine (direct probes where it cannot measure), single links, and the direct probes
// chosen by the kind of entry. Process-wide, on the app's event-loop thread.
class RealPing {
public:
    RealPing() = delete;

    using Delays = std::vector<std::optional<int>>;
    using OnResult = std::function<void(int index, std::optional<int> ms)>;
    using OnStall = std::function<void(int index, QString verdict)>;
    using Probe = std::function<QCoro::Task<std::optional<int>>(int index)>;

    // Every link measured, 10 at a time, up to three attempts each (one after a recent failure);
    // then stall verdicts for the 8 fastest. Each result is reported once, by its index; onPinged
    // after the first pass. Stops early on the token or when a newer engine run supersedes it.
    static QCoro::Task<Delays> pingBatch(QStringList links, PingCancelToken token, OnResult onResult,
                                         OnStall onStall, std::function<void()> onPinged = {});
    // One link through the engine, or directly when the engine cannot measure it.
    static QCoro::Task<PingResult> pingOne(QString link);
    // The next sweep checks these links for stalls afresh.
    static void forgetStallChecks(const QStringList& links);

    // Passes of at most 10 concurrent probes over 0..count-1; a failed index goes on to the next
    // pass while it has attempts left, and only its last attempt is reported.
    static QCoro::Task<void> sweepWithRetry(int count, std::function<int(int)> attemptsFor,
                                            std::function<void()> afterFirstPass, OnResult onFinal,
                                            Probe probe, std::function<bool()> stopped);
    // The probe's value, or none the moment the token is cancelled.
    static QCoro::Task<std::optional<int>> _raceCancel(QCoro::Task<std::optional<int>> probe,
                                                       PingCancelToken token);
    // 1 for a link that an engine sweep reported failed less than failBackoff ago, else 3.
    static int _attemptsForUri(const QString& link);
    static QCoro::Task<std::optional<int>> _coreProbe(int index, QString link, PingCancelToken token);
    static QCoro::Task<Delays> _handshakeBatch(QStringList links, PingCancelToken token, OnResult onResult);

    // The engine is spared servers that plainly refuse or ignore TCP, for the kinds that use it.
    static bool tcpPrecheckApplies(const std::optional<ProxyProfile>& profile);
    // False only when the server definitely refuses or ignores TCP; every doubt gives true.
    static QCoro::Task<bool> tcpReachable(ProxyProfile profile);
    static bool _looksPrivate(const QHostAddress& address);
    // A refused or timed-out connection, by the OS's number or the text.
    static bool isDefinitiveTcpFailure(const DialError& error);

    // How long a failure keeps a link to one attempt, and a stall verdict is reused; tests
    // shorten them.
    static std::chrono::milliseconds failBackoff();
    static void setFailBackoff(std::chrono::milliseconds value);
    static std::chrono::milliseconds stallTtl();
    static void setStallTtl(std::chrono::milliseconds value);
    static constexpr int kWorkers = 10;
    static constexpr int kStallWorkers = 2;
    static constexpr int kStallChecks = 8;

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
