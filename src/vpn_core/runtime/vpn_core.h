#pragma once

#include "vpn_core/model/openvpn_credentials.h"
#include "vpn_core/runtime/broadcast.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

// Ends a log tail when dropped.
class CoreLogListening {
public:
    virtual ~CoreLogListening() = default;
};

// What every tunnel core of the app offers; the app holds one through which all connections go.
class VpnCore {
public:
    virtual ~VpnCore() = default;

    // The app's one tunnel core, through which every connection goes: the one installed before
    // first use (the app's wiring, tests), else a ModeSwitchingVpnCore over both cores.
    static VpnCore& instance();
    static void install(std::shared_ptr<VpnCore> core);

    // Every state change and counter sample, delivered after the emitting call returns.
    Broadcast<VpnStatus>& status() { return status_; }

    // Hands a connection attempt to the engine (config is an engine document for sing-box, the
    // profile text for OpenVPN); the outcome arrives on status().
    virtual QCoro::Task<void> start(QString config, VpnEngine engine = VpnEngine::singbox,
                                    std::optional<OpenVpnCredentials> ovpnAuth = std::nullopt) = 0;
    // Completes when the engine is down or the wait for it gave up.
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<VpnState> query() = 0;

    // The engine's log while the listening is held: lines without colour sequences or trailing
    // white space, never empty. One listener at a time; a new one ends the previous.
    virtual std::unique_ptr<CoreLogListening> coreLogs(QObject* context,
                                                       std::function<void(const QString&)> onLine) = 0;

    // Texts for a platform notification of the running tunnel; cores here accept and ignore them.
    virtual QCoro::Task<void> setNotificationLabels(QMap<QString, QString> labels) {
        Q_UNUSED(labels);
        co_return;
    }

protected:
    void publish(const VpnStatus& event) { status_.publish(event); }

private:
    Broadcast<VpnStatus> status_;
};

}  // namespace harlix
