#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace harlix {

// How the service manager's start command ended.
struct ServiceToolOutcome {
    int exitCode = 0;
    QByteArray standardOutput;
};

// Starts the installed tunnel service through the system's service manager.
class ServiceControl {
public:
    virtual ~ServiceControl() = default;

    // Runs the start command without a shell; none when it could not run, crashed or did not
    // finish within `limit` (it is killed then).
    virtual QCoro::Task<std::optional<ServiceToolOutcome>> startService(std::chrono::milliseconds limit) = 0;
};

// systemd: `systemctl start HarlixTunnel.service`.
class SystemctlServiceControl final : public ServiceControl {
public:
    explicit SystemctlServiceControl(QString program = QStringLiteral("systemctl"),
                                     QString unit = QStringLiteral("HarlixTunnel.service"));

    QCoro::Task<std::optional<ServiceToolOutcome>> startService(std::chrono::milliseconds limit) override;

private:
    QString program_;
    QString unit_;
};

}  // namespace harlix
