// The pointer menu as drawn over its host: opened at the asked point, one item per action named
// by its label with danger in its description, a click answering its index, Escape or a click
// elsewhere answering nothing, a newer request dismissing an older one.
#include "features/vpn/actions/action_dialog_host.h"

#include "features/vpn/actions/action_view_support.h"
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Menus are opened at known points and answered by clicks or Escape, and the answers are compared
// with the index of the action in the list that was passed in. Two of the tests go through the
// host: ask() starts the request and returns a slot that fills when the request ends. The third
// has no host and uses the menu's own entries, openAt and chosen signal. In all three, clicks wait
// until the item is visible, has a width and a frame has passed, since their coordinates come from
// the laid-out item.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

// The menu's parent is shifted by (40, 30), so window and parent coordinates differ. A menu that
// took the asked point (240, 120) as local would open near (280, 150), well outside the tolerance
// of 12.
const QByteArray kMenu = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 600
    height: 500
    ActionDialogHost { id: host; objectName: "host" }
    Item {
        x: 40
        y: 30
        width: 500
        height: 400
        PointerMenu { objectName: "menu"; host: host }
    }
}
)";

using Answer = std::shared_ptr<std::optional<std::optional<int>>>;

// Starts a request for three actions without waiting for it. The answer is a position in this
// list: connect 0, copyUri 1, delete 2; reordering the list changes the numbers the tests expect.
// The outer optional of the slot is set when the request ends, the inner one when an item was
// chosen.
Answer ask(ActionDialogHost* host, QPointF at) {
    std::vector<RowAction> actions = {{"connect", false, "bolt", "Connect", {}},
                                      {"copyUri", false, "copy", "Copy URI", {}},
                                      {"delete", true, "delete", "Delete", {}}};
    auto answer = std::make_shared<std::optional<std::optional<int>>>();
    [](QCoro::Task<std::optional<int>> t, Answer out) -> QCoro::Task<void> { *out = co_await std::move(t); }(
                                                          host->pointerMenu(at, actions), answer);
    return answer;
}

struct Case {
    const char* name;
    const char* click;  // an item's key, "outside", or "" for Escape
    std::optional<int> answer;
};

