#pragma once

// The state of the full-tunnel core, shared by the files that implement it.
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/fallback_run.h"
#include "vpn_core/runtime/wrapper_process.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>

namespace harlix {

// Why a start was not handed to a running engine: no service answered at all, even after a
// repair (each engine words that its own way), or the key the refusal carries.
struct HandOverFailure {
    bool noService = false;
    QString key;

    static HandOverFailure unreachable() { return {true, QString()}; }
    static HandOverFailure refused(QString key) { return {false, std::move(key)}; }
};

struct DesktopVpnCore::Impl : std::enable_shared_from_this<Impl> {
    Impl(std::shared_ptr<WindowsTunnelService> service_, QProcessEnvironment environment_, Periods periods_,
         Timings timings_, FallbackRunPlatform fallback_)
        : service(std::move(service_)),
          environment(std::move(environment_)),
          periods(periods_),
          timings(timings_),
          fallback(std::move(fallback_)) {}

    std::shared_ptr<WindowsTunnelService> service;
    QProcessEnvironment environment;
    Periods periods;
    Timings timings;
    FallbackRunPlatform fallback;
    DesktopVpnCore* owner = nullptr;  // cleared when the core goes; events stop then

    VpnState state = VpnState::disconnected;
    VpnEngine engine = VpnEngine::singbox;
    int generation = 0;
    int controllerPort = kControllerPort;
    QString controllerSecret;
    int managementPort = kManagementPort;
    bool viaService = false;
    bool repairTried = false;
    std::optional<QString> lastSingboxConfig;
    bool v6RetryUsed = false;
    bool transientRetryUsed = false;
    bool retryPending = false;

    std::unique_ptr<QTimer> pollTimer;
    std::shared_ptr<ClashTrafficStream> traffic;
    std::optional<QElapsedTimer> pollingSince;
    std::int64_t lastDown = 0;
    std::int64_t lastUp = 0;
    int misses = 0;
    std::shared_ptr<OpenVpnManagement> management;
    std::optional<QElapsedTimer> notConnectedSince;
    std::weak_ptr<DesktopLogTail> currentTail;

    // The run without the service: its files while it runs, the log of the last one for the log
    // tail and the diagnosis, and the wrapper of a root app.
    std::optional<QString> fallbackFolder;
    std::optional<QString> fallbackConfig;
    std::optional<QString> fallbackControl;
    std::optional<QString> fallbackState;
    std::optional<QString> fallbackLog;
    int fallbackCounter = 0;
    std::unique_ptr<WrapperProcess> wrapper;
    int wrapperSerial = 0;

    void _emit(VpnState next, std::optional<QString> message = std::nullopt, VpnStats stats = {}) {
        state = next;
        if (owner) owner->publish(VpnStatus{next, stats, std::move(message)});
    }

    QCoro::Task<void> start(QString config, VpnEngine startEngine,
                            std::optional<OpenVpnCredentials> ovpnAuth);
    QCoro::Task<void> _startOpenVpn(QString config, std::optional<OpenVpnCredentials> ovpnAuth);
    QCoro::Task<std::optional<HandOverFailure>> _startViaService(VpnEngine runEngine, QString document,
                                                                 std::optional<QString> mgmtPassword,
                                                                 std::optional<QString> secret);
    QCoro::Task<void> _startFallback(int g, QString config);
    std::optional<QString> _prepareFallbackFiles(const FallbackRunFiles& files, const QByteArray& document);
    void _wrapperExited(int serial);
    QString _fallbackLogText() const;
    QCoro::Task<void> stop();
    QCoro::Task<bool> _waitForCoreDown();
    QCoro::Task<bool> _coreApiAlive();

    void _beginPolling();
    void _stopPolling();
    void _cleanupTunnelFiles();
    void _stopCoreKeepingAuth();
    QCoro::Task<void> _tickSingbox();
    QCoro::Task<void> _tickOpenVpn();
    void _emitTotals(std::int64_t down, std::int64_t up);
    void _reportCoreGone();
    QCoro::Task<void> _giveUpConnecting(bool exited);
    QCoro::Task<bool> _retryWithoutV6(QString text);
    QCoro::Task<bool> _retryTun(QString text);
};

}  // namespace harlix
