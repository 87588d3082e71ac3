// harlix-inspect shell nav through the built program: scripts of events over the portrait bar
// and the landscape shell, read member by member from the printed lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Runs one script and returns the start state followed by one line per event, so `out[i + 1]` is
// the state after `events[i]`. The checks inside are EXPECT because ASSERT needs a function
// returning void; callers that index the result must check its size themselves.
std::vector<Json> nav(const std::vector<std::string>& flags, const std::vector<std::string>& events) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "shell", "nav"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::string input;
    for (const std::string& e : events) input += e + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> out;
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);) out.push_back(Json::parse(line));
    EXPECT_EQ(out.size(), events.size() + 1) << r.output;
    return out;
}

// One member of every line after the start, as the script went.
std::vector<Json> member(const std::vector<Json>& lines, const char* key) {
    std::vector<Json> out;
    // Starts at 1 to leave out the start state. A line without the member gives null, so the list
    // keeps one entry per event.
    for (size_t i = 1; i < lines.size(); ++i) out.push_back(lines[i].value(key, Json()));
    return out;
}

TEST(InspectShellNav, Scripts) {
    // One script and the one member watched in it; `want` needs an entry for each event, including
    // those that change nothing.
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        std::vector<std::string> events;
        const char* key;
        std::vector<Json> want;
    };
    // Matches a member that is null as well as one that is absent, since `member()` gives null for
    // both.
    const Json none = nullptr;
    // Ctrl+comma toggles: from connect it leads to settings, the second press back to connect, the
    // third to settings again, from where Ctrl+L goes straight to logs. In the drag script the tab
    // is still `subs` while the finger moves by 170 and becomes `speed` on release; the later drag
    // of 100 leaves it there. Slide 1 means that the new page enters from the right, -1 from the
    // left.
    const std::vector<Case> cases = {
        {"Ctrl+comma twice, then Ctrl+L from settings",
         {"--size", "1100", "700"},
         {"key Ctrl+,", "key Ctrl+,", "key Ctrl+,", "key Ctrl+L"},
         "dest",
         {"settings", "connect", "settings", "logs"}},
        {"Escape on the list leaves, elsewhere returns",
         {"--size", "1100", "700"},
         {"key Esc", "header speed", "key Esc"},
         "back",
         {"left", none, "refused"}},
        {"remote: no logs key, no logs button",
         {"--tv", "--size", "1920", "1080"},
         {"key Ctrl+L", "key Meta+L", "header logs"},
         "dest",
         {"connect", "connect", "connect"}},
        {"a TV with empty stores opens on pairing",
         {"--tv", "--size", "1920", "1080"},
         {"restored 0 0", "pane-back"},
         "dest",
         {"tv", "connect"}},
        {"a TV with a subscription stays on the list",
         {"--tv", "--size", "1920", "1080"},
         {"restored 1 0"},
         "dest",
         {"connect"}},
        {"a hidden speed test while its pane shows",
         {"--size", "1100", "700"},
         {"header speed", "speed hidden"},
         "dest",
         {"speed", "connect"}},
        {"column widths follow the window",
         {"--size", "1100", "700"},
         {"size 1300 700", "size 1600 800"},
         "column",
         {300 + 38, 360}},
        {"portrait back from settings", {}, {"nav 2", "back", "back"}, "back", {none, "refused", "left"}},
        {"slides: subs to settings from the right, settings to speed from the left",
         {},
         {"nav 2", "nav 1"},
         "slide",
         {1, -1}},
        {"a drag past the middle switches, one short springs back",
         {},
         {"drag 170", "release", "drag 100", "release"},
         "tab",
         {"subs", "speed", "speed", "speed"}},
        {"mirrored drag in Persian", {"--language", "fa"}, {"drag 40", "release"}, "index", {0, 2}},
        {"the speed test hidden: two tabs and a tab put back",
         {},
         {"tab speed", "speed hidden"},
         "page",
         {2, 0}},
    };
    for (const Case& c : cases) {
        // Lasts for one pass of the loop and also names the case when a check inside `nav()`
        // fails.
        SCOPED_TRACE(c.name);
        // Comparing whole vectors compares their lengths too, so a lost or extra line fails the
        // case.
        EXPECT_EQ(member(nav(c.flags, c.events), c.key), c.want);
    }
}

TEST(InspectShellNav, StartAndMembers) {
    // The order counts: the window starts in portrait, where there is no header, so it must grow
    // to landscape before `header settings` has a button to press. Hiding the speed test first
    // lets both the bar and the header show its absence.
    const std::vector<Json> lines = nav({}, {"speed hidden", "size 1100 700", "header settings"});
    ASSERT_EQ(lines.size(), 4u);
    const Json& start = lines[0];
    // No event led to the start line, so its `in` is null. The line is const, so the member has to
    // be printed as null and not left out.
    EXPECT_TRUE(start["in"].is_null());
    EXPECT_EQ(start["layout"], "portrait");
    EXPECT_EQ(start["tab"], "subs");  // the app's home start, put right after the first frame
    EXPECT_EQ(start["bar"].size(), 3u);
    EXPECT_EQ(start["bar"][2]["label"], "Settings");
    EXPECT_EQ(start["slot"]["width"], 96);
    EXPECT_TRUE(start["header"].is_null());
    EXPECT_EQ(lines[1]["bar"].size(), 2u);
    EXPECT_EQ(lines[2]["layout"], "landscape");
    // Slot and header trade places: portrait has the slot and a null header, landscape the
    // reverse.
    EXPECT_TRUE(lines[2]["slot"].is_null());
    const Json header = lines[3]["header"];
    ASSERT_EQ(header.size(), 2u);  // no speed button while the test is hidden
    EXPECT_EQ(header[0]["dest"], "logs");
    EXPECT_EQ(header[1]["dest"], "settings");
    EXPECT_EQ(header[1]["active"], true);
    EXPECT_EQ(header[0]["active"], false);
}

}  // namespace
}  // namespace harlix
