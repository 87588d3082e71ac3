// The chart's smoothing and where its points fall: the scale's floor, the newest sample at the
// right edge and the boxes too small to draw in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/column/traffic_chart.h"

namespace harlix {
namespace {

// Checks two functions that need no window: trafficSmooth, which averages neighbouring samples,
// and trafficChartGeometry, which turns samples and a box size into a baseline and two curves. In
// a box 56 high the curves have their zero at y 55 and the top of their scale at y 5, with heights
// following the square root of the rate. Download and upload share one peak, so their curves can
// be compared with each other.
std::string listOf(const TrafficSeries& s) {
    std::string out;
    for (const TrafficSample& x : s) out += "(" + std::to_string(x.down) + "," + std::to_string(x.up) + ")";
    return out;
}

struct SmoothCase {
    const char* name;
    TrafficSeries in;
    const char* out;
};

// Each result is (previous + 2 * own + next) / 4, rounded to the nearest whole number, and at
// either end the sample stands in for its missing neighbour. For downloads 0, 4, 0 the middle
// gives 8 / 4 = 2 and the ends 4 / 4 = 1.
TEST(TrafficSmooth, WeighsEachSampleTwiceAgainstItsNeighbours) {
    const SmoothCase cases[] = {
        {"empty", {}, ""},
        {"a single sample is its own", {{7, 3}}, "(7,3)"},
        {"a peak spreads", {{0, 0}, {4, 2}, {0, 0}}, "(1,1)(2,1)(1,1)"},
        {"halves round up", {{0, 0}, {2, 6}}, "(1,2)(2,5)"},  // 0.5 -> 1, 1.5 -> 2, 4.5 -> 5
        {"exact quarters stay", {{4, 8}, {4, 8}, {4, 8}}, "(4,8)(4,8)(4,8)"},
        {"a quarter rounds down", {{0, 0}, {0, 0}, {1, 0}}, "(0,0)(0,0)(1,0)"},  // 0.25 -> 0, 0.75 -> 1
        {"large counters stay exact",
         {{1LL << 40, 0}, {(1LL << 40) + 2, 0}},
         "(1099511627777,0)(1099511627778,0)"},
    };
    for (const SmoothCase& c : cases) {
        EXPECT_EQ(listOf(trafficSmooth(c.in)), c.out) << c.name;
    }
}

TEST(TrafficChart, BoxesTooSmallDrawNothing) {
    const TrafficSeries two = {{1, 1}, {2, 2}};
    EXPECT_FALSE(trafficChartGeometry(two, 200, 4).paints);
    EXPECT_FALSE(trafficChartGeometry(two, 0, 56).paints);
    EXPECT_FALSE(trafficChartGeometry(two, -3, 56).paints);
    // The height must be more than 4, so 4.5 just draws. The baseline lies half a pixel above the
    // bottom edge: 4.5 - 0.5 = 4.0.
    const TrafficChartGeometry g = trafficChartGeometry(two, 200, 4.5);
    EXPECT_TRUE(g.paints);
    EXPECT_DOUBLE_EQ(*g.baselineY, 4.0);
}

TEST(TrafficChart, OneSampleIsTheBaselineOnly) {
    const TrafficChartGeometry g = trafficChartGeometry({{5000, 5000}}, 200, 56);
    EXPECT_TRUE(g.paints);
    EXPECT_DOUBLE_EQ(*g.baselineY, 55.5);
    // A curve needs two points, so a single sample leaves both lists empty while the chart still
    // paints.
    EXPECT_TRUE(g.down.empty());
    EXPECT_TRUE(g.up.empty());
}

TEST(TrafficChart, NoTrafficLiesFlatOnTheBottomUnderTheFloorOfTheScale) {
    const TrafficChartGeometry g = trafficChartGeometry(TrafficSeries(10, {0, 0}), 118, 56);
    // With no traffic at all the peak stays at the floor of 65536, which also keeps the scale from
    // dividing by zero.
    EXPECT_EQ(g.peak, 65536);
    for (const QPointF& p : g.down) EXPECT_DOUBLE_EQ(p.y(), 55);
    // A small rate stays below the floor's scale, not stretched to the top.
    const TrafficChartGeometry small = trafficChartGeometry({{0, 0}, {1000, 10}}, 118, 56);
    EXPECT_EQ(small.peak, 65536);
    // The scale ends at 1.1 times the peak. Here sqrt(1000) / sqrt(72089.6) is about 0.118 of the
    // 50 px, so the point lies near y 49.1.
    EXPECT_NEAR(small.down[1].y(), 55 - std::sqrt(1000.0) / std::sqrt(65536 * 1.1) * 50, 1e-9);
}

TEST(TrafficChart, PeakSitsBelowTheTop) {
    const TrafficChartGeometry g = trafficChartGeometry({{0, 0}, {1'000'000, 250'000}}, 118, 56);
    EXPECT_EQ(g.peak, 1'000'000);
    // At the peak the ratio is 1 / sqrt(1.1), about 47.7 of the 50 px, so y is near 7.3 and the
    // curve keeps clear of the top.
    EXPECT_NEAR(g.down[1].y(), 55 - 50 / std::sqrt(1.1), 1e-9);
    EXPECT_NEAR(g.up[1].y(), 55 - 0.5 * 50 / std::sqrt(1.1), 1e-9);  // a quarter is half way up
    EXPECT_GT(g.down[1].y(), 5);
}

struct SpanCase {
    const char* name;
    int samples;
    double firstX;
};

TEST(TrafficChart, NewestAtTheRightEdgeOthersStepLeft) {
    // Sixty samples have 59 steps between them, and 236 / 59 = 4. Thirty samples therefore start
    // at 236 - 4 * 29 = 120.
    const double w = 236;  // 4 px a step
    const SpanCase cases[] = {
        {"two samples: a short curve at the right", 2, w - 4},
        {"half full starts part way", 30, w - 4 * 29},
        {"sixty span the full width", 60, 0},
    };
    for (const SpanCase& c : cases) {
        const TrafficChartGeometry g = trafficChartGeometry(TrafficSeries(c.samples, {10, 10}), w, 56);
        // Has to stop the test on a mismatch, since front and back on an empty list are undefined.
        ASSERT_EQ(g.down.size(), static_cast<std::size_t>(c.samples)) << c.name;
        EXPECT_NEAR(g.down.front().x(), c.firstX, 1e-9) << c.name;
        EXPECT_NEAR(g.down.back().x(), w, 1e-9) << c.name;
        EXPECT_NEAR(g.up.back().x(), w, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace harlix
