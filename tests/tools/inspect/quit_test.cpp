// harlix-inspect quit: the quit sequence with stand-in steps on the real limits and timers, ended
// by the real hard exit in the child.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// Runs the quit sequence in a child process and reads its log of JSON lines, which tells when the
// quit began, how the steps ended and what ended the process. A step=value argument makes that
// step take a number of milliseconds, fail or hang, and --status sets the connection state.
// summary() folds the log into one string, so order, outcomes and the way out are compared at
// once, while stepLine() gives access to the times. The two tests with hanging steps wait in real
// time, for at least 6 and 12 seconds.
test::RunResult quit(std::vector<std::string> args) {
    args.insert(args.begin(), {(test::binaryDir() / "bin" / "harlix-inspect").string(), "quit"});
    return test::runProgram(args);
}

std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    // Json::parse throws on anything else, so a stray line of plain text in the output fails the
    // test.
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

// "disconnect:done proxy:skipped ... exit:sequence", from the step and exit lines.
std::string summary(const std::vector<Json>& lines) {
    std::string out;
    for (const Json& line : lines) {
        // A skipped step is told by its "skipped" member and its outcome is not read. Lines with
        // neither a step nor an exit, such as the one for beginQuit, add nothing.
        if (line.contains("step"))
            out += line["step"].get<std::string>() + ":" +
                   (line.contains("skipped") ? std::string("skipped") : line["outcome"].get<std::string>()) +
                   " ";
        if (line.contains("exit")) out += "exit:" + line["exit"].get<std::string>();
    }
    return out;
}

// The pointer leads into the caller's vector and is good only while that lives unchanged; it is
// null when the step has no line.
const Json* stepLine(const std::vector<Json>& lines, const char* step) {
    for (const Json& line : lines)
        if (line.value("step", "") == step) return &line;
    return nullptr;
}

struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
};

TEST(InspectQuit, StepsAnswerFailOrAreSkipped) {
    // Disconnect runs while connected, connecting or disconnecting, and is skipped without a state
    // or in error. A failed proxy step stops nothing, a failed preventClose takes tray and window
    // with it, and flush still runs.
    const Row rows[] = {
        {"no connection state: no disconnect",
         {},
         "disconnect:skipped proxy:done ping:done preventClose:done tray:done window:done flush:done "
         "exit:sequence"},
        {"connected disconnects",
         {"--status", "connected"},
         "disconnect:done proxy:done ping:done preventClose:done tray:done window:done flush:done "
         "exit:sequence"},
        {"disconnecting still disconnects",
         {"--status", "disconnecting"},
         "disconnect:done proxy:done ping:done preventClose:done tray:done window:done flush:done "
         "exit:sequence"},
        {"waiting to reconnect while in error does not",
         {"--status", "error", "--reconnecting"},
         "disconnect:skipped proxy:done ping:done preventClose:done tray:done window:done flush:done "
         "exit:sequence"},
        {"a failed proxy step goes on",
         {"--status", "connecting", "proxy=fail"},
         "disconnect:done proxy:failed ping:done preventClose:done tray:done window:done flush:done "
         "exit:sequence"},
        {"a failed prevent-close ends the block",
         {"preventClose=fail"},
         "disconnect:skipped proxy:done ping:done preventClose:failed tray:skipped window:skipped flush:done "
         "exit:sequence"},
    };
    for (const Row& r : rows) {
        const test::RunResult run = quit(r.args);
        // Failed and skipped steps do not show in the exit code.
        EXPECT_EQ(run.code, 0) << r.name << ": " << run.errors;
        const std::vector<Json> lines = jsonLines(run.output);
        EXPECT_EQ(summary(lines), r.expected) << r.name;
        // Stops before front() and back(), which are undefined on an empty vector.
        ASSERT_FALSE(lines.empty()) << r.name;
        EXPECT_TRUE(lines.front().contains("beginQuit")) << r.name << ": told as soon as the timer is armed";
        EXPECT_TRUE(lines.back().contains("exit")) << r.name << ": nothing after the exit";
    }
}

TEST(InspectQuit, ASlowStepIsWaitedForAndASecondQuitDoesNothing) {
    // The second quit comes at 100 ms, while disconnect still has about 200 ms to go.
    const test::RunResult run = quit({"--status", "connected", "disconnect=300", "--again", "100"});
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> lines = jsonLines(run.output);
    const Json* disconnect = stepLine(lines, "disconnect");
    ASSERT_NE(disconnect, nullptr) << run.output;
    // Only a lower bound, since a loaded machine may take longer.
    EXPECT_GE((*disconnect)["end"].get<int>(), 300);
    EXPECT_EQ((*disconnect)["outcome"], "done");
    bool again = false;
    for (const Json& line : lines)
        if (line.contains("again")) {
            again = true;
            EXPECT_EQ(line["ran"], false);
        }
    // Without this, a run that printed no line for the second quit would pass the loop unchecked.
    EXPECT_TRUE(again) << run.output;
    int begun = 0;
    for (const Json& line : lines) begun += line.contains("beginQuit") ? 1 : 0;
    // A second beginQuit would mean that the sequence had started over.
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(summary(lines),
              "disconnect:done proxy:done ping:done preventClose:done tray:done window:done flush:done "
              "exit:sequence");
}

// Real limits: a disconnect that never answers is cut off at 6 s and the quit goes on.
TEST(InspectQuit, AHungDisconnectIsCutOffAfterSixSeconds) {
    const test::RunResult run = quit({"--status", "connected", "disconnect=hang"});
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> lines = jsonLines(run.output);
    EXPECT_EQ(summary(lines),
              "disconnect:timeout proxy:done ping:done preventClose:done tray:done window:done flush:done "
              "exit:sequence");
    const Json* disconnect = stepLine(lines, "disconnect");
    ASSERT_NE(disconnect, nullptr);
    EXPECT_GE((*disconnect)["end"].get<int>(), 6000);
}

// The steps' limits add up to more than 12 s: the hard-exit timer ends the process while ping hangs.
TEST(InspectQuit, HangsEndAtTwelveSecondsThroughTheTimer) {
    // Disconnect is cut off at 6 s and proxy takes 5 s more, so ping starts at about 11 s with
    // only one second left before the timer.
    const test::RunResult run = quit({"--status", "connected", "disconnect=hang", "proxy=5000", "ping=hang"});
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> lines = jsonLines(run.output);
    // Ping was still pending at the end, so it has no line at all, and the exit names the timer.
    EXPECT_EQ(summary(lines), "disconnect:timeout proxy:done exit:timer");
    ASSERT_FALSE(lines.empty());
    EXPECT_GE(lines.back()["at"].get<int>(), 12000);
}

TEST(InspectQuit, RefusesWhatItCannotRead) {
    // Refused in turn: a step that does not exist, a value that is neither a number nor a known
    // word, and an unknown connection state.
    EXPECT_EQ(quit({"teleport=10"}).code, 2);
    EXPECT_EQ(quit({"proxy=soon"}).code, 2);
    EXPECT_EQ(quit({"--status", "sleeping"}).code, 2);
}

}  // namespace
}  // namespace harlix
