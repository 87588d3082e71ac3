#pragma once

#include "vpn_core/runtime/vpn_core.h"

#include <memory>

namespace harlix {

class DesktopVpnCore;
class ProxyModeCore;

// The app's tunnel core: sends each sing-box start to the proxy-mode core when proxy mode is
// preferred, every other start to the full-tunnel core, and shows the pair as one core. Only the
// active core's events are passed on; the active core changes on a start alone, so a stop after
// a change of mode still reaches the core of the last start.
class ModeSwitchingVpnCore final : public VpnCore {
public:
    ModeSwitchingVpnCore(std::shared_ptr<ProxyModeCore> proxy, std::shared_ptr<DesktopVpnCore> tun);
    ~ModeSwitchingVpnCore() override;
    ModeSwitchingVpnCore(const ModeSwitchingVpnCore&) = delete;
    ModeSwitchingVpnCore& operator=(const ModeSwitchingVpnCore&) = delete;

    QCoro::Task<void> start(QString config, VpnEngine engine = VpnEngine::singbox,
                            std::optional<OpenVpnCredentials> ovpnAuth = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<VpnState> query() override;
    // Lines of both cores while the listening is held.
    std::unique_ptr<CoreLogListening> coreLogs(QObject* context,
                                               std::function<void(const QString&)> onLine) override;
    QCoro::Task<void> setNotificationLabels(QMap<QString, QString> labels) override;

    // Where sing-box starts go; the settings write it, the connect gate reads it.
    static ConnectionMode preferred();
    static void setPreferred(ConnectionMode mode);

    bool proxyActive() const;
    ProxyModeCore& proxyCore() const;
    DesktopVpnCore& tunCore() const;

    // The app's pair over the system's service client, folders and desktop proxy.
    static std::shared_ptr<VpnCore> _pick();

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

}  // namespace harlix
