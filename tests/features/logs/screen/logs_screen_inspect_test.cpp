// harlix-inspect logs-screen through the built program on a temporary data folder: lines of both
// sources filtered, the engine's lines only while shown and never twice after a reattach, pause,
// copy and save (a path, a folder, a cancel), the verbose switch's reconnect row, and Persian
// labels.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// A data folder per test, handed to the started program through the environment. dir comes first
// because the initialisers after it build their paths from it, and members are constructed in the
// order of declaration.
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

// Writes one JSON operation per line to the program's input and reads one JSON state per line
// back, so that lines[i] is the screen after ops[i]. The operations are all handed over together,
// and the answers are parsed after the program has ended. The checks here are EXPECT because
// gtest's ASSERT needs a function returning void; callers assert the size themselves before they
// index.
std::vector<Json> run(const std::vector<Json>& ops, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "logs-screen"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::string input;
    for (const Json& op : ops) input += op.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> lines;
    std::istringstream out(r.output);
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    EXPECT_EQ(lines.size(), ops.size()) << r.output;
    return lines;
}

std::vector<std::string> texts(const Json& line) {
    std::vector<std::string> out;
    for (const Json& l : line["lines"]) {
        const std::string shown = l["shown"];
        // The clock takes eight characters, as in 07:08:09, and the blank after it makes nine.
        out.push_back(shown.substr(9));  // past the clock and its blank
    }
    return out;
}

TEST(InspectLogsScreen, FiltersTagsAndButtons) {
    DataHome home;
    // Filters stay set from one operation to the next. Core lines with level error match nothing,
    // although three lines are stored; going back to all sources keeps the error level, so only
    // the app error is left at the end.
    const auto lines = run({
        {{"op", "app"}, {"level", "info"}, {"text", "app info"}},
        {{"op", "app"}, {"level", "error"}, {"text", "app error"}},
        {{"op", "shown"}, {"value", true}},
        {{"op", "core"}, {"line", "level=warn msg=\"core warn\""}},
        {{"op", "source"}, {"value", "core"}},
        {{"op", "level"}, {"value", "error"}},
        {{"op", "source"}, {"value", "all"}},
    });
    ASSERT_EQ(lines.size(), 7u);
    // The source tag is padded to four characters, hence two blanks after app. It is shown while
    // both sources are listed and left out once the filter names a single one.
    EXPECT_EQ(texts(lines[1]), (std::vector<std::string>{"app  app info", "app  app error"}));
    EXPECT_EQ(lines[1]["lines"][1]["level"], "error");
    EXPECT_EQ(lines[1]["tagged"], true);
    EXPECT_FALSE(lines[1]["attached"]);
    EXPECT_TRUE(lines[2]["attached"]);
    EXPECT_EQ(lines[3]["count"], 3);
    EXPECT_EQ(texts(lines[4]), (std::vector<std::string>{"level=warn msg=\"core warn\""}));
    EXPECT_EQ(lines[4]["tagged"], false);
    EXPECT_EQ(lines[5]["count"], 0);
    EXPECT_EQ(lines[5]["empty"], "No logs yet; connect and they'll show up here.");
    EXPECT_EQ(lines[5]["buttons"]["copy"], (Json{{"label", "Copy all"}, {"enabled", false}}));
    EXPECT_EQ(lines[5]["buttons"]["save"]["enabled"], false);
    // Copy and save depend on the lines shown and are disabled with none; clear depends on what is
    // stored and stays enabled behind a filter that hides everything.
    EXPECT_EQ(lines[5]["buttons"]["clear"]["enabled"], true);
    EXPECT_EQ(texts(lines[6]), (std::vector<std::string>{"app  app error"}));
    EXPECT_TRUE(lines[6]["empty"].is_null());
}

TEST(InspectLogsScreen, EngineLinesOnlyWhileShownAndNoneTwice) {
    DataHome home;
    // Every attach replays the engine's earlier lines. On the second one the buffer has "two" as
    // its last engine line, so of one, two, three only the third is added. The wait gives the
    // replay window time to end, since its lines are held back until then.
    const auto lines = run({
        {{"op", "core"}, {"line", "level=info msg=\"one\""}},
        {{"op", "shown"}, {"value", true}},
        {{"op", "core"}, {"line", "level=info msg=\"two\""}},
        {{"op", "shown"}, {"value", false}},
        {{"op", "core"}, {"line", "level=info msg=\"three\""}},
        {{"op", "shown"}, {"value", true}},
        {{"op", "wait"}, {"ms", 800}},
    });
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0]["count"], 0) << "nothing is read while no view shows";
    EXPECT_EQ(lines[1]["count"], 1) << "the first attach replays what the engine said before";
    EXPECT_EQ(lines[2]["count"], 2);
    EXPECT_FALSE(lines[3]["attached"]);
    EXPECT_EQ(lines[4]["count"], 2) << "nothing is read while hidden";
    EXPECT_EQ(texts(lines[6]),
              (std::vector<std::string>{"core level=info msg=\"one\"", "core level=info msg=\"two\"",
                                        "core level=info msg=\"three\""}));
}

