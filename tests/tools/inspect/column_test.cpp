// harlix-inspect column: the control column driven by JSON lines on a virtual clock, and the
// chart's smoothing and points, through the built program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

std::vector<Json> columnLines(const std::vector<std::string>& options, const std::vector<Json>& lines) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "column"};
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

const Json kConfigs = {
    {"groups",
     {{{"id", "sub_work"},
       {"name", "Work"},
       {"usedFraction", 0.9},
       {"remainingLabel", "2 GB"},
       {"configs", {{{"remark", "Frankfurt"}, {"uri", "vless://a@1.2.3.4:443#Frankfurt"}, {"ping", 80}}}}}}}};

TEST(InspectColumn, ConnectSampleAndLeave) {
    const std::vector<Json> out = columnLines(
        {},
        {{{"configs", kConfigs}},
         {{"select",
           {{"key", "vless://a@1.2.3.4:443#Frankfurt"}, {"label", "Frankfurt"}, {"groupId", "sub_work"}}}},
         {{"runtime",
           {{"status", "connected"},
            {"stats", {{"downDelta", 5000}, {"upDelta", 700}, {"downTotal", 5000}}}}}},
         {{"advance", 1000}},
         {{"runtime", {{"stats", {{"downDelta", 9000}}}}}},
         {{"advance", 1000}},
         {{"visible", false}},
         {{"advance", 3000}},
         {{"runtime", {{"status", "disconnecting"}}}}});
    ASSERT_EQ(out.size(), 10u);
    const Json& start = out[0]["view"];
    EXPECT_EQ(start["word"], "statusReady");
    EXPECT_EQ(start["labelKey"], "panelNoSelection");
    EXPECT_EQ(start["caption"], "shellConnect");
    EXPECT_EQ(start["hint"], "shellDblHint");
    EXPECT_EQ(start["orb"], 152.0);
    EXPECT_TRUE(start["numbers"].is_null());

    const Json& chosen = out[2]["view"];
    EXPECT_EQ(chosen["label"], "Frankfurt");
    EXPECT_EQ(chosen["detail"], "VLESS  ·  80 ms");
    EXPECT_EQ(chosen["host"], "1.***.***.4");
    EXPECT_EQ(chosen["quota"]["color"], "warningTone");
    EXPECT_EQ(chosen["quota"]["fill"], 0.1);

    const Json& connected = out[3]["view"];
    EXPECT_EQ(connected["word"], "statusConnected");
    EXPECT_EQ(connected["color"], "pingGood");
    EXPECT_EQ(connected["clock"], "00:00");
    EXPECT_EQ(connected["orb"], 104.6);
    EXPECT_EQ(connected["chart"], 56.0);
    EXPECT_EQ(connected["numbers"]["down"]["rate"], "4.9 KB/s");
    EXPECT_TRUE(connected["hint"].is_null());

    EXPECT_EQ(out[4]["published"], Json::parse("[[[5000,700]]]"));
    EXPECT_EQ(out[4]["view"]["clock"], "00:01");
    EXPECT_EQ(out[6]["published"], Json::parse("[[[5000,700],[9000,700]]]"));
    EXPECT_EQ(out[8]["published"], Json::array()) << "hidden: nothing published";
    EXPECT_EQ(out[8]["view"]["held"].size(), 5u);
    EXPECT_EQ(out[9]["published"], Json::parse("[[]]")) << "leaving connected empties the chart at once";
    EXPECT_EQ(out[9]["view"]["word"], "statusDisconnecting");
}

TEST(InspectColumn, TapsAndModes) {
    const std::vector<Json> out = columnLines(
        {"--chrome", "remote", "--height", "840"},
        {{{"tap", "orb"}}, {{"tap", "proxy"}}, {{"tap", "settings"}}, {{"proxy", "127.0.0.1:2080"}}});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0]["view"]["hint"], "shellOkHint");
    EXPECT_FALSE(out[0]["view"]["modeRow"].get<bool>());
    EXPECT_EQ(out[1]["call"], "connectOrToggle");
    EXPECT_EQ(out[2]["call"], "changeConnectionMode");
    EXPECT_EQ(out[2]["mode"], "proxy");
    EXPECT_EQ(out[2]["view"]["mode"], "proxy");
    EXPECT_EQ(out[3]["go"], "settings");
    EXPECT_EQ(out[4]["view"]["address"], "127.0.0.1:2080");
}

TEST(InspectColumn, PersianKeepsNumbersLeftToRight) {
    const std::vector<Json> out = columnLines(
        {"--language", "fa"},
        {{{"runtime", {{"status", "connected"}, {"stats", {{"downDelta", 2048}, {"downTotal", 1048576}}}}}}});
    ASSERT_EQ(out.size(), 2u);
    const std::string total = out[1]["view"]["numbers"]["down"]["total"];
    EXPECT_NE(total.find("\u2066"
                         "1.0 MB\u2069"),
              std::string::npos)
        << total;
    EXPECT_EQ(out[1]["view"]["numbers"]["down"]["rate"], "2.0 KB/s");
    EXPECT_EQ(out[1]["view"]["clock"], "00:00");
}

TEST(InspectColumn, ARefusedLineSaysWhy) {
    const std::vector<Json> out = columnLines({}, {{{"runtime", {{"status", "flying"}}}}, {{"advance", -5}}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[1]["error"].get<std::string>().find("flying"), std::string::npos);
    EXPECT_TRUE(out[2].contains("error"));
}

TEST(InspectColumnChart, SmoothingPointsAndRepaints) {
    const std::vector<Json> out = columnLines(
        {"chart", "236", "56"}, {Json::parse("[[0,0],[4,2],[0,0]]"), Json::parse("[[0,0],[4,2],[0,0]]"),
                                 Json::parse("[[7,3]]"), Json::parse("[]")});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["smoothed"], Json::parse("[[1,1],[2,1],[1,1]]"));
    EXPECT_EQ(out[0]["peak"], 65536);
    EXPECT_EQ(out[0]["baseline"], 55.5);
    ASSERT_EQ(out[0]["down"].size(), 3u);
    EXPECT_EQ(out[0]["down"][2][0], 236.0);
    EXPECT_EQ(out[0]["down"][0][0], 228.0);
    EXPECT_TRUE(out[0]["repaint"].get<bool>());
    EXPECT_FALSE(out[1]["repaint"].get<bool>()) << "the same list again";
    EXPECT_TRUE(out[2]["down"].empty()) << "one sample: the baseline only";
    EXPECT_TRUE(out[2]["repaint"].get<bool>());
    const std::vector<Json> tiny = columnLines({"chart", "236", "4"}, {Json::parse("[[1,1],[2,2]]")});
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_TRUE(tiny[0]["baseline"].is_null());
    EXPECT_TRUE(tiny[0]["down"].empty());
}

}  // namespace
}  // namespace harlix
