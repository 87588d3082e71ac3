#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

namespace {

// The root view loads without QML errors, shows its window, and closing it ends the app.
TEST(MainWindow, OpensAndClosingItQuitsTheApp) {
    // Made here, not as a static: a QGuiApplication that outlives main crashes at exit.
    int argc = 1;
    char name[] = "harlix-test";
    char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList warnings;
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& e : list) warnings << e.toString();
    });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/App/Main.qml")));
    ASSERT_EQ(engine.rootObjects().size(), 1) << warnings.join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Harlix"));

    QSignalSpy quitting(&app, &QCoreApplication::aboutToQuit);
    QMetaObject::invokeMethod(window, &QWindow::close, Qt::QueuedConnection);
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(3); });  // a guard, not a wait
    EXPECT_EQ(app.exec(), 0);
    EXPECT_EQ(quitting.count(), 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
