// harlix-inspect tray: the menu, tooltip and close rules over a script, through the built program.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// The script is the program's whole standard input, one JSON operation per line. The exit code is
// left to the caller, since some tests expect a refusal.
test::RunResult tray(const std::string& script, std::vector<std::string> flags = {}) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "tray"};
    args.insert(args.end(), flags.begin(), flags.end());
    return test::runProgram(args, script);
}

// A line that is not JSON makes parse throw, which fails the test that called this.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

// The lines other than the {"done": N} markers.
std::vector<Json> handOvers(const std::vector<Json>& lines) {
    // Order is kept, so a test can index the results as the sequence of things handed over,
    // starting with the menu shown at start.
    std::vector<Json> out;
    for (const Json& line : lines)
        if (!line.contains("done")) out.push_back(line);
    return out;
}

// Builds a menu entry the way the tool prints it, so whole entries can be compared, with no extra
// field allowed.
Json item(const char* key, const char* label, bool enabled) {
    return {{"key", key}, {"label", label}, {"enabled", enabled}};
}
Json separator() { return {{"separator", true}}; }

TEST(InspectTray, StartsWithTheProductNameAndFollowsTheConnectionOnceAttached) {
    // Seven operations give five hand-overs: the menu at start, the one at attach, the one for
    // connected, the toggle from the second click, and the menu for disconnected. The first three
    // operations add nothing of their own, which is why index 1 is already the attach.
    const std::string script =
        R"({"op": "select", "label": "Chosen"}
{"op": "state", "status": "connecting", "activeRemark": "Germany 1"}
{"op": "click", "key": "toggle_vpn"}
{"op": "attach"}
{"op": "state", "status": "connected"}
{"op": "click", "key": "toggle_vpn"}
{"op": "state", "status": "disconnected"}
)";
    const test::RunResult run = tray(script);
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> lines = jsonLines(run.output);
    const std::vector<Json> shown = handOvers(lines);
    ASSERT_EQ(shown.size(), 5u) << run.output;

    // With no active remark there is no status_config entry, so toggle_vpn sits at index 2 here
    // and at index 3 in the menus below that name a configuration.
    EXPECT_EQ(shown[0]["menu"],
              Json::array({item("status", "Harlix", false), separator(), item("toggle_vpn", "Connect", false),
                           separator(), item("show_hide", "Show / Hide Harlix", true), separator(),
                           item("quit", "Quit Harlix", true)}));
    EXPECT_EQ(shown[0]["tooltip"], "Harlix");
    EXPECT_EQ(shown[0]["signature"], "Harlix||false|false|false");

    // Before attach neither the choice, the state nor a click on the disabled toggle changes anything;
    // attach hands over the menu of the state at that moment.
    EXPECT_EQ(shown[1]["signature"], "Connecting\u2026|Germany 1|false|true|true");
    EXPECT_EQ(shown[1]["tooltip"], "Harlix \u00B7 Connecting\u2026 \u00B7 Germany 1");
    EXPECT_EQ(shown[1]["menu"][1], item("status_config", "  Germany 1", false));
    EXPECT_EQ(shown[1]["menu"][3], item("toggle_vpn", "Connect", false));

    // The connected operation gives no activeRemark. The toggle is still at index 3 because the
    // remark from the earlier state operation is kept: a state line changes just the fields it
    // names.
    EXPECT_EQ(shown[2]["menu"][3], item("toggle_vpn", "Disconnect", true));
    EXPECT_EQ(shown[3], Json({{"toggle", true}}));
    // Disconnected: the tooltip names the connect screen's choice.
    EXPECT_EQ(shown[4]["tooltip"], "Harlix \u00B7 Not connected \u00B7 Chosen");
    // The closing marker counts operations read, not hand-overs, so it is 7 although five lines
    // were shown.
    EXPECT_EQ(lines.back(), Json({{"done", 7}}));
}

