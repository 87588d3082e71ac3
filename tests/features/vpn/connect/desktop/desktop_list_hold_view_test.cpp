// The desktop form offscreen over a connect screen in the desktop layout: a republish that
// reorders the sections while a real drag and its flick move the list leaves the rows where they
// are, and the new order shows once the list stops.
#include "support/quick_loader.h"

#include "features/vpn/connect/desktop/desktop_list.h"

#include "../connect_screen_state_fixture.h"

#include "core/providers/providers.h"

#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix::test {
namespace {

const QByteArray kScene = R"(
import QtQuick
import Harlix.Vpn.Connect
Item {
    id: root
    width: 1100
    height: 700
    property ConnectScreenState st: null
    ConnectDesktopForm { objectName: "form"; anchors.fill: parent; screenState: root.st }
}
)";

// 40 VLESS and 40 Trojan servers; the faster protocol's section comes first.
ConfigsState servers(bool trojanFaster) {
    std::vector<PingedConfig> rows;
    for (int i = 1; i <= 40; ++i) {
        rows.push_back(row(i, QStringLiteral("V%1").arg(i), 50 + i));
        PingedConfig t;
        t.entry = ConfigEntry{QStringLiteral("T%1").arg(i),
                              QStringLiteral("trojan://pw@198.51.100.%1:443#T%1").arg(i)};
        t.ping = (trojanFaster ? 10 : 200) + i;
        rows.push_back(t);
    }
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("One"), std::move(rows))});
}

struct GuiFirst {
    GuiFirst() { guiApp(); }
};

TEST(DesktopListHoldView, AFlickHoldsTheSectionsAndItsEndLetsThemGo) {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    // The list reads the imported store through the screen's container: one store for the data
    // file, the one the screen's settings use, so that no second one waits on its lock.
    screen.container.override(appStorageProvider, [s = screen.storage](ProviderRef&) { return s; });
    screen.lists->set(servers(false));
    screen.open(true);
    screen.state->goSection(QStringLiteral("subs"));
    screen.settle();
    QuickLoader view(kScene, QSize(1100, 700));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("st", QVariant::fromValue(screen.state.get()));
    ASSERT_TRUE(view.waitFrame());
    auto* desk = view.find("form")->property("desk").value<DesktopList*>();
    QQuickItem* list = view.find("desktopRows:subs");
    ASSERT_NE(desk, nullptr);
    ASSERT_NE(list, nullptr);
    const auto firstSection = [&] {
        for (const DesktopBlock& b : desk->model()->blocks())
            if (b.kind == DesktopBlock::Kind::header && b.pinned) return b.title;
        return QString();
    };
    ASSERT_EQ(firstSection(), QStringLiteral("VLESS"));

    // A drag up the list, the button still down: the list moves under the pointer.
    QQuickWindow* w = view.view();
    const QPoint from(550, 600);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QPoint at = from;
    for (int i = 1; i <= 30 && !list->property("moving").toBool(); ++i) {
        at = from - QPoint(0, 8 * i);
        QTest::mouseMove(w, at, 16);
    }
    ASSERT_TRUE(list->property("moving").toBool());
    EXPECT_TRUE(desk->holding());
    screen.setLists(servers(true));
    EXPECT_EQ(firstSection(), QStringLiteral("VLESS"));
    EXPECT_TRUE(desk->resortHeld());

    // Let go at speed: the list flicks on, and the order still waits for it to stop.
    for (int i = 1; i <= 6; ++i) {
        at -= QPoint(0, 30);
        QTest::mouseMove(w, at, 8);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, at, 8);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->property("moving").toBool());
    screen.setLists(servers(true));
    EXPECT_EQ(firstSection(), QStringLiteral("VLESS"));

    ASSERT_TRUE(settleUntil([&] { return !list->property("moving").toBool(); }));
    ASSERT_TRUE(settleUntil([&] { return firstSection() == QStringLiteral("Trojan"); }));
    EXPECT_FALSE(desk->holding());
    EXPECT_FALSE(desk->resortHeld());
    EXPECT_FALSE(screen.state->scrolling());

    // The screen's last settings writes start in turns after it has gone; the store must have
    // run them all before the program ends.
    view.root()->setProperty("st", QVariant());
    screen.state.reset();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    if (screen.storage->store()) QCoro::waitFor(screen.storage->store()->settled());
}

}  // namespace
}  // namespace harlix::test
