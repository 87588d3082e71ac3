// A row's slide after a re-sort: which moves slide, from where, and how the shift decays.
#include <gtest/gtest.h>

#include <optional>

#include "features/vpn/blocks/flip_plan.h"
#include "features/vpn/blocks/spring_curves.h"

namespace harlix {
namespace {

// Drives a FlipPlan in the order a row would. setEpoch takes an epoch, the row's last offset if it
// has one, and the animation's current value; place then takes the new offset, the row's height
// and the visible height, and answers whether the move slides. From then on shift gives the
// distance to draw the row away from its new place, held at full until endHold is called.
TEST(FlipPlan, WhichMovesSlide) {
    struct Case {
        const char* name;
        double from, to, height;
        bool slides;
    } const cases[] = {
        {"down the screen", 100, 300, 40, true},
        {"up the screen", 300, 100, 40, true},
        {"by half a pixel", 100, 100.5, 40, false},
        {"by a little more", 100, 100.6, 40, true},
        {"from off screen above into view", -500, 20, 40, true},
        {"from view to below the screen", 600, 900, 40, true},
        {"below the screen at both places", 720, 2000, 40, false},
        {"above the screen at both places", -2000, -41, 40, false},
        {"its last pixel still on screen", -39, -1000, 40, true},
        {"its bottom touching the top edge only", -40, -1000, 40, false},
        {"starting at the bottom edge", 700, 2000, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlipPlan plan;
        ASSERT_TRUE(plan.setEpoch(1, c.from, 1.0));
        // A row counts as on screen while its top is under 700 and its bottom is over 0. One of
        // the two places must be on screen, so -39 with height 40 slides (bottom at 1) and -40
        // does not (bottom at 0).
        EXPECT_EQ(plan.place(c.to, c.height, 700), c.slides);
        EXPECT_FALSE(plan.pending());
        // While it holds, the row is drawn where it was; a jump is drawn in its new place.
        EXPECT_DOUBLE_EQ(plan.shift(0.0), c.slides ? c.from - c.to : 0.0);
    }
}

TEST(FlipPlan, TheShiftHoldsForAFrameThenDecaysToNothing) {
    FlipPlan plan;
    plan.setEpoch(1, 300, 1.0);
    ASSERT_TRUE(plan.place(100, 40, 700));
    // Without the hold, a value of 0.5 would already give 100.
    EXPECT_EQ(plan.shift(0.5), 200);  // held: the animation has not been played yet
    plan.endHold();
    struct Case {
        const char* name;
        double value, want;
    } const cases[] = {
        {"at the start", 0.0, 200},
        {"a quarter in", 0.25, 200 * (1 - easeInOutCubic(0.25))},
        {"half way", 0.5, 100},
        {"complete", 1.0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(plan.shift(c.value), c.want, 1e-9) << c.name;
}

TEST(FlipPlan, EpochsAndPlaces) {
    FlipPlan plan;
    EXPECT_FALSE(plan.setEpoch(0, 100, 1.0)) << "the epoch it starts with";
    // A missing offset still uses the epoch up, which is why the later call with epoch 3 and a
    // real offset also returns false and place has nothing to slide.
    EXPECT_FALSE(plan.setEpoch(3, std::nullopt, 1.0)) << "not laid out yet: the row enters in place";
    EXPECT_FALSE(plan.pending());
    EXPECT_FALSE(plan.setEpoch(3, 200, 1.0)) << "the same epoch again";
    EXPECT_FALSE(plan.place(500, 40, 700));
    EXPECT_EQ(plan.shift(0.0), 0);
}

TEST(FlipPlan, ASecondReorderDuringASlideStartsWhereTheRowIsSeen) {
    FlipPlan plan;
    plan.setEpoch(1, 400, 1.0);
    ASSERT_TRUE(plan.place(100, 40, 700));
    plan.endHold();
    const double seenShift = plan.shift(0.5);  // 150: seen at 250
    // The value 0.5 lets the plan work out where the row is seen: 100 + 300 * 0.5 = 250. The new
    // slide to 600 thus starts at a shift of -350, with no jump.
    ASSERT_TRUE(plan.setEpoch(2, 100, 0.5));
    ASSERT_TRUE(plan.place(600, 40, 700));
    EXPECT_DOUBLE_EQ(plan.shift(0.0), 100 + seenShift - 600);
}

}  // namespace
}  // namespace harlix
