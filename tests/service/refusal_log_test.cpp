#include "service/refusal_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service_test_support.h"

namespace harlix::service {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The log's lines without their date and time ("YYYY/MM/DD HH:MM:SS ").
std::vector<std::string> messages(const fs::path& file) {
    std::vector<std::string> out;
    std::istringstream in(readText(file));
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(20));
    return out;
}

struct Step {
    std::chrono::milliseconds at;
    std::optional<uid_t> uid;
    const char* reason;  // nullptr: a sweep, as an accepted connection makes
};

const std::optional<uid_t> kNoUid;

TEST(RefusalLog, OneLinePerUidPerMinuteWithTheCountsItStandsFor) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;  // after the log object went
    } cases[] = {
        {"burst_in_a_minute_is_one_line_and_a_summary_at_the_end",
         {{0ms, 1000, "a"}, {1s, 1000, "b"}, {59999ms, 1000, "c"}},
         {"refused pipe client: a",
          "refused pipe client: 2 more refusals of uid 1000 since the last such line, the last: c"}},
        {"next_minute_carries_the_count",
         {{0ms, 1000, "a"}, {10s, 1000, "b"}, {10s, 1000, "c"}, {60s, 1000, "d"}},
         {"refused pipe client: a",
          "refused pipe client: d (2 more refusals of uid 1000 since the last such line)"}},
        {"a_quiet_minute_starts_afresh",
         {{0ms, 1000, "a"}, {61s, std::nullopt, nullptr}, {62s, 1000, "b"}},
         {"refused pipe client: a", "refused pipe client: b"}},
        {"two_uids_two_lines",
         {{0ms, 1000, "a"}, {1s, 1001, "b"}, {2s, 1000, "c"}, {3s, 1001, "d"}, {4s, 1001, "e"}},
         {"refused pipe client: a", "refused pipe client: b",
          "refused pipe client: 1 more refusal of uid 1000 since the last such line, the last: c",
          "refused pipe client: 2 more refusals of uid 1001 since the last such line, the last: e"}},
        {"summary_at_the_first_connection_after_the_minute",
         {{0ms, 1000, "a"},
          {5s, 1000, "b"},
          {70s, std::nullopt, nullptr},
          {75s, 1000, "c"},
          {131s, 1000, "d"}},
         {"refused pipe client: a",
          "refused pipe client: 1 more refusal of uid 1000 since the last such line, the last: b",
          // The summary was the minute's line: c waits for the next one.
          "refused pipe client: d (1 more refusal of uid 1000 since the last such line)"}},
        {"summary_at_another_uids_refusal",
         {{0ms, 1000, "a"}, {5s, 1000, "b"}, {61s, 0, "x"}},
         {"refused pipe client: a", "refused pipe client: x",
          "refused pipe client: 1 more refusal of uid 1000 since the last such line, the last: b"}},
        {"a_sweep_within_the_minute_writes_nothing",
         {{0ms, 1000, "a"}, {5s, 1000, "b"}, {59s, std::nullopt, nullptr}, {60s, 1000, "c"}},
         {"refused pipe client: a",
          "refused pipe client: c (1 more refusal of uid 1000 since the last such line)"}},
        {"peers_without_a_uid_share_one_count_apart_from_root",
         {{0ms, kNoUid, "SO_PEERCRED: x"}, {1s, 0, "r"}, {2s, kNoUid, "SO_PEERCRED: y"}},
         {"refused pipe client: SO_PEERCRED: x", "refused pipe client: r",
          "refused pipe client: 1 more refusal of an unknown uid since the last such line, the last: "
          "SO_PEERCRED: y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harlix::test::TempDir dir;
        {
            ServiceLog log;
            ASSERT_TRUE(log.openFile((dir / "service.log").string()));
            std::chrono::steady_clock::time_point now{};
            RefusalLog refusals(log, [&] { return now; });
            for (const auto& s : c.steps) {
                now = std::chrono::steady_clock::time_point{} + s.at;
                if (s.reason != nullptr)
                    refusals.note(s.uid, s.reason);
                else
                    refusals.sweep();
            }
        }
        EXPECT_EQ(messages(dir / "service.log"), c.lines);
    }
}

TEST(RefusalLog, RefusalsFromManyThreadsAreAllCounted) {
    harlix::test::TempDir dir;
    {
        ServiceLog log;
        ASSERT_TRUE(log.openFile((dir / "service.log").string()));
        RefusalLog refusals(log, [] { return std::chrono::steady_clock::time_point{}; });
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i) refusals.note(1000, "r");
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(
        messages(dir / "service.log"),
        (std::vector<std::string>{
            "refused pipe client: r",
            "refused pipe client: 1599 more refusals of uid 1000 since the last such line, the last: r"}));
}

}  // namespace
}  // namespace harlix::service
