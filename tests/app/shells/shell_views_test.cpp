// The dashboard and the landscape shell offscreen, read the way a screen reader reads them: only
// the shown page or pane is exposed, the current bar item and the active header button are
// checked, pressing them moves the shared tab and destination, hidden panes stay made, and the
// phone pairing pane comes and goes.
#include "support/quick_loader.h"

#include "features/vpn/connect/connect_screen_state_fixture.h"
#include "shell_fixture.h"

#include "app/shells/dashboard_screen_state.h"
#include "app/shells/landscape_shell_state.h"
#include "core/providers/app_scope.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <set>
#include <utility>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_App_ShellsPlugin)

namespace harlix {
namespace {

using namespace test;

struct GuiFirst {
    GuiFirst() { guiApp(); }
};

// The connect screen's fixture under both shells, with the shells' own values set by hand.
struct ViewsHere {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    std::shared_ptr<HandValue<SpeedTestMode>> speed =
        std::make_shared<HandValue<SpeedTestMode>>(SpeedTestMode::full);
    std::shared_ptr<HandValue<QLocale>> locale =
        std::make_shared<HandValue<QLocale>>(QLocale(QLocale::English));

    explicit ViewsHere(bool tvDevice = false, StoreCounts stores = {1, 0}) {
        const ConnectScreenParts parts = screen.parts;
        screen.container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        ShellSources s;
        s.container = &screen.container;
        auto mode = speed;
        s.speedMode = [mode] { return mode->value(); };
        s.speedModeChanges = speed;
        auto loc = locale;
        s.locale = [loc] { return loc->value(); };
        s.localeChanges = locale;
        screen.container.override(dashboardPartsProvider, [s, tvDevice](ProviderRef&) {
            DashboardParts d;
            d.shell = s;
            d.tvDevice = tvDevice;
            return std::make_shared<const DashboardParts>(d);
        });
        screen.container.override(landscapeShellPartsProvider, [s, stores](ProviderRef&) {
            LandscapeShellParts l;
            l.shell = s;
            l.restored = [stores]() -> QCoro::Task<std::optional<StoreCounts>> {
                std::optional<StoreCounts> counts = stores;
                co_return counts;
            };
            return std::make_shared<const LandscapeShellParts>(l);
        });
        screen.container.set(dashboardTabProvider, NavTab::subs);
        AppScope::set(&screen.container);
    }
    ~ViewsHere() { AppScope::set(nullptr); }
};

const QByteArray kDashboard = "import QtQuick\nimport Harlix.App.Shells\nDashboardView {}\n";

// Role and name of every accessible object under the item, as the reader walks the tree.
void exposed(QAccessibleInterface* at, std::set<std::pair<int, QString>>& out, int depth = 0) {
    // An invisible object and all below it are skipped by the reader.
    if (!at || depth > 40 || at->state().invisible) return;
    out.insert({int(at->role()), at->text(QAccessible::Name)});
    for (int i = 0; i < at->childCount(); ++i) exposed(at->child(i), out, depth + 1);
}

// From the window down, as the reader starts.
std::set<std::pair<int, QString>> exposedUnder(QQuickItem* item) {
    std::set<std::pair<int, QString>> out;
    exposed(QAccessible::queryAccessibleInterface(item->window()), out);
    return out;
}

bool hasPane(const std::set<std::pair<int, QString>>& tree, const char* name) {
    return tree.count({int(QAccessible::Pane), QString::fromUtf8(name)}) > 0;
}

// The shown one of the items of that name, by the item tree.
QQuickItem* shownNamed(QQuickItem* at, const QString& name) {
    if (!at || !at->isVisible()) return nullptr;
    if (at->objectName() == name) return at;
    for (QQuickItem* c : at->childItems()) {
        if (QQuickItem* found = shownNamed(c, name)) return found;
    }
    return nullptr;
}

bool checked(QQuickItem* item) {
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a && a->state().checked;
}

bool press(QQuickItem* item) {
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!a || !a->actionInterface()) return false;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Until a switch's fade has ended (a page waits at zero opacity for its first fifth).
void frames(QuickLoader& view) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        view.waitFrame();
        QCoreApplication::processEvents();
    }
}

TEST(ShellViews, PortraitPagesAndBar) {
    ViewsHere here;
    QuickLoader view(kDashboard, QSize(360, 750));
    ASSERT_TRUE(view.loaded());
    frames(view);
    ASSERT_TRUE(view.require("floatingNav"));
    QQuickItem* settingsPage = view.require("settingsScreen");
    ASSERT_TRUE(view.require("speedScreen"));
    ASSERT_TRUE(view.require("connectScreen"));
    EXPECT_FALSE(view.find("landscapeShell"));

    auto tree = exposedUnder(view.root());
    EXPECT_FALSE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Speed test"));
    EXPECT_TRUE(checked(view.require("navItem_subs")));
    EXPECT_FALSE(checked(view.require("navItem_settings")));

    ASSERT_TRUE(press(view.require("navItem_settings")));
    frames(view);
    EXPECT_EQ(here.screen.container.get(dashboardTabProvider), NavTab::settings);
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
    QQuickItem* logs = view.require("logsScreen");
    EXPECT_EQ(view.require("controlColumn")->width(), 300);
    auto tree = exposedUnder(view.root());
    EXPECT_FALSE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Logs"));

    ASSERT_TRUE(press(view.require("headerButton_settings")));
    frames(view);
    EXPECT_EQ(here.screen.container.get(shellDestProvider), ShellDest::settings);
    EXPECT_TRUE(checked(view.require("headerButton_settings")));
    EXPECT_FALSE(checked(view.require("headerButton_logs")));
    tree = exposedUnder(view.root());
    EXPECT_TRUE(hasPane(tree, "Settings"));
    EXPECT_FALSE(hasPane(tree, "Logs"));

    ASSERT_TRUE(press(view.require("headerButton_logs")));
    frames(view);
    EXPECT_TRUE(hasPane(exposedUnder(view.root()), "Logs"));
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
