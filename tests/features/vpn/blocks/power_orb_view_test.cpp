// The orb view offscreen: loads without a warning, draws what its state decides, tells a screen
// reader what it does and what the connection is, and taps only on a finished tap.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/state/app_activity.h"
#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/power_orb_icon.h"
#include "features/vpn/blocks/power_orb_painter.h"
#include "features/vpn/blocks/power_orb_state.h"
#include "support/quick_loader.h"

// Loads the PowerOrb QML type into a window and checks the items it builds: the painter, the icon,
// the label and the accessible interface. Tests set properties on the orb, wait for a frame and
// read what the child items, found by objectName, received. Presses go in as mouse events or as an
// accessible action and come out in the scene's taps counter. The plugin imports link in QML
// modules that are built statically, so that the scenes' import statements can find them. The
// fixture reduces motion to keep scales settled, and the test of the bounce turns it back on.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// taps counts the orb's tapped signal, so tests see what a user of the component sees. With the
// orb at (50, 50) its 176 px box ends at 226 in the scene.
const QByteArray kScene = R"(
import QtQuick
import Harlix.Vpn.Blocks
Item {
    property alias orb: orb
    property int taps: 0
    PowerOrb {
        id: orb
        objectName: "orb"
        x: 50; y: 50
        label: "Connected"
        onTapped: parent.taps += 1
    }
})";

class PowerOrbView : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Motion::setAppMedia(MotionMedia{true});  // jumps: no bounce in the scale
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
        // The app-wide activity, in place of the object the state tests pass to the orb.
        AppActivity::_set(true, true);
    }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

std::string text(QAccessibleInterface* a, QAccessible::Text t) { return a->text(t).toStdString(); }

TEST_F(PowerOrbView, EachStateDrawsAndReadsAsItShould) {
    struct Case {
        const char* name;
        VpnState state;
        bool warning;
        double pull;
        const char* icon;
        bool connected;
        // A function and not a colour, so the token is read when the row is checked. The two
        // connected rows use lambdas without captures, which convert to this pointer type, to give
        // fixed colours.
        QColor (*foreground)();
        const char* accessibleName;
        const char* description;
    };
    const Case cases[] = {
        {"disconnected", VpnState::disconnected, false, 0, "power", false, &TolmarTokens::onAccent, "Connect",
         "Ready to connect"},
        {"pulled to fire", VpnState::disconnected, false, 1.2, "bolt", false, &TolmarTokens::onAccent,
         "Connect", "Ready to connect"},
        {"connecting", VpnState::connecting, false, 0, "progress", false, &TolmarTokens::onAccent,
         "Disconnect", "Connecting…"},
        {"connected", VpnState::connected, false, 0, "power", true, [] { return QColor(0xFF0B3B2EU); },
         "Disconnect", "Connected"},
        {"connected without internet", VpnState::connected, true, 0, "power", true,
         [] { return QColor(0xFF14101FU); }, "Disconnect", "Connected, but no internet"},
        {"disconnecting", VpnState::disconnecting, false, 0, "progress", false, &TolmarTokens::onAccent,
         "Disconnect", "Disconnecting…"},
        {"error", VpnState::error, false, 0, "power", false, &TolmarTokens::onAccent, "Connect", "Error"},
    };
    // One orb goes through all rows, so a row also shows that the values before it are undone,
    // such as the bolt giving way to the progress icon.
    test::QuickLoader view(kScene, QSize(300, 300));
    ASSERT_TRUE(view.loaded());
    QQuickItem* orb = view.require("orb");
    auto* painter = view.find<PowerOrbPainter>("orbPainter");
    auto* icon = view.find<PowerOrbIcon>("orbIcon");
    ASSERT_TRUE(orb && painter && icon);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(orb);
    ASSERT_NE(a11y, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orb->setProperty("status", static_cast<int>(c.state));
        orb->setProperty("warning", c.warning);
        orb->setProperty("pull", c.pull);
        // The items are read only once a frame has been drawn with the three new values.
        ASSERT_TRUE(view.waitFrame());
        EXPECT_EQ(icon->kind().toStdString(), c.icon);
        EXPECT_EQ(icon->color().name(QColor::HexArgb).toStdString(),
                  c.foreground().name(QColor::HexArgb).toStdString());
        EXPECT_EQ(painter->connected(), c.connected);
        EXPECT_EQ(painter->warning(), c.warning);
        // The painter gets the pull as set: 1.2 arrives as 1.2, though the orb's growth stops at a
        // pull of 1.
        EXPECT_EQ(painter->pull(), c.pull);
        EXPECT_EQ(a11y->role(), QAccessible::Button);
        EXPECT_EQ(text(a11y, QAccessible::Name), c.accessibleName);
        EXPECT_EQ(text(a11y, QAccessible::Description), c.description);
    }
}

TEST_F(PowerOrbView, AScreenReadersPressTaps) {
    test::QuickLoader view(kScene, QSize(300, 300));
    ASSERT_TRUE(view.loaded());
    QQuickItem* orb = view.require("orb");
    ASSERT_TRUE(view.waitFrame());
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(orb);
    ASSERT_NE(a11y, nullptr);
    QAccessibleActionInterface* actions = a11y->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // No pointer is involved; the orb must turn the action into the same tapped signal as a
    // finished tap.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
}