TEST(InspectLogsScreen, PauseCopyHoldAndSave) {
    DataHome home;
    // The slash at the end belongs to the value: the program's answer for a save into this folder
    // is compared as this prefix followed by the file name.
    const std::string folder = (home.dir / "out").string() + "/";
    std::filesystem::create_directories(folder);
    const std::string named = (home.dir / "mine.txt").string();
    // Each save names what the dialog returns: a file, a folder, or null for a cancel. The second
    // press of pause resumes the list, and the line added in the meantime then shows.
    const auto lines = run({
        {{"op", "app"},
         {"level", "warn"},
         {"text", "token=abc123 from 1b671a64-40d5-491e-99b0-da01ff1f3341"}},
        {{"op", "press"}, {"button", "pause"}},
        {{"op", "app"}, {"level", "info"}, {"text", "later"}},
        {{"op", "press"}, {"button", "copy"}},
        {{"op", "hold"}, {"line", 0}},
        {{"op", "press"}, {"button", "save"}, {"to", named}},
        {{"op", "press"}, {"button", "save"}, {"to", folder}},
        {{"op", "press"}, {"button", "save"}, {"to", nullptr}},
        {{"op", "press"}, {"button", "pause"}},
        {{"op", "press"}, {"button", "clear"}},
    });
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1]["buttons"]["pause"]["label"], "Follow");
    EXPECT_EQ(lines[2]["count"], 1) << "a paused list holds";
    const Json& copied = lines[3]["events"];
    ASSERT_EQ(copied.size(), 2u);
    const std::string text = copied[0]["clipboard"];
    EXPECT_EQ(text.find("abc123"), std::string::npos);
    EXPECT_EQ(text.find("1b671a64"), std::string::npos);
    EXPECT_NE(text.find("token=***"), std::string::npos) << text;
    EXPECT_NE(text.find(" app  WARN  "), std::string::npos) << text;
    EXPECT_EQ(copied[1]["toast"], "logsCopied");
    // The paused list holds a single line, so holding that line copies the same text as copying
    // all; only the toast differs.
    EXPECT_EQ(lines[4]["events"][0]["clipboard"], text);
    EXPECT_EQ(lines[4]["events"][1]["toast"], "copied");
    const Json& saved = lines[5]["events"];
    ASSERT_EQ(saved.size(), 3u);
    const std::string suggested = saved[0]["dialog"]["suggested"];
    // rfind with position 0 looks at the start alone, so this is a test for the prefix. The date
    // and time after it change with each run, so the next check compares only the length.
    EXPECT_EQ(suggested.rfind("harlix-log-", 0), 0u);
    EXPECT_EQ(suggested.size(), std::string("harlix-log-20270101-000000.txt").size());
    EXPECT_EQ(saved[1]["wrote"], named);
    EXPECT_EQ(saved[2]["toast"], "logsSaved");
    std::ifstream file(named);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file ends with a line break that the clipboard text lacks. The line added during the
    // pause is in neither.
    EXPECT_EQ(content, text + "\n");
    const std::string inFolder = lines[6]["events"][1]["wrote"];
    EXPECT_EQ(inFolder.rfind(folder, 0), 0u);
    // Given a folder, the program puts the file in it under the name the dialog had suggested.
    EXPECT_EQ(inFolder.substr(folder.size()), std::string(lines[6]["events"][0]["dialog"]["suggested"]));
    ASSERT_EQ(lines[7]["events"].size(), 1u) << "a cancel shows no toast";
    EXPECT_TRUE(lines[7]["events"][0].contains("dialog"));
    EXPECT_EQ(lines[8]["count"], 2);
    EXPECT_EQ(lines[9]["count"], 0);
    // With the buffer emptied there is nothing left to clear, unlike the filtered list in the
    // first test, where the button stays enabled.
    EXPECT_EQ(lines[9]["buttons"]["clear"]["enabled"], false);
}

TEST(InspectLogsScreen, TheReconnectRowAfterTheSwitchWhileConnected) {
    struct Case {
        std::string name;
        std::string status;
        std::vector<Json> ops;
        // Null stands for no reconnect row at all, which differs from a row whose button is
        // disabled.
        Json reconnect;  // on the last line
        bool reconnected;
    };
    const Case cases[] = {
        {"disconnected offers nothing",
         "disconnected",
         {{{"op", "verbose"}, {"value", true}}},
         nullptr,
         false},
        {"connected offers it",
         "connected",
         {{{"op", "verbose"}, {"value", true}}},
         Json{{"enabled", true}},
         false},
        {"a drop takes it away",
         "connected",
         {{{"op", "verbose"}, {"value", true}}, {{"op", "status"}, {"value", "disconnected"}}},
         nullptr,
         false},
        {"a reconnect from the view ends it",
         "connected",
         {{{"op", "verbose"}, {"value", true}}, {{"op", "press"}, {"button", "reconnect"}}},
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the verbose switch set by one cannot be read back by the
        // next.
        DataHome home;
        const auto lines = run(c.ops, {"--status", c.status});
        ASSERT_EQ(lines.size(), c.ops.size());
        EXPECT_EQ(lines[0]["verbose"], true);
        EXPECT_EQ(lines.back()["reconnect"], c.reconnect);
        // The request is an event on the line of the operation that caused it, so all lines are
        // searched, not just the last.
        bool asked = false;
        for (const Json& line : lines)
            for (const Json& e : line["events"]) asked = asked || e.contains("reconnectNow");
        EXPECT_EQ(asked, c.reconnected);
    }
}

TEST(InspectLogsScreen, PersianLabels) {
    DataHome home;
    const auto lines = run({{{"op", "show"}}}, {"--language", "fa"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["buttons"]["pause"]["label"], "توقف") << lines[0].dump();
}

}  // namespace
}  // namespace harlix
