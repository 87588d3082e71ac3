#include "core/providers/core_version.h"

#include "platform/program_runner.h"
#include "vpn_core/runtime/engine_facts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

namespace harlix {

CoreVersions::CoreVersions(const ProgramRunner& runner, QString installFolder, QString systemOpenVpn)
    : runner_(runner), folder_(std::move(installFolder)), systemOpenVpn_(std::move(systemOpenVpn)) {}

CoreVersions CoreVersions::installed(const ProgramRunner& runner) {
    return CoreVersions(runner, QCoreApplication::applicationDirPath(), EngineFacts::openVpnSystemProgram());
}

QCoro::Task<QString> CoreVersions::_outputOf(QString program, QStringList arguments) const {
    if (!QFileInfo(program).isFile()) co_return QString();
    auto running = runner_.run(program, arguments, kLimit);
    const std::optional<ProgramOutput> output = co_await running;
    if (!output) co_return QString();
    co_return output->standardOutput + u'\n' + output->standardError;
}

QCoro::Task<QList<CoreVersion>> CoreVersions::query() const {
    QList<CoreVersion> found;
    auto add = [&found](QString name, const std::optional<QString>& raw) {
        if (!raw || raw->isEmpty()) return;
        found.append(CoreVersion{std::move(name), EngineFacts::shortVersion(*raw), *raw});
    };

    auto singBox =
        _outputOf(folder_ + u'/' + EngineFacts::singBoxProgram(), EngineFacts::singBoxVersionArgs());
    add(QStringLiteral("sing-box"), EngineFacts::singBoxVersionText(co_await singBox));

    QString openVpn = folder_ + u'/' + EngineFacts::openVpnProgram();
    if (!QFileInfo(openVpn).isFile()) openVpn = systemOpenVpn_;
    auto openVpnOutput = _outputOf(openVpn, EngineFacts::openVpnVersionArgs());
    add(QStringLiteral("OpenVPN"), EngineFacts::openVpnVersionText(co_await openVpnOutput));
    co_return found;
}

}  // namespace harlix
