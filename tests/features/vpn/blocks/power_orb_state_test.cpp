// The orb's state: when and how its arc turns, what it shows for each connection state, the
// idle steps on a virtual clock, the bounce and the taps.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "core/state/app_activity.h"
#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/power_orb_state.h"
#include "support/quick_scene.h"

namespace harlix {
namespace {

using namespace std::chrono_literals;
using Clock = PowerOrbState::Clock;

// Drives PowerOrbState without a view: the tests feed it a status index, pull, collapse and app
// activity, then read the spin, the look and the sizes it derives. The spin has two sources, a
// timer for the idle turn and the frame clock for the busy one, and at most one of them runs. Idle
// steps are given made-up times through _idleStep, so their sums are predictable, while the busy
// spin and the bounce run for real and are awaited with spinUntil. Motion's media and the
// TolmarTokens are static, so the fixture sets them before its tests.
int index(VpnState s) { return static_cast<int>(s); }

class PowerOrbStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Motion::setAppMedia(MotionMedia{false});
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
    }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    void setActivity(bool visible, bool focused) { activity.set(AppActivityState{visible, focused}); }

    // Orbs are built on this object and follow its changes, so it is a member that outlives the
    // orbs local to a test.
    AppActivityValue activity;
};

TEST_F(PowerOrbStateTest, TheArcTurnsOnlyWhereItShould) {
    struct Case {
        const char* name;
        VpnState state;
        // The raw collapse, not the eased one: a disconnected orb's idle spin stops at 0.34 raw,
        // where the eased value is only about 0.18 and the ring is still partly drawn.
        double collapse;
        bool visible, focused, reduceMotion, tickers;
        // Busy belongs to connecting and disconnecting and stops only in a hidden window or
        // without tickers; focus, reduced motion and collapse do not matter to it. Idle belongs to
        // the other states and also needs focus and full motion. When disconnected it further
        // needs a collapse under 0.34, while a connected orb goes on turning in the pill.
        OrbSpin spin;
    };
    const Case cases[] = {
        {"connecting, focused", VpnState::connecting, 0, true, true, false, true, OrbSpin::busy},
        {"disconnecting, unfocused", VpnState::disconnecting, 0, true, false, false, true, OrbSpin::busy},
        {"connecting with reduced motion", VpnState::connecting, 0, true, true, true, true, OrbSpin::busy},
        {"connecting, collapsed into the pill", VpnState::connecting, 1, true, true, false, true,
         OrbSpin::busy},
        {"connecting in a hidden window", VpnState::connecting, 0, false, false, false, true,
         OrbSpin::stopped},
        {"connecting on a page not shown", VpnState::connecting, 0, true, true, false, false,
         OrbSpin::stopped},
        {"connected, focused", VpnState::connected, 0, true, true, false, true, OrbSpin::idle},
        {"connected, collapsed", VpnState::connected, 1, true, true, false, true, OrbSpin::idle},
        {"connected, unfocused", VpnState::connected, 0, true, false, false, true, OrbSpin::stopped},
        {"connected with reduced motion", VpnState::connected, 0, true, true, true, true, OrbSpin::stopped},
        {"disconnected, focused", VpnState::disconnected, 0, true, true, false, true, OrbSpin::idle},
        {"disconnected, collapse just under the pill", VpnState::disconnected, 0.3399, true, true, false,
         true, OrbSpin::idle},
        {"disconnected, collapse 0.34", VpnState::disconnected, 0.34, true, true, false, true,
         OrbSpin::stopped},
        {"error, focused", VpnState::error, 0, true, true, false, true, OrbSpin::idle},
        {"error with reduced motion", VpnState::error, 0, true, true, true, true, OrbSpin::stopped},
        {"disconnected in a hidden window", VpnState::disconnected, 0, false, false, false, true,
         OrbSpin::stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the orb exists, so the orb must read the activity as it stands and not just
        // wait for a change.
        setActivity(c.visible, c.focused);
        Motion::setAppMedia(MotionMedia{c.reduceMotion});
        PowerOrbState orb(activity);
        orb.setTickers(c.tickers);
        orb.setCollapse(c.collapse);
        orb.setStatus(index(c.state));
        EXPECT_EQ(orbSpinName(orb.spin()).toStdString(), orbSpinName(c.spin).toStdString());
        EXPECT_EQ(orb._shouldSpin(), c.spin != OrbSpin::stopped);
        EXPECT_EQ(orb.frameSpinRunning(), c.spin == OrbSpin::busy);
        EXPECT_EQ(orb.idleTimerRunning(), c.spin == OrbSpin::idle);
    }
}

TEST_F(PowerOrbStateTest, FocusVisibilityAndStateChangesReDecideTheSpin) {
    setActivity(true, true);
    PowerOrbState orb(activity);
    orb.setStatus(index(VpnState::connected));
    ASSERT_EQ(orb.spin(), OrbSpin::idle);
    const auto t0 = Clock::now();
    // No events are processed in between, so the real timer cannot add steps. The first step adds
    // 0.033 / 8 = 0.004125 and the next, 1 s later, is held to 0.05, which leaves the turn near
    // 0.054.
    orb._idleStep(t0);
    orb._idleStep(t0 + 1s);
    const double turn = orb.turn();
    ASSERT_GT(turn, 0.0);

    setActivity(true, false);  // the window loses the focus
    EXPECT_EQ(orb.spin(), OrbSpin::stopped);
    EXPECT_FALSE(orb.idleTimerRunning());
    // If the old time were kept, the first step after the pause would count the pause too and move
    // up to 0.05 instead of 0.004125.
    EXPECT_FALSE(orb._lastIdleStep().has_value()) << "a later step starts afresh";
    EXPECT_EQ(orb.turn(), turn) << "the arc stays where it stopped";

    setActivity(true, true);
    EXPECT_EQ(orb.spin(), OrbSpin::idle);
    EXPECT_EQ(orb.turn(), turn) << "and resumes from the same angle";

    orb.setStatus(index(VpnState::disconnecting));
    EXPECT_EQ(orb.spin(), OrbSpin::busy);
    EXPECT_FALSE(orb.idleTimerRunning()) << "the timer and the frame clock never run together";
    setActivity(false, false);
    EXPECT_EQ(orb.spin(), OrbSpin::stopped);
    EXPECT_FALSE(orb.frameSpinRunning());
    setActivity(true, true);
    orb.setStatus(index(VpnState::disconnected));
    EXPECT_EQ(orb.spin(), OrbSpin::idle);
    EXPECT_FALSE(orb.frameSpinRunning());
    orb.setCollapse(0.5);
    EXPECT_EQ(orb.spin(), OrbSpin::stopped);
    // Motion is reduced before the collapse is undone, so setCollapse(0) lifts one reason to stop
    // while another holds.
    Motion::setAppMedia(MotionMedia{true});
    orb.setCollapse(0);
    EXPECT_EQ(orb.spin(), OrbSpin::stopped) << "reduced motion";
    // No setter of the orb is called here: the change of the media alone has to start the idle
    // spin again.
    Motion::setAppMedia(MotionMedia{false});
    EXPECT_EQ(orb.spin(), OrbSpin::idle) << "a change of the motion setting re-decides";
}

TEST_F(PowerOrbStateTest, IdleStepsTurnAtTheBusySpeedAndNeverJump) {
    setActivity(true, true);
    PowerOrbState orb(activity);
    orb.setStatus(index(VpnState::connected));
    const auto t0 = Clock::now();
    orb._idleStep(t0);
    // A turn takes 8 s, so a 33 ms step moves 0.033 / 8 = 0.004125. There is no earlier time to
    // measure from yet, hence one period is assumed.
    EXPECT_NEAR(orb.turn(), 0.033 / 8, 1e-9) << "a first step counts as one period";
    orb._idleStep(t0 + 33ms);
    EXPECT_NEAR(orb.turn(), 2 * 0.033 / 8, 1e-9);
    const double before = orb.turn();
    // 2 s would be 2 / 8 = 0.25 of a turn. The limit of 0.05 equals 400 ms, so a stalled app does
    // not make the arc leap.
    orb._idleStep(t0 + 33ms + 2s);
    EXPECT_NEAR(orb.turn() - before, 0.05, 1e-9) << "a step 2 s late moves a twentieth, not a quarter";
    // A clock that went backwards moves nothing.
    const double held = orb.turn();
    // t0 lies 2.033 s before the last step; the negative time must count as zero and not turn the
    // arc back.
    orb._idleStep(t0);
    EXPECT_NEAR(orb.turn(), held, 1e-12);

    // 8 s of on-time steps make about one turn, wrapping past 1.
    PowerOrbState full(activity);
    full.setStatus(index(VpnState::connected));
    auto now = Clock::now();
    full._idleStep(now);
    int wrapped = 0;
    double last = full.turn();
    // 8000 / 33 is 242 in whole numbers, and with the step above that makes 243 steps of 0.004125
    // = 1.002375: one wrap, and a turn of 0.002375 at the end.
    for (int i = 0; i < 8000 / 33; ++i) {
        now += 33ms;
        full._idleStep(now);
        // The turn only grows between wraps, so a value smaller than the last one marks a wrap.
        if (full.turn() < last) ++wrapped;
        last = full.turn();
        EXPECT_GE(full.turn(), 0.0);
        EXPECT_LT(full.turn(), 1.0);
    }
    EXPECT_EQ(wrapped, 1);
    EXPECT_NEAR(full.turn(), (8000 / 33 + 1) * 0.033 / 8 - 1, 1e-6);
}

TEST_F(PowerOrbStateTest, TheBusySpinRunsOnTheFrameClock) {
    // Being unfocused with reduced motion would stop an idle spin, so what turns here can only be
    // the busy one.
    setActivity(true, false);
    Motion::setAppMedia(MotionMedia{true});  // a busy orb turns even then
    PowerOrbState orb(activity);
    QSignalSpy turns(&orb, &PowerOrbState::turnChanged);
    orb.setStatus(index(VpnState::connecting));
    ASSERT_TRUE(orb.frameSpinRunning());
    // Three changes show that the clock keeps ticking, where one could be a single update at the
    // start.
    ASSERT_TRUE(test::spinUntil([&] { return turns.count() >= 3; }));
    EXPECT_GT(orb.turn(), 0.0);
    setActivity(false, false);
    // Read after hiding. Events still pending are then let through, and none of them may move the
    // arc.
    const double held = orb.turn();
    const int count = turns.count();
    QCoreApplication::processEvents();
    EXPECT_EQ(orb.turn(), held);
    EXPECT_EQ(turns.count(), count);
}

TEST_F(PowerOrbStateTest, WhatTheOrbShowsForEachState) {
    struct Case {
        const char* name;
        VpnState state;
        bool warning;
        double pull, collapse;
        const char* tone;
        const char* icon;
        const char* accessibleName;
        const char* description;
        // ring is 1 for a round orb and 0 once the eased collapse is past 0.34; reveal belongs to
        // the label and is still 0 at half collapse. Raw 0.5 eases to 0.516875, so the box is 176
        // + 24 x 0.516875 = 188.405 wide and 176 - 136 x 0.516875 = 105.705 high.
        double ring, width, height, reveal, scale;
    };
    const Case cases[] = {
        {"disconnected", VpnState::disconnected, false, 0, 0, "accent", "power", "Connect",
         "Ready to connect", 1, 176, 176, 0, 1},
        {"disconnected, half pulled", VpnState::disconnected, false, 0.5, 0, "accent", "power", "Connect",
         "Ready to connect", 1, 176, 176, 0, 1.04},
        {"over-pulled: a bolt, 8 % larger and no more", VpnState::disconnected, false, 1.2, 0, "accent",
         "bolt", "Connect", "Ready to connect", 1, 176, 176, 0, 1.08},
        {"pull beyond its range", VpnState::disconnected, false, 9, 0, "accent", "bolt", "Connect",
         "Ready to connect", 1, 176, 176, 0, 1.08},
        {"connecting", VpnState::connecting, false, 0, 0, "accent", "progress", "Disconnect", "Connecting…",
         1, 176, 176, 0, 1},
        {"connected", VpnState::connected, false, 0, 0, "goFill", "power", "Disconnect", "Connected", 1, 176,
         176, 0, 1},
        {"connected without internet", VpnState::connected, true, 0, 0, "warningTone", "power", "Disconnect",
         "Connected, but no internet", 1, 176, 176, 0, 1},
        {"warning means nothing while not connected", VpnState::disconnected, true, 0, 0, "accent", "power",
         "Connect", "Ready to connect", 1, 176, 176, 0, 1},
        {"disconnecting", VpnState::disconnecting, false, 0, 0, "accent", "progress", "Disconnect",
         "Disconnecting…", 1, 176, 176, 0, 1},
        {"error", VpnState::error, false, 0, 0, "accent", "power", "Connect", "Error", 1, 176, 176, 0, 1},
        {"half collapsed: no label yet", VpnState::connected, false, 0, 0.5, "goFill", "power", "Disconnect",
         "Connected", 0, 188.405, 105.705, 0, 1},
        {"fully a pill", VpnState::connected, false, 0, 1, "goFill", "power", "Disconnect", "Connected", 0,
         200, 40, 1, 1},
        {"collapse beyond its range", VpnState::disconnected, false, 0, 3, "accent", "power", "Connect",
         "Ready to connect", 0, 200, 40, 1, 1},
    };
    setActivity(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerOrbState orb(activity);
        orb.setStatus(index(c.state));
        orb.setWarning(c.warning);
        orb.setPull(c.pull);
        orb.setCollapse(c.collapse);
        EXPECT_EQ(orbToneName(orb.look().tone).toStdString(), c.tone);
        EXPECT_EQ(orb.iconName().toStdString(), c.icon);
        EXPECT_EQ(orb.accessibleName().toStdString(), c.accessibleName);
        EXPECT_EQ(orb.accessibleDescription().toStdString(), c.description);
        EXPECT_NEAR(orb.ring(), c.ring, 1e-9);
        EXPECT_NEAR(orb.boxWidth(), c.width, 0.01);
        EXPECT_NEAR(orb.boxHeight(), c.height, 0.01);
        EXPECT_NEAR(orb.reveal(), c.reveal, 1e-9);
        // pullScale holds the pull's part alone, 1 + 0.08 x pull with the pull limited to 1: 0.5
        // gives 1.04 and 9 gives 1.08. scale() would also carry the bounce that setStatus can
        // start.
        EXPECT_NEAR(orb.look().pullScale, c.scale, 1e-9);
    }
}

TEST_F(PowerOrbStateTest, TheMorphFollowsTheEasedCollapse) {
    setActivity(true, true);
    PowerOrbState orb(activity);
    orb.setSize(140);
    orb.setPillSize(QSizeF(156, 40));
    struct Case {
        const char* name;
        double collapse;
        // The box, the ring and the icon size follow this value and not the raw collapse. At raw
        // 0.34 the icon is 47.6 - 0.1783 x 30.6 = 42.1.
        double eased;     // ease-in-out cubic
        double iconSize;  // from 0.34 x size to 17
        bool ringShown;
    };
    const Case cases[] = {
        {"round", 0, 0, 0.34 * 140, true},
        {"0.34 raw is only 0.18 eased: the ring still shows", 0.34, 0.1783, 47.6 - 0.1783 * (47.6 - 17),
         true},
        {"eased past 0.34: the ring is gone", 0.45, 0.3840, 47.6 - 0.3840 * (47.6 - 17), false},
        {"a pill", 1, 1, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orb.setCollapse(c.collapse);
        EXPECT_NEAR(orb.easedCollapse(), c.eased, 1e-3);
        EXPECT_NEAR(orb.iconSize(), c.iconSize, 0.05);
        EXPECT_EQ(orb.ring() > 0, c.ringShown) << orb.ring();
        EXPECT_NEAR(orb.boxWidth(), 140 + 16 * c.eased, 0.01);
        EXPECT_NEAR(orb.boxHeight(), 140 - 100 * c.eased, 0.1);
    }
}

TEST_F(PowerOrbStateTest, AStateChangeBouncesUnlessMotionIsOff) {
    setActivity(true, true);
    {
        PowerOrbState orb(activity);
        double highest = 1;
        // The peak is over by the time the bounce ends, so it is caught from the signal while the
        // scale moves.
        QObject::connect(&orb, &PowerOrbState::scaleChanged,
                         [&] { highest = std::max(highest, orb.scale()); });
        orb.setStatus(index(VpnState::connecting));
        EXPECT_TRUE(orb.bouncing());
        orb.setCollapse(0.2);  // not a state change: the running bounce goes on
        EXPECT_TRUE(orb.bouncing());
        ASSERT_TRUE(test::spinUntil([&] { return !orb.bouncing(); }));
        EXPECT_GT(highest, 1.0);
        // Compared exactly: the end of the bounce must leave no remainder of the elastic curve in
        // the scale.
        EXPECT_EQ(orb.bounce(), 1.0);
        EXPECT_EQ(orb.scale(), 1.0);
    }
    {
        Motion::setAppMedia(MotionMedia{true});
        PowerOrbState orb(activity);
        orb.setStatus(index(VpnState::connecting));
        orb.setStatus(index(VpnState::connected));
        EXPECT_FALSE(orb.bouncing());
        EXPECT_EQ(orb.scale(), 1.0);
    }
}

TEST(PowerOrbBounce, RisesToItsPeakThenSettlesElastically) {
    EXPECT_DOUBLE_EQ(orbBounce(0), 1.0);
    EXPECT_NEAR(orbBounce(0.28), 1.22, 1e-9);
    EXPECT_NEAR(orbBounce(1), 1.0, 1e-9);
    double previous = 1.0;
    for (double t = 0.01; t <= 0.28; t += 0.01) {
        EXPECT_GT(orbBounce(t), previous) << t;
        previous = orbBounce(t);
    }
    double lowest = 2, highest = 0;
    // The start values lie outside the curve's range, so the first sample replaces both. Steps of
    // 0.005 are fine enough to hit the swing under 1.
    for (double t = 0.29; t < 1; t += 0.005) {
        lowest = std::min(lowest, orbBounce(t));
        highest = std::max(highest, orbBounce(t));
    }
    EXPECT_LT(lowest, 1.0) << "the elastic part swings below the rest scale";
    EXPECT_LE(highest, 1.22 + 1e-9);
}

TEST_F(PowerOrbStateTest, PressesScaleAndOnlyAFinishedTapTaps) {
    setActivity(true, true);
    PowerOrbState orb(activity);
    orb.setPull(0.5);
    QSignalSpy taps(&orb, &PowerOrbState::tapped);
    orb.pressDown();
    EXPECT_TRUE(orb.pressed());
    // Press and pull multiply: 0.94 x 1.04 = 0.9776. No status was set, so no bounce is mixed in.
    EXPECT_NEAR(orb.scale(), 0.94 * 1.04, 1e-9);
    orb.tapCancel();
    EXPECT_FALSE(orb.pressed());
    EXPECT_NEAR(orb.scale(), 1.04, 1e-9);
    EXPECT_EQ(taps.count(), 0) << "a cancelled tap does nothing";
    orb.pressDown();
    orb.tapUp();
    EXPECT_FALSE(orb.pressed());
    EXPECT_EQ(taps.count(), 1);
}

TEST_F(PowerOrbStateTest, AnIndexOutsideTheStatesReadsAsDisconnected) {
    setActivity(true, true);
    PowerOrbState orb(activity);
    orb.setStatus(index(VpnState::connected));
    // Coming from connected shows that a bad index is turned into disconnected and not just
    // ignored.
    orb.setStatus(17);
    EXPECT_EQ(orb.state(), VpnState::disconnected);
    orb.setStatus(-1);
    EXPECT_EQ(orb.state(), VpnState::disconnected);
}

}  // namespace
}  // namespace harlix
