// The line note and the row's menu button as a screen reader reads them: the real program on
// Xvfb, read over AT-SPI by tests/support/a11y (line_note_a11y.py). The shown scene is this
// program itself, run by the script with its hidden case picked.
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "design/motion.h"
#include "features/vpn/blocks/line_note_state.h"
#include "support/net_namespace.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

using std::chrono::milliseconds;

constexpr char kScene[] = R"(
import QtQuick
import Harlix.Vpn.Blocks
Rectangle {
    color: "#202030"
    property LineNoteState schedule: null
    property int presses: 0
    Column {
        anchors.centerIn: parent
        width: 340
        spacing: 12
        LineNote { width: parent.width; schedule: parent.parent.schedule }
        RowMenuButton { locale: "en"; onTap: parent.parent.presses += 1 }
        Text {
            text: "Pressed " + parent.parent.presses
            color: "white"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
)";

QCoro::Task<LineLevel> offlineAtOnce() { co_return LineLevel::offline; }

// Shown for the reader; runs until the window is closed.
TEST(PiecesOnScreen, DISABLED_Show) {
    Motion::setAppMedia(MotionMedia{true});
    test::QuickLoader view(QByteArray(kScene), QSize(400, 300));
    ASSERT_TRUE(view.loaded());
    view.view()->setTitle(QStringLiteral("Line note"));
    auto clock = std::make_shared<VirtualLineNoteTimers>();
    LineNoteParts parts;
    parts.timers = clock;
    parts.measure = [] { return offlineAtOnce(); };
    parts.strings = Strings(QLocale(QStringLiteral("en")));
    LineNoteState schedule(std::move(parts));
    schedule.start();
    clock->advanceTo(milliseconds(6000));  // two offline results: the note shows
    ASSERT_EQ(schedule.key(), QStringLiteral("lineOffline"));
    view.root()->setProperty("schedule", QVariant::fromValue(&schedule));
    QGuiApplication::exec();
    view.root()->setProperty("schedule", QVariant());
}

TEST(PiecesOnScreen, ReadByAScreenReader) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path script = test::sourceDir() / "tests/features/vpn/blocks/line_note_a11y.py";
    const std::string support = (test::sourceDir() / "tests/support/a11y").string();
    qputenv("PYTHONPATH", support.c_str());
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
    const test::RunResult r =
        test::runProgram({"/usr/bin/python3", script.string(), "--program", self.string()});
    EXPECT_EQ(r.code, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace harlix
