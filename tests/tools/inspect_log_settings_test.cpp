/*
 * Drives the log and settings commands of harlix-inspect from outside, one process a command. The
 * log tests feed raw text on standard input and compare the printed lines behind their clock. The
 * settings tests change a value in one process and read it in another, so the value has to pass
 * through the data file, and they look at the stored record itself where its raw form matters. The
 * fixture's temporary folders reach the children through the environment.
 */
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

std::string inspectPath() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

test::RunResult inspect(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), inspectPath());
    return test::runProgram(args, input);
}

// The line break at the end adds no empty entry, so "a\nb\n" gives two. Empty lines in between do
// count, which lets the size checks notice them.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Every run of harlix-inspect is a start of the app's logic on the same data file.
class InspectOnDataFile : public ::testing::Test {
protected:
    // Output that doesn't parse comes back as a discarded value and not as an exception.
    Json show() {
        const test::RunResult r = inspect({"settings", "show"});
        EXPECT_EQ(r.code, 0) << r.errors;
        return Json::parse(r.output, nullptr, false);
    }
    // The record as it is stored, without the defaults and repairs that a load of the settings
    // applies.
    std::string storedText(const std::string& key) { return inspect({"store", "get", key}).output; }

    // Declared first, as the variables below take their values from it.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

TEST_F(InspectOnDataFile, LogCoreCleansGrepsColouredLinesAndReadsTheirLevels) {
    test::TempDir files;
    // Each line hides a different secret: a password, the user part of a vless link and the whole
    // body of a vmess link. The last one also ends in blanks, which have to go.
    const std::string engine =
        "WARN  [1] inbound/mixed: password=hunter2 from 127.0.0.1\n"
        "ERROR [2] outbound: dial vless://1b671a64-40d5-491e-99b0-da01ff1f3341@h.example:443 refused\n"
        "INFO  [3] route: vmess://eyJhZGQiOiJoIn0= matched   \n";
    test::runProgram({"sh", "-c", "cat > '" + (files / "engine.log").string() + "'"}, engine);
    // Colour is forced because grep by default paints only for a terminal. The pattern hits every
    // line, and the escape codes land right beside "password" and "vmess", so masking works only
    // once they are gone.
    const test::RunResult grep = test::runProgram(
        {"grep", "--color=always", "-E", "password|dial|vmess", (files / "engine.log").string()});
    ASSERT_EQ(grep.code, 0) << grep.errors;
    // Without an escape code in the input, the rest would pass and prove nothing about colours.
    ASSERT_NE(grep.output.find('\x1b'), std::string::npos) << "grep painted nothing";
    const test::RunResult r = inspect({"log", "core"}, grep.output);
    ASSERT_EQ(r.code, 0) << r.errors;
    const std::vector<std::string> out = lines(r.output);
    ASSERT_EQ(out.size(), 3u) << r.output;
    const std::regex clock("^\\d\\d:\\d\\d:\\d\\d core ");
    // The level shows twice: first the one that was read from the line, padded to a column, then
    // the line's own text, which is left in place.
    const std::string expected[] = {
        "WARN  WARN  [1] inbound/mixed: password=*** from 127.0.0.1",
        "ERROR ERROR [2] outbound: dial vless://***@h.example:443 refused",
        "INFO  INFO  [3] route: vmess://*** matched",
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(std::regex_search(out[i], clock)) << out[i];
        // Skips the clock and the source: "12:34:56 core " is 8 + 6 = 14 characters.
        EXPECT_EQ(out[i].substr(14), expected[i]);
    }
}

TEST_F(InspectOnDataFile, LogAppWritesInfoLinesAndDropsEmptyOnes) {
    // The second line holds only a colour reset and blanks, so nothing is left of it, and two of
    // three lines are expected.
    const test::RunResult r = inspect({"log", "app"}, "Connected to node 1\n\x1b[0m   \n  token=abc\n");
    ASSERT_EQ(r.code, 0) << r.errors;
    const std::vector<std::string> out = lines(r.output);
    ASSERT_EQ(out.size(), 2u) << r.output;
    EXPECT_EQ(out[0].substr(8), " app  INFO  Connected to node 1");
    // The four blanks are two of the column's padding and two of the line's own indent, which is
    // kept.
    EXPECT_EQ(out[1].substr(8), " app  INFO    token=***");
    EXPECT_EQ(inspect({"log", "app"}, "").output, "");
}

TEST_F(InspectOnDataFile, SettingsSurviveRestartsAndPushTheirSwitches) {
    const Json first = show();
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["settings"]["onboardingDone"], false);
    EXPECT_EQ(first["settings"]["language"], "en");
    EXPECT_EQ(first["statics"]["pingDns"], "1.1.1.1");

