// harlix-inspect settings-screen: the settings screen's state over the real settings controller
// and store of a temporary data folder, one answer per line once its writes are done.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// Points the program's settings and data folders into one temporary folder through the
// environment. The order of the members matters: `dir` is built first because the three variables
// take their paths from it, and it is destroyed last, after the variables' guards. Runs made while
// one DataHome lives share what they store; a new DataHome starts empty apart from the rule files.
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};

    // Both rule sets in place, so that smart routing asks for nothing.
    DataHome() {
        for (const char* name : {"geosite-a", "geoip-a"}) {
            const auto p = dir / "roaming" / "Harlix" / "rules" / (std::string(name) + ".srs");
            // An ofstream does not create missing folders, so they are made first. On the second
            // pass the folder already exists, which is no error.
            std::filesystem::create_directories(p.parent_path());
            // The unnamed stream closes at the end of the statement, so the file is complete
            // before a program starts.
            std::ofstream(p) << "SRS1";
        }
    }
};

// What one run left behind. `lines` holds one parsed object per output line, so `lines[i]` answers
// entry i of the script.
struct Outcome {
    int code = -1;
    std::string errors;
    std::vector<Json> lines;
};

// Hands over the whole script as standard input and parses the output only once the program has
// ended, so a script cannot react to an answer. Each call starts a new program: the screen's state
// is lost between calls, and only what was written to the data folder carries over.
Outcome inspect(const std::vector<Json>& script, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(),
                                     "settings-screen"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::string input;
    // `dump()` without an indent stays on one line and escapes line breaks inside strings, so each
    // entry is exactly one input line.
    for (const Json& line : script) input += line.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    Outcome out{r.code, r.errors, {}};
    std::istringstream lines(r.output);
    // A line that is not JSON makes `parse` throw, which fails the calling test.
    for (std::string line; std::getline(lines, line);) out.lines.push_back(Json::parse(line));
    return out;
}

// Finds a row by its key, not its position, so that new rows do not disturb the tests. The answer
// must have a `rows` member, since `[]` on a const Json does not add a missing one.
Json rowOf(const Json& answer, const std::string& key) {
    for (const Json& r : answer["rows"])
        if (r["row"] == key) return r;
    // Indexing the returned null gives null again, so a missing row fails a comparison with a real
    // value but equals an expected nullptr.
    return nullptr;
}

// The text is the English one, so runs compared with this need `--language en`.
const Json kHint = {
    {"toast", "settingApplyOnReconnect"}, {"text", "Reconnect to apply"}, {"action", "reconnectAction"}};

TEST(InspectSettingsScreen, ASwitchIsStoredHintsWhileConnectedAndReconnectsFromTheToast) {
    DataHome home;
    // The switch goes on while disconnected, then the tap flips it off while connected, so the
    // stored end value is off. Only the second change may raise the hint, and `toastAction`
    // presses the button of that toast.
    const Outcome first = inspect({{{"op", "show"}},
                                   {{"op", "switch"}, {"row", "killSwitchToggle"}, {"value", true}},
                                   {{"op", "status"}, {"value", "connected"}},
                                   {{"op", "tap"}, {"row", "killSwitchToggle"}},
                                   {{"op", "toastAction"}}},
                                  {"--language", "en"});
    ASSERT_EQ(first.code, 0) << first.errors;
    // Stops here on a wrong count, because indexing past the end of the vector below would be
    // undefined.
    ASSERT_EQ(first.lines.size(), 5u);
    const Json rows = first.lines[0]["rows"];
    EXPECT_EQ(rows[0]["row"], "theme");
    EXPECT_EQ(rows[0]["section"], "sectionDisplay");
    EXPECT_EQ(rowOf(first.lines[0], "windowForm")["section"], nullptr);
    // Also proves that the row exists, which the null section above cannot tell.
    EXPECT_EQ(rowOf(first.lines[0], "windowForm")["value"], "landscape");
    EXPECT_EQ(rowOf(first.lines[0], "killSwitchToggle")["checked"], false);
    EXPECT_EQ(rowOf(first.lines[0], "killSwitchToggle")["title"], "Kill switch");
    EXPECT_EQ(first.lines[1]["events"], Json::array()) << "disconnected: no hint";
    EXPECT_EQ(first.lines[3]["events"], Json::array({kHint})) << "a tap beside the switch, connected";
    // The innermost pair makes an object with one member and `Json::array` wraps it, so this is a
    // list of one event.
    EXPECT_EQ(first.lines[4]["events"], Json::array({{{"reconnectNow", true}}}));

    // The second run reads what the first stored: on, then off again by the tap.
    const Outcome second = inspect({{{"op", "show"}}}, {"--language", "en"});
    ASSERT_EQ(second.code, 0) << second.errors;
    EXPECT_EQ(rowOf(second.lines[0], "killSwitchToggle")["checked"], false);
    // `switch` sets the given value where `tap` flips the current one. The next program shares
    // only the data folder with this one, so it must read the value from there.
    const Outcome third = inspect({{{"op", "switch"}, {"row", "muxToggle"}, {"value", true}}}, {});
    const Outcome fourth = inspect({{{"op", "show"}}}, {"--language", "en"});
    EXPECT_EQ(rowOf(fourth.lines[0], "muxToggle")["checked"], true);
}

