// The app background on a real X server: the root view's window under Xvfb, sampled from the
// screen with ImageMagick's `import`, in the classic dark look and after a change to the simple
// theme.
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "design/surfaces.h"
#include "design/theme_switch_fade.h"
#include "design/tolmar_tokens.h"
#include "support/child_program.h"
#include "support/mesa_gl.h"
#include "support/net_namespace.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

namespace harlix {
namespace {

bool near(QRgb got, const QColor& want, int tolerance) {
    return std::abs(qRed(got) - want.red()) <= tolerance &&
           std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

std::string hex(QRgb c) { return QColor::fromRgb(c).name().toStdString(); }

// Xvfb on a display number of its own, ready once its socket answers.
class Xvfb {
public:
    explicit Xvfb(const test::TempDir& dir) {
        for (int n = 90 + getpid() % 200;; ++n) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
            display_ = ":" + std::to_string(n);
            socket_ = "/tmp/.X11-unix/X" + std::to_string(n);
            break;
        }
        ok_ = server_.start({"Xvfb", display_, "-screen", "0", "800x700x24", "-nolisten", "tcp"},
                            (dir / "xvfb.log").string()) &&
              test::pollUntil([&] { return std::filesystem::exists(socket_); }, std::chrono::seconds(10));
    }
    bool ok() const { return ok_; }
    const std::string& display() const { return display_; }

private:
    test::ChildProgram server_;
    std::string display_;
    std::string socket_;
    bool ok_ = false;
};

TEST(AuroraOnXvfb, TheScreenShowsTheBackgroundOfTheLookInForce) {
    test::TempDir dir("aurora-xvfb");
    Xvfb x(dir);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    // No session bus here: without one named, the platform's attempt to find it keeps a buffer.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    test::holdMesaLoaded();
    test::guiApp();

    {
        QQmlApplicationEngine engine;
        test::addQtQmlImportPath(engine);
        engine.load(QUrl::fromLocalFile(
            QString::fromStdString((test::sourceDir() / "tests/design/qml/DesignTestRoot.qml").string())));
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        ASSERT_TRUE(test::spinUntil([&] { return window->isExposed(); }));
        window->update();
        ASSERT_TRUE(test::spinUntil([&] { return swapped.count() > 0; }));

        // Samples of the X screen at points of the window: near the top, in the middle, near the bottom.
        auto sample = [&](const char* name) {
            QCoreApplication::processEvents();
            const std::string shot = (dir / (std::string(name) + ".png")).string();
            const test::RunResult r =
                test::runProgram({"env", "DISPLAY=" + x.display(), "import", "-window", "root", shot});
            EXPECT_EQ(r.code, 0) << r.errors;
            const QImage screen(QString::fromStdString(shot));
            const QPoint origin = window->position();
            return std::array<QRgb, 3>{screen.pixel(origin + QPoint(2, 2)),
                                       screen.pixel(origin + QPoint(2, 320)),
                                       screen.pixel(origin + QPoint(2, 637))};
        };

        const std::array<QRgb, 3> classic = sample("classic");
        const QColor bg = QColor::fromRgba(0xFF201A3A);
        EXPECT_TRUE(near(classic[1], bg, 3)) << hex(classic[1]);
        EXPECT_TRUE(near(classic[0], AuroraBackground::topColor(Brightness::dark, false), 10))
            << hex(classic[0]);
        EXPECT_TRUE(near(classic[2], AuroraBackground::bottomColor(Brightness::dark, false), 3))
            << hex(classic[2]);
        EXPECT_GT(qRed(classic[0]) + qGreen(classic[0]) + qBlue(classic[0]),
                  qRed(bg.rgb()) + qGreen(bg.rgb()) + qBlue(bg.rgb()))
            << "the accent lightens the top";

        auto* fade = qobject_cast<ThemeSwitchFade*>(
            test::QuickScene::findItem(window->contentItem(), "themeSwitchFade"));
        ASSERT_NE(fade, nullptr);
        window->setProperty("simpleTheme", true);
        ASSERT_TRUE(test::spinUntil([&] { return !fade->fading() && TolmarTokens::simpleTheme; }));
        swapped.clear();
        window->update();
        ASSERT_TRUE(test::spinUntil([&] { return swapped.count() > 0; }));
        const std::array<QRgb, 3> simple = sample("simple");
        for (QRgb p : simple) EXPECT_TRUE(near(p, QColor::fromRgba(0xFF0A0A0C), 1)) << hex(p);
    }
    TolmarTokens::simpleTheme = false;
    // The display connection closes while the X server still runs.
    delete QCoreApplication::instance();
}

}  // namespace
}  // namespace harlix
