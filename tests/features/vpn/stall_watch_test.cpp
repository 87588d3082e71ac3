/*
 * Feeds made-up traffic totals and times to the stall watch and compares its verdict after each
 * sample. Times are passed in, so ten-second windows are tested without waiting. Every case gets a
 * fresh watch, because the watch carries its mark from one feed to the next.
 */
#include "features/vpn/stall_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix {
namespace {

using std::chrono::milliseconds;

struct Sample {
    int atMs;  // since the first sample
    std::int64_t up;
    std::int64_t down;
    bool stalled;  // the verdict expected from this feed
};

struct Case {
    const char* name;
    std::vector<Sample> samples;
    bool resetBefore = false;  // reset before the last sample
};

// Samples once a second, as the core's status events come.
std::vector<Sample> steady(int seconds, std::int64_t upPerSecond, std::int64_t down, int stallAt) {
    // Both ends are included: ten seconds give eleven samples. A stallAt of -1 matches no second,
    // so no stall is expected.
    std::vector<Sample> out;
    for (int s = 0; s <= seconds; ++s) out.push_back({s * 1000, s * upPerSecond, down, s == stallAt});
    return out;
}

// In the too-small case, 1000 bytes by 10 s is under 2048, so the window starts again there with
// 1000 as its mark; at 20 s the span is 3500 - 1000 = 2500, a stall. In the falling case the mark
// becomes 100 at 5 s, and 15 s brings 4900 bytes over ten seconds.
const Case kCases[] = {
    {"one KB a second out and nothing in stalls at ten seconds", steady(10, 1024, 500, 10)},
    {"a hundred bytes a second is not enough", steady(10, 100, 500, -1)},
    {"the next verdict needs another ten seconds",
     {{0, 0, 7, false},
      {10'000, 4096, 7, true},
      {15'000, 9000, 7, false},
      {19'999, 9999, 7, false},
      {20'000, 12'000, 7, true}}},
    {"after a too-small span the window starts again from that feed",
     {{0, 0, 7, false}, {10'000, 1000, 7, false}, {19'000, 3500, 7, false}, {20'000, 3500, 7, true}}},
    {"one byte in restarts the watch",
     {{0, 0, 7, false},
      {9'000, 9000, 7, false},
      {9'500, 9500, 8, false},
      {10'000, 10'000, 8, false},
      {19'000, 19'000, 8, false},
      {19'500, 19'500, 8, true}}},
    {"an upload total that falls restarts the watch",
     {{0, 5000, 7, false}, {5'000, 100, 7, false}, {10'000, 5000, 7, false}, {15'000, 5000, 7, true}}},
    {"exactly 2048 bytes out is a stall", {{0, 0, 0, false}, {10'000, 2048, 0, true}}},
    {"2047 bytes out is not", {{0, 0, 0, false}, {10'000, 2047, 0, false}}},
    {"nothing at all moving is not a stall",
     {{0, 0, 0, false}, {10'000, 0, 0, false}, {20'000, 0, 0, false}}},
    {"a reset forgets the mark", {{0, 0, 0, false}, {10'000, 4096, 0, false}}, true},
};

TEST(StallWatchFeed, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StallWatch watch;
        const auto start = StallWatch::Clock::time_point{} + std::chrono::hours(1);
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            const Sample& s = c.samples[i];
            // Without the reset, the last sample would end a ten-second window with 4096 bytes out
            // and be a stall. After it, that sample is just a new first one.
            if (c.resetBefore && i + 1 == c.samples.size()) watch.reset();
            const bool got = watch.feed(VpnStats{s.up, s.down, 0, 0}, start + milliseconds(s.atMs));
            EXPECT_EQ(got, s.stalled) << "sample " << i << " at " << s.atMs << " ms";
        }
    }
}

TEST(StallWatchFeed, TheDefaultsAreTenSecondsAndTwoKilobytes) {
    const StallWatch watch;
    EXPECT_EQ(watch.window(), std::chrono::seconds(10));
    EXPECT_EQ(watch.minUpload(), 2048);
}

}  // namespace
}  // namespace harlix