TEST(PointerMenuViewTest, OpensAtThePointAndAnswersTheClickedItem) {
    for (const Case& c : {Case{"delete", "delete", 2}, Case{"connect", "connect", 0},
                          Case{"escape", "", std::nullopt}, Case{"outside", "outside", std::nullopt}}) {
        QuickLoader view(kMenu, QSize(600, 500));
        ASSERT_TRUE(view.loaded()) << c.name;
        auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
        ASSERT_TRUE(host) << c.name;
        const QPointF at(240, 120);
        Answer answer = ask(host, at);
        const auto item = [&](const QString& name) { return findItem(view.view()->contentItem(), name); };
        // Being found is not enough: an item can exist before it is shown or given a size, and a
        // click on the middle of an item without width would miss.
        ASSERT_TRUE(spin([&] {
            QQuickItem* i = item(QStringLiteral("menu_delete"));
            return i && i->isVisible() && i->width() > 0;
        })) << c.name;
        ASSERT_TRUE(view.waitFrame());
        // The first item starts at the point (the menu's padding aside), in window coordinates.
        QQuickItem* first = item(QStringLiteral("menu_connect"));
        // With the point at (240, 120), the item's corner may lie from 228 to 252 across and from
        // 108 to 132 down.
        const QPointF corner = first->mapToScene(QPointF(0, 0));
        EXPECT_NEAR(corner.x(), at.x(), 12) << c.name;
        EXPECT_NEAR(corner.y(), at.y(), 12) << c.name;
        QQuickItem* danger = item(QStringLiteral("menu_delete"));
        EXPECT_EQ(danger->property("text").toString(), QStringLiteral("Delete")) << c.name;
        if (QString::fromLatin1(c.click) == QLatin1String("outside")) {
            // The menu's parent covers 40 to 540 across and 30 to 430 down, so (20, 470) lies
            // outside it as well as outside the menu.
            QTest::mouseClick(view.view(), Qt::LeftButton, {}, QPoint(20, 470));
        } else if (*c.click) {
            QQuickItem* i = item(QStringLiteral("menu_") + QString::fromLatin1(c.click));
            QTest::mouseClick(view.view(), Qt::LeftButton, {},
                              i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
        } else {
            QTest::keyClick(view.view(), Qt::Key_Escape);
        }
        ASSERT_TRUE(spin([&] { return answer->has_value(); })) << c.name;
        EXPECT_EQ(**answer, c.answer) << c.name;
        // An answered or dismissed request must also leave the host's list of open ones, or it
        // would still count as open.
        EXPECT_TRUE(host->openIds().isEmpty()) << c.name;
    }
}

TEST(PointerMenuViewTest, ANewerRequestDismissesTheOlder) {
    QuickLoader view(kMenu, QSize(600, 500));
    ASSERT_TRUE(view.loaded());
    auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
    Answer older = ask(host, QPointF(100, 100));
    ASSERT_TRUE(spin([&] { return findItem(view.view()->contentItem(), QStringLiteral("menu_delete")); }));
    // Asked while the first request is still unanswered, which is what makes the host give the
    // older one up.
    Answer newer = ask(host, QPointF(300, 200));
    ASSERT_TRUE(spin([&] { return older->has_value(); }));
    EXPECT_EQ(**older, std::nullopt);
    // The dismissal must end the older request alone; if it reached the newer one too, this slot
    // would already be filled.
    EXPECT_FALSE(newer->has_value());
    ASSERT_TRUE(view.waitFrame());
    // Looked up after the older request has ended, so that the click goes to the newer menu.
    QQuickItem* i = findItem(view.view()->contentItem(), QStringLiteral("menu_copyUri"));
    ASSERT_TRUE(spin([&] { return i->isVisible() && i->width() > 0; }));
    ASSERT_TRUE(view.waitFrame());
    // Ten pixels below the item's top edge, halfway across. "copyUri" is second in the list from
    // ask(), hence the answer 1.
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, 10)).toPoint());
    ASSERT_TRUE(spin([&] { return newer->has_value(); }));
    EXPECT_EQ(**newer, std::optional<int>(1));
}

// The entries are filled in by the QML itself and the signal's two values are joined into one
// string, so a single comparison checks both: "scanQr" is second, which gives "scanQr:1".
TEST(PointerMenuViewTest, AMenuOfItsOwnSaysWhichKeyWasChosen) {
    const QByteArray own = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 400
    height: 400
    property string chosenKey: ""
    PointerMenu {
        id: menu
        objectName: "menu"
        onChosen: (key, index) => parent.chosenKey = key + ":" + index
        Component.onCompleted: entries.setList([{ key: "paste", label: "Paste", danger: false },
                                                { key: "scanQr", label: "Scan QR", danger: false }])
    }
}
)";
    QuickLoader view(own, QSize(400, 400));
    ASSERT_TRUE(view.loaded());
    QObject* menu = view.view()->rootObject()->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_TRUE(menu);
    // The menu is known here as a plain QObject, so openAt is called by name. The argument types
    // have to match its signature, hence 50.0 and 60.0 as doubles.
    QMetaObject::invokeMethod(menu, "openAt", Q_ARG(double, 50.0), Q_ARG(double, 60.0));
    // Declared outside the wait so that the item found by the last poll is the one clicked below.
    QQuickItem* i = nullptr;
    ASSERT_TRUE(spin([&] {
        i = findItem(view.view()->contentItem(), QStringLiteral("menu_scanQr"));
        return i && i->isVisible() && i->width() > 0;
    }));
    ASSERT_TRUE(view.waitFrame());
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, 10)).toPoint());
    ASSERT_TRUE(spin([&] { return !view.view()->rootObject()->property("chosenKey").toString().isEmpty(); }));
    EXPECT_EQ(view.view()->rootObject()->property("chosenKey").toString(), QStringLiteral("scanQr:1"));
}

}  // namespace
}  // namespace harlix::test
