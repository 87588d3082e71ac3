// harlix-inspect blocks orb: the orb's look and spin for JSON lines in, through the built program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Each JSON value is dumped onto a line of its own, so the program reads one case per line and
// callers match answers to cases by position. A non-zero exit is recorded with the program's
// stderr but does not stop the helper. An output line that is not JSON makes Json::parse throw,
// which fails the test.
std::vector<Json> orbLines(const std::vector<std::string>& options, const std::vector<Json>& lines) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks",
                                     "orb"};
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

// Fills all seven members, so a case built here never leans on the program's defaults. Lines that
// leave members out are written by hand in the tests below.
Json in(const char* state, bool warning, double pull, double collapse, bool focused, bool visible,
        bool reduceMotion) {
    return {{"state", state},
            {"warning", warning},
            {"pull", pull},
            {"collapse", collapse},
            {"focused", focused},
            {"visible", visible},
            {"reduceMotion", reduceMotion}};
}

TEST(InspectBlocksOrb, StatesAndTheirSpin) {
    struct Case {
        const char* name;
        Json in;
        Json expected;  // members compared
    };
    // The cases work in contrasts. Collapse 0 gives a 176 by 176 box with a full ring, collapse 1
    // a 200 by 40 box with none. Connecting stays busy without focus and with reduced motion, and
    // stops only once the window is hidden. A collapse of 0.34 already stops the idle spin that
    // both 0 and 1 keep.
    const Case cases[] = {
        {"disconnected, focused",
         in("disconnected", false, 0, 0, true, true, false),
         {{"spin", "idle"},
          {"tone", "accent"},
          {"ring", 1.0},
          {"icon", "power"},
          {"box", {176.0, 176.0}},
          {"reveal", 0.0},
          {"scale", 1.0},
          {"name", "Connect"},
          {"description", "Ready to connect"}}},
        {"connecting, unfocused, reduced motion: still busy",
         in("connecting", false, 0, 0, false, true, true),
         {{"spin", "busy"}, {"tone", "accent"}, {"icon", "progress"}, {"name", "Disconnect"}}},
        {"connecting in a hidden window",
         in("connecting", false, 0, 0, false, false, false),
         {{"spin", "stopped"}}},
        {"connected without internet, unfocused",
         in("connected", true, 0, 0, false, true, false),
         {{"spin", "stopped"},
          {"tone", "warningTone"},
          {"name", "Disconnect"},
          {"description", "Connected, but no internet"}}},
        {"connected, a pill",
         in("connected", false, 0, 1, true, true, false),
         {{"spin", "idle"}, {"tone", "goFill"}, {"ring", 0.0}, {"box", {200.0, 40.0}}, {"reveal", 1.0}}},
        {"disconnected, collapse 0.34",
         in("disconnected", false, 0, 0.34, true, true, false),
         {{"spin", "stopped"}}},
        {"over-pulled",
         in("error", false, 1.2, 0, true, true, false),
         {{"spin", "idle"}, {"icon", "bolt"}, {"scale", 1.08}, {"description", "Error"}}},
    };
    std::vector<Json> lines;
    for (const Case& c : cases) lines.push_back(c.in);
    const std::vector<Json> out = orbLines({}, lines);
    // Fatal, because the loop below uses the answer's index on the cases as well.
    ASSERT_EQ(out.size(), std::size(cases));
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Only the members a case lists are compared, so a case about the spin alone says nothing
        // of the tone or the box.
        for (const auto& [key, value] : cases[i].expected.items()) {
            // Fatal, because out is const and the const operator[] must not be given a key the
            // object lacks.
            ASSERT_TRUE(out[i].contains(key)) << key << " in " << out[i].dump();
            // Computed sizes and scales are doubles, so 1.08 is matched within a millionth and not
            // bit for bit.
            if (value.is_number()) {
                EXPECT_NEAR(out[i][key].get<double>(), value.get<double>(), 1e-6) << key;
            } else if (value.is_array()) {
                for (std::size_t k = 0; k < value.size(); ++k)
                    EXPECT_NEAR(out[i][key][k].get<double>(), value[k].get<double>(), 1e-6) << key;
            } else {
                EXPECT_EQ(out[i][key], value) << key;
            }
        }
    }
}

// The expected step is (33 ms + the lateness) / 8, in seconds, up to a ceiling of 0.05. On time
// that is 0.033 / 8 = 0.004125 and 100 ms late 0.133 / 8 = 0.016625. At 2 s late the quotient
// would be about 0.254, so the ceiling decides.
TEST(InspectBlocksOrb, LateIdleStepsMoveATwentiethAtMost) {
    struct Case {
        const char* name;
        double lateMs;
        double step;
    };
    const Case cases[] = {
        {"on time", 0, 0.033 / 8},
        {"100 ms late", 100, 0.133 / 8},
        {"2 s late", 2000, 0.05},
    };
    std::vector<Json> lines;
    for (const Case& c : cases) lines.push_back({{"lateMs", c.lateMs}});
    const std::vector<Json> out = orbLines({}, lines);
    ASSERT_EQ(out.size(), std::size(cases));
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(out[i]["step"].get<double>(), cases[i].step, 1e-9);
    }
}

TEST(InspectBlocksOrb, LanguagesAndBadLines) {
    const std::vector<Json> fa =
        orbLines({"--language", "fa"}, {in("connected", false, 0, 0, true, true, false)});
    ASSERT_EQ(fa.size(), 1u);
    EXPECT_EQ(fa[0]["name"], "قطع اتصال");
    EXPECT_EQ(fa[0]["description"], "متصل");

    // Three ways to be wrong: a text where an object belongs, a state the program does not know,
    // and a pull that is not a number. Each still gets its own answer, and orbLines checks that
    // the exit code stays 0.
    const std::vector<Json> bad = orbLines(
        {}, {Json("text"), Json{{"state", "sleeping"}}, Json{{"state", "connected"}, {"pull", "far"}}});
    ASSERT_EQ(bad.size(), 3u);
    for (const Json& b : bad) EXPECT_TRUE(b.contains("error")) << b.dump();
}

}  // namespace
}  // namespace harlix
