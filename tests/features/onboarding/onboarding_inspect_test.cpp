// harlix-inspect onboarding through the built program on a temporary data folder: each event's
// line, the last line once the writes are done, the settings the looks leave, and a second run on
// the same folder that finds onboarding done.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// The program started by `run` inherits these variables, so every run made while one of these
// objects lives uses the same folder. The folder is declared first because the overrides are built
// from it.
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

// Feeds the events to the program's standard input, one per line, and parses each output line as
// JSON, so stray output would break a test. The exit code check is not fatal: the lines are
// returned even after a failure, and callers check their number before indexing.
std::vector<Json> run(const std::vector<std::string>& events, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "onboarding"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::string input;
    for (const std::string& e : events) input += e + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> lines;
    std::istringstream out(r.output);
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    return lines;
}

TEST(InspectOnboarding, ALineAnEventAndOneMoreOnceTheWritesAreDone) {
    DataHome home;
    const auto lines = run({"tap onbStart", "tap onbNext", "look darkBlue", "tap onbNext", "tap onbNext",
                            "tap onbAdd", "tap onbAdd"});
    // Seven events give seven lines plus the closing one. Line n answers event n, counting from
    // zero.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0]["in"], "tap onbStart");
    EXPECT_EQ(lines[0]["step"], "language");
    // Pages count from zero, so `welcome` is 0 and the first tap leads to 1.
    EXPECT_EQ(lines[0]["index"], 1);
    EXPECT_EQ(lines[0]["steps"], Json::array({"welcome", "language", "theme", "mode", "ready"}));
    EXPECT_EQ(lines[0]["skip"], true);
    EXPECT_EQ(lines[0]["secondary"], "onbBack");
    EXPECT_EQ(lines[0]["primary"], "onbNext");
    EXPECT_EQ(lines[2]["look"], "darkBlue");
    // One look sets three settings together: palette, accent and theme mode.
    EXPECT_EQ(lines[2]["settings"]["darkPalette"], "blue");
    EXPECT_EQ(lines[2]["settings"]["accent"], "blue");
    EXPECT_EQ(lines[2]["settings"]["themeMode"], "dark");
    // The path to here is language, theme, the look chosen there, mode, ready. On this last page
    // `skip` is off and the secondary button becomes `onbLater`.
    EXPECT_EQ(lines[4]["step"], "ready");
    EXPECT_EQ(lines[4]["secondary"], "onbLater");
    EXPECT_EQ(lines[4]["skip"], false);
    EXPECT_EQ(lines[5]["openAdd"], true);
    const Json& last = lines.back();
    // The closing line answers no event, so its `in` is null.
    EXPECT_TRUE(last["in"].is_null());
    EXPECT_EQ(last["done"], 1) << "the second Add finished nothing more";
    EXPECT_EQ(last["settings"]["onboardingDone"], true);
    // The wizard is stored as done: a second run sees it, on the page it left.
    const auto again = run({"page 1"});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["settings"]["onboardingDone"], true);
    EXPECT_EQ(again[0]["settings"]["darkPalette"], "blue");
    EXPECT_EQ(again[0]["step"], "language");
}

TEST(InspectOnboarding, EventsOfEachKind) {
    struct Case {
        std::string name;
        std::vector<std::string> flags;
        std::vector<std::string> events;
        const char* step;
        std::size_t pages;
        // An empty object here means that no setting is checked in that case.
        Json settings;  // the members checked on the last line
        int done;
        bool openAdd;
    };
    // clang-format off
    const Case cases[] = {
        {"a language changes the settings at once", {}, {"page 1", "language fa"}, "language", 5,
         {{"language", "fa"}}, 0, false},
        {"an accent", {}, {"page 2", "accent amber"}, "theme", 5, {{"accent", "amber"}}, 0, false},
        {"skip keeps what was chosen", {}, {"page 2", "look light", "tap onbSkip"}, "theme", 5,
         {{"themeMode", "light"}, {"onboardingDone", true}}, 1, false},
        {"not now on the last page", {}, {"page 4", "tap onbLater"}, "ready", 5, {{"onboardingDone", true}}, 1,
         false},
        {"a page past the end shows the last", {}, {"page 12"}, "ready", 5, Json::object(), 0, false},
        {"the notifications page moves on whatever the platform says", {"--ask-notifications"},
         {"page 3", "tap onbNotifAllow"}, "mode", 6, Json::object(), 0, false},
        {"without the flag the same taps stay on the mode page", {}, {"page 3", "tap onbNotifAllow"}, "mode", 5,
         Json::object(), 0, false},
        {"a view made anew resumes on its page", {}, {"tap onbStart", "tap onbNext", "recreate"}, "theme", 5,
         Json::object(), 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, or `onboardingDone` stored by one would show up in the next.
        DataHome home;
        const auto lines = run(c.events, c.flags);
        ASSERT_EQ(lines.size(), c.events.size() + 1);
        const Json& last = lines.back();
        // Pages shift with the flag. Without it, page 3 of five is `mode` and the notification tap
        // does nothing there. With it there are six, page 3 asks about notifications, and the tap
        // moves on to `mode` at 4. Page 12 is held to the last one, `ready`.
        EXPECT_EQ(last["step"], c.step);
        EXPECT_EQ(last["steps"].size(), c.pages);
        // Compares just the members the case names, so other settings may hold any value.
        for (const auto& [key, value] : c.settings.items()) EXPECT_EQ(last["settings"][key], value) << key;
        EXPECT_EQ(last["done"], c.done);
        EXPECT_EQ(last["openAdd"], c.openAdd);
    }
}

}  // namespace
}  // namespace harlix