    struct Step {
        std::string name;
        std::vector<std::string> args;
        int code;
    };
    // Exit 0 is a value taken, even if it was adjusted, 1 a value refused for its content, and 2 a
    // wrong type or an unknown field. Values are JSON, so strings bring their own quotes.
    const Step steps[] = {
        {"language", {"language", "\"fa\""}, 0},
        {"ping time-out past the ceiling", {"pingTimeoutSec", "25"}, 0},
        {"tunnel DNS with blanks", {"tunnelDns", "\" tls://9.9.9.9 \""}, 0},
        {"a refused tunnel DNS", {"tunnelDns", "\"bad address\""}, 1},
        {"resolvers", {"dnsTunnelResolvers", "\"8.8.4.4, 8.8.4.4 1.0.0.1\""}, 0},
        {"proxy mode", {"connectionMode", "\"proxy\""}, 0},
        {"a wrong type", {"ipv6", "\"yes\""}, 2},
        {"an unknown field", {"backendOrigin", "\"https://x.example\""}, 2},
    };
    for (const Step& s : steps) {
        std::vector<std::string> args = {"settings", "set"};
        args.insert(args.end(), s.args.begin(), s.args.end());
        const test::RunResult r = inspect(args);
        EXPECT_EQ(r.code, s.code) << s.name << ": " << r.errors;
    }
    // The refused steps left no trace: the DNS is still the one set before, without its blanks. 25
    // seconds became 20, and the resolver named twice is kept once. The statics follow the
    // settings, with pingDns now taking the tunnel's DNS.
    const Json after = show();
    EXPECT_EQ(after["settings"]["language"], "fa");
    EXPECT_EQ(after["settings"]["pingTimeoutSec"], 20);
    EXPECT_EQ(after["settings"]["tunnelDns"], "tls://9.9.9.9");
    EXPECT_EQ(after["settings"]["dnsTunnelResolvers"], "8.8.4.4\n1.0.0.1");
    EXPECT_EQ(after["settings"]["ipv6"], false);
    EXPECT_EQ(after["statics"]["pingTimeoutSec"]["tcping"], 20.0);
    EXPECT_EQ(after["statics"]["pingDns"], "tls://9.9.9.9");
    EXPECT_EQ(after["statics"]["dnsTunnelResolvers"], Json::array({"8.8.4.4", "1.0.0.1"}));
    EXPECT_EQ(after["statics"]["preferredMode"], "proxy");
}

TEST_F(InspectOnDataFile, RestoreTakesABackupOrRefusesItWhole) {
    ASSERT_EQ(inspect({"settings", "set", "windowForm", "\"portrait\""}).code, 0);
    // The accent in this backup is valid, yet it isn't taken over: one field of a wrong type
    // refuses the whole backup.
    const test::RunResult bad = inspect({"settings", "restore"}, R"({"accent":"rose","autoPing":"yes"})");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.errors.find("autoPing"), std::string::npos) << bad.errors;
    EXPECT_EQ(show()["settings"]["accent"], "violet");
    const test::RunResult good = inspect(
        {"settings", "restore"}, R"({"accent":"rose","windowForm":"landscape","onboardingDone":false})");
    EXPECT_EQ(good.code, 0) << good.errors;
    // Only the accent comes from the backup. The window form stays as set on this device, and
    // onboardingDone ends up true although the backup says false.
    const Json s = show()["settings"];
    EXPECT_EQ(s["accent"], "rose");
    EXPECT_EQ(s["windowForm"], "portrait");
    EXPECT_EQ(s["onboardingDone"], true);
}

TEST_F(InspectOnDataFile, AnUnreadableRecordIsKeptAsideAtTheFirstWrite) {
    const std::string unreadable = R"({"autoPing":"yes","language":"de"})";
    ASSERT_EQ(inspect({"store", "set", "tolmar_settings", unreadable}).code, 0);
    // One bad field makes the whole record unreadable, so the valid "de" isn't used either and the
    // built-in language shows.
    EXPECT_EQ(show()["settings"]["language"], "en");
    EXPECT_EQ(Json::parse(storedText("tolmar_settings")), Json::parse(unreadable))
        << "the load writes nothing";
    // The first write needs the record's place, so the old one moves to a key of its own, where
    // its content can still be found.
    ASSERT_EQ(inspect({"settings", "set", "accent", "\"cyan\""}).code, 0);
    EXPECT_EQ(Json::parse(storedText("tolmar_settings_unreadable")), Json::parse(unreadable));
    EXPECT_EQ(Json::parse(storedText("tolmar_settings"))["accent"], "cyan");
}

}  // namespace
}  // namespace harlix
