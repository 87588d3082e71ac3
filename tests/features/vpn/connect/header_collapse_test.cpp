// The portrait header's layers at each collapse and pull, where a lifted finger settles it, how
// sibling and newly active pages follow it, rows kept still through a connect, and one pull
// gesture's haptics and firing.
#include "features/vpn/connect/header_collapse.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace harlix {
namespace {

// The expected distance is the hero's height less 52: 244 gives 192 and 374 gives 322. A hero of
// 100 would leave only 48 by that rule, so the last row expects the floor of 108 instead.
TEST(HeaderCollapse, DistancesFollowTheHero) {
    struct Case {
        const char* name;
        double hero;
        double distance;
    };
    const std::vector<Case> cases = {
        {"idle", 244, 192},
        {"connected", 314, 262},
        {"tall idle", 304, 252},
        {"tall connected", 374, 322},
        {"a tiny hero keeps the floor", 100, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeaderCollapse::distance(c.hero), c.distance);
    }
}

// One input struct is changed step by step, so each block inherits the values set before it: the
// tall window and the animation values are still set when desktop is switched on at the end.
// Moving a block changes what the later ones test.
TEST(HeaderCollapse, LayersAtACollapseAndAPull) {
    HeaderInputs in;
    in.heroHeight = 244;
    in.offset = 30;
    in.topInset = 10;
    // With 30 scrolled away, the strip sits at 244 - 30 = 214, and at 224 once the top inset of 10
    // is added. The cover is the collapsed share of the distance, 30 / 192 = 0.15625.
    const HeaderLayers at30 = HeaderCollapse::layers(in);
    EXPECT_DOUBLE_EQ(at30.collapse, 30);
    EXPECT_DOUBLE_EQ(at30.fade, 0.5);
    EXPECT_NEAR(at30.cover, 0.15625, 1e-9);
    EXPECT_DOUBLE_EQ(at30.stripTop, 214);
    EXPECT_DOUBLE_EQ(at30.stripY, 224);
    EXPECT_DOUBLE_EQ(at30.stripReserve, 42) << "pinned";
    EXPECT_DOUBLE_EQ(at30.scrimHeight, 10 + 214 + 42);
    EXPECT_FALSE(at30.barVisible);

    in.offset = 500;
    // An offset of 500 is far beyond the distance, so the layers must stop at 192. The strip then
    // rests at 244 - 192 = 52, however far the list scrolls on.
    const HeaderLayers past = HeaderCollapse::layers(in);
    EXPECT_DOUBLE_EQ(past.collapse, 192) << "clamped to the distance";
    EXPECT_DOUBLE_EQ(past.collapseT, 1);
    EXPECT_DOUBLE_EQ(past.stripTop, 52);
    EXPECT_DOUBLE_EQ(past.cover, 1);
    EXPECT_DOUBLE_EQ(past.statusOpacity, 0);
    EXPECT_DOUBLE_EQ(past.heroPadTop, 6);

    in.offset = 0;
    in.pull = 200;
    // The offset goes back to 0 first, so the pull is measured on an open header. The hero moves
    // down by the top inset plus the nudge: 10 + 28.8 = 38.8.
    const HeaderLayers pulled = HeaderCollapse::layers(in);
    EXPECT_NEAR(pulled.nudge, 28.8, 1e-9);
    EXPECT_DOUBLE_EQ(pulled.orbPull, 1.5);
    EXPECT_NEAR(pulled.heroY, 38.8, 1e-9);

    in.pull = 0;
    in.tall = true;
    EXPECT_DOUBLE_EQ(HeaderCollapse::layers(in).heroPadTop, 36) << "24 more on a tall window when open";

    in.pinAnim = 0.3;
    in.barAnim = 0.5;
    // A pin animation at 0.3 is under way, and the strip must not take pointers meanwhile. The
    // bar's slide follows an ease-out cubic: at 0.5 the eased value is 1 - 0.5^3 = 0.875, which
    // leaves 22 * 0.125 = 2.75 to go.
    const HeaderLayers moving = HeaderCollapse::layers(in);
    EXPECT_FALSE(moving.stripTakesPointers);
    EXPECT_TRUE(moving.barVisible);
    EXPECT_DOUBLE_EQ(moving.barSlide, 22 * (1 - 0.875));

    in.desktop = true;
    // Desktop overrides the portrait values still set in the input: distance, strip top and scrim
    // are all exactly 0.
    const HeaderLayers desk = HeaderCollapse::layers(in);
    EXPECT_EQ(desk.distance, 0);
    EXPECT_EQ(desk.stripTop, 0);
    EXPECT_EQ(desk.scrimHeight, 0);
}

// Only the start is compared exactly; the other points get a small tolerance. Lying below the
// diagonal at a quarter, together with the symmetry, shows a slow start and a slow end.
TEST(HeaderCollapse, TheEaseInOutCurve) {
    EXPECT_DOUBLE_EQ(easeInOut(0), 0);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-6);
    EXPECT_NEAR(easeInOut(1), 1, 1e-9);
    EXPECT_LT(easeInOut(0.25), 0.25);
    EXPECT_NEAR(easeInOut(0.25) + easeInOut(0.75), 1, 1e-6) << "symmetric";
}

