// The pill strip's geometry: widths by label, lead and window, the gliding capsule, mirroring,
// the centring scroll, the label colour's share, which tap reselects and the fade at the ends.
#include "features/vpn/blocks/tab_strip_geometry.h"

#include "support/gui_app.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace harlix {
namespace {

// Runs the strip's arithmetic on plain numbers, with no view behind it. Label widths, lead widths
// and the window width go into measure, and the layout it returns feeds the capsule, the scroll
// target and the nearest pill. Starts and capsule edges count from the reading start, and physX
// turns them into positions from the left. Only the label width test needs a running GUI
// application, as it works with real fonts.
TEST(TabStripGeometry, WidthsStartsAndContent) {
    struct Case {
        const char* name;
        std::vector<double> labels;
        // This list may be shorter than the labels; pills beyond its end have no lead.
        std::vector<std::optional<double>> leads;
        double window;
        std::vector<double> widths, starts;
        double content;
    };
    // A pill is its label plus 28, the first starts at 12, pills stand 6 apart and 12 follows the
    // last. Labels of 40, 60 and 50 give widths 68, 88 and 78, starts 12, 86 and 180, and 180 + 78
    // + 12 = 270 of content. The width limit is the larger of 160 and 0.62 of the window: 200 *
    // 0.62 is 124, so 160 holds there, while 1000 gives 620. Without labels the content is 0, not
    // the two end gaps.
    const std::vector<Case> cases = {
        {"three labels", {40, 60, 50}, {}, 360, {68, 88, 78}, {12, 86, 180}, 270},
        {"a lead of 16 adds 21", {40, 60}, {std::nullopt, 16.0}, 360, {68, 109}, {12, 86}, 207},
        {"leads shorter than labels", {40, 40}, {16.0}, 360, {89, 68}, {12, 107}, 187},
        {"cut at 160 on a narrow window", {400}, {}, 200, {160}, {12}, 184},
        {"cut at 0.62 of a wide window", {900}, {}, 1000, {620}, {12}, 644},
        {"no labels", {}, {}, 360, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TabStripLayout l = TabStripGeometry::measure(c.labels, c.leads, c.window);
        EXPECT_EQ(l.widths, c.widths);
        EXPECT_EQ(l.starts, c.starts);
        EXPECT_EQ(l.content, c.content);
    }
}

TEST(TabStripGeometry, TheCapsuleStretchesTowardTheNextPill) {
    const TabStripLayout l = TabStripGeometry::measure({40, 60, 50}, {}, 360);
    struct Case {
        const char* name;
        double v;
        double left, right;
    };
    // From the first pill to the second the left edge has 74 to go and the right edge 94. Half way
    // they stand at 30.5 and 150.5, so the capsule is 120 wide, more than either pill (68 and 88).
    // Values outside 0 to 2, as a bounce gives, are held at the nearest pill.
    const std::vector<Case> cases = {
        {"on the first", 0, 12, 80},
        {"half way: the left a quarter, the right three quarters", 0.5, 12 + 74 * 0.25, 80 + 94 * 0.75},
        {"on the second", 1, 86, 174},
        {"bounced past the last stays on it", 2.4, 180, 258},
        {"bounced before the first", -0.3, 12, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TabCapsule cap = TabStripGeometry::capsule(l, c.v);
        EXPECT_DOUBLE_EQ(cap.left, c.left);
        EXPECT_DOUBLE_EQ(cap.right, c.right);
    }
    // The share falls with the distance from v to the pill and stops at 0: pills 0 and 1 are both
    // half a pill away, pill 2 is one and a half.
    EXPECT_DOUBLE_EQ(TabStripGeometry::labelT(0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(TabStripGeometry::labelT(0.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(TabStripGeometry::labelT(0.5, 2), 0);
}

TEST(TabStripGeometry, RightToLeftMirrorsTheFirstPillToTheRightEnd) {
    const TabStripLayout l = TabStripGeometry::measure({40, 60, 50}, {}, 360);
    // Mirrored, the left edge is the content less start and width, here 270 - 12 - 68 = 190.
    EXPECT_DOUBLE_EQ(TabStripGeometry::physX(l.starts[0], l.widths[0], l.content, true), 270 - 12 - 68);
    EXPECT_DOUBLE_EQ(TabStripGeometry::physX(l.starts[0], l.widths[0], l.content, false), 12);
    const TabCapsule a = TabStripGeometry::capsule(l, 0.2), b = TabStripGeometry::capsule(l, 0.6);
    EXPECT_LT(TabStripGeometry::physX(b.left, b.right - b.left, l.content, true),
              TabStripGeometry::physX(a.left, a.right - a.left, l.content, true))
        << "the capsule moves leftwards as v grows";
}

TEST(TabStripGeometry, ScrollingCentresThePill) {
    const TabStripLayout l = TabStripGeometry::measure({120, 120, 120, 120, 120}, {}, 360);  // 148 wide each
    struct Case {
        const char* name;
        int index;
        std::optional<double> target;
    };
    const double maxExtent = l.content - 360;
    // Pills 148 wide and 6 apart start at 12, 166, 320, 474 and 628, so the content is 788 and the
    // scroll ends at 428. The middle pill wants 320 + 74 - 180 = 214. The first would want -94 and
    // gets 0, the last would want 522 and gets 428. An index without a pill gives no target, which
    // differs from a target of 0.
    const std::vector<Case> cases = {
        {"the first cannot go left of 0", 0, 0.0},
        {"a middle one is centred", 2, l.starts[2] + 74 - 180},
        {"the last is clamped to the end", 4, maxExtent},
        {"outside the pills", 5, std::nullopt},
        {"negative", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabStripGeometry::ensureTarget(l, c.index, 360), c.target);
    }
    EXPECT_EQ(TabStripGeometry::nearestIndex(l, 1.49), 1);
    EXPECT_EQ(TabStripGeometry::nearestIndex(l, 1.5), 2) << "past half way the next pill is scrolled to";
    // A value far past the end still names the last pill, so the result is a valid index.
    EXPECT_EQ(TabStripGeometry::nearestIndex(l, 9), 4);
}

TEST(TabStripGeometry, OnlyASettledTapOnTheCurrentPillReselects) {
    // The pages need not rest exactly on the pill: 0.005 off counts as settled, 0.2 off does not.
    EXPECT_TRUE(TabStripGeometry::reselects(1, 1, false, 1.005));
    EXPECT_FALSE(TabStripGeometry::reselects(1, 1, true, 1.0)) << "an index change is under way";
    EXPECT_FALSE(TabStripGeometry::reselects(1, 1, false, 1.2)) << "the pages still move";
    EXPECT_FALSE(TabStripGeometry::reselects(0, 1, false, 1.0));
}

TEST(TabStripGeometry, OnlyLeadWidthsCount) {
    // A trailing pill without a lead equals a missing entry, since neither takes up width.
    EXPECT_TRUE(TabStripGeometry::leadWidthsEqual({16.0, std::nullopt}, {16.0}));
    EXPECT_FALSE(TabStripGeometry::leadWidthsEqual({16.0}, {26.0}));
    EXPECT_FALSE(TabStripGeometry::leadWidthsEqual({}, {0.0})) << "a lead of 0 still takes its gap";
}

TEST(TabStripGeometry, LabelsMeasureInWholePixelsAndGrowWithTheTextScale) {
    // Fonts need the GUI application, so it has to exist before the default font is read.
    test::guiApp();
    const QFont body = QGuiApplication::font();
    const QStringList labels = {QStringLiteral("Free configs"), QStringLiteral("اشتراک من"),
                                QStringLiteral("i")};
    const std::vector<double> normal =
        TabStripGeometry::labelWidths(labels, TabStripGeometry::labelFont(body, 1, false));
    const std::vector<double> large =
        TabStripGeometry::labelWidths(labels, TabStripGeometry::labelFont(body, 1.5, false));
    const std::vector<double> bold =
        TabStripGeometry::labelWidths(labels, TabStripGeometry::labelFont(body, 1, true));
    ASSERT_EQ(normal.size(), 3u);
    for (size_t i = 0; i < normal.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(normal[i], 0);
        // A width equal to its own ceiling is a whole number of pixels.
        EXPECT_EQ(normal[i], std::ceil(normal[i]));
        EXPECT_GT(large[i], normal[i]);
        // Bold may equal normal, as a narrow letter can round up to the same whole pixel.
        EXPECT_GE(bold[i], normal[i]);
    }
    EXPECT_GT(normal[0], normal[2]);
}

TEST(TabStripGeometry, TheEndsFadeOver16PxOnStripsWiderThan32) {
    struct Case {
        double width;
        std::array<double, 4> stops;
    };
    // The inner stops are 16 / width and its mirror, so 64 gives 0.25 and 0.75. At 32 or less the
    // two fades would meet or overlap, so there is none, and a width of 0 needs no division.
    const Case cases[] = {
        {320, {0, 0.05, 0.95, 1}}, {64, {0, 0.25, 0.75, 1}}, {33, {0, 16.0 / 33, 17.0 / 33, 1}},
        {32, {0, 0, 1, 1}},        {10, {0, 0, 1, 1}},       {0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::array<double, 4> got = TabStripGeometry::fadeStops(c.width);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.stops[i], 1e-12) << "stop " << i;
        if (c.width > 32) {
            EXPECT_DOUBLE_EQ(got[1] * c.width, 16) << "16 px in from either end";
        }
    }
}

}  // namespace
}  // namespace harlix
