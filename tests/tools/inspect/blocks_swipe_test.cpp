// harlix-inspect blocks swipe: a swipe-to-ping row driven by JSON lines, through the built
// program, in both reading directions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// All lines of a call drive the same row, so each answer shows the state after its line and
// everything before it. A case that needs a fresh row needs its own call.
std::vector<Json> swipe(bool rtl, const std::vector<Json>& lines) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks",
                                     "swipe"};
    if (rtl) args.push_back("--rtl");
    std::string input;
    for (const Json& l : lines) input += l.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> out;
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);) out.push_back(Json::parse(line));
    return out;
}

// The pull counts distance toward the side that pings, whatever the reading direction, while the
// shift is signed as on screen. A pull of 60 is a shift of -60 left to right and 60 right to left.
TEST(InspectBlocksSwipe, GesturesMirrorInRightToLeft) {
    struct Case {
        const char* name;
        bool rtl;
        std::vector<Json> in;
        std::vector<Json> want;
    };
    const Json none = nullptr;
    // Two drags of -30 add up to 60, and the row arms between 30 and 60 with one selection haptic.
    // Letting go pings but leaves the pull at 60, and only the spring brings it back. In the last
    // case a drag of 100 shows as 72, and spring 0.5 leaves 9, an eighth of it: that fits 72 x (1
    // - 0.5) cubed, so the number is progress in time and not the share left.
    const std::vector<Case> cases = {
        {"LTR: pulled left past the trigger and let go",
         false,
         {{{"dx", -30}}, {{"dx", -30}}, {{"end", true}}, {{"spring", 1}}},
         {{{"pull", 30}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", -30}},
          {{"pull", 60}, {"armed", true}, {"haptic", "selection"}, {"ping", false}, {"shift", -60}},
          {{"pull", 60}, {"armed", false}, {"haptic", "medium"}, {"ping", true}, {"shift", -60}},
          {{"pull", 0}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", 0}}}},
        {"RTL: the same pull goes right",
         true,
         {{{"dx", 60}}, {{"end", true}}},
         {{{"pull", 60}, {"armed", true}, {"haptic", "selection"}, {"ping", false}, {"shift", 60}},
          {{"pull", 60}, {"armed", false}, {"haptic", "medium"}, {"ping", true}, {"shift", 60}}}},
        {"RTL: a leftward drag is toward the end edge",
         true,
         {{{"dx", -60}}},
         {{{"pull", 0}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", 0}}}},
        {"measuring: drags and releases do nothing",
         false,
         {{{"pinging", true}}, {{"dx", -80}}, {{"end", true}}},
         {{{"pull", 0}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", 0}},
          {{"pull", 0}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", 0}},
          {{"pull", 0}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", 0}}}},
        {"the swipe turned off while armed: no ping, half way back",
         false,
         {{{"dx", -100}}, {{"enabled", false}}, {{"spring", 0.5}}},
         {{{"pull", 72}, {"armed", true}, {"haptic", "selection"}, {"ping", false}, {"shift", -72}},
          {{"pull", 72}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", -72}},
          {{"pull", 9}, {"armed", false}, {"haptic", none}, {"ping", false}, {"shift", -9}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Json> got = swipe(c.rtl, c.in);
        ASSERT_EQ(got.size(), c.want.size());
        // Whole answers are compared, so a member added to the program's output has to be added to
        // every expected line.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << "line " << i;
    }
}

TEST(InspectBlocksSwipe, BadLinesAnswerWithTheReasonAndTheRowGoesOn) {
    // In turn: a text instead of an object, a dx that is text, an end that is false, a spring
    // beyond 1 and an unknown member. The drag of -10 that follows must show a pull of exactly 10,
    // so none of the refused lines moved the row.
    const std::vector<Json> got = swipe(
        false,
        {Json("dx"), {{"dx", "far"}}, {{"end", false}}, {{"spring", 2}}, {{"nothing", 1}}, {{"dx", -10}}});
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(got[i].contains("error")) << got[i].dump();
    EXPECT_EQ(got[5]["pull"], 10);
}

}  // namespace
}  // namespace harlix
