// The speed screen as a screen reader reads it: the real program on Xvfb, read over AT-SPI by
// tests/support/a11y (speed_screen_a11y.py), which presses the orb to start and to stop a test
// and keeps screenshots. The shown scene is this program itself, run by the script with its
// hidden case picked.
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <filesystem>

#include "design/motion.h"
#include "speed_fixture.h"
#include "support/net_namespace.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

const QByteArray kScreen = "import QtQuick\nimport Harlix.Speed\nSpeedScreen { width: 420; height: 900 }\n";

// A start publishes a download under way, a cancel goes back to rest; runs until the window is
// closed.
TEST(SpeedOnScreen, DISABLED_Show) {
    test::guiApp();  // before the rig makes a plain application
    Motion::setAppMedia(MotionMedia{true});
    test::SpeedRig rig;
    rig.speed->set(rig.speed->state()->copyWith({.noteSeen = true}));
    rig.onStart = [&rig] {
        rig.phase(SpeedPhase::preparing);
        rig.phase(SpeedPhase::download, 42.5);
    };
    rig.onCancel = [&rig] { rig.phase(SpeedPhase::idle); };
    test::QuickLoader view(kScreen, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.view()->setTitle(QStringLiteral("Speed"));
    view.root()->setProperty("screenState", QVariant::fromValue(rig.screen.get()));
    QGuiApplication::exec();
    view.root()->setProperty("screenState", QVariant());
}

TEST(SpeedOnScreen, ReadByAScreenReader) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path script =
        test::sourceDir() / "tests/features/speed/screen/speed_screen_a11y.py";
    qputenv("PYTHONPATH", (test::sourceDir() / "tests/support/a11y").string().c_str());
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
    const test::RunResult r =
        test::runProgram({"/usr/bin/python3", script.string(), "--program", self.string()});
    EXPECT_EQ(r.code, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace harlix