// Without a fling the nearer end wins, and exactly half of 192, which is 96, already collapses. A
// fling beats the position: at 20 a velocity of -800 still goes to 192. Negative velocity means
// up, and 700 itself does not count as a fling. No target comes back at either end, nor at 400,
// where the page scrolls past the header even at -900.
TEST(HeaderCollapse, ALiftedFingerSettlesToAnEnd) {
    struct Case {
        const char* name;
        double offset;
        double velocity;
        std::optional<double> target;
    };
    const std::vector<Case> cases = {
        {"below half opens", 80, 0, 0.0},          {"half way collapses", 96, 0, 192.0},
        {"a fling up collapses", 20, -800, 192.0}, {"a fling down opens", 180, 800, 0.0},
        {"700 is no fling", 20, -700, 0.0},        {"open stays", 0, 0, std::nullopt},
        {"collapsed stays", 192, 0, std::nullopt}, {"past the distance stays", 400, -900, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeaderCollapse::settleTarget(c.offset, 192, c.velocity), c.target);
    }
}

// A page is sent to the header's offset but no further than its own end, so a page that can scroll
// only 60 goes to 60 when the header is at 120. A page at 800 keeps its place under a fully
// collapsed header, because it is already beyond 192. Both functions must agree in each row.
TEST(HeaderCollapse, PagesFollowTheCollapse) {
    struct Case {
        const char* name;
        double pageOffset, pageMax, offset;
        std::optional<double> sibling, align;
    };
    const std::vector<Case> cases = {
        {"half collapsed: the next page too", 0, 2000, 120, 120.0, 120.0},
        {"both fully collapsed: left alone", 800, 2000, 192, std::nullopt, std::nullopt},
        {"collapsed, the page above the distance", 50, 2000, 192, 192.0, 192.0},
        {"a short page clamps", 0, 60, 120, 60.0, 60.0},
        {"within half a pixel: no jump", 120.4, 2000, 120, std::nullopt, std::nullopt},
        {"open header, scrolled page", 700, 2000, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeaderCollapse::siblingTarget(c.pageOffset, c.pageMax, c.offset, 192), c.sibling);
        EXPECT_EQ(HeaderCollapse::alignTarget(c.pageOffset, c.pageMax, c.offset, 192), c.align);
    }
}