TEST(InspectTray, StateChangesTheMenuDoesNotShowHandNothingOver) {
    // After these two lines the loop alternates a repeated status with a reconnecting flag that is
    // already false, so no line in it alters what the menu shows.
    std::string script =
        "{\"op\": \"attach\"}\n{\"op\": \"state\", \"status\": \"connected\", \"activeRemark\": \"A\"}\n";
    // A thousand: the program's answers must fit the pipe while the script is still being written.
    for (int i = 0; i < 1000; ++i)
        script += i % 2 ? "{\"op\": \"state\", \"status\": \"connected\"}\n"
                        : "{\"op\": \"state\", \"reconnecting\": false}\n";
    const test::RunResult run = tray(script);
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> lines = jsonLines(run.output);
    EXPECT_EQ(handOvers(lines).size(), 3u) << "init, attach, connected; then nothing";
    // 1002 is the attach, the first connected state and the thousand repeats: they were all
    // processed, and the short output does not come from stopping early.
    EXPECT_EQ(lines.back(), Json({{"done", 1002}}));
}

// The state field holds the operations to run before the close, with no newline at the end; an
// empty string means the close comes first. The expected field is the word the tool prints for the
// close.
struct CloseRow {
    const char* name;
    const char* state;
    bool noTray;
    const char* expected;
};

TEST(InspectTray, CloseQuitsHidesOrMinimises) {
    // Close quits when there is no connection to keep, and hides while one is up or being retried:
    // status error with reconnecting set still hides. When connecting without a tray the window is
    // minimised instead.
    const CloseRow rows[] = {
        {"before attach", "", false, "quit"},
        {"disconnected", R"({"op": "attach"})", false, "quit"},
        {"connected", R"({"op": "attach"}
{"op": "state", "status": "connected"})",
         false, "hide"},
        {"reconnecting", R"({"op": "attach"}
{"op": "state", "status": "error", "reconnecting": true})",
         false, "hide"},
        {"connecting without a tray", R"({"op": "attach"}
{"op": "state", "status": "connecting"})",
         true, "minimise"},
    };
    for (const CloseRow& r : rows) {
        std::string script = r.state;
        // The newline is added only after a non-empty state; otherwise the script for the first
        // row would begin with a blank line.
        if (!script.empty()) script += "\n";
        script += "{\"op\": \"close\"}\n";
        const test::RunResult run =
            tray(script, r.noTray ? std::vector<std::string>{"--no-tray"} : std::vector<std::string>{});
        ASSERT_EQ(run.code, 0) << r.name << ": " << run.errors;
        const std::vector<Json> lines = jsonLines(run.output);
        // The answer to the close is the line before the final done marker. With a single line,
        // size() - 2 would wrap round to a huge unsigned index, so the size has to be checked
        // first.
        ASSERT_GE(lines.size(), 2u) << r.name;
        EXPECT_EQ(lines[lines.size() - 2], Json({{"close", r.expected}})) << r.name;
    }
}

// There is no attach in this script, so the window and quit items must work from the start. The
// click on the disabled status entry prints nothing, which leaves three lines: the first menu and
// the two answers.
TEST(InspectTray, ClicksOnTheWindowAndQuitItems) {
    const test::RunResult run = tray(R"({"op": "click", "key": "show_hide"}
{"op": "click", "key": "status"}
{"op": "click", "key": "quit"}
)");
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> shown = handOvers(jsonLines(run.output));
    ASSERT_EQ(shown.size(), 3u) << run.output;
    EXPECT_EQ(shown[1], Json({{"window", "toggle"}}));
    EXPECT_EQ(shown[2], Json({{"quit", true}}));
}

// Exit code 2 covers an unknown operation, a known operation with an unknown status value, and a
// line that does not parse.
TEST(InspectTray, RefusesAnUnknownOpOrStatus) {
    EXPECT_EQ(tray("{\"op\": \"explode\"}\n").code, 2);
    EXPECT_EQ(tray("{\"op\": \"state\", \"status\": \"sleeping\"}\n").code, 2);
    EXPECT_EQ(tray("not json\n").code, 2);
}

}  // namespace
}  // namespace harlix
