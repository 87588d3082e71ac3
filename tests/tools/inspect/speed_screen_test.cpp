// harlix-inspect speed-screen views: the rate text, the verdict, the stability line, the time
// text and a fresh orb stepped by given frames, through the built program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

std::vector<Json> viewLines(const std::vector<std::string>& options, const std::vector<Json>& lines,
                            std::vector<std::string> env = {}) {
    std::vector<std::string> args;
    if (!env.empty()) {
        args.push_back("env");
        args.insert(args.end(), env.begin(), env.end());
    }
    args.push_back((test::binaryDir() / "bin" / "harlix-inspect").string());
    args.push_back("speed-screen");
    args.push_back("views");
    args.insert(args.end(), options.begin(), options.end());
    std::string input;
    for (const Json& l : lines) input += l.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> out;
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);) out.push_back(Json::parse(line));
    return out;
}

TEST(InspectSpeedViews, RatesVerdictAndStability) {
    const std::vector<Json> out =
        viewLines({}, {{{"mbps", nullptr}},
                       {{"mbps", 99.94}},
                       {{"mbps", 312.6}},
                       {{"verdict", {{"down", 3}, {"up", nullptr}, {"ping", 100}, {"jitter", 0}}}},
                       {{"stability", {{"stalls", 1}, {"dips", 9}}}}});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0]["text"], "-");
    EXPECT_EQ(out[1]["text"], "99.9");
    EXPECT_EQ(out[2]["text"], "313");
    EXPECT_EQ(out[3]["rows"],
              Json::parse(R"([{"key":"speedUseBrowse","fit":"good"},{"key":"speedUseHd","fit":"ok"},
        {"key":"speedUse4k","fit":"no"},{"key":"speedUseCall","fit":"good"},{"key":"speedUseGame","fit":"ok"}])"));
    EXPECT_EQ(out[4]["key"], "speedDrops");
    EXPECT_EQ(out[4]["tone"], "dangerTone");
    EXPECT_EQ(out[4]["text"], "Stopped 1x during the test");
}

TEST(InspectSpeedViews, TimeTextsInTheLocalZone) {
    // 2026-12-27 18:00 and 2026-12-26 09:05 in Tehran (UTC+3:30).
    const long long now = 1798381800000LL;
    const long long yesterday = 1798263300000LL;
    const long long today = yesterday + 86400000LL;
    for (const auto& [language, older] : {std::pair{"en", "12/26 09:05"}, std::pair{"fa", "10/5 09:05"}}) {
        const std::vector<Json> out = viewLines({"--language", language, "--now", std::to_string(now)},
                                                {{{"at", yesterday}}, {{"at", today}}}, {"TZ=Asia/Tehran"});
        ASSERT_EQ(out.size(), 2u) << language;
        EXPECT_EQ(out[0]["time"], older) << language;
        EXPECT_EQ(out[1]["time"], "09:05") << language;
    }
}

TEST(InspectSpeedViews, AFreshOrbSteppedAndReduced) {
    const Json probes = Json::parse(R"([{"state":{"phase":"preparing"},"dt":0.1},
        {"state":{"phase":"latency","progress":0.2},"dt":0.1},
        {"state":{"phase":"latency","progress":0.4,"pingMs":41},"dt":0.1}])");
    const std::vector<Json> moving = viewLines({}, {{{"orb", probes}}});
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0]["ripples"].size(), 2u);
    EXPECT_EQ(moving[0]["number"], "41");
    EXPECT_EQ(moving[0]["unit"], "ms");
    EXPECT_EQ(moving[0]["label"], "speedPhasePing");
    EXPECT_EQ(moving[0]["name"], "Stop");
    EXPECT_EQ(moving[0]["streaks"], 0);
    EXPECT_GT(moving[0]["activity"].get<double>(), 0);

    const std::vector<Json> reduced = viewLines({"--reduce-motion"}, {{{"orb", probes}}});
    ASSERT_EQ(reduced.size(), 1u);
    EXPECT_TRUE(reduced[0]["ripples"].empty());
    EXPECT_EQ(reduced[0]["level"], 0.16);

    const std::vector<Json> download =
        viewLines({}, {{{"orb", Json::parse(R"([{"state":{"phase":"download","mbps":1000},"dt":0.05}])")}}});
    ASSERT_EQ(download.size(), 1u);
    EXPECT_EQ(download[0]["streaks"], 20) << "after one frame of 50 ms the eased rate is 150";
    EXPECT_EQ(download[0]["number"], "1000");
    EXPECT_EQ(download[0]["unit"], "Mbps");
}

}  // namespace
}  // namespace harlix
