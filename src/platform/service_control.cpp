#include "platform/service_control.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace harlix {

SystemctlServiceControl::SystemctlServiceControl(QString program, QString unit)
    : program_(std::move(program)), unit_(std::move(unit)) {}

QCoro::Task<std::optional<ServiceToolOutcome>> SystemctlServiceControl::startService(
    std::chrono::milliseconds limit) {
    // A missing tool would otherwise show only as a start that never comes, at the limit.
    const QString program =
        program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) co_return std::nullopt;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("start"), unit_});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    auto awaitable = qCoro(process);  // named: its tasks may refer to it after a suspension
    auto started = std::chrono::steady_clock::now();
    auto starting = awaitable.start(QIODevice::ReadOnly, limit);
    if (!co_await starting) co_return std::nullopt;
    auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started);
    bool finished = false;
    if (left.count() >= 1) {
        auto finishing = awaitable.waitForFinished(left);
        finished = co_await finishing;
    }
    if (!finished) {
        process.kill();
        auto ending = awaitable.waitForFinished(std::chrono::milliseconds(1000));
        co_await ending;
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit) co_return std::nullopt;
    co_return ServiceToolOutcome{process.exitCode(), process.readAllStandardOutput()};
}

}  // namespace harlix