// The shift is the new hero height less the old one, 314 - 244 = 70, and is given only when the
// list is scrolled at least the old hero's distance. At 100 the header is still partly open and
// absorbs the change itself. An unknown old height or a change of 0.005 yields no shift.
TEST(HeaderCollapse, RowsStayStillThroughAConnectWhileCollapsed) {
    EXPECT_EQ(HeaderCollapse::keepRowsShift(244, 314, 192), 70.0)
        << "fully collapsed: the list moves with the hero";
    EXPECT_EQ(HeaderCollapse::keepRowsShift(314, 244, 900), -70.0);
    EXPECT_EQ(HeaderCollapse::keepRowsShift(244, 314, 100), std::nullopt) << "the header takes the change";
    EXPECT_EQ(HeaderCollapse::keepRowsShift(std::nullopt, 314, 192), std::nullopt);
    EXPECT_EQ(HeaderCollapse::keepRowsShift(244, 244.005, 192), std::nullopt);
}

// The threshold of 90 is inclusive, and crossing it either way during a drag reports a haptic: 95
// and then 80 gives two, and the release at 80 does not fire. Firing also needs a drag that
// started at offset 0, and a second release of the same drag gives nothing. After the end, a
// falling pull is the spring back and stays silent until the next start.
TEST(PullGesture, HapticsAndOneFiringPerDrag) {
    struct Step {
        enum Kind { start, pull, end, release } kind;
        double value = 0;
        bool expect = false;  // a haptic for pull, a firing for release
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool disconnecting = false;
    };
    using S = Step;
    const std::vector<Case> cases = {
        {"89 does not fire", {{S::start, 0}, {S::pull, 89}, {S::release, 0, false}}},
        {"90 fires once",
         {{S::start, 0}, {S::pull, 90, true}, {S::release, 0, true}, {S::release, 0, false}}},
        {"there and back: two haptics",
         {{S::start, 0}, {S::pull, 95, true}, {S::pull, 80, true}, {S::release, 0, false}}},
        {"a drag from a scrolled list never fires",
         {{S::start, 40}, {S::pull, 120, true}, {S::release, 0, false}}},
        {"disconnecting does not fire", {{S::start, 0}, {S::pull, 120, true}, {S::release, 0, false}}, true},
        {"the spring back after the drag plays nothing",
         {{S::start, 0}, {S::pull, 100, true}, {S::end}, {S::pull, 50, false}}},
        {"a new drag fires again",
         {{S::start, 0},
          {S::pull, 100, true},
          {S::release, 0, true},
          {S::end},
          {S::pull, 0, false},
          {S::start, 0},
          {S::pull, 95, true},
          {S::release, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PullGesture g;
        int i = 0;
        for (const Step& s : c.steps) {
            // The step's index goes into the trace, so a failure tells which pull or release of
            // the sequence went wrong.
            SCOPED_TRACE(i++);
            switch (s.kind) {
                case S::start:
                    g.scrollStart(s.value);
                    break;
                case S::pull:
                    EXPECT_EQ(g.setPull(s.value), s.expect);
                    break;
                case S::end:
                    g.scrollEnd(std::nullopt);
                    break;
                case S::release:
                    EXPECT_EQ(g.release(false, c.disconnecting), s.expect);
                    break;
            }
        }
    }
    // The same drag as a firing one, 120 pulled from the top, so only the desktop flag can be what
    // stops it.
    PullGesture desk;
    desk.scrollStart(0);
    desk.setPull(120);
    EXPECT_FALSE(desk.release(true, false)) << "desktop";
}

// An end with a velocity returns that velocity, -900, and ignores the last delta. An end without
// one falls back to the last update, -14, so the settle still learns the direction. Either way the
// gesture no longer counts as scrolling afterwards.
TEST(PullGesture, TheSettleTakesTheDragsVelocityOrTheLastDelta) {
    PullGesture g;
    g.scrollStart(0);
    g.scrollUpdate(-14);
    EXPECT_EQ(g.scrollEnd(-900.0), -900.0);
    g.scrollStart(0);
    g.scrollUpdate(-14);
    EXPECT_EQ(g.scrollEnd(std::nullopt), -14.0);
    EXPECT_FALSE(g.scrolling());
}

}  // namespace
}  // namespace harlix
