// The app's start-up routine on a real X server: the window fitted and centred, the root item in
// it with no QML warning, the tray following the connection from the start, the container handed
// to the view tree, and a quit from the tray ending through the exit handed in.
#include <QApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "core/desktop/desktop_integration.h"
#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "support/mesa_gl.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

namespace harlix {
namespace {

using test::spinUntil;

std::string onScreen(const std::string& display, WId window) {
    const test::RunResult r = test::runProgram(
        {"env", "DISPLAY=" + display, "xwininfo", "-id", std::to_string(static_cast<unsigned long>(window))});
    auto field = [&](const std::string& name) {
        const auto at = r.output.find(name + ":");
        if (at == std::string::npos) return std::string("?");
        return std::to_string(std::atoi(r.output.c_str() + at + name.size() + 1));
    };
    return field("Width") + "x" + field("Height") + "+" + field("Absolute upper-left X") + "+" +
           field("Absolute upper-left Y");
}

// A coroutine of its own: a lambda's captures would be gone before the start-up completes.
QCoro::Task<void> startAndMark(StartupParts parts, bool* started) {
    auto starting = startApp(std::move(parts));
    co_await starting;
    *started = true;
}

TEST(StartupOnXvfb, AFrameHoldTheUserSetStays) {
    for (const std::string value : {"7", ""}) {
        test::ScopedEnv idle{"QT_QPA_UPDATE_IDLE_TIME", value};
        askFramesWithShortHold();
        EXPECT_STREQ(std::getenv("QT_QPA_UPDATE_IDLE_TIME"), value.c_str());
    }
}

TEST(StartupOnXvfb, ShowsTheRootInAFittedWindowWithTheTrayFollowingTheConnection) {
    test::TempDir dir("startup-xvfb");
    test::XvfbDisplay x(dir, "1366x728x24");
    ASSERT_TRUE(x.ok());
    test::ScopedEnv display{"DISPLAY", x.display()};
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    test::ScopedEnv backend{"QT_QUICK_BACKEND", "software"};
    test::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "disabled:"};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    test::holdMesaLoaded();

    int argc = 1;
    char name[] = "Harlix";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(std::getenv("QT_QPA_UPDATE_IDLE_TIME"), nullptr);
    std::unique_ptr<QApplication> app = makeApplication(argc, argv);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_STREQ(std::getenv("QT_QPA_UPDATE_IDLE_TIME"), "1");
    QStringList warnings;

    // Kept to the end of the process, as the app keeps it.
    auto* container = new ProviderContainer();
    int exits = 0;
    StartupParts parts;
    parts.container = container;
    parts.hardExit = [&exits] { ++exits; };
    bool started = false;
    startAndMark(std::move(parts), &started);
    ASSERT_TRUE(spinUntil([&] { return started; }, std::chrono::seconds(10))) << "start-up did not finish";

    EXPECT_EQ(AppScope::container(), container);
    QQuickView* view = appView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(spinUntil([&] { return view->isExposed(); }));
    EXPECT_EQ(view->status(), QQuickView::Ready);
    for (const QQmlError& e : view->errors()) warnings << e.toString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(view->rootObject()->objectName().toStdString(), "tolmarApp");
    EXPECT_EQ(view->title().toStdString(), "Harlix");
    EXPECT_EQ(onScreen(x.display(), view->winId()), "1100x655+133+36");
    ASSERT_TRUE(spinUntil([&] { return view->rootObject()->width() == 1100; }));

    DesktopIntegration& desktop = DesktopIntegration::instance();
    // Attached before the root view: Connect is usable before the connection first changes.
    const std::vector<TrayEntry> menu = desktop.tray()->menu();
    ASSERT_GE(menu.size(), 4u);
    EXPECT_EQ(menu[0].label.toStdString(), "Not connected");
    EXPECT_EQ(menu[2].key.toStdString(), "toggle_vpn");
    EXPECT_TRUE(menu[2].enabled);

    ASSERT_TRUE(desktop.tray()->_click(QStringLiteral("quit")));
    EXPECT_TRUE(spinUntil([&] { return exits == 1; }));
    EXPECT_EQ(appView(), nullptr) << "the window is gone";
}

}  // namespace
}  // namespace harlix
