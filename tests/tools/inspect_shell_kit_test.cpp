// harlix-inspect shell chrome, latin-digits and ltr-run: the kit's measures and text functions
// through the built program, text in on stdin and out as JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// "shell" goes in front, so callers pass the words from the subcommand on; `input` becomes the
// program's standard input.
test::RunResult inspect(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> line = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "shell"};
    line.insert(line.end(), args.begin(), args.end());
    return test::runProgram(line, input);
}

TEST(InspectShellKit, ChromeMeasures) {
    struct Case {
        const char* name;
        Json expected;
    };
    // The extent is the sum of the parts: 10 + 30 + 10 = 50 for pointer, 10 + 38 + 10 = 58 for
    // touch, 24 + 46 + 16 = 86 for remote. Changing a height or a margin means changing
    // headerExtent in the same row.
    const Case cases[] = {
        {"pointer",
         {{"scale", 1.0},
          {"controlHeight", 30},
          {"headerTop", 10},
          {"headerBottom", 10},
          {"headerExtent", 50},
          {"iconSize", 18},
          {"iconFocusBorder", 2},
          {"segmentFocusBorder", 1.5}}},
        {"touch",
         {{"scale", 1.0},
          {"controlHeight", 38},
          {"headerTop", 10},
          {"headerBottom", 10},
          {"headerExtent", 58},
          {"iconSize", 22},
          {"iconFocusBorder", 2},
          {"segmentFocusBorder", 1.5}}},
        {"remote",
         {{"scale", 1.2},
          {"controlHeight", 46},
          {"headerTop", 24},
          {"headerBottom", 16},
          {"headerExtent", 86},
          {"iconSize", 26.4},
          {"iconFocusBorder", 3},
          {"segmentFocusBorder", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult r = inspect({"chrome", c.name});
        ASSERT_EQ(r.code, 0) << r.errors;
        const Json got = Json::parse(r.output);
        // Equal sizes plus the presence of each expected key rule out an extra measure as well as
        // a missing one.
        ASSERT_EQ(got.size(), c.expected.size()) << r.output;
        for (const auto& [key, want] : c.expected.items()) {
            ASSERT_TRUE(got.contains(key)) << key;
            // Both sides are read as double, so 30 and 30.0 agree, and a product such as 22 * 1.2
            // may differ from 26.4 in its last bits.
            EXPECT_DOUBLE_EQ(got[key].get<double>(), want.get<double>()) << key;
        }
    }
}

TEST(InspectShellKit, TextFunctionsReadStdinWhole) {
    struct Case {
        const char* name;
        const char* sub;
        std::string input, text;
    };
    // In the first row U+06F1 becomes 1, U+066C a comma and U+066B a point, giving 1,200.5, while
    // the letters and both line breaks stay. The emoji lies above U+FFFF, and the digit after it
    // must still be found. The ltr run puts U+2066 and U+2069 around its text even when that is
    // empty.
    const Case cases[] = {
        {"Persian digits and separators, over two lines", "latin-digits",
         "\u062D\u062C\u0645 \u06F1\u066C\u06F2\u06F0\u06F0\u066B\u06F5\n\u0662\u0663 GB\n",
         "\u062D\u062C\u0645 1,200.5\n23 GB\n"},
        {"outside the basic plane", "latin-digits", "\U0001F600\u06F9", "\U0001F6009"},
        {"empty ltr run", "ltr-run", "", "\u2066\u2069"},
        {"ltr run keeps the text", "ltr-run", "12.5 GB", "\u206612.5 GB\u2069"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult r = inspect({c.sub}, c.input);
        ASSERT_EQ(r.code, 0) << r.errors;
        EXPECT_EQ(Json::parse(r.output), Json({{"text", c.text}}));
    }
}

TEST(InspectShellKit, RefusesWhatItDoesNotKnow) {
    // A missing name, an unknown name and a surplus word: each exits 2, with nothing on standard
    // output.
    const std::vector<std::vector<std::string>> lines = {
        {"chrome"}, {"chrome", "gamepad"}, {"ltr-run", "extra"}};
    for (const auto& args : lines) {
        SCOPED_TRACE(args.back());
        const test::RunResult r = inspect(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.output.empty()) << r.output;
    }
}

}  // namespace
}  // namespace harlix