TEST_F(PowerOrbView, OnlyATapThatEndsOnTheOrbTaps) {
    test::QuickLoader view(kScene, QSize(400, 400));
    ASSERT_TRUE(view.loaded());
    QQuickItem* orb = view.require("orb");
    auto* state = qobject_cast<PowerOrbState*>(orb->property("orbState").value<QObject*>());
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(view.waitFrame());
    // Half of 176 in the orb's own coordinates, which is (138, 138) in the scene.
    const QPoint centre = orb->mapToScene(QPointF(88, 88)).toPoint();

    QTest::mousePress(view.view(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(state->pressed());
    EXPECT_NEAR(view.find("orbBody")->scale(), 0.94, 1e-9) << "pressed";
    QTest::mouseRelease(view.view(), Qt::LeftButton, {}, centre);
    EXPECT_FALSE(state->pressed());
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);

    // Down, then dragged well away: the press ends and nothing taps.
    QTest::mousePress(view.view(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(state->pressed());
    // Small steps make it a drag instead of a jump. It ends at (288, 288), well past the orb's
    // edge at 226 but still inside the 400 px window.
    for (int dx = 10; dx <= 150; dx += 10) QTest::mouseMove(view.view(), centre + QPoint(dx, dx));
    QTest::mouseRelease(view.view(), Qt::LeftButton, {}, centre + QPoint(150, 150));
    EXPECT_FALSE(state->pressed());
    EXPECT_NEAR(view.find("orbBody")->scale(), 1.0, 1e-9);
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
}

TEST_F(PowerOrbView, ThePillShowsItsLabelOnlyPastItsReveal) {
    struct Case {
        const char* name;
        double collapse;
        const char* label;
        bool shown;
        double opacity;
        // From 0.34 x 176 = 59.84 when round to 17 in the pill, a range of 42.84. Half collapsed
        // the eased value is 0.516875, which gives 59.84 - 22.14 = 37.70.
        double iconSize;
        double width;
    };
    const Case cases[] = {
        {"round", 0, "Connected", false, 0, 0.34 * 176, 176},
        {"half collapsed: not labelled yet", 0.5, "Connected", false, 0, 59.84 - 0.516875 * 42.84, 188.405},
        {"fully a pill", 1, "Connected", true, 1, 17, 200},
        {"a pill without a label: the icon alone", 1, "", false, 0, 17, 200},
    };
    test::QuickLoader view(kScene, QSize(300, 300));
    ASSERT_TRUE(view.loaded());
    QQuickItem* orb = view.require("orb");
    orb->setProperty("status", static_cast<int>(VpnState::connected));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orb->setProperty("collapse", c.collapse);
        orb->setProperty("label", QString::fromUtf8(c.label));
        ASSERT_TRUE(view.waitFrame());
        QQuickItem* clip = view.require("orbLabelClip");
        QQuickItem* label = view.require("orbLabel");
        EXPECT_EQ(clip->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_NEAR(clip->opacity(), c.opacity, 1e-9);
            // The clip is 7 px wider than the label's natural width, so at full reveal the whole
            // text has room.
            EXPECT_NEAR(clip->width(), label->implicitWidth() + 7, 0.5);
            // Plain text keeps a label with markup characters as written; Qt Quick's default would
            // guess the format and may render it as styled text.
            EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
        }
        EXPECT_NEAR(view.require("orbIcon")->width(), c.iconSize, 0.01);
        EXPECT_NEAR(orb->implicitWidth(), c.width, 0.01);
    }
}

TEST_F(PowerOrbView, APullGrowsTheOrbByAtMostEightPercent) {
    test::QuickLoader view(kScene, QSize(300, 300));
    ASSERT_TRUE(view.loaded());
    QQuickItem* orb = view.require("orb");
    struct Case {
        const char* name;
        double pull, scale;
    };
    const Case cases[] = {
        {"none", 0, 1}, {"half", 0.5, 1.04}, {"ready", 1, 1.08}, {"over-pulled", 1.5, 1.08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orb->setProperty("pull", c.pull);
        ASSERT_TRUE(view.waitFrame());
        // 1 + 0.08 x pull, with the pull limited to 1, so 1.5 gives 1.08 just as 1 does.
        EXPECT_NEAR(view.require("orbBody")->scale(), c.scale, 1e-9);
    }
}

TEST_F(PowerOrbView, OnlyAChangedStateBouncesNotTheFirstOne) {
    // Overrides the fixture's reduced motion, under which a state change does not bounce.
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(QByteArray(R"(
import QtQuick
import Harlix.Vpn.Blocks
Item { PowerOrb { objectName: "orb"; status: 2 } })"),
                           QSize(300, 300));
    ASSERT_TRUE(view.loaded());
    QQuickItem* orb = view.require("orb");
    auto* state = qobject_cast<PowerOrbState*>(orb->property("orbState").value<QObject*>());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->state(), VpnState::connected);
    // A status given at creation is not a change, so an orb that first appears connected stays
    // still. The bounce has to wait for the new status set below.
    EXPECT_FALSE(state->bouncing()) << "made connected";
    QQuickItem* body = view.require("orbBody");
    double highest = 1;
    QObject::connect(body, &QQuickItem::scaleChanged, [&] { highest = std::max(highest, body->scale()); });
    orb->setProperty("status", static_cast<int>(VpnState::disconnecting));
    EXPECT_TRUE(state->bouncing());
    ASSERT_TRUE(test::spinUntil([&] { return !state->bouncing(); }));
    // The curve peaks at 1.22, but the scale is seen only at the moments the animation happens to
    // update it, so a lower limit is used.
    EXPECT_GT(highest, 1.05) << "the view is scaled by the bounce";
    EXPECT_EQ(body->scale(), 1.0);
}

}  // namespace
}  // namespace harlix
