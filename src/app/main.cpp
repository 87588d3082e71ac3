#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "vpn_core/runtime/vpn_core.h"

Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Harlix"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("harlix.com"));
    // Made now rather than at the first connection: its proxy mode ends a child and gives the
    // desktop's proxy settings back when the last run of the app crashed or was killed.
    harlix::VpnCore::instance();

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/App/Main.qml")));
    return app.exec();
}
