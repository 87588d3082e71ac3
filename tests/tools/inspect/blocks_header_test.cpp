// harlix-inspect blocks header: a group header's tone, fill and width rule for JSON lines in.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Feeds every case as one JSON line to a single run of blocks header and matches the answers by
// position. A line the program cannot use gets an error object in its place, so the exit code
// stays 0 and the later lines are still answered.
TEST(InspectBlocksHeader, AnswersEachLine) {
    struct Case {
        const char* name;
        Json in;
        Json expected;
    };
    const Json nothing = nullptr;
    // The fill is what remains: 0.9 used leaves 1 - 0.9, which in doubles is 0.09999999999999998,
    // and 1.3 used stops at 0.0. An end text changes the tone but not the fill. A narrow header or
    // one without usage has no fill; 700 is too narrow for remote input, though 619 is already the
    // narrow example for a pointer.
    const Case cases[] = {
        {"half used on a wide line",
         {{"usedFraction", 0.5}, {"ended", false}, {"width", 800}, {"input", "pointer"}},
         {{"tone", "successTone"}, {"fill", 0.5}, {"wide", true}}},
        {"0.9 used",
         {{"usedFraction", 0.9}, {"ended", nullptr}, {"width", 800}, {"input", "touch"}},
         {{"tone", "warningTone"}, {"fill", 0.09999999999999998}, {"wide", true}}},
        {"past all used",
         {{"usedFraction", 1.3}, {"width", 900}, {"input", "pointer"}},
         {{"tone", "pingBad"}, {"fill", 0.0}, {"wide", true}}},
        {"ended text",
         {{"usedFraction", 0.2}, {"ended", "Expired"}, {"width", 800}, {"input", "pointer"}},
         {{"tone", "pingBad"}, {"fill", 0.8}, {"wide", true}}},
        {"narrow",
         {{"usedFraction", 0.5}, {"ended", false}, {"width", 619}, {"input", "pointer"}},
         {{"tone", "successTone"}, {"fill", nothing}, {"wide", false}}},
        {"remote needs more room",
         {{"usedFraction", 0.5}, {"width", 700}, {"input", "remote"}},
         {{"tone", "successTone"}, {"fill", nothing}, {"wide", false}}},
        {"no usage",
         {{"usedFraction", nullptr}, {"width", 1000}, {"input", "remote"}},
         {{"tone", "successTone"}, {"fill", nothing}, {"wide", true}}},
        {"no width", {{"usedFraction", 0.5}}, {{"error", "\"width\" must be a number"}}},
        {"unknown input",
         {{"width", 5}, {"input", "mouse"}},
         {{"error", "\"input\" must be pointer, touch or remote"}}},
    };
    std::string input;
    for (const Case& c : cases) input += c.in.dump() + "\n";
    const test::RunResult r = test::runProgram(
        {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks", "header"}, input);
    ASSERT_EQ(r.code, 0) << r.errors;
    std::istringstream text(r.output);
    std::vector<Json> got;
    for (std::string line; std::getline(text, line);) got.push_back(Json::parse(line));
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(got.size(), std::size(cases));
    // Dumps are stricter than comparing values: 0 and 0.0 are equal as JSON numbers but print
    // differently.
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].dump(), cases[i].expected.dump()) << cases[i].name;
}

}  // namespace
}  // namespace harlix
