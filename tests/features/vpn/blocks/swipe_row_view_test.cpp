// The swipe-to-ping row offscreen inside a vertical list: a pull toward the start edge moves the
// content by its transform and pings once let go past the trigger, mirrored in right-to-left
// text; vertical drags, drags the other way and drags while measuring leave it; taps still reach
// the content; a screen reader pings through the mark's press action.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "design/motion.h"
#include "features/vpn/blocks/swipe_area.h"
#include "support/quick_loader.h"

// These tests load a small QML list offscreen, send mouse events to its window and read the
// outcome from two places: the row's pull from its SwipeArea, and the pings, taps and haptics from
// counters on the list root. The drag helper leaves the button down, so a test can look at the
// held state first and must then send the release itself. Pings are read straight after the
// release, while the return of the content takes time and is waited for.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// The content is 600 high in a 200 high view, so a vertical drag has a real scroll to compete with
// the row. Haptics are appended as words with a space after each, so one string shows both their
// order and their number.
const QByteArray kList = R"(
import QtQuick
import Harlix.Vpn.Blocks
Flickable {
    id: list
    width: 300
    height: 200
    contentHeight: 600
    flickableDirection: Flickable.VerticalFlick
    property int pings: 0
    property int taps: 0
    property string haptics: ""
    property bool rtl: false
    SwipePingRow {
        objectName: "row"
        LayoutMirroring.enabled: list.rtl
        LayoutMirroring.childrenInherit: true
        y: 20
        width: 300
        height: 48
        onPing: list.pings++
        onHaptic: kind => list.haptics += kind + " "
        Rectangle {
            objectName: "content"
            anchors.fill: parent
            color: "#223"
            TapHandler { onTapped: list.taps++ }
        }
    }
}
)";

class SwipeRowView : public ::testing::Test {
protected:
    // The media override is static state shared by the whole test program, hence the reset in
    // TearDown. With motion left on, the spring-back takes time instead of finishing at once.
    void SetUp() override { Motion::setAppMedia(MotionMedia{false}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

// Presses at the row's middle and moves in steps of 5 by (dx, dy) in all, still pressed.
void drag(QQuickWindow* w, double dx, double dy) {
    // The row spans y 20 to 68 and x 0 to 300, so its middle is (150, 44).
    const QPoint from(150, 44);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // The longer axis sets the number of steps. A drag of (-20, 60) takes 12 steps, and one of -64
    // also takes 12, each slightly over 5 px. A drag under 5 px would send no move at all.
    const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)) / 5);
    // Each point is computed from the start and not from the previous point, so cutting to whole
    // pixels does not add up and the last step lands exactly on (dx, dy).
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(w,
                         from + QPoint(static_cast<int>(dx * i / steps), static_cast<int>(dy * i / steps)));
}

