// ConnectScreen offscreen in both forms over one state made by QML: rows, tabs and the orb read
// and pressed the way a screen reader does it reach the state, the gate and the stored settings.
#include "support/quick_loader.h"

#include "connect_screen_state_fixture.h"

#include "core/providers/app_scope.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix {
namespace {

using namespace test;

QString uriA() { return vless(1, QStringLiteral("A")); }
QString uriB() { return vless(2, QStringLiteral("B")); }

ConfigsState oneGroup() {
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("Mine"),
                        {row(1, QStringLiteral("A"), 50), row(2, QStringLiteral("B"), 30)})},
                 {row(3, QStringLiteral("C"))});
}

QByteArray scene(bool desktop) {
    return QByteArray(
               "import QtQuick\nimport Harlix.Vpn.Connect\nConnectScreen { width: 800; height: 600; "
               "desktop: ") +
           (desktop ? "true" : "false") + " }\n";
}

// The first item below `from` whose accessible name is `name`.
QQuickItem* named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->isVisible()) {
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(from)) {
            if (a->text(QAccessible::Name) == name && a->actionInterface()) return from;
        }
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = named(child, name)) return found;
    }
    return nullptr;
}

bool press(QQuickItem* item) {
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!a || !a->actionInterface()) return false;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Made before the screen, whose fixture would otherwise make a plain core application.
struct GuiFirst {
    GuiFirst() { guiApp(); }
};

struct ScreenHere {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    ScreenHere() {
        screen.lists->set(oneGroup());
        const ConnectScreenParts parts = screen.parts;
        screen.container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        AppScope::set(&screen.container);
    }
    ~ScreenHere() { AppScope::set(nullptr); }
};

ConnectScreenState* stateOf(QuickLoader& view) {
    return view.root() ? view.root()->property("screenState").value<ConnectScreenState*>() : nullptr;
}

void settle(ConnectScreenState* state) {
    for (int i = 0; i < 50 && state->pending(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

TEST(ConnectScreenView, TheDesktopFormReadAndPressed) {
    ScreenHere here;
    QuickLoader view(scene(true), QSize(800, 600));
    ASSERT_TRUE(view.loaded());
    ConnectScreenState* state = stateOf(view);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(settleUntil([&] { return !state->pending() && state->selectionRestored(); }));
    settle(state);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_NE(view.find("connectDesktopForm"), nullptr);

    // A row read by its name and pressed is the selection, and stored.
    ASSERT_TRUE(press(named(view.root(), QStringLiteral("B"))));
    settle(state);
    EXPECT_EQ(state->selectedKeyText(), uriB());
    EXPECT_TRUE(settleUntil([&] { return here.screen.storedKey() == uriB(); }));
    EXPECT_TRUE(here.screen.gate->calls.isEmpty());

    // A tab pressed is the current section, and stored.
    // The last segment of the tab switch is the configs tab.
    QQuickItem* tabs = view.find("desktopTabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(press(view.find(QStringLiteral("shellSegment%1").arg(state->tabNames().size() - 1))));
    settle(state);
    EXPECT_EQ(state->currentTabName(), QStringLiteral("imported"));
    EXPECT_TRUE(settleUntil([&] { return here.screen.settings->state()->lastConnectTabIndex == 2; }));
}

TEST(ConnectScreenView, ThePortraitOrbConnectsTheRestoredChoice) {
    ScreenHere here;
    QCoro::waitFor(here.screen.settings->loaded());
    QCoro::waitFor(here.screen.settings->setLastSelection(uriA(), QStringLiteral("sub_1")));
    QuickLoader view(scene(false), QSize(400, 700));
    ASSERT_TRUE(view.loaded());
    ConnectScreenState* state = stateOf(view);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(settleUntil([&] { return !state->pending() && state->selectionRestored(); }));
    settle(state);
    ASSERT_TRUE(view.waitFrame());
    EXPECT_NE(view.find("connectPortraitForm"), nullptr);
    EXPECT_EQ(state->selectedKeyText(), uriA());
    ASSERT_TRUE(press(view.find("orb")));
    settle(state);
    EXPECT_EQ(here.screen.gate->calls, QStringList{QStringLiteral("connectWithAds A")});
}

}  // namespace
}  // namespace harlix
