// The selection bar as drawn: close, count and buttons from the left also in a right-to-left
// layout, each button named by its label, a tap telling its key.
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The bar is drawn in a window of its size, once in each layout direction, and the left edges of
// its parts are compared. The root's rtl property switches mirroring for the whole tree, and its
// last property keeps the key of the latest press. Each case ends with a real click on the delete
// button, which also shows that the button is where it is drawn.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

// Mirroring is inherited by children, so in the right-to-left case it reaches the bar, which has
// to keep its order in spite of it.
const QByteArray kBar = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    id: root
    width: 360
    height: 40
    property bool rtl: false
    property string last: ""
    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true
    SelectionBar {
        anchors.fill: parent
        countText: "2 selected"
        buttons: [
            {key: "clearSelection", label: "Clear", danger: false},
            {key: "ping", label: "Ping", danger: false},
            {key: "moveToGroup", label: "Move to group", danger: false},
            {key: "delete", label: "Delete", danger: true}
        ]
        onPressed: (key) => root.last = key
    }
}
)";

struct Case {
    const char* name;
    bool rtl;
};

TEST(SelectionBarViewTest, RunsFromTheLeftInBothDirections) {
    for (const Case& c : {Case{"leftToRight", false}, Case{"rightToLeft", true}}) {
        QuickLoader view(kBar, QSize(360, 40));
        ASSERT_TRUE(view.loaded()) << c.name;
        // Direction is switched after loading, so positions are read after the next frame, once
        // the layout has settled.
        view.view()->rootObject()->setProperty("rtl", c.rtl);
        ASSERT_TRUE(view.waitFrame()) << c.name;
        QQuickItem* root = view.view()->rootObject();
        const auto xOf = [&](const char* name) {
            QQuickItem* item = view.require(name);
            // Left edges are mapped to the root, since an item's own x counts from its parent and
            // parts with different parents could not be compared.
            return item->mapToItem(root, QPointF(0, 0)).x();
        };
        const double close = xOf("selectionButton_clearSelection");
        const double count = xOf("selectionCount");
        const double ping = xOf("selectionButton_ping");
        const double del = xOf("selectionButton_delete");
        // Together the three checks form one chain: close, count, ping, delete.
        EXPECT_LT(close, count) << c.name;
        EXPECT_LT(count, ping) << c.name;
        EXPECT_LT(ping, del) << c.name;
        QQuickItem* button = view.require("selectionButton_delete");
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
        // Read straight after the click, so the key must arrive within it. The window is new for
        // each case and last starts empty, so an earlier case cannot supply the value.
        EXPECT_EQ(root->property("last").toString(), QStringLiteral("delete")) << c.name;
    }
}

}  // namespace
}  // namespace harlix::test
