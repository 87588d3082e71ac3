// The group buttons offscreen: what a tap runs and a screen reader hears in each state, the
// pill's one width for both labels, and how the icons turn: the round one completes its turn
// after busy ends, the pill stops at once and stands still with motion off.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>

#include "design/motion.h"
#include "features/vpn/blocks/group_button_turn.h"
#include "support/quick_loader.h"

// Loads both group buttons in one offscreen scene, where a single busy property on the root drives
// them together. Taps and accessibility presses append words to the root's ran string, which the
// first test compares as a whole. The other tests find the GroupButtonTurn inside each button and
// read its turn and turning values while the event loop runs. Motion::setAppMedia is shared by the
// whole process, so each test sets it before loading the scene and the fixture clears it
// afterwards.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// The handlers append instead of counting, so the string shows which button answered, with which
// signal and in what order. The two cancels write the same word, so a busy pass is told by its
// four entries.
const QByteArray kButtons = R"(
import QtQuick
import Harlix.Vpn.Blocks
Row {
    id: root
    property bool busy: false
    property string ran: ""
    GroupPingButton {
        objectName: "round"
        busy: root.busy
        onPing: root.ran += "ping "
        onCancel: root.ran += "cancel "
    }
    UpdateButton {
        objectName: "pill"
        label: "Update"
        busy: root.busy
        onTapped: root.ran += "update "
        onCancel: root.ran += "cancel "
    }
}
)";

