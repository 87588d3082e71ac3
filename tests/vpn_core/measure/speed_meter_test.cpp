// The speed test's arithmetic: stability over per-tick deltas, the phase's rate and the current
// speed from its ticks, latency and jitter of the samples.
#include "vpn_core/measure/speed_meter.h"
#include "vpn_core/measure/speed_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

// n copies of v.
std::vector<qint64> run(std::size_t n, qint64 v) { return std::vector<qint64>(n, v); }

std::vector<qint64> join(std::initializer_list<std::vector<qint64>> parts) {
    std::vector<qint64> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(SpeedStabilityTest, StallsAndDips) {
    struct Case {
        std::string name;
        std::vector<qint64> deltas;
        std::optional<SpeedStability> expected;
    };
    const Case cases[] = {
        {"under 3 s has none", run(14, 1000), std::nullopt},
        {"3 s steady", run(15, 1000), SpeedStability{0, 0}},
        {"seven empty ticks are one stall", join({run(10, 1000), run(7, 0), run(10, 1000)}),
         SpeedStability{1, 0}},
        {"two such pauses are two", join({run(10, 1000), run(7, 0), run(10, 1000), run(7, 0), run(10, 1000)}),
         SpeedStability{2, 0}},
        {"a long pause counts once", join({run(10, 1000), run(20, 0), run(10, 1000)}), SpeedStability{1, 0}},
        {"five empty ticks are no stall", join({run(10, 1000), run(5, 0), run(10, 1000)}),
         SpeedStability{0, 0}},
        {"empty first ticks are never the current index", join({run(6, 0), run(20, 1000)}),
         SpeedStability{0, 0}},
        {"a slow stretch is one dip", join({run(10, 1000), run(10, 100), run(10, 1000)}),
         SpeedStability{0, 1}},
        {"a short slow stretch is none", join({run(10, 1000), run(3, 100), run(10, 1000)}),
         SpeedStability{0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(speedStability(c.deltas), c.expected) << c.name;
}

TEST(SpeedStabilityTest, ComparedAndHashedByValue) {
    EXPECT_EQ((SpeedStability{1, 2}), (SpeedStability{1, 2}));
    EXPECT_NE((SpeedStability{1, 2}), (SpeedStability{2, 1}));
    EXPECT_EQ(qHash(SpeedStability{1, 2}), qHash(SpeedStability{1, 2}));
    EXPECT_NE(qHash(SpeedStability{1, 2}), qHash(SpeedStability{2, 1}));  // the order counts
}

// A phase whose ticks come every 200 ms with these per-tick byte deltas.
struct Ticks {
    std::vector<qint64> flowed;
    std::vector<qint64> counted;  // empty: the same as flowed
};

TEST(SpeedMeterTest, RateAtTheEnd) {
    struct Case {
        std::string name;
        Ticks ticks;
        double endSeconds;
        std::optional<double> mbps;
    };
    const Case cases[] = {
        {"nothing flowed", {run(20, 0), {}}, 4.0, std::nullopt},
        // 250,000 bytes a tick is 10 Mbit/s; the mark at 1 s leaves 3 s after it.
        {"steady, after the mark", {run(20, 250'000), {}}, 4.0, 10.0},
        {"a fast first second is left out", {join({run(5, 1'000'000), run(15, 125'000)}), {}}, 4.0, 5.0},
        {"under 1.5 s after the mark: all counted over the whole time", {run(10, 250'000), {}}, 2.0, 10.0},
        {"nothing counted since the mark: all counted over the whole time",
         {run(20, 250'000), join({run(5, 400'000), run(15, 0)})},
         4.0,
         4.0},
        {"nothing counted: the flowed bytes", {run(20, 250'000), run(20, 0)}, 4.0, 10.0},
        {"no time", {{}, {}}, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SpeedMeter meter;
        qint64 flowed = 0;
        qint64 counted = 0;
        const std::vector<qint64>& countedDeltas = c.ticks.counted.empty() ? c.ticks.flowed : c.ticks.counted;
        for (std::size_t i = 0; i < c.ticks.flowed.size(); ++i) {
            flowed += c.ticks.flowed[i];
            counted += countedDeltas[i];
            meter.tick(0.2 * static_cast<double>(i + 1), flowed, counted);
        }
        if (c.ticks.flowed.empty()) flowed = 1000;  // bytes that came before any tick
        const std::optional<double> got = meter.rate(counted, flowed, c.endSeconds);
        ASSERT_EQ(got.has_value(), c.mbps.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.mbps, 1e-9) << c.name;
        }
    }
}

TEST(SpeedMeterTest, CurrentSpeedOverTheLastSecond) {
    SpeedMeter meter;
    EXPECT_EQ(meter.tick(0.2, 250'000, 0), 0.0);  // one sample is no speed
    qint64 flowed = 250'000;
    double last = 0;
    for (int i = 2; i <= 10; ++i) last = meter.tick(0.2 * i, flowed += 250'000, 0);
    EXPECT_NEAR(last, 10.0, 1e-6);
    // The line stops: the window of one second forgets the earlier rate.
    for (int i = 11; i <= 16; ++i) last = meter.tick(0.2 * i, flowed, 0);
    EXPECT_NEAR(last, 0.0, 1e-9);
    EXPECT_EQ(meter.deltas().size(), 16u);
    EXPECT_EQ(meter.deltas().front(), 250'000);
    EXPECT_EQ(meter.deltas().back(), 0);
}

TEST(SpeedMeterTest, ProgressNeverPassesOne) {
    struct Case {
        std::string name;
        double seconds;
        qint64 flowed;
        double expected;
    };
    const Case cases[] = {
        {"half the window", 4.0, 10, 0.5},
        {"most of the cap first", 1.0, 750, 0.75},
        {"cap reached before the window", 2.0, 1000, 1.0},
        {"past both", 9.0, 5000, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SpeedMeter::progress(c.seconds, 8.0, c.flowed, 1000), c.expected) << c.name;
}

TEST(SpeedLatencyTest, MedianAndJitter) {
    struct Case {
        std::string name;
        std::vector<int> samples;
        int latency;
        int jitter;
    };
    const Case cases[] = {
        {"five", {40, 50, 45, 60, 55}, 50, 9},
        {"four: mean of the middle two, half away from zero", {40, 50, 45, 60}, 48, 10},
        {"one", {37}, 37, 0},
        {"two", {10, 13}, 12, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeedTest::_latency(c.samples), c.latency) << c.name;
        EXPECT_EQ(SpeedTest::_jitter(c.samples), c.jitter) << c.name;
    }
}

TEST(SpeedTextsTest, PhaseAndError) {
    EXPECT_EQ(speedPhaseText(SpeedPhase::idle).toStdString(), "SpeedPhase.idle");
    EXPECT_EQ(speedPhaseText(SpeedPhase::download).toStdString(), "SpeedPhase.download");
    EXPECT_EQ(speedPhaseText(SpeedPhase::done).toStdString(), "SpeedPhase.done");
    EXPECT_EQ(SpeedTestError{"aborted"}.toString().toStdString(), "SpeedTestError(aborted)");
}

}  // namespace
}  // namespace harlix
