// A small program with a window, a button and a tray icon, for the screen harness's own test:
// what the harness reads of it (AT-SPI tree, tray over D-Bus, X windows) is known here.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstring>

namespace {

// Builds its scene from this text, puts it into a window, adds a tray icon with a menu, prints
// whether a tray is available and then runs until it is told to quit. The Accessible properties
// give the button and the counter a role and a name in the accessibility tree, and the press
// action there leads to the same handler as a click. Started with --bare, the program skips all
// this and shows a single rectangle.
constexpr char kScene[] = R"(
import QtQuick
import QtQuick.Controls
Rectangle {
    color: "#204060"
    property int presses: 0
    Column {
        anchors.centerIn: parent
        spacing: 8
        Button {
            objectName: "pressMe"
            text: "Press me"
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: presses += 1
        }
        Text {
            text: "Pressed " + presses
            color: "white"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
)";

// The least a Qt Quick start can be: a view with one rectangle, to weigh other starts against.
int bareView(int argc, char* argv[]) {
    // No widgets are used here, so the lighter application class will do; main needs QApplication
    // for its QMenu.
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 700);
    // Made with the view as parent, so it lives as long as the content created from it. The
    // address passed with the data only names it and serves as a base for relative addresses;
    // nothing is loaded from there.
    auto* component = new QQmlComponent(view.engine(), &view);
    component->setData("import QtQuick\nRectangle { color: \"#204060\" }",
                       QUrl(QStringLiteral("qrc:/bare.qml")));
    view.setContent(component->url(), component, component->create());
    view.show();
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Comes before the QApplication below, because a process may have only one application object
    // and bareView makes its own.
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return bareView(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ScreenProbe"));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/probe.qml")));
    // create hands over an object without a parent, so main owns it and deletes it at the end. A
    // QML error or a root that is not an item gives null and exit code 2.
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 2;
    }
    QQuickWindow window;
    window.setTitle(QStringLiteral("Screen probe"));
    window.resize(400, 300);
    // Sets the visual parent only, which puts the item on screen but does not pass ownership to
    // the window.
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(400, 300));
    window.show();

    QPixmap picture(22, 22);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(picture)};
    QMenu menu;
    // Disabled, so it can be read in the menu as a line of text but not triggered.
    menu.addAction(QStringLiteral("Probe status"))->setEnabled(false);
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Show / Hide")), &QAction::triggered, &window,
                     [&window] { window.setVisible(!window.isVisible()); });
    QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &app,
                     &QCoreApplication::quit);
    // The tray icon does not take ownership of the menu, which therefore has to stay alive in main
    // while the event loop runs.
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Probe · ready"));
    QObject::connect(&tray, &QSystemTrayIcon::activated, &window,
                     [&window](QSystemTrayIcon::ActivationReason r) {
                         // Only a plain click shows the window; other ways of activating the icon
                         // are ignored.
                         if (r == QSystemTrayIcon::Trigger) window.show();
                     });
    tray.show();
    std::printf("tray available: %s\n", QSystemTrayIcon::isSystemTrayAvailable() ? "yes" : "no");
    // Output to a pipe is held in a buffer, so without the flush a reader might not see the line
    // until the program ends.
    std::fflush(stdout);

    const int code = app.exec();
    // Deleted while the engine and the window still exist, since both are locals that go only when
    // main returns.
    delete root;
    return code;
}
