// harlix-inspect proxy-mode [--recover-only]: runs the first profile on standard input in proxy
// mode through the app's tunnel core, one JSON line per status event, until SIGTERM or SIGINT,
// which end it as the app's quit does. --recover-only runs the crash recovery of proxy mode alone.
#include "tools/inspect/commands.h"
#include "tools/inspect/stop_signals.h"

#include "data/models/json.h"
#include "vpn_core/build/build_options.h"
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"
#include "vpn_core/runtime/proxy_mode_core.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSocketNotifier>
#include <QTimer>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace harlix::inspect {

namespace {

int fail(const char* message) {
    std::fprintf(stderr, "harlix-inspect proxy-mode: %s\n", message);
    return 1;
}

const char* stateName(VpnState state) {
    switch (state) {
        case VpnState::disconnected:
            return "disconnected";
        case VpnState::connecting:
            return "connecting";
        case VpnState::connected:
            return "connected";
        case VpnState::disconnecting:
            return "disconnecting";
        case VpnState::error:
            return "error";
    }
    return "unknown";
}

void printEvent(const VpnStatus& event) {
    const std::optional<ProxyModeInfo> info = ProxyModeCore::info().value();
    Json line = Json::object();
    line["state"] = stateName(event.state);
    line["message"] = event.message ? Json(toStd(*event.message)) : Json(nullptr);
    line["address"] = info ? Json(toStd(info->address())) : Json(nullptr);
    line["systemProxySet"] = info && info->systemProxySet;
    line["down"] = event.stats.downTotal;
    line["up"] = event.stats.upTotal;
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

QCoro::Task<void> recoverAndQuit(ModeSwitchingVpnCore* core) {
    auto waiting = core->proxyCore().recovered();
    co_await waiting;
    QCoreApplication::quit();
}

}  // namespace

int proxyModeCommand(int argc, char** argv) {
    const bool recoverOnly = argc == 1 && std::strcmp(argv[0], "--recover-only") == 0;
    if (argc > 1 || (argc == 1 && !recoverOnly))
        return fail("usage: harlix-inspect proxy-mode [--recover-only]");

    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) return fail("no signal descriptor");

    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);

    auto* core = dynamic_cast<ModeSwitchingVpnCore*>(&VpnCore::instance());
    if (!core) return fail("the app's tunnel core is not the switching core");
    QSocketNotifier notifier(signals, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [signals] {
        signalfd_siginfo info{};
        while (::read(signals, &info, sizeof info) == sizeof info) {
        }
        // As the desktop asking the app to end: the exit listener puts everything back.
        QCoreApplication::quit();
    });
    if (recoverOnly) {
        // Inside the loop, so that the quit at its end is not lost.
        QTimer::singleShot(0, &app, [core] { recoverAndQuit(core); });
        return app.exec();
    }

    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::vector<ProxyProfile> profiles = ConfigParser::parseSubscription(QString::fromStdString(input));
    if (profiles.empty()) return fail("no profile could be read from standard input");
    SingBoxResult built = SingBoxBuilder::build(BuildOptions{}, profiles.front());
    if (!built) return fail(built.error().toUtf8().constData());
    const QString document = dumpJson(std::move(built).value());

    QObject context;
    auto events = core->status().listen(&context, [](const VpnStatus& event) { printEvent(event); });

    ModeSwitchingVpnCore::setPreferred(ConnectionMode::proxy);
    core->start(document);
    const int code = app.exec();
    ::close(signals);
    return code;
}

}  // namespace harlix::inspect
