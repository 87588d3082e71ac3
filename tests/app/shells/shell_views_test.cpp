// The dashboard and the landscape shell offscreen, read the way a screen reader reads them: only
// the shown page or pane is exposed, the current bar item and the active header button are
// checked, pressing them moves the shared tab and destination, hidden panes stay made, and the
// phone pairing pane comes and goes.
#include "shell_views_fixture.h"

#include <QPointer>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_App_ShellsPlugin)

namespace harlix {
namespace {

using namespace test;

TEST(ShellViews, PortraitPagesAndBar) {
    ViewsHere here;
    QuickLoader view(kDashboard, QSize(360, 750));
    ASSERT_TRUE(view.loaded());
    frames(view);
    ASSERT_TRUE(view.require("floatingNav"));
    ASSERT_TRUE(view.require("connectScreen"));
    // The pages not in sight are made when first shown.
    EXPECT_FALSE(view.find("settingsScreen"));
    EXPECT_FALSE(view.find("speedScreen"));
    EXPECT_FALSE(view.find("landscapeShell"));

    auto tree = exposedUnder(view.root());
    EXPECT_FALSE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Speed test"));
    EXPECT_TRUE(checked(view.require("navItem_subs")));
    EXPECT_FALSE(checked(view.require("navItem_settings")));

    QPointer<QQuickItem> settingsItem = view.require("navItem_settings");
    ASSERT_TRUE(press(settingsItem));
    frames(view);
    QQuickItem* settingsPage = view.require("settingsScreen");
    EXPECT_EQ(here.screen.container.get(dashboardTabProvider), NavTab::settings);
    EXPECT_TRUE(settingsItem) << "the bar's items are kept across a tab change";
    EXPECT_TRUE(checked(view.require("navItem_settings")));
    EXPECT_FALSE(checked(view.require("navItem_subs")));
    tree = exposedUnder(view.root());
    EXPECT_TRUE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Speed test"));
    EXPECT_FALSE(view.require("page_0")->isEnabled());
    // The page that was left is the same item, kept.
    ASSERT_TRUE(press(view.require("navItem_subs")));
    frames(view);
    EXPECT_EQ(view.find("settingsScreen"), settingsPage);
    EXPECT_FALSE(hasPane(exposedUnder(view.root()), "Settings"));

    here.speed->set(SpeedTestMode::hidden);
    frames(view);
    EXPECT_FALSE(view.find("navItem_speed"));
}

// The settings page's Logs row pushes the logs page; the dashboard's back request (Escape)
// pops it and stays on settings, a second one goes back to the connect page.
TEST(ShellViews, BackPopsTheLogsPageOffTheSettingsPage) {
    ViewsHere here;
    here.screen.container.set(dashboardTabProvider, NavTab::settings);
    QuickLoader view(kDashboard, QSize(360, 750));
    ASSERT_TRUE(view.loaded());
    frames(view);
    QQuickItem* settings = view.waitFor("settingsScreen");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QMetaObject::invokeMethod(settings, "pushLogs"));
    QPointer<QQuickItem> logsPage = view.waitFor("logsPage");
    ASSERT_TRUE(logsPage);
    frames(view);
    view.view()->requestActivate();
    QTest::keyClick(view.view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logsPage || !logsPage->isVisible(); }, 5000))
        << "the logs page stayed on the stack";
    EXPECT_EQ(here.screen.container.get(dashboardTabProvider), NavTab::settings);
    frames(view);
    EXPECT_TRUE(hasPane(exposedUnder(view.root()), "Settings"));
    QTest::keyClick(view.view(), Qt::Key_Escape);
    EXPECT_EQ(here.screen.container.get(dashboardTabProvider), NavTab::subs);
}

TEST(ShellViews, LandscapePanesAndHeader) {
    ViewsHere here;
    QuickLoader view(kDashboard, QSize(1100, 700));
    ASSERT_TRUE(view.loaded());
    frames(view);
    ASSERT_TRUE(view.require("landscapeShell"));
    ASSERT_TRUE(view.require("controlColumn"));
    EXPECT_FALSE(view.find("floatingNav"));
    EXPECT_FALSE(view.find("tvPairPanel"));
    EXPECT_FALSE(view.find("headerButton_tv"));
    EXPECT_FALSE(view.find("logsScreen")) << "a pane is made when first shown";
    EXPECT_FALSE(view.find("settingsScreen"));
    EXPECT_EQ(view.require("controlColumn")->width(), 300);
    auto tree = exposedUnder(view.root());
    EXPECT_FALSE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Logs"));

    QPointer<QQuickItem> settingsButton = view.require("headerButton_settings");
    ASSERT_TRUE(press(settingsButton));
    frames(view);
    EXPECT_EQ(here.screen.container.get(shellDestProvider), ShellDest::settings);
    EXPECT_TRUE(settingsButton) << "the header's buttons are kept across a destination change";
    EXPECT_TRUE(checked(view.require("headerButton_settings")));
    EXPECT_FALSE(checked(view.require("headerButton_logs")));
    tree = exposedUnder(view.root());
    EXPECT_TRUE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Logs"));

    ASSERT_TRUE(press(view.require("headerButton_logs")));
    frames(view);
    EXPECT_TRUE(hasPane(exposedUnder(view.root()), "Logs"));
    QQuickItem* logs = view.require("logsScreen");
    // The pane's back button returns to the list; the logs pane stays made.
    QQuickItem* back = shownNamed(view.root(), QStringLiteral("paneBackButton"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(press(back));
    frames(view);
    EXPECT_EQ(here.screen.container.get(shellDestProvider), ShellDest::connect);
    EXPECT_EQ(view.find("logsScreen"), logs);
}

TEST(ShellViews, TvOpensOnPairingWhenEmpty) {
    ViewsHere here(true, StoreCounts{0, 0});
    QuickLoader view(kDashboard, QSize(1920, 1080));
    ASSERT_TRUE(view.loaded());
    frames(view);
    EXPECT_EQ(here.screen.container.get(shellDestProvider), ShellDest::tv);
    ASSERT_TRUE(view.waitFor("tvPairPanel"));
    EXPECT_TRUE(checked(view.require("headerButton_tv")));
    EXPECT_FALSE(view.find("headerButton_logs"));
    EXPECT_FALSE(view.find("headerButton_speed"));
    EXPECT_EQ(view.require("controlColumn")->width(), 480);
    ASSERT_TRUE(press(view.require("headerButton_tv")));  // a second press: back to the list
    frames(view);
    EXPECT_EQ(here.screen.container.get(shellDestProvider), ShellDest::connect);
    EXPECT_FALSE(view.find("tvPairPanel"));
}

}  // namespace
}  // namespace harlix