TEST(InspectSettingsScreen, ACustomDnsIsRefusedWithItsReasonThenSaved) {
    DataHome home;
    // One dialog stays open over both attempts: the address with `/path` is refused, the same
    // address without it is accepted. Starting with `--status connected` is what makes the
    // accepted save raise the reconnect hint.
    const Outcome r = inspect({{{"op", "tap"}, {"row", "tunnelDns"}},
                               {{"op", "pick"}, {"tile", "dnsCustom"}},
                               {{"op", "type"}, {"text", "tls://dns.example/path"}},
                               {{"op", "press"}, {"button", "save"}},
                               {{"op", "type"}, {"text", "tls://dns.example"}},
                               {{"op", "press"}, {"button", "save"}},
                               {{"op", "show"}}},
                              {"--language", "en", "--status", "connected"});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.lines.size(), 7u);
    const Json sheet = r.lines[0]["sheet"];
    EXPECT_EQ(sheet["title"], "Choose DNS");
    EXPECT_EQ(sheet["tiles"][0]["id"], "1.1.1.1");
    // Nothing has been picked in this new folder yet, so the checked tile is the default.
    EXPECT_EQ(sheet["tiles"][0]["checked"], true);
    EXPECT_EQ(sheet["tiles"][3]["id"], "dnsCustom");
    // Picking the custom tile closes the sheet and opens the dialog within the same answer.
    EXPECT_EQ(r.lines[1]["sheet"], nullptr);
    EXPECT_EQ(r.lines[1]["dialog"]["title"], "Custom DNS");
    EXPECT_EQ(r.lines[3]["dialog"]["error"], "A path is only allowed with https:// or h3://");
    // A refused save raises no hint, although the status is connected.
    EXPECT_EQ(r.lines[3]["events"], Json::array());
    EXPECT_EQ(r.lines[4]["dialog"]["error"], nullptr) << "typing clears the reason";
    EXPECT_EQ(r.lines[5]["dialog"], nullptr);
    EXPECT_EQ(r.lines[5]["events"], Json::array({kHint}));
    EXPECT_EQ(rowOf(r.lines[6], "tunnelDns")["value"], "tls://dns.example");
}

TEST(InspectSettingsScreen, ABackupCopiedInOneEnvironmentRestoresInAnother) {
    std::string backup;
    {
        DataHome a;
        const Outcome r = inspect({{{"op", "switch"}, {"row", "fragmentToggle"}, {"value", true}},
                                   {{"op", "tap"}, {"row", "backupTitle"}}},
                                  {"--language", "en"});
        ASSERT_EQ(r.code, 0) << r.errors;
        const Json events = r.lines[1]["events"];
        // The clipboard event comes first and the toast second; the reads below rely on that
        // order.
        ASSERT_EQ(events.size(), 2u) << events.dump();
        backup = events[0]["clipboard"].get<std::string>();
        EXPECT_EQ(events[1]["toast"], "backupCopied");
    }
    DataHome b;
    // Half of the text is cut off, which leaves a backup that cannot be read as a whole.
    const std::string truncated = backup.substr(0, backup.size() / 2);
    const Outcome r = inspect({{{"op", "tap"}, {"row", "restoreTitle"}},
                               {{"op", "type"}, {"text", truncated}},
                               {{"op", "press"}, {"button", "restoreTitle"}},
                               {{"op", "show"}},
                               {{"op", "tap"}, {"row", "restoreTitle"}},
                               {{"op", "type"}, {"text", backup}},
                               {{"op", "press"}, {"button", "restoreTitle"}},
                               {{"op", "show"}}},
                              {"--language", "en"});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.lines.size(), 8u);
    EXPECT_EQ(r.lines[0]["dialog"]["title"], "Restore backup");
    EXPECT_EQ(
        r.lines[2]["events"],
        Json::array({{{"toast", "backupInvalid"}, {"text", "Not a valid backup"}, {"action", nullptr}}}));
    EXPECT_EQ(rowOf(r.lines[3], "fragmentToggle")["checked"], false) << "nothing changed";
    ASSERT_EQ(r.lines[6]["events"].size(), 1u);
    EXPECT_EQ(r.lines[6]["events"][0]["toast"], "restoreDone");
    // The first environment held no configs or subscriptions. The counts leave settings out, so
    // they stay at 0 although the switch is restored.
    EXPECT_EQ(r.lines[6]["events"][0]["text"], "Restored 0 configs, 0 subscriptions");
    EXPECT_EQ(rowOf(r.lines[7], "fragmentToggle")["checked"], true);
}

