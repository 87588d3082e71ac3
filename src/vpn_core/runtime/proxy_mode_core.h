#pragma once

#include "vpn_core/runtime/clash_traffic_stream.h"
#include "vpn_core/runtime/proxy_mode_info.h"
#include "vpn_core/runtime/vpn_core.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class SystemProxy;

// What proxy mode needs of the machine; tests hand in their own folders and proxy settings.
struct ProxyModePlatform {
    std::shared_ptr<SystemProxy> systemProxy;
    std::function<std::optional<QString>()> resolveSingbox;
    // Holds proxy-mode-port and proxy-mode-session.json; none disables both files.
    std::optional<QString> appDataFolder;
    QString tempFolder;  // where each child's run folder is made

    // The desktop's proxy settings, the engine lookup, <roaming app data>/Harlix and the temp folder.
    static ProxyModePlatform system();
};

// The waits of proxy mode; tests shorten some.
struct ProxyModePeriods {
    std::chrono::milliseconds apiLimit{20000};  // the child's controller must answer within this
    std::chrono::milliseconds apiStep{250};
    std::chrono::milliseconds configLifetime{8000};  // config.json is deleted after this
    std::chrono::milliseconds killGrace{3000};       // a terminated child is killed after this
    std::chrono::milliseconds tick{1000};
    std::chrono::milliseconds logTick{1000};
    int missedTicksLimit = 4;
    ClashTrafficTimings traffic{};
};

// The core of proxy mode: runs sing-box itself as the user's child with a local mixed inbound on
// loopback and points the desktop's proxy at it. Every running session is recorded in a session
// file, so that the next start of the app ends a stray child and gives the user's proxy settings
// back after a crash. Starts and stops may overlap: each takes a new generation, and an older
// start gives up quietly. Everything runs on the event loop of the thread that made the core.
class ProxyModeCore final : public VpnCore {
public:
    using Platform = ProxyModePlatform;
    using Periods = ProxyModePeriods;

    explicit ProxyModeCore(Platform platform, Periods periods = {});
    ~ProxyModeCore() override;
    ProxyModeCore(const ProxyModeCore&) = delete;
    ProxyModeCore& operator=(const ProxyModeCore&) = delete;

    // `engine` and `ovpnAuth` are ignored: proxy mode runs sing-box documents only.
    QCoro::Task<void> start(QString config, VpnEngine engine = VpnEngine::singbox,
                            std::optional<OpenVpnCredentials> ovpnAuth = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<VpnState> query() override;
    std::unique_ptr<CoreLogListening> coreLogs(QObject* context,
                                               std::function<void(const QString&)> onLine) override;

    // The member the child's best-of-group outbound "proxy" has picked.
    QCoro::Task<std::optional<QString>> urltestNow();
    // Completes once the stale-session recovery of the constructor has run.
    QCoro::Task<void> recovered();

    // Set while proxy mode is up, for the screens and the measurements.
    static ObservableValue<std::optional<ProxyModeInfo>>& info() { return proxyModeInfo(); }
    // Tears the running session down (proxy settings back, child ended); the app's quit sequence
    // awaits it with a limit of its own.
    static QCoro::Task<void> shutdownForQuit();
    // A free TCP port on 127.0.0.1, preferring `preferred` when above 0; -1 when none.
    static int pickFreePort(int preferred, const QSet<int>& avoid = {});
    // The message key for a child that did not come up, from its log.
    static QString diagnose(const QString& log);
    // A preferred-port file's text as a port: 10808 unless a whole number in 1024..65535.
    static int _portFromText(const QString& text);
    // Ends `pid` when it is a sing-box program and still the same process; anything else is left.
    static QCoro::Task<void> _killIfOurCore(qint64 pid);
    // 32 lowercase hexadecimal digits from the secure random source.
    static QString _randomToken();

    static constexpr int kDefaultPort = 10808;
    static constexpr int kLogKeep = 24000;  // past this the log buffer keeps its last half
    static constexpr int kLogTail = 6000;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

// The member a core's best-of-group outbound has picked: the proxy core's answer on a switching
// core, else its full-tunnel core's; none for any other core.
QCoro::Task<std::optional<QString>> urltestNowOf(VpnCore& core);

}  // namespace harlix
