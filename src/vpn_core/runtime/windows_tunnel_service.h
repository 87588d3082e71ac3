#pragma once

#include "data/models/json.h"
#include "platform/elevation.h"
#include "platform/pipe_connector.h"
#include "platform/service_control.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace harlix {

// The reading of a start or stop reply.
struct ServiceReply {
    bool ok = false;
    std::optional<int> port;
    std::optional<QString> error;
    std::optional<QString> detail;

    // No reply came (no service, closed without a reply, time-out).
    static ServiceReply noReply();
    static ServiceReply fromReply(const std::optional<Json>& reply);

    bool operator==(const ServiceReply&) const = default;
};

// The reading of a hello reply: which engines the service can run.
struct ServiceHello {
    std::map<QString, bool> features;

    bool hasOpenVpn() const;
    // None unless the reply is there and its "ok" is true.
    static std::optional<ServiceHello> fromReply(const std::optional<Json>& reply);

    bool operator==(const ServiceHello&) const = default;
};

// The reading of a status reply.
struct ServiceStatus {
    bool running = false;
    QString log;

    static std::optional<ServiceStatus> fromReply(const std::optional<Json>& reply);

    bool operator==(const ServiceStatus&) const = default;
};

// How long the client waits for the service and its tools.
struct TunnelServiceLimits {
    std::chrono::milliseconds startReply{180000};
    std::chrono::milliseconds otherReply{8000};
    std::chrono::milliseconds serviceTool{10000};
    std::chrono::milliseconds helloPause{500};
    int helloTries = 24;
};

// The app's client of harlix-service: one request per connection; starts and stops go out one
// after another in issue order, hellos and status requests at once. One instance per app process;
// it must outlive the tasks it hands out.
class WindowsTunnelService {
public:
    using Limits = TunnelServiceLimits;

    struct Platform {
        std::shared_ptr<const PipeConnector> pipe;
        std::shared_ptr<ServiceControl> control;
        std::shared_ptr<const Elevation> elevation;
        QString appFolder;  // the folder of the app's executable
        QProcessEnvironment environment;
    };

    // The Linux pieces: the socket at $HARLIX_PIPE or /run/harlix/HarlixTunnel, systemctl, pkexec,
    // the running executable's folder and the process environment.
    static Platform systemPlatform();
    // The app's one client, on systemPlatform(), made on first use.
    static WindowsTunnelService& instance();

    explicit WindowsTunnelService(Platform platform, Limits limits = {});
    ~WindowsTunnelService();
    WindowsTunnelService(const WindowsTunnelService&) = delete;
    WindowsTunnelService& operator=(const WindowsTunnelService&) = delete;

    // The stored reading unless `refresh`; else asks, and when nobody answers starts the service
    // and polls. None: no service could be reached (or it refused us).
    QCoro::Task<std::optional<ServiceHello>> hello(bool refresh = false);
    // In issue order with stop(). An error "errServiceUnavailable" means no reply came; any other
    // error is the service's refusal with its detail.
    QCoro::Task<ServiceReply> start(QString config, QString engine, std::optional<QString> mgmtPassword = {},
                                    std::optional<QString> secret = {});
    QCoro::Task<ServiceReply> stop();
    // None: no reply.
    QCoro::Task<std::optional<ServiceStatus>> status();
    // Reinstalls the service elevated when the app is installed, then says hello; none when that
    // did not happen or did not help.
    QCoro::Task<std::optional<ServiceHello>> repair();

    bool isInstalled() const;  // the app's folder lies under a Program Files folder
    static bool isProgramFiles(const QString& folder, const QProcessEnvironment& environment);
    bool isElevated() const;  // false when it cannot tell
    // Starts `file` through the elevation prompt without waiting for it to end; true once started.
    QCoro::Task<bool> runElevated(QString file, QString parameters, QString folder);

    // The start request, keys in wire order.
    static Json startRequest(const QString& config, const QString& engine,
                             const std::optional<QString>& mgmtPassword, const std::optional<QString>& secret,
                             qint64 clientPid);

private:
    class Gate;
    class Turn;

    QCoro::Task<std::optional<Json>> _send(Json request);
    QCoro::Task<Turn> _inOrder();
    QCoro::Task<std::optional<Json>> _waitForHello();
    QCoro::Task<bool> _tryStartService();

    Platform platform_;
    Limits limits_;
    std::optional<ServiceHello> stored_;
    std::shared_ptr<Gate> last_;
};

}  // namespace harlix
