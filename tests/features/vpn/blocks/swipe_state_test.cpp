// The swipe-to-ping row's gesture, step by step in both reading directions: pull, arming ticks,
// the ping on release, the spring-back, and what the mark and the content show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/vpn/blocks/spring_curves.h"
#include "features/vpn/blocks/swipe_state.h"

namespace harlix {
namespace {

// One input: a drag movement (toward the start edge; mirrored on screen in RTL), a release, a
// change of the measuring flag or of the swipe offer.
struct Input {
    // The kind decides how the value is read: a distance for a drag, zero or non-zero for the two
    // flags, and nothing for a release.
    enum Kind { drag, release, pinging, enabled } kind;
    double value = 0;
};

// Pull and armed are read from the lasting state after an input, while haptic, ping and springBack
// come from the step that this one input returned.
struct Seen {
    double pull;
    bool armed;
    SwipeHaptic haptic;
    bool ping;
    bool springBack;
};

// Plays all inputs on one SwipeState and returns exactly one entry for each, so the result lines
// up by index with the expected list.
std::vector<Seen> play(bool rtl, const std::vector<Input>& inputs) {
    SwipeState s;
    std::vector<Seen> seen;
    for (const Input& in : inputs) {
        // A new step for each input keeps an earlier ping or tick from being recorded twice. It
        // stays at its defaults for the measuring flag, which is a plain field and returns no
        // step.
        SwipeStep step;
        switch (in.kind) {
            case Input::drag:
                // The screen movement of a pull toward the start edge is leftward in LTR.
                step = s.update(rtl ? in.value : -in.value, rtl);
                break;
            case Input::release:
                step = s.end();
                break;
            case Input::pinging:
                s.pinging = in.value != 0;
                break;
            case Input::enabled:
                step = s.setEnabled(in.value != 0);
                break;
        }
        // No spring tick runs here, so a release entry still shows the pull at which the row was
        // let go, such as 60 beside a ping.
        seen.push_back({s._pull, s._armed, step.haptic, step.ping, step.springBack});
    }
    return seen;
}

// Positive values pull toward the start edge in either reading direction; play turns them into
// screen movement.
const Input D(double v) { return {Input::drag, v}; }
const Input kRelease{Input::release};

TEST(SwipeState, GesturesInBothDirections) {
    using H = SwipeHaptic;
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<Seen> want;
    };
    // Drags are increments that add up. Going 60, -10, +10 gives pulls of 60, 50 and 60: the row
    // disarms silently below 56 and ticks again when it crosses 56 anew. A drag of 100 is held at
    // 72, and 5 more neither moves it nor ticks, as it is already armed. After a release from 57
    // the row is no longer armed, so a second release springs back but sends no second ping.
    const std::vector<Case> cases = {
        {"60 toward the start: one tick at 56, a ping on release",
         {D(30), D(30), kRelease},
         {{30, false, H::none, false, false},
          {60, true, H::selection, false, false},
          {60, false, H::medium, true, true}}},
        {"to 60 and back to 50: no ping, no second tick",
         {D(60), D(-10), D(10), D(-10), kRelease},
         {{60, true, H::selection, false, false},
          {50, false, H::none, false, false},
          {60, true, H::selection, false, false},
          {50, false, H::none, false, false},
          {50, false, H::none, false, true}}},
        {"exactly 56 arms", {D(56)}, {{56, true, H::selection, false, false}}},
        {"beyond 72 stops at 72",
         {D(100), D(5)},
         {{72, true, H::selection, false, false}, {72, true, H::none, false, false}}},
        {"toward the end edge does not move", {D(-20)}, {{0, false, H::none, false, false}}},
        {"while measuring: no move, no second ping",
         {{Input::pinging, 1}, D(60), kRelease},
         {{0, false, H::none, false, false},
          {0, false, H::none, false, false},
          {0, false, H::none, false, false}}},
        {"armed, then measuring starts: the release is ignored",
         {D(60), {Input::pinging, 1}, kRelease},
         {{60, true, H::selection, false, false},
          {60, true, H::none, false, false},
          {60, true, H::none, false, false}}},
        {"the swipe turned off while pulled: back without a ping",
         {D(60), {Input::enabled, 0}},
         {{60, true, H::selection, false, false}, {60, false, H::none, false, true}}},
        {"the swipe turned off at rest: nothing", {{Input::enabled, 0}}, {{0, false, H::none, false, false}}},
        {"a cancel is a release",
         {D(57), kRelease, kRelease},
         {{57, true, H::selection, false, false},
          {57, false, H::medium, true, true},
          {57, false, H::none, false, true}}},
    };
    // Both directions share one table, so any difference between LTR and RTL beyond the sign of
    // the movement fails here.
    for (bool rtl : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rtl ? " (RTL)" : " (LTR)"));
            const std::vector<Seen> got = play(rtl, c.inputs);
            // The sizes must match before the loop indexes both lists.
            ASSERT_EQ(got.size(), c.want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(got[i].pull, c.want[i].pull);
                EXPECT_EQ(got[i].armed, c.want[i].armed);
                EXPECT_EQ(got[i].haptic, c.want[i].haptic);
                EXPECT_EQ(got[i].ping, c.want[i].ping);
                EXPECT_EQ(got[i].springBack, c.want[i].springBack);
            }
        }
    }
}

