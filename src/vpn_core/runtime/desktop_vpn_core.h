#pragma once

#include "vpn_core/runtime/clash_traffic_stream.h"
#include "vpn_core/runtime/desktop_log_tail.h"
#include "vpn_core/runtime/fallback_run.h"
#include "vpn_core/runtime/openvpn_management.h"
#include "vpn_core/runtime/vpn_core.h"

#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace harlix {

class WindowsTunnelService;

// The waits of the full-tunnel core; tests shorten them.
struct DesktopVpnCorePeriods {
    std::chrono::milliseconds poll{1000};                // one tick of the engine polling
    std::chrono::milliseconds connectLimit{25000};       // a start that has not connected is given up
    std::chrono::milliseconds transientWait{1500};       // before the retry of a TUN set-up that lost a race
    std::chrono::milliseconds notConnectedLimit{25000};  // a connected OpenVPN run out of "CONNECTED"
    std::chrono::milliseconds stopLimit{15000};          // longest wait for the engine to go down
    std::chrono::milliseconds stopStep{250};
};

// What the core hands on to the pieces it makes for each run.
struct DesktopVpnCoreTimings {
    ClashTrafficTimings traffic;
    OpenVpnManagementTimings management;
    DesktopLogTailPeriods logTail;
};

// The TUN core: brings a full tunnel up through the privileged service (sing-box, or OpenVPN driven
// through its management interface), or, when no service answers and the app is root or not
// installed, runs sing-box as root itself through the wrapper script; polls the engine once a second, reports
// on status(), gives up a start that does not connect, diagnoses it and retries the two known TUN failures
// once each. Starts and stops may overlap: each takes a new generation, and the steps of an older one end
// quietly. Everything runs on the event loop of the thread that made the core.
class DesktopVpnCore final : public VpnCore {
public:
    using Periods = DesktopVpnCorePeriods;
    using Timings = DesktopVpnCoreTimings;

    // `environment` names the folder of the IPv6 marker (LOCALAPPDATA, APPDATA, ...), the engine
    // of a root app's run without the service (TOLMAR_SINGBOX, HOME) and the user's rules folder.
    DesktopVpnCore(std::shared_ptr<WindowsTunnelService> service, QProcessEnvironment environment,
                   Periods periods = {}, Timings timings = {},
                   FallbackRunPlatform fallback = FallbackRunPlatform::system());
    ~DesktopVpnCore() override;
    DesktopVpnCore(const DesktopVpnCore&) = delete;
    DesktopVpnCore& operator=(const DesktopVpnCore&) = delete;

    QCoro::Task<void> start(QString config, VpnEngine engine = VpnEngine::singbox,
                            std::optional<OpenVpnCredentials> ovpnAuth = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<VpnState> query() override;
    std::unique_ptr<CoreLogListening> coreLogs(QObject* context,
                                               std::function<void(const QString&)> onLine) override;

    // The member the running engine's best-of-group outbound has picked.
    QCoro::Task<std::optional<QString>> urltestNow();

    static VpnStats deltaStats(std::int64_t down, std::int64_t up, std::int64_t lastDown,
                               std::int64_t lastUp);

    // Why an OpenVPN start is refused before anything is sent: (key, detail).
    using Refusal = std::pair<QString, QString>;
    static std::optional<Refusal> openVpnPreflight(const QString& config, bool hasCredentials);
    // The profile the service gets: the credentials inline; absent when they are not single-line.
    static std::optional<QString> windowsOvpnPayload(const QString& config,
                                                     const std::optional<OpenVpnCredentials>& credentials);

    // Any object of the document, at any depth, has "type" "xhttp".
    static bool _usesXhttp(const QString& config);
    // The document with experimental.clash_api on 127.0.0.1:port (with the secret when not empty).
    static QString _withClashApi(const QString& config, int port, const QString& secret);
    // 32 letters and digits from the system's secure random source.
    static QString _randomToken();

    static constexpr int kControllerPort = 19090;
    static constexpr int kManagementPort = 19091;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

}  // namespace harlix
