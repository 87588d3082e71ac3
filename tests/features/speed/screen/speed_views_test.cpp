// The rate text, the five uses' verdict at their bounds, and the stability line.
#include <gtest/gtest.h>

#include <string>

#include "features/speed/screen/speed_views.h"

namespace harlix {
namespace {

struct MbpsCase {
    const char* name;
    std::optional<double> value;
    const char* text;
};

// Below a hundred a rate keeps one decimal, even at zero; from a hundred on it is rounded to a
// whole number, so 99.94 gives 99.9 and 312.6 gives 313. An absent value is a dash, which keeps it
// distinct from a measured 0.0.
TEST(SpeedMbps, OneDecimalBelowAHundred) {
    const MbpsCase cases[] = {
        {"absent", std::nullopt, "-"},
        {"zero", 0.0, "0.0"},
        {"tiny", 0.04, "0.0"},
        {"one decimal", 8.4, "8.4"},
        {"whole below a hundred", 57.0, "57.0"},
        {"just below a hundred", 99.94, "99.9"},
        {"a hundred", 100.0, "100"},
        {"rounded", 312.6, "313"},
    };
    for (const MbpsCase& c : cases) EXPECT_EQ(speedMbps(c.value).toStdString(), c.text) << c.name;
}

// Builds the end state of a test, rates first and then latencies. Plain ints convert to either
// kind of optional, so swapped arguments still compile. A nullopt is a figure that was not
// measured.
SpeedState finished(std::optional<double> down, std::optional<double> up, std::optional<int> ping,
                    std::optional<int> jitter) {
    SpeedState s;
    s.phase = SpeedPhase::done;
    s.downMbps = down;
    s.upMbps = up;
    s.pingMs = ping;
    s.jitterMs = jitter;
    return s;
}

struct VerdictCase {
    const char* name;
    SpeedState state;
    const char* fits;  // browse hd 4k call game
};

// Joins the fits with single spaces in row order, so one string checks the uses together and a
// changed order fails as a changed fit does.
std::string fitsOf(const SpeedState& s) {
    std::string out;
    for (const SpeedVerdict::Row& r : SpeedVerdict::rows(s)) {
        if (!out.empty()) out += ' ';
        out += SpeedVerdict::fitName(r.fit).toStdString();
    }
    return out;
}

TEST(SpeedVerdict, UsesJudgedAtTheirBounds) {
    // In the last case 10 down is good for HD but too little for 4K, 1.49 up holds calls to ok,
    // and a ping of 100 holds games to ok. Games need no download figure: without one they are
    // still good at a ping of 20.
    const VerdictCase cases[] = {
        {"down exactly 1 browses", finished(1, 1, 50, 5), "good no no ok good"},
        {"just below 1", finished(0.99, 1, 50, 5), "ok no no no good"},
        {"0.3 still works for browsing", finished(0.3, 1, 50, 5), "ok no no no good"},
        {"HD from 5, 4K from 25", finished(25, 10, 50, 5), "good good good good good"},
        {"4K works from 15", finished(15, 10, 50, 5), "good good ok good good"},
        {"ping exactly 80 with a small jitter: games only ok", finished(50, 10, 80, 39),
         "good good good good ok"},
        {"jitter 20 makes games only ok", finished(50, 10, 10, 20), "good good good good ok"},
        {"ping exactly 150: calls ok at best, games no", finished(50, 10, 150, 0), "good good good ok no"},
        {"ping 300: calls no", finished(50, 10, 300, 0), "good good good no no"},
        {"no upload: calls judged on the download", finished(3, std::nullopt, 100, 0), "good ok no good ok"},
        {"no latency counts as 999", finished(50, 10, std::nullopt, std::nullopt), "good good good no no"},
        {"no download at all", finished(std::nullopt, std::nullopt, 20, 1), "no no no no good"},
        {"slow upload keeps calls ok", finished(10, 1.49, 100, 0), "good good no ok ok"},
    };
    for (const VerdictCase& c : cases) EXPECT_EQ(fitsOf(c.state), c.fits) << c.name;
    const std::vector<SpeedVerdict::Row> rows = SpeedVerdict::rows(finished(1, 1, 1, 1));
    // Fatal, because rows[4] below would read past the end of a shorter list.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].key.toStdString(), "speedUseBrowse");
    EXPECT_EQ(rows[4].key.toStdString(), "speedUseGame");
}

// The braces of a stability hold stalls first, then dips: {1, 9} is one stall and nine dips.
struct StabilityCase {
    const char* name;
    SpeedStability stability;
    const char* key;
    const char* tone;
    const char* text;
};

// A single stall gives the danger line whatever the dips. Without stalls, one dip still counts as
// steady and two do not.
TEST(SpeedStabilityLine, OneStallOutranksAnyDips) {
    const StabilityCase cases[] = {
        {"steady", {0, 0}, "speedSteady", "successTone", "Steady"},
        {"exactly one dip is steady", {0, 1}, "speedSteady", "successTone", "Steady"},
        {"two dips", {0, 2}, "speedWavy", "warningTone", "Speed goes up and down"},
        {"one stall over many dips", {1, 9}, "speedDrops", "dangerTone", "Stopped 1x during the test"},
        {"three stalls", {3, 0}, "speedDrops", "dangerTone", "Stopped 3x during the test"},
    };
    // The language is fixed because the expected texts are English.
    const Strings en(QLocale(QLocale::English));
    for (const StabilityCase& c : cases) {
        const SpeedStabilityLine line = speedStabilityLine(en, c.stability);
        EXPECT_EQ(line.key.toStdString(), c.key) << c.name;
        EXPECT_EQ(line.tone.toStdString(), c.tone) << c.name;
        EXPECT_EQ(line.text.toStdString(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace harlix