// The content shift carries the sign that the pull lacks. A screen movement of -40 in LTR is a
// pull of 40 and a shift of -40, while the same movement in RTL goes the wrong way and leaves the
// shift at 0.
TEST(SwipeState, TheContentAndTheMarkMirror) {
    struct Case {
        const char* name;
        bool rtl;
        double screenDx;  // the drag as it moves on screen
        double shift;     // the content's horizontal offset
    } const cases[] = {
        {"LTR, dragged left", false, -40, -40},
        {"LTR, dragged right", false, 40, 0},
        {"RTL, dragged right", true, 40, 40},
        {"RTL, dragged left", true, -40, 0},
    };
    for (const Case& c : cases) {
        SwipeState s;
        s.update(c.screenDx, c.rtl);
        EXPECT_EQ(s.contentShift(c.rtl), c.shift) << c.name;
    }
    EXPECT_EQ(SwipeState::allowedSign(false), -1);
    EXPECT_EQ(SwipeState::allowedSign(true), 1);
}

// The opacity grows with the pull and is full at 35, so 14 gives 14 / 35 = 0.4. Size and colour
// wait for the trigger: 55.9 is still 20 and unarmed, 56 is 22 and armed.
TEST(SwipeState, TheMarkFadesInAndTurnsArmed) {
    struct Case {
        const char* name;
        double pull, opacity, size;
        bool armed;
    } const cases[] = {
        {"at rest", 0, 0, 20, false},        {"a little", 14, 0.4, 20, false},
        {"fully shown", 35, 1, 20, false},   {"just before the trigger", 55.9, 1, 20, false},
        {"at the trigger", 56, 1, 22, true}, {"at the most", 72, 1, 22, true},
    };
    for (const Case& c : cases) {
        SwipeState s;
        // The pull is set directly, without update, so the look of the mark has to follow from the
        // pull alone and not from the armed flag.
        s._pull = c.pull;
        EXPECT_NEAR(s.markOpacity(), c.opacity, 1e-12) << c.name;
        EXPECT_EQ(s.markSize(), c.size) << c.name;
        EXPECT_EQ(s.markArmed(), c.armed) << c.name;
    }
}

TEST(SwipeState, SpringsBackFromTheReleasePull) {
    SwipeState s;
    s.update(-64, false);
    EXPECT_FALSE(s.springTick(0.5)) << "no spring-back before a release";
    EXPECT_EQ(s._pull, 64);
    // The release fixes 64 as the pull from which the spring-back is counted.
    s.end();
    for (double t : {0.0, 0.25, 0.5, 0.9}) {
        s.springTick(t);
        // Each tick is worked out from the pull at release and not from the current one, so the
        // position depends on t alone and not on how many ticks came before.
        EXPECT_NEAR(s._pull, 64 * (1 - easeOutCubic(t)), 1e-9) << t;
    }
    // The end must be exactly 0, without a tolerance, or the row would come to rest slightly off
    // its place.
    s.springTick(1.0);
    EXPECT_EQ(s._pull, 0);
    // Taken up again mid-way, the old spring-back no longer pulls the row.
    s.update(-30, false);
    s.end();
    s.springTick(0.5);
    // Grabbing ends the running spring-back. Without it the later tick would overwrite the pull
    // that the finger now holds.
    s.grab();
    s.update(-10, false);
    // The value is read and not computed, because it depends on where the curve stood when the row
    // was grabbed.
    const double held = s._pull;
    EXPECT_FALSE(s.springTick(0.9));
    EXPECT_EQ(s._pull, held);
}

}  // namespace
}  // namespace harlix
