#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

#include "core/providers/provider_container.h"
#include "features/links/instance_claim.h"
#include "features/links/instance_path.h"
#include "features/links/launch_request.h"
#include "features/links/link_host.h"
#include "features/links/link_intake_provider.h"
#include "platform/debug_console.h"
#include "vpn_core/runtime/vpn_core.h"

Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Harlix"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("harlix.com"));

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

    harlix::ProviderContainer container;
    linkHost = std::make_shared<harlix::LinkHost>(container.get(harlix::linksChannelProvider), launch);

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/App/Main.qml")));
    return app.exec();
}