TEST_F(SwipeRowView, GesturesInBothReadingDirections) {
    // The drag is given as it moves on screen, while the held pull is a distance without
    // direction: 60 to the left in LTR and 60 to the right in RTL both give a pull of 60, with the
    // content at -60 and at 60.
    struct Case {
        const char* name;
        bool rtl;
        bool pinging;
        double dx, dy;
        double pullHeld;  // while still pressed
        double contentX;  // where the content is seen meanwhile
        int pings;
        const char* haptics;
    } const cases[] = {
        {"LTR: 60 to the left", false, false, -60, 0, 60, -60, 1, "selection medium "},
        {"LTR: 40 to the left, short of the trigger", false, false, -40, 0, 40, -40, 0, ""},
        {"LTR: to the right", false, false, 60, 0, 0, 0, 0, ""},
        {"LTR: mostly down", false, false, -20, 60, 0, 0, 0, ""},
        {"LTR: past the most", false, false, -120, 0, 72, -72, 1, "selection medium "},
        {"RTL: 60 to the right", true, false, 60, 0, 60, 60, 1, "selection medium "},
        {"RTL: to the left", true, false, -60, 0, 0, 0, 0, ""},
        {"while measuring", false, true, -60, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each case starts the counters at zero and leaves no pull or
        // spring-back from the case before.
        test::QuickLoader view(kList, QSize(300, 200));
        ASSERT_TRUE(view.loaded());
        ASSERT_TRUE(view.waitFrame());
        view.root()->setProperty("rtl", c.rtl);
        auto* row = view.require<SwipeArea>(QStringLiteral("row"));
        QQuickItem* content = view.require(QStringLiteral("content"));
        QQuickItem* mark = view.require(QStringLiteral("swipeMark"));
        ASSERT_TRUE(row && content && mark);
        // The flag has to be set before the drag, since it is the pull itself that must not start
        // while measuring.
        row->setPinging(c.pinging);
        drag(view.view(), c.dx, c.dy);
        EXPECT_EQ(row->pull(), c.pullHeld);
        // Mapping to the scene takes the transform into account, which the item's own x would not
        // show.
        EXPECT_EQ(content->mapToScene(QPointF(0, 0)).x(), c.contentX);
        // The mark stands at the end edge with 14 of inset.
        const double markX = mark->mapToScene(QPointF(0, 0)).x();
        EXPECT_EQ(markX, c.rtl ? 14 : 300 - 14 - mark->width());
        // The release comes at the point where the drag ended, so it adds no movement to the pull.
        QTest::mouseRelease(view.view(), Qt::LeftButton, {}, QPoint(150, 44) + QPoint(int(c.dx), int(c.dy)));
        EXPECT_EQ(view.root()->property("pings").toInt(), c.pings);
        EXPECT_EQ(view.root()->property("haptics").toString().toStdString(), c.haptics);
        EXPECT_EQ(view.root()->property("taps").toInt(), 0) << "a drag is no tap";
        // The pull returns to 0 by animation, so the event loop has to run until it gets there.
        EXPECT_TRUE(test::spinUntil([&] { return row->pull() == 0; })) << "springs back";
        EXPECT_EQ(content->mapToScene(QPointF(0, 0)).x(), 0);
    }
}

TEST_F(SwipeRowView, TapsReachTheContentAndTheMarkPingsForAScreenReader) {
    test::QuickLoader view(kList, QSize(300, 200));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* row = view.require<SwipeArea>(QStringLiteral("row"));
    QQuickItem* mark = view.require(QStringLiteral("swipeMark"));
    ASSERT_TRUE(row && mark);
    // Press and release at one point make a tap, which must pass through the swipe row to the
    // TapHandler of its content.
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, QPoint(150, 44));
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    EXPECT_EQ(view.root()->property("pings").toInt(), 0);

    // Qt owns the returned interface, so the test does not delete it.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_EQ(a11y->text(QAccessible::Name).toStdString(), "Ping");
    // At rest nothing of the mark is drawn, yet a reader, who passes over what is told invisible,
    // meets it.
    EXPECT_EQ(row->pull(), 0);
    EXPECT_FALSE(a11y->state().invisible);
    QAccessibleActionInterface* actions = a11y->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The press action pings without any pull, so a screen reader user needs no drag.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.root()->property("pings").toInt(), 1);
    // The measuring flag must block this path as well as the drag, so the count stays at 1.
    row->setPinging(true);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.root()->property("pings").toInt(), 1) << "no second ping while measuring";
}

TEST_F(SwipeRowView, TurningTheSwipeOffWhilePulledSpringsBackWithoutAPing) {
    test::QuickLoader view(kList, QSize(300, 200));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* row = view.require<SwipeArea>(QStringLiteral("row"));
    ASSERT_TRUE(row);
    // A pull of 64 is past the trigger at 56, so letting go now would ping if the swipe stayed on.
    drag(view.view(), -64, 0);
    ASSERT_EQ(row->pull(), 64);
    row->setSwipeEnabled(false);
    QTest::mouseRelease(view.view(), Qt::LeftButton, {}, QPoint(86, 44));
    EXPECT_TRUE(test::spinUntil([&] { return row->pull() == 0; }));
    EXPECT_EQ(view.root()->property("pings").toInt(), 0);
    // Only the tick from arming was sent. A "medium" here would mean that the release still
    // counted as a ping.
    EXPECT_EQ(view.root()->property("haptics").toString().toStdString(), "selection ");
    drag(view.view(), -64, 0);
    EXPECT_EQ(row->pull(), 0) << "no swipe while it is off";
    // This lifts the button again so that the second press does not outlast the test.
    QTest::mouseRelease(view.view(), Qt::LeftButton, {}, QPoint(86, 44));
}

}  // namespace
}  // namespace harlix
