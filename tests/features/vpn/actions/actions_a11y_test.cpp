// The actions' sheet, bar and confirmation as a screen reader reads and presses them: the real
// program on Xvfb over the real stores, read over AT-SPI by tests/support/a11y (actions_a11y.py).
// The shown scene is this program itself, run by the script with its hidden case picked.
#include "features/vpn/actions/screen_actions.h"

#include "../connect/actions_fixture.h"
#include "design/motion.h"
#include "support/net_namespace.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <filesystem>

// The scene and the parts it uses come from static QML plugins, which have to be imported here for
// the engine to find their modules.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_TvPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

// The Loader stays inactive until acts is set, so the bindings inside never read from a null
// object. The "Stored" text puts the store's size where a screen reader can read it, which shows
// from outside the process whether a deletion took effect.
constexpr char kScene[] = R"(
import QtQuick
import QtQuick.Controls
import Harlix.Vpn.Actions

Rectangle {
    id: root
    color: "#202030"
    property ScreenActions acts: null
    property string firstLink: ""
    property int stored: 0
    Loader {
        anchors.fill: parent
        active: root.acts !== null
        sourceComponent: Item {
            Column {
                x: 20
                y: 20
                width: 360
                spacing: 12
                Button {
                    text: "Manage A"
                    Accessible.name: text
                    Accessible.onPressAction: root.acts.openRowSheet("imported", root.firstLink, false, true)
                    onClicked: root.acts.openRowSheet("imported", root.firstLink, false, true)
                }
                SelectionBar {
                    width: parent.width
                    visible: root.acts.bar.count !== undefined
                    countText: root.acts.bar.text !== undefined ? root.acts.bar.text : ""
                    buttons: root.acts.bar.buttons !== undefined ? root.acts.bar.buttons : []
                    onPressed: key => root.acts.barButton(key)
                }
                Text {
                    text: "Stored " + root.stored
                    color: "white"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            ActionDialogsLayer {
                anchors.fill: parent
                actions: root.acts
            }
        }
    }
}
)";

// Shown for the reader; runs until the window is closed.
TEST(ActionsOnScreen, DISABLED_Show) {
    Motion::setAppMedia(MotionMedia{true});
    guiApp();
    ActionsWorld w;
    const QString a = vless(11, QStringLiteral("A")), b = vless(12, QStringLiteral("B"));
    w.importLinks({a, b});
    w.open();
    ScreenActions acts(w.actions.context->parts);
    acts.setScreen(w.screen.get());
    QuickLoader view(QByteArray(kScene), QSize(420, 640));
    ASSERT_TRUE(view.loaded());
    view.view()->setTitle(QStringLiteral("Actions"));
    // Set before acts, because setting acts creates the buttons that use the link.
    view.root()->setProperty("firstLink", a);
    // Copies the number of stored configs into the scene. It is called once by hand for the first
    // value, here 2, and then on each change of the store.
    const auto count = [&] { view.root()->setProperty("stored", int(w.imported->state()->configs.size())); };
    count();
    // view.root() is the connection's context, so the connection ends when the scene is destroyed
    // and the lambda does not touch a root that is gone.
    QObject::connect(w.imported.get(), &NotifierBase::changed, view.root(), count);
    // This activates the Loader, so everything the scene needs has to be in place by now.
    view.root()->setProperty("acts", QVariant::fromValue(&acts));
    QGuiApplication::exec();
    // Unloads the scene's content while acts is still alive, so no binding is left pointing at it.
    view.root()->setProperty("acts", QVariant());
}

// Runs a second copy of this same binary by way of the script, so the reader looks at a separate
// process over the accessibility bus and not at objects in its own.
TEST(ActionsOnScreen, ReadByAScreenReader) {
    // The link gives the running binary's real path, whatever the working directory or the name it
    // was started by.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path script = sourceDir() / "tests/features/vpn/actions/actions_a11y.py";
    const std::string support = (sourceDir() / "tests/support/a11y").string();
    // Lets the script import the shared helpers from the support directory. The variable is set in
    // this process and inherited by the child.
    qputenv("PYTHONPATH", support.c_str());
    // Keeps Python from writing its bytecode cache into the source tree.
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
    const RunResult r = runProgram({"/usr/bin/python3", script.string(), "--program", self.string()});
    // The script's checks come back as its exit code alone, so its output is printed to show which
    // of them failed.
    EXPECT_EQ(r.code, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace harlix::test
