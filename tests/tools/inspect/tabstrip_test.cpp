// harlix-inspect tabstrip: the strip laid out from widths or measured labels, the capsule and the
// pills at pager values, mirrored for right-to-left text, and refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// All the lines go to one process on its standard input, one object per line, so a later line can
// build on the layout an earlier one gave. The exit code gets an EXPECT because ASSERT needs a
// void function; parsing goes on after a mismatch, so callers check the number of answers before
// they index them.
std::vector<Json> run(const std::vector<std::string>& args, const std::vector<Json>& lines) {
    std::vector<std::string> command = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "tabstrip"};
    command.insert(command.end(), args.begin(), args.end());
    std::string input;
    for (const Json& l : lines) input += l.dump() + "\n";
    const test::RunResult r = test::runProgram(command, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::istringstream text(r.output);
    std::vector<Json> got;
    for (std::string line; std::getline(text, line);) got.push_back(Json::parse(line));
    return got;
}

TEST(InspectTabstrip, LaysOutAndFollowsTheValue) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Json in;
        Json expected;
    };
    // Without a lead a pill is its label plus 28, with 12 at both ends and 6 between pills: 40,
    // 60, 50 give starts 12, 12+68+6=86, 86+88+6=180 and content 180+78+12=270. A lead of 16 adds
    // 21: 40+28+21=89. At v 0.5 the capsule's left edge has gone a quarter of its way,
    // 12+74/4=30.5, the right edge three quarters, 80+94*3/4=150.5. Mirrored, the first pill
    // starts at 270-12-68=190. At 1.5 in a window of 200, ensure is 516-200=316.
    const Case cases[] = {
        {"three widths",
         {},
         {{"widths", {40, 60, 50}}},
         {{"widths", {68.0, 88.0, 78.0}}, {"starts", {12.0, 86.0, 180.0}}, {"content", 270.0}}},
        {"half way between the first two",
         {},
         {{"v", 0.5}},
         {{"capsule", {30.5, 150.5}},
          {"pills", {{12.0, 68.0}, {86.0, 88.0}, {180.0, 78.0}}},
          {"ensure", 0.0}}},
        {"past half way the strip scrolls on",
         {"--window", "200"},
         {{"widths", {140, 140, 140}}},
         {{"widths", {160.0, 160.0, 160.0}}, {"starts", {12.0, 178.0, 344.0}}, {"content", 516.0}}},
        {"narrow window at 1.5",
         {"--window", "200"},
         {{"v", 1.5}},
         {{"capsule", {219.5, 462.5}},
          {"pills", {{12.0, 160.0}, {178.0, 160.0}, {344.0, 160.0}}},
          {"ensure", 316.0}}},
        {"mirrored",
         {"--rtl"},
         {{"widths", {40, 60, 50}}},
         {{"widths", {68.0, 88.0, 78.0}}, {"starts", {12.0, 86.0, 180.0}}, {"content", 270.0}}},
        {"mirrored on the first",
         {"--rtl"},
         {{"v", 0}},
         {{"capsule", {190.0, 258.0}},
          {"pills", {{190.0, 68.0}, {96.0, 88.0}, {12.0, 78.0}}},
          {"ensure", 0.0}}},
        {"a lead",
         {},
         {{"widths", {40}}, {"leads", {16}}},
         {{"widths", {89.0}}, {"starts", {12.0}}, {"content", 113.0}}},
        {"a bad lead", {}, {{"widths", {40}}, {"leads", {"x"}}}, {{"error", "a lead is a number or null"}}},
    };
    // Each case runs after the one before it in the same program when the arguments match.
    for (size_t i = 0; i < std::size(cases);) {
        // Only neighbours are joined: the first group is cases 0 and 1, so j stops at 2. The last
        // two cases have the same empty arguments but get a process of their own.
        size_t j = i;
        std::vector<Json> lines;
        while (j < std::size(cases) && cases[j].args == cases[i].args) lines.push_back(cases[j++].in);
        const std::vector<Json> got = run(cases[i].args, lines);
        ASSERT_EQ(got.size(), j - i) << cases[i].name;
        // The dumped texts are compared because Json equality takes 68 and 68.0 as the same
        // number, and the printed form matters here.
        for (size_t k = i; k < j; ++k)
            EXPECT_EQ(got[k - i].dump(), cases[k].expected.dump()) << cases[k].name;
        i = j;
    }
}

// Measured widths depend on the font, so the test holds them to an order and a lower bound rather
// than to exact numbers.
TEST(InspectTabstrip, MeasuresLabelsInTheThemeFont) {
    const std::vector<Json> got =
        run({}, {{{"labels", {"Free configs", "A much longer subscription name", "i"}}}, {{"v", 0}}});
    ASSERT_EQ(got.size(), 2u);
    const std::vector<double> widths = got[0]["widths"].get<std::vector<double>>();
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_GT(widths[0], widths[2]);
    EXPECT_GE(widths[2], 29.0) << "padding of 28 around at least a pixel";
    EXPECT_EQ(got[1]["capsule"][0].get<double>(), 12.0);
}

TEST(InspectTabstrip, RefusesValuesBeforeALayoutAndBadArguments) {
    const std::vector<Json> got = run({}, {{{"v", 1}}, {{"nothing", 1}}});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].dump(), Json({{"error", "no widths or labels yet"}}).dump());
    EXPECT_EQ(got[1].dump(), Json({{"error", "give \"widths\", \"labels\" or \"v\""}}).dump());
    // A bad line is answered with an error object and exit code 0, but a bad argument ends the
    // program with 2, so this call cannot go through run(), which expects 0.
    const test::RunResult bad = test::runProgram(
        {(test::binaryDir() / "bin" / "harlix-inspect").string(), "tabstrip", "--window", "0"}, "");
    EXPECT_EQ(bad.code, 2);
}

}  // namespace
}  // namespace harlix