TEST(InspectSettingsScreen, TheUpdateCheckReadsTheReleaseReply) {
    DataHome home;
    const auto reply = home.dir / "release.json";
    // The version is higher but `files` is empty, so there is nothing to install and the check
    // must fail rather than offer it.
    std::ofstream(reply) << R"({"ok":true,"version":"999.0.0","files":{}})";
    const Json tap = {{"op", "tap"}, {"row", "version"}};
    const Outcome none = inspect({tap}, {"--language", "en"});
    ASSERT_EQ(none.code, 0) << none.errors;
    ASSERT_EQ(none.lines[0]["events"].size(), 2u);
    EXPECT_EQ(none.lines[0]["events"][0]["toast"], "updateChecking");
    EXPECT_EQ(none.lines[0]["events"][1]["toast"], "updCheckFailed");
    const Outcome noInstaller = inspect({tap}, {"--release", reply.string(), "--language", "en"});
    EXPECT_EQ(noInstaller.lines[0]["events"][1]["toast"], "updCheckFailed")
        << "a release without an installer";

    // Writes a reply that does name an installer. The version is part of the file name, so the
    // replies do not overwrite each other or the one above.
    const auto releaseOf = [&](const std::string& version) {
        const auto path = home.dir / ("release-" + version + ".json");
        const std::string url = "https://dl.harlix.app/harlix/" + version + "/Harlix-Setup-x64.exe";
        std::ofstream(path) << Json{{"ok", true},
                                    {"version", version},
                                    {"files", {{"Harlix-Setup-x64.exe", {{"url", url}}}}}}
                                   .dump();
        return path.string();
    };
    const Outcome newer = inspect({tap}, {"--release", releaseOf("999.0.0"), "--language", "en"});
    ASSERT_EQ(newer.code, 0) << newer.errors;
    ASSERT_EQ(newer.lines[0]["events"].size(), 2u) << newer.lines[0].dump();
    EXPECT_EQ(newer.lines[0]["events"][1]["updateSheet"]["latest"], "999.0.0");
    // 0.0.0 cannot be higher than the running version, so the same well-formed reply now ends in
    // the toast instead of the sheet.
    const Outcome same = inspect({tap}, {"--release", releaseOf("0.0.0"), "--language", "en"});
    EXPECT_EQ(same.lines[0]["events"][1]["toast"], "updateLatest");
}

TEST(InspectSettingsScreen, TheWindowFormIsStoredAndAppliedAndPersianValuesRunRightToLeft) {
    DataHome home;
    // The first tap picks landscape, the form a new folder starts with, and so causes no event;
    // the second really changes it. The language is picked before the policy is opened, because
    // the policy's text follows it.
    const Outcome r = inspect({{{"op", "tap"}, {"row", "windowLandscape"}},
                               {{"op", "tap"}, {"row", "windowPortrait"}},
                               {{"op", "tap"}, {"row", "language"}},
                               {{"op", "pick"}, {"tile", "fa"}},
                               {{"op", "show"}},
                               {{"op", "tap"}, {"row", "navLogs"}},
                               {{"op", "tap"}, {"row", "privacyPolicy"}}});
    ASSERT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.lines[0]["events"], Json::array()) << "the stored form does nothing";
    EXPECT_EQ(r.lines[1]["events"], Json::array({{{"applyWindowForm", "portrait"}}}));
    EXPECT_EQ(r.lines[2]["sheet"]["tiles"].size(), 7u);
    const Json language = rowOf(r.lines[4], "language");
    EXPECT_EQ(language["rtl"], true);
    EXPECT_EQ(rowOf(r.lines[4], "windowForm")["value"], "portrait");
    EXPECT_EQ(r.lines[5]["events"], Json::array({{{"push", "logs"}}}));
    const std::string policy = r.lines[6]["events"][0]["policy"]["text"].get<std::string>();
    // `find` compares bytes, so the word has to be spelled here in the same UTF-8 form as in the
    // policy.
    EXPECT_NE(policy.find("تبلیغات"), std::string::npos) << "the Persian policy once the language is Persian";
}

TEST(InspectSettingsScreen, AnUnknownOpIsReportedAndFailsTheRun) {
    DataHome home;
    // The bad line comes first to show that it does not end the run: it gets an answer of its own,
    // the next line is still carried out, and the exit code tells of the failure at the end.
    const Outcome r = inspect({{{"op", "fly"}}, {{"op", "show"}}});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_TRUE(r.lines[0].contains("error"));
    EXPECT_TRUE(r.lines[1].contains("rows"));
}

}  // namespace
}  // namespace harlix
