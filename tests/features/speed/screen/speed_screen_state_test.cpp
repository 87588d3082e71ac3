// The speed screen's state over a published speed state and connection: blockers by phase, the
// route, the orb's action, the note before the first test, the trace's samples and the sweep
// poll on a virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "speed_fixture.h"

namespace harlix {
namespace {

using Rig = test::SpeedRig;

// Checks what SpeedScreenState derives from its inputs, with no event loop, network or file. Each
// test builds a fresh rig, publishes a speed state or a connection, or sets the sweep flag, and
// reads the screen's answer straight away. The sweep is the exception to that: it is polled, so a
// change made while the screen is shown is noticed once the rig's clock is moved by hand. The rig
// also counts the starts, cancels and accepted notes that taps lead to.
struct BlockerCase {
    const char* name;
    VpnState status;
    bool reconnecting;
    bool sweep;
    SpeedPhase phase;
    const char* message;  // "" for none
    bool enabled;
};

// The rows fix the precedence. Connecting with a sweep in idle gives "speedWaitConnect" and a
// disabled orb; the same pair during a download gives no message and an enabled orb, since it must
// still be able to stop the test.
TEST(SpeedScreenBlocker, CountsOnlyInIdleAndDone) {
    const BlockerCase cases[] = {
        {"idle, nothing", VpnState::disconnected, false, false, SpeedPhase::idle, "", true},
        {"idle, connecting", VpnState::connecting, false, false, SpeedPhase::idle, "speedWaitConnect", false},
        {"done, disconnecting", VpnState::disconnecting, false, false, SpeedPhase::done, "speedWaitConnect",
         false},
        {"idle, reconnecting", VpnState::connected, true, false, SpeedPhase::idle, "speedWaitConnect", false},
        {"idle, a sweep", VpnState::connected, false, true, SpeedPhase::idle, "speedWaitPing", false},
        {"done, a sweep", VpnState::disconnected, false, true, SpeedPhase::done, "speedWaitPing", false},
        {"connecting wins over a sweep", VpnState::connecting, false, true, SpeedPhase::idle,
         "speedWaitConnect", false},
        {"a running test is never blocked", VpnState::connecting, false, true, SpeedPhase::download, "",
         true},
        {"latency, a sweep", VpnState::connected, false, true, SpeedPhase::latency, "", true},
    };
    for (const BlockerCase& c : cases) {
        Rig rig;
        // Set before the tickers go on: the screen reads the sweep as it is shown, so the clock
        // need not move here.
        rig.sweep = c.sweep;
        rig.screen->setTickers(true);
        rig.status(c.status, c.reconnecting);
        rig.phase(c.phase);
        // No key becomes an empty string, which matches the "" in the table.
        EXPECT_EQ(rig.screen->messageKey().value_or(QString()).toStdString(), c.message) << c.name;
        EXPECT_EQ(rig.screen->orbEnabled(), c.enabled) << c.name;
        // A blocker asks the user to wait and must not be styled as an error. Enabled rows have no
        // message to judge.
        if (!c.enabled) {
            EXPECT_FALSE(rig.screen->messageIsError()) << c.name;
        }
    }
}

TEST(SpeedScreenBlocker, TheBlockerReplacesTheErrorAndLeavesWithTheSweep) {
    Rig rig;
    rig.speed->set(
        rig.speed->state()->copyWith({.errorKey = std::optional<QString>(QStringLiteral("speedFailed"))}));
    EXPECT_EQ(rig.screen->messageKey().value_or(QString()).toStdString(), "speedFailed");
    EXPECT_TRUE(rig.screen->messageIsError());
    rig.screen->setTickers(true);
    // The first reading, taken when the tickers went on, saw no sweep; the poll due by 400 ms sees
    // this one.
    rig.sweep = true;
    rig.timers->advanceTo(std::chrono::milliseconds(400));
    EXPECT_EQ(rig.screen->messageKey().value_or(QString()).toStdString(), "speedWaitPing");
    EXPECT_FALSE(rig.screen->orbEnabled());
    rig.sweep = false;
    // Times are absolute on the rig's clock, so this is 400 ms after the last step.
    rig.timers->advanceTo(std::chrono::milliseconds(800));
    // Nothing published the error again: the blocker hides it without clearing it.
    EXPECT_EQ(rig.screen->messageKey().value_or(QString()).toStdString(), "speedFailed");
    EXPECT_TRUE(rig.screen->orbEnabled());
}

TEST(SpeedScreenPoll, RunsOnlyWhileShown) {
    Rig rig;
    rig.sweep = true;
    EXPECT_FALSE(rig.screen->pollRunning());
    // The sweep is on, but a screen not yet shown has not looked.
    EXPECT_FALSE(rig.screen->sweepBusySeen());
    rig.screen->setTickers(true);
    EXPECT_TRUE(rig.screen->sweepBusySeen());  // read at once when shown
    EXPECT_TRUE(rig.screen->pollRunning());
    rig.screen->setTickers(false);
    EXPECT_FALSE(rig.screen->pollRunning());
    rig.sweep = false;
    rig.timers->advanceTo(std::chrono::seconds(5));
    EXPECT_TRUE(rig.screen->sweepBusySeen());  // not polled while hidden
    // Hiding the screen leaves no timer pending, so it causes no wake-ups.
    EXPECT_EQ(rig.timers->nextDue(), std::nullopt);
}

TEST(SpeedScreenRoute, LiveInIdleTheTestsOwnOtherwise) {
    Rig rig;
    EXPECT_EQ(rig.screen->routeKey().toStdString(), "speedDirect");
    VpnRuntime r;
    r.status = VpnState::connected;
    // The same runtime is changed and published again step by step, so each check adds to the
    // fields set before it.
    rig.vpn->set(r);
    EXPECT_EQ(rig.screen->routeKey().toStdString(), "speedViaTunnel");
    r.activeRemark = QString();
    rig.vpn->set(r);
    EXPECT_EQ(rig.screen->routeKey().toStdString(), "speedViaTunnel") << "an empty name counts as none";
    r.activeRemark = QStringLiteral("Frankfurt");
    rig.vpn->set(r);
    EXPECT_EQ(rig.screen->routeText().toStdString(), "Through Frankfurt");
    r.dnsOnly = true;
    rig.vpn->set(r);
    // The name is still set and the status still connected; DNS only outweighs both.
    EXPECT_EQ(rig.screen->routeKey().toStdString(), "speedDirect") << "DNS only";

    rig.speed->set(rig.speed->state()->copyWith({.phase = SpeedPhase::done,
                                                 .path = std::optional<SpeedPath>(SpeedPath::tunnel),
                                                 .server = std::optional<QString>(QStringLiteral("Paris"))}));
    // Done uses the path and server stored with the test, so losing the connection must not change
    // the line.
    rig.status(VpnState::disconnected);
    EXPECT_EQ(rig.screen->routeText().toStdString(), "Through Paris") << "a finished test keeps its server";
    // The outer optional says that the field is to be set, the inner one is its new, empty value.
    // A bare nullopt would mean no change and leave the tunnel path in place.
    rig.speed->set(rig.speed->state()->copyWith(
        {.path = std::optional<std::optional<SpeedPath>>(std::in_place, std::nullopt)}));
    EXPECT_EQ(rig.screen->routeKey().toStdString(), "speedDirect") << "no path counts as direct";
}

TEST(SpeedScreenNote, AskedOnceBeforeTheFirstTest) {
    Rig rig;
    rig.screen->tap();
    EXPECT_TRUE(rig.screen->noteOpen());
    // Must neither start a test nor close the note, which the cancel below still has to find open.
    rig.screen->tap();  // modal: nothing more
    rig.screen->noteCancel();
    EXPECT_FALSE(rig.screen->noteOpen());
    EXPECT_EQ(rig.starts, 0);
    rig.screen->tap();
    EXPECT_TRUE(rig.screen->noteOpen()) << "asked again after a cancel";
    rig.screen->noteOutside();
    // A tap outside counts as a cancel: no start, and no answer accepted.
    EXPECT_EQ(rig.starts, 0);
    EXPECT_EQ(rig.accepts, 0);
    rig.screen->tap();
    rig.screen->noteOk();
    // One OK does both: it accepts the note and starts the test, without a further tap.
    EXPECT_EQ(rig.accepts, 1);
    EXPECT_EQ(rig.starts, 1);
    rig.screen->tap();
    EXPECT_FALSE(rig.screen->noteOpen());
    EXPECT_EQ(rig.starts, 2) << "later taps start directly";
}

TEST(SpeedScreenOrb, CancelsWhileRunningNothingWhileBlocked) {
    Rig rig;
    // With the note out of the way a tap would start a test, so the zero starts at the end are due
    // to the blocker alone.
    rig.speed->set(rig.speed->state()->copyWith({.noteSeen = true}));
    rig.phase(SpeedPhase::download, 30);
    EXPECT_EQ(rig.screen->orbAction(), SpeedOrbAction::cancel);
    EXPECT_EQ(rig.screen->hint().toStdString(), "Tap the orb to stop");
    rig.screen->tap();
    EXPECT_EQ(rig.cancels, 1);
    rig.phase(SpeedPhase::done);
    EXPECT_TRUE(rig.screen->hint().isEmpty());
    rig.status(VpnState::connecting);
    // A blocked orb does nothing at all, so the cancel count also stays at the one from the
    // running test.
    rig.screen->tap();
    EXPECT_EQ(rig.starts, 0);
    EXPECT_EQ(rig.cancels, 1);
}

// Writes the samples as text, a letter for the direction and then the rate, each followed by a
// space: a download at 5 and an upload at 9 give "d5 u9 ".
std::string samplesOf(const SpeedScreenState& s) {
    std::string out;
    for (const SpeedSample& x : s.samples()) {
        out += (x.upload ? "u" : "d") + QString::number(x.mbps).toStdString() + " ";
    }
    return out;
}

// A sample is added when the rate or the direction changes during a transfer. Rates 5, 5, 9 down,
// a progress step, then 9 up leave three samples, and done at 9 adds none.
TEST(SpeedScreenSamples, ClearedWhenATestStartsKeptAfterIt) {
    Rig rig;
    rig.phase(SpeedPhase::preparing);
    rig.phase(SpeedPhase::latency);
    EXPECT_EQ(samplesOf(*rig.screen), "");
    rig.phase(SpeedPhase::download, 5);
    rig.phase(SpeedPhase::download, 5);  // the same rate again: the list stays
    rig.phase(SpeedPhase::download, 9);
    EXPECT_TRUE(rig.screen->traceShown());
    rig.speed->set(rig.speed->state()->copyWith({.progress = 0.5}));  // only progress moved
    rig.phase(SpeedPhase::upload, 9);                                 // same rate, another phase
    rig.phase(SpeedPhase::done, 9);
    EXPECT_EQ(samplesOf(*rig.screen), "d5 d9 u9 ");
    // Going back to idle keeps the trace; it is preparing, the start of the next test, that clears
    // it.
    rig.phase(SpeedPhase::idle);
    EXPECT_EQ(samplesOf(*rig.screen), "d5 d9 u9 ");
    rig.phase(SpeedPhase::preparing);
    EXPECT_EQ(samplesOf(*rig.screen), "");
}

TEST(SpeedScreenBlocks, StabilityAndVerdictOnlyInTheFullMode) {
    for (const SpeedTestMode mode : {SpeedTestMode::full, SpeedTestMode::noVerdict}) {
        Rig rig;
        rig.mode = mode;
        // The same figures are published in both modes, so a missing block can only come from the
        // mode.
        rig.speed->set(
            rig.speed->state()->copyWith({.phase = SpeedPhase::done,
                                          .downMbps = std::optional<double>(20),
                                          .stability = std::optional<SpeedStability>(SpeedStability{0, 3})}));
        const bool full = mode == SpeedTestMode::full;
        EXPECT_EQ(rig.screen->stability().has_value(), full);
        EXPECT_EQ(rig.screen->verdict().has_value(), full);
        if (full) {
            EXPECT_EQ(rig.screen->stability()->key.toStdString(), "speedWavy");
        }
    }
    // A finished phase alone is not enough for a verdict.
    Rig failed;
    failed.phase(SpeedPhase::done);
    EXPECT_FALSE(failed.screen->verdict()) << "no download rate, no verdict";
}

}  // namespace
}  // namespace harlix