class GroupButtonViews : public ::testing::Test {
protected:
    // The setting outlives the view, so without this a later test in the same process would start
    // with this test's motion choice.
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

// Searches the button's descendants and gives null when there is no such object, so callers assert
// the result before using it.
GroupButtonTurn* turnOf(QQuickItem* button) { return button->findChild<GroupButtonTurn*>(); }

TEST_F(GroupButtonViews, TapsAndNamesInEachState) {
    Motion::setAppMedia(MotionMedia{true});
    test::QuickLoader view(kButtons, QSize(400, 60));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    QQuickItem* round = view.require(QStringLiteral("round"));
    QQuickItem* pill = view.require(QStringLiteral("pill"));
    ASSERT_TRUE(round && pill);
    // Measured while idle, when the label is Update. The busy pass compares against it after the
    // label has become Cancel, so a pill sized to its current text would fail there.
    const double idleWidth = pill->width();
    struct Case {
        const char* name;
        bool busy;
        const char* roundName;
        const char* pillName;
        const char* ran;  // a tap on each, then a screen reader's press on each
    } const cases[] = {
        {"idle", false, "Ping", "Update", "ping update ping update "},
        {"busy", true, "Cancel", "Cancel", "cancel cancel cancel cancel "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.root()->setProperty("busy", c.busy);
        view.root()->setProperty("ran", QString());
        EXPECT_EQ(pill->width(), idleWidth) << "the pill keeps its width";
        // Queried again in each pass, after busy has changed, so that the role and name are read
        // for the state under test.
        QAccessibleInterface* r = QAccessible::queryAccessibleInterface(round);
        QAccessibleInterface* p = QAccessible::queryAccessibleInterface(pill);
        ASSERT_TRUE(r && p);
        EXPECT_EQ(r->role(), QAccessible::Button);
        EXPECT_EQ(p->role(), QAccessible::Button);
        EXPECT_EQ(r->text(QAccessible::Name).toStdString(), c.roundName);
        EXPECT_EQ(p->text(QAccessible::Name).toStdString(), c.pillName);
        QTest::mouseClick(view.view(), Qt::LeftButton, {}, round->mapToScene(QPointF(18, 18)).toPoint());
        QTest::mouseClick(view.view(), Qt::LeftButton, {}, pill->mapToScene(QPointF(20, 18)).toPoint());
        // This path involves no mouse event, so it shows that the accessible press is wired to the
        // same signals as the tap. Together with the two clicks it makes the four words expected
        // in ran.
        r->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        p->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(view.root()->property("ran").toString().toStdString(), c.ran);
    }
    EXPECT_GE(idleWidth, 48 + 30) << "room for the icon, the gap and the widest text";
    EXPECT_EQ(pill->height(), 36);
}

TEST_F(GroupButtonViews, TheRoundButtonCompletesItsTurnThePillStopsAtOnce) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(kButtons, QSize(400, 60));
    ASSERT_TRUE(view.loaded());
    GroupButtonTurn* round = turnOf(view.require(QStringLiteral("round")));
    GroupButtonTurn* pill = turnOf(view.require(QStringLiteral("pill")));
    ASSERT_TRUE(round && pill);
    view.root()->setProperty("busy", true);
    // Over 0.1 shows that the spin has really begun, and under 0.7 leaves part of the turn to run,
    // so that the forward movement checked below can be seen.
    ASSERT_TRUE(test::spinUntil([&] { return round->turn() > 0.1 && round->turn() < 0.7; }));
    EXPECT_TRUE(pill->turning());
    view.root()->setProperty("busy", false);
    // No events are processed between clearing busy and this check, so the pill has to stop within
    // the property change itself.
    EXPECT_FALSE(pill->turning());
    EXPECT_EQ(pill->turn(), 0.0);
    EXPECT_TRUE(round->turning()) << "still finishing its turn";
    const double at = round->turn();
    double highest = at;
    ASSERT_TRUE(test::spinUntil([&] {
        // Starts from the turn at which busy ended. An icon that snapped back or ran in reverse
        // would never raise it, and the comparison with the starting turn would fail.
        if (round->turning()) highest = std::max(highest, round->turn());
        return !round->turning();
    }));
    EXPECT_GT(highest, at) << "went on forward";
    EXPECT_EQ(round->turn(), 0.0) << "rests upright";
}

TEST_F(GroupButtonViews, BusyAgainBeforeTheTurnEndsKeepsSpinning) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(kButtons, QSize(400, 60));
    ASSERT_TRUE(view.loaded());
    GroupButtonTurn* round = turnOf(view.require(QStringLiteral("round")));
    ASSERT_TRUE(round);
    view.root()->setProperty("busy", true);
    ASSERT_TRUE(test::spinUntil([&] { return round->turn() > 0.1 && round->turn() < 0.5; }));
    view.root()->setProperty("busy", false);
    // Both changes happen before the event loop runs again, so the finishing run is asked for and
    // withdrawn while the icon is still part way round.
    view.root()->setProperty("busy", true);
    // Past the end of the turn it was finishing, it still turns.
    ASSERT_TRUE(test::spinUntil([&] { return round->turn() > 0.8; }));
    // A turn that simply finished would also drop below 0.2, as it rests at 0. It is the turning
    // check after this wait that tells a new round from a rest.
    ASSERT_TRUE(test::spinUntil([&] { return round->turn() < 0.2; }));
    EXPECT_TRUE(round->turning());
}

TEST_F(GroupButtonViews, WithMotionOffNeitherTurns) {
    Motion::setAppMedia(MotionMedia{true});
    test::QuickLoader view(kButtons, QSize(400, 60));
    ASSERT_TRUE(view.loaded());
    GroupButtonTurn* round = turnOf(view.require(QStringLiteral("round")));
    GroupButtonTurn* pill = turnOf(view.require(QStringLiteral("pill")));
    ASSERT_TRUE(round && pill);
    view.root()->setProperty("busy", true);
    // Two frames give a wrongly started animation time to move the icon away from 0.
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(round->turning());
    EXPECT_FALSE(pill->turning());
    EXPECT_EQ(round->turn(), 0.0);
    EXPECT_EQ(pill->turn(), 0.0);
    // Motion allowed again while busy: the pill starts turning.
    Motion::setAppMedia(MotionMedia{false});
    // Busy has not changed since the scene was set up, so the change of motion setting alone must
    // start the pill.
    EXPECT_TRUE(pill->turning());
}

}  // namespace
}  // namespace harlix
