#include <QApplication>
#include <QTextStream>

#include <cstring>
#include <memory>

#include "core/providers/provider_container.h"
#include "features/links/instance_claim.h"
#include "features/links/instance_path.h"
#include "features/links/launch_request.h"
#include "features/links/link_host.h"
#include "features/links/link_intake_provider.h"
#include "platform/debug_console.h"
#include "platform/process_exit.h"
#include "startup.h"
#include "vpn_core/runtime/vpn_core.h"

namespace {

// `Harlix --quit` asks the running instance to quit and needs no display.
int quitRunningInstance(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const harlix::LaunchRequest quit = harlix::parseLaunchArguments(QCoreApplication::arguments());
    harlix::InstanceClaim claim = harlix::claimInstance(harlix::instanceSocketPath(), quit, {});
    if (claim.handedOver) return 0;
    QTextStream err(stderr);
    if (claim.noneRuns) {
        err << "Harlix is not running\n";
    } else {
        err << "Harlix did not quit: " << claim.error << '\n';
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], harlix::kQuitArgument) == 0) return quitRunningInstance(argc, argv);
    }
    std::unique_ptr<QApplication> app = harlix::makeApplication(argc, argv);

    // A second launch hands its link or connect request to the running instance and ends here,
    // before anything of its own (proxy mode's crash recovery above all) runs.
    const harlix::LaunchRequest launch = harlix::parseLaunchArguments(QCoreApplication::arguments());
    std::shared_ptr<harlix::LinkHost> linkHost;
    harlix::InstanceClaim instance =
        harlix::claimInstance(harlix::instanceSocketPath(), launch, [&linkHost](harlix::LaunchRequest r) {
            if (linkHost) linkHost->deliver(std::move(r));
        });
    if (instance.handedOver) return 0;
    if (!instance.server) harlix::dbg::print(u"links", instance.error);  // runs on, alone

    // Made now rather than at the first connection: its proxy mode ends a child and gives the
    // desktop's proxy settings back when the last run of the app crashed or was killed.
    harlix::VpnCore::instance();

    // Lives until the quit ends the process with _exit: nothing is torn down before that.
    auto* container = new harlix::ProviderContainer();
    linkHost = std::make_shared<harlix::LinkHost>(container->get(harlix::linksChannelProvider), launch);

    harlix::StartupParts parts;
    parts.container = container;
    parts.instance = instance.server.get();
    parts.hardExit = [] { harlix::hardExit(); };
    harlix::startApp(std::move(parts));
    return app->exec();
}
