// harlix-inspect shell: the fitted window sizes, layout modes, orientations and app activity, run
// through the built program.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// Takes the arguments by value so that the program and its `shell` command can be put in front of
// the caller's list.
test::RunResult shell(std::vector<std::string> args) {
    args.insert(args.begin(), {(test::binaryDir() / "bin" / "harlix-inspect").string(), "shell"});
    return test::runProgram(args);
}

std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

// No display at all: neither X, Wayland nor a chosen Qt platform.
void forgetDisplays() {
    // Changes this test process itself, whose environment the started programs inherit, and
    // nothing puts the variables back. A test that wants a display must set it after this call.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
}

// `expected` is compared as raw text, so the order of members and the lack of spaces count as
// well.
struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
};

TEST(InspectShell, AnswersEachRuleAsAJsonLine) {
    // `fit` and `orientations` without numbers ask the display, so a desktop running the tests
    // would change their answers.
    forgetDisplays();
    // Fit agrees with nine tenths of the area, rounded down, capped by the request and raised to
    // 360x640: 728 gives 655.2, so 655, while 300x600 ends at the minimum. Mode needs a width of
    // 840, yet 900x860 is portrait, so width alone does not decide. Orientations divide by the
    // scale: 1198 / 2 = 599 locks to portrait, 1200 / 2 = 600 gives an empty list.
    const Row rows[] = {
        {"fit on 1366x728 floors the height",
         {"fit", "1366", "728"},
         R"({"landscape":[1100,655],"portrait":[360,655]})"},
        {"fit on 1920x1040", {"fit", "1920", "1040"}, R"({"landscape":[1100,700],"portrait":[360,750]})"},
        {"fit under the minimum", {"fit", "300", "600"}, R"({"landscape":[360,640],"portrait":[360,640]})"},
        {"fit with no display: the requests", {"fit"}, R"({"landscape":[1100,700],"portrait":[360,750]})"},
        {"mode 1100x700", {"mode", "1100", "700"}, R"({"mode":"landscape"})"},
        {"mode 840x800", {"mode", "840", "800"}, R"({"mode":"landscape"})"},
        {"mode 900x860", {"mode", "900", "860"}, R"({"mode":"portrait"})"},
        {"mode 839x100", {"mode", "839", "100"}, R"({"mode":"portrait"})"},
        {"mode of a side that is not a number", {"mode", "nan", "100"}, R"({"mode":"portrait"})"},
        {"orientations at 599 logical",
         {"orientations", "1198", "1600", "2"},
         R"({"orientations":["portraitUp","portraitDown"]})"},
        {"orientations at 600 logical", {"orientations", "1200", "1600", "2"}, R"({"orientations":[]})"},
        {"orientations with no display",
         {"orientations"},
         R"({"orientations":["portraitUp","portraitDown"]})"},
    };
    for (const Row& r : rows) {
        const test::RunResult run = shell(r.args);
        EXPECT_EQ(run.code, 0) << r.name << ": " << run.errors;
        EXPECT_EQ(run.output, std::string(r.expected) + "\n") << r.name;
    }
}

TEST(InspectShell, ActivityFollowsEachEventAndTellsOnlyOfChanges) {
    // The state carries over from event to event. The second `blurred` changes neither flag, so it
    // alone is not notified; each event after it differs from the state before.
    const test::RunResult run =
        shell({"activity", "blurred", "blurred", "minimised", "restored", "life:inactive", "hidden", "shown",
               "life:paused", "life:resumed", "life:detached"});
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::vector<Json> lines = jsonLines(run.output);
    // Compared as parsed values, so member order does not matter here, unlike in the table of raw
    // lines.
    const Json expected = Json::parse(R"([
        {"visible":true,"focused":false,"notified":true},
        {"visible":true,"focused":false,"notified":false},
        {"visible":false,"focused":false,"notified":true},
        {"visible":true,"focused":true,"notified":true},
        {"visible":true,"focused":false,"notified":true},
        {"visible":false,"focused":false,"notified":true},
        {"visible":true,"focused":true,"notified":true},
        {"visible":false,"focused":false,"notified":true},
        {"visible":true,"focused":true,"notified":true},
        {"visible":false,"focused":false,"notified":true}])");
    ASSERT_EQ(lines.size(), expected.size()) << run.output;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "event " << i;
}

TEST(InspectShell, RefusesWhatItCannotRead) {
    // In turn: a side that is no number, a missing second side, an unknown event, an unknown life
    // state and an unknown command. `nan`, by contrast, is accepted by `mode`.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"fit", "wide", "700"},
                                               {"mode", "1100"},
                                               {"activity", "exploded"},
                                               {"activity", "life:asleep"},
                                               {"nope"}})
        EXPECT_EQ(shell(args).code, 2) << args.back();
}

// On a 640x480 X display the primary screen's visible area decides; its shortest side is below 600.
TEST(InspectShell, FitAndOrientationsReadThePrimaryDisplay) {
    // Declared before the display that uses it, so the folder is removed only after the display is
    // gone.
    test::TempDir dir;
    test::XvfbDisplay display(dir);
    ASSERT_TRUE(display.ok());
    // Must come before DISPLAY is set, which it would otherwise clear. It also drops a Wayland
    // display or chosen Qt platform that could be used instead of the X one.
    forgetDisplays();
    ::setenv("DISPLAY", display.display().c_str(), 1);
    const test::RunResult fit = shell({"fit"});
    EXPECT_EQ(fit.code, 0) << fit.errors;
    // The width is 640 * 0.9 = 576; the height would be 480 * 0.9 = 432 and is raised to the
    // minimum of 640, even though that is taller than the screen.
    EXPECT_EQ(fit.output, "{\"landscape\":[576,640],\"portrait\":[360,640]}\n");
    const test::RunResult orientations = shell({"orientations"});
    EXPECT_EQ(orientations.code, 0) << orientations.errors;
    EXPECT_EQ(orientations.output, "{\"orientations\":[\"portraitUp\",\"portraitDown\"]}\n");
}

}  // namespace
}  // namespace harlix
