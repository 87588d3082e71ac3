// The speed orb's model stepped with fixed frame times: where the liquid settles, the ripples of
// the latency probes, the streaks, the completion ring, reduced motion, and what of it the centre
// column hears.
#include <gtest/gtest.h>

#include <cmath>

#include "features/speed/screen/speed_orb_model.h"

namespace harlix {
namespace {

// Other fields keep their defaults; tests that need downMbps or pingMs set them afterwards.
SpeedState at(SpeedPhase phase, double mbps = 0, double progress = 0) {
    SpeedState s;
    s.phase = phase;
    s.mbps = mbps;
    s.progress = progress;
    return s;
}

// Seconds of frames 16 ms apart.
void run(SpeedOrbModel& m, double seconds) {
    // The count is cut to whole frames: 5 s gives 312 of them, 4.992 s in all. Passing the model
    // its own state keeps the phase and rate as set.
    for (int i = 0; i < static_cast<int>(seconds / 0.016); ++i) m.step(m.state(), 0.016);
}

// The middle values fit log10(mbps + 1) / 3: 10 gives 1.041 / 3 = 0.347 and 100 gives 2.004 / 3 =
// 0.668. Rates below 0 or above 1000 are held at the ends of the range.
TEST(SpeedOrbLevel, LogarithmicFromZeroToAThousand) {
    EXPECT_DOUBLE_EQ(_levelOf(0), 0);
    EXPECT_DOUBLE_EQ(_levelOf(-5), 0);
    EXPECT_NEAR(_levelOf(1000), 1, 1e-12);
    EXPECT_DOUBLE_EQ(_levelOf(5000), 1);
    EXPECT_NEAR(_levelOf(10), 0.347, 0.001);
    EXPECT_NEAR(_levelOf(100), 0.668, 0.001);
}

struct SettleCase {
    const char* name;
    SpeedState state;
    double level;
};

TEST(SpeedOrbModel, LiquidSettlesAtEachPhasesTarget) {
    SpeedState done = at(SpeedPhase::done);
    done.downMbps = 100;
    // At 1.5 the curve gives only about 0.133, so the floor of 0.14 takes over. The done state has
    // 0 in mbps and 100 in downMbps, so its level can only come from the latter.
    const SettleCase cases[] = {
        {"idle", at(SpeedPhase::idle), 0.12},
        {"preparing", at(SpeedPhase::preparing), 0.16},
        {"download at 10", at(SpeedPhase::download, 10), _levelOf(10)},
        {"download at 100", at(SpeedPhase::download, 100), _levelOf(100)},
        {"slow download stays at the floor", at(SpeedPhase::download, 1.5), 0.14},
        {"done at the download rate", done, _levelOf(100)},
    };
    for (const SettleCase& c : cases) {
        SpeedOrbModel m;
        m.setState(c.state);
        run(m, 5);
        EXPECT_NEAR(m.level, c.level, 1e-4) << c.name;
    }
}

TEST(SpeedOrbModel, EachProbeAddsARippleThatLivesOnePointSixSeconds) {
    SpeedOrbModel m;
    m.setState(at(SpeedPhase::preparing));
    // A step of 0.2 s follows each probe, so the ripples end up 1.0, 0.8, 0.6, 0.4 and 0.2 s old.
    // Another 0.6 s brings the first to its limit of 1.6 and the second to 1.4; 1.0 s more takes
    // even the youngest to 1.8.
    for (int probe = 1; probe <= 5; ++probe) {
        m.setState(at(SpeedPhase::latency, 0, probe / 5.0));
        m.step(m.state(), 0.2);
    }
    EXPECT_EQ(m.ripples.size(), 5u);
    m.setState(at(SpeedPhase::latency, 0, 1.0));  // the same progress again: no ripple
    EXPECT_EQ(m.ripples.size(), 5u);
    m.step(m.state(), 0.6);  // the first ripple is 1.0 s + 0.6 s old
    EXPECT_EQ(m.ripples.size(), 4u);
    m.step(m.state(), 1.0);
    EXPECT_TRUE(m.ripples.empty());
}

TEST(SpeedOrbModel, StreaksOnlyWhileDataMovesFasterWithTheRate) {
    SpeedOrbModel m;
    EXPECT_EQ(m.streaks(), 0);
    m.setState(at(SpeedPhase::download, 0));
    m.step(m.state(), 0.016);
    EXPECT_EQ(m.streaks(), 8);
    m.setState(at(SpeedPhase::download, 1000));
    run(m, 5);
    EXPECT_EQ(m.streaks(), 24);
    const double before = m.sparks[0];
    m.step(m.state(), 0.1);
    // Positions run from 0 to 1 and wrap. Adding 1 before fmod keeps the distance positive: from
    // 0.95 to 0.05 gives -0.9 + 1 = 0.1. At 1000 the step moves a streak by about 0.2, less than
    // one lap, so the distance is unambiguous.
    const double moved = std::fmod(m.sparks[0] - before + 1, 1);
    EXPECT_NEAR(moved, (0.35 + 0.55 * std::log10(m.shownMbps + 1)) * 0.1, 1e-6);
    m.setState(at(SpeedPhase::latency, 0, 0.2));
    const double still = m.sparks[3];
    m.step(m.state(), 0.1);
    EXPECT_DOUBLE_EQ(m.sparks[3], still);
    EXPECT_EQ(m.streaks(), 0);
}

TEST(SpeedOrbModel, CompletionRingRunsOnceForNinetyHundredths) {
    SpeedOrbModel m;
    m.setState(at(SpeedPhase::upload, 50));
    EXPECT_EQ(m.flash, 0);
    SpeedState done = at(SpeedPhase::done, 50);
    done.downMbps = 80;
    m.setState(done);
    EXPECT_GT(m.flash, 0);
    m.step(m.state(), 0.45);
    // 0.45 s is half the ring's 0.9 s. The start at 0.001 tells a ring just begun from 0, which
    // means none; the second half passes 1 and puts the value back to 0.
    EXPECT_NEAR(m.flash, 0.001 + 0.5, 1e-9);
    m.step(m.state(), 0.45);
    EXPECT_EQ(m.flash, 0);
    m.setState(done);  // done again: no new ring
    EXPECT_EQ(m.flash, 0);
}

TEST(SpeedOrbModel, AStallCountsAsFiftyMilliseconds) {
    SpeedOrbModel m;
    m.frame(10.0);
    // The first frame has no predecessor, so it counts as 16 ms whatever its timestamp. The
    // two-second gap then adds only 0.05, and after restart() the next frame again adds 0.016
    // instead of a capped 0.05.
    EXPECT_NEAR(m.time, 0.016, 1e-12);
    m.frame(12.0);  // two seconds later
    EXPECT_NEAR(m.time, 0.066, 1e-12);
    m.restart();
    m.frame(40.0);
    EXPECT_NEAR(m.time, 0.082, 1e-12);
}

TEST(SpeedOrbModel, ReducedMotionSnapsEveryState) {
    SpeedOrbModel m;
    m.setReduced(true);
    // No step() follows any state here, so the level and rate must reach their targets inside
    // setState.
    m.setState(at(SpeedPhase::latency, 0, 0.2));
    EXPECT_TRUE(m.ripples.empty());
    EXPECT_DOUBLE_EQ(m.level, 0.16);
    m.setState(at(SpeedPhase::download, 100));
    EXPECT_DOUBLE_EQ(m.level, _levelOf(100));
    EXPECT_DOUBLE_EQ(m.shownMbps, 100);
    SpeedState done = at(SpeedPhase::done, 100);
    done.downMbps = 100;
    m.setState(done);
    EXPECT_EQ(m.flash, 0);
}

struct CentreCase {
    const char* name;
    SpeedState state;
    const char* number;
    const char* unit;
    const char* label;
    const char* accessibleName;
};

TEST(SpeedOrbModel, CentreTextsPerPhase) {
    SpeedState ping = at(SpeedPhase::latency);
    ping.pingMs = 42;
    SpeedState done = at(SpeedPhase::done, 3);
    done.downMbps = 312.6;
    // The rate's size picks the format: 8.44 and 57 keep one decimal, 312.6 rounds to 313. The
    // done state carries 3 in mbps to show that the centre reads downMbps instead.
    const CentreCase cases[] = {
        {"idle", at(SpeedPhase::idle), "", "", "speedStart", "speedStart"},
        {"preparing without a latency", at(SpeedPhase::preparing), "-", "ms", "speedPhasePrep", "speedStop"},
        {"latency", ping, "42", "ms", "speedPhasePing", "speedStop"},
        {"download", at(SpeedPhase::download, 8.44), "8.4", "Mbps", "speedPhaseDown", "speedStop"},
        {"upload", at(SpeedPhase::upload, 57), "57.0", "Mbps", "speedPhaseUp", "speedStop"},
        {"done shows the download", done, "313", "Mbps", "speedDownload", "speedAgain"},
    };
    for (const CentreCase& c : cases) {
        SpeedOrbModel m;
        m.setState(c.state);
        EXPECT_EQ(m.number().toStdString(), c.number) << c.name;
        EXPECT_EQ(m.unit().toStdString(), c.unit) << c.name;
        EXPECT_EQ(m.labelKey().toStdString(), c.label) << c.name;
        EXPECT_EQ(m.nameKey().toStdString(), c.accessibleName) << c.name;
    }
}

// The centre's number eases towards each new value: every value on the way reads as its phase
// writes it, and the value it eases to is the one the phase shows.
struct EasedCase {
    const char* name;
    SpeedState state;
    double target;  // NaN: none
    double between;
    const char* betweenText;
};

TEST(SpeedOrbModel, NumbersOnTheWayReadAsTheirPhaseWritesThem) {
    const double none = std::nan("");
    SpeedState ping = at(SpeedPhase::latency);
    ping.pingMs = 42;
    SpeedState done = at(SpeedPhase::done, 3);
    done.downMbps = 312.6;
    // The format follows the value on the way, not the target: heading for 120, 99.94 still has
    // its decimal, while 100.4 has none although the target is 57.
    const EasedCase cases[] = {
        {"latency rounds to whole ms", ping, 42, 17.5, "18"},
        {"preparing without a latency", at(SpeedPhase::preparing), none, none, "-"},
        {"download below 100 keeps a decimal", at(SpeedPhase::download, 120), 120, 99.94, "99.9"},
        {"upload from 100 on drops it", at(SpeedPhase::upload, 57), 57, 100.4, "100"},
        {"done eases to the download", done, 312.6, 3.25, "3.3"},
    };
    for (const EasedCase& c : cases) {
        SpeedOrbModel m;
        m.setState(c.state);
        // NaN compares unequal even to itself, so a missing target needs its own check.
        if (std::isnan(c.target))
            EXPECT_TRUE(std::isnan(m.numberValue())) << c.name;
        else
            EXPECT_DOUBLE_EQ(m.numberValue(), c.target) << c.name;
        EXPECT_EQ(m.numberText(c.between).toStdString(), c.betweenText) << c.name;
        EXPECT_EQ(m.numberText(m.numberValue()), m.number()) << c.name;
    }
    SpeedOrbModel idle;
    EXPECT_TRUE(std::isnan(idle.numberValue()));
    EXPECT_EQ(idle.numberText(5), QString()) << "nothing at rest";
}

// Every frame repaints the painter; the centre column hears only of a new phase, a new number
// or the liquid rising over the centre.
TEST(SpeedOrbModel, TheCentreHearsOfNewValuesNotOfFrames) {
    SpeedOrbModel m;
    int repaints = 0;
    int centre = 0;
    QObject::connect(&m, &SpeedOrbModel::repaintChanged, [&] { ++repaints; });
    QObject::connect(&m, &SpeedOrbModel::centreChanged, [&] { ++centre; });
    m.setState(at(SpeedPhase::download, 40));
    EXPECT_EQ(centre, 1);
    m.setState(at(SpeedPhase::download, 40));
    EXPECT_EQ(centre, 1) << "the same state again";
    double t = 1;
    int frames = 0;
    // The limit of 600 frames, 9.6 s, ends the loop if the liquid does not get that far; the
    // assertion after it then fails.
    while (!m.deep() && frames < 600) {
        m.frame(t += 0.016);
        ++frames;
    }
    ASSERT_TRUE(m.deep()) << "40 Mbit/s fills the sphere past its centre";
    EXPECT_EQ(centre, 2) << "once, when the liquid covered the centre";
    for (int i = 0; i < 30; ++i) m.frame(t += 0.016);
    EXPECT_EQ(centre, 2);
    // The two setState calls account for 2, the repeated state included, and each frame adds one.
    EXPECT_EQ(repaints, 2 + frames + 30);
    m.setState(at(SpeedPhase::download, 41));
    EXPECT_EQ(centre, 3) << "a new rate";
}

}  // namespace
}  // namespace harlix
