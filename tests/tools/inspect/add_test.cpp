// harlix-inspect add through the built program: the sheet and the dialog on a data file of their
// own, the user's steps, what they show after them, drops and steps that are not on screen.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/l10n/strings.h"
#include "core/l10n/text_format.h"
#include "data/models/json.h"
#include "features/configs/display_names.h"
#include "support/net_namespace.h"
#include "support/qr_pictures.h"
#include "support/subscription_server.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Drives the built harlix-inspect program through its add command and checks the JSON it prints.
// The fixture points the data and config variables at a fresh temporary directory, so what one run
// saves is seen by later runs in the same test and by no other test. Most checks go through the
// helper that demands exit code 0 and readable JSON; the refused steps use the plain one and look
// at the code alone. Several tests depend on the order of their runs, because a second add must
// meet what the first one stored.
std::string tool() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// The two links differ in address and in name. The shared start of the names, "Berlin", is what
// the proposed group name is checked against, so renaming one changes that expectation too.
const std::string kA = "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@198.51.100.1:443?security=tls#Berlin 1";
const std::string kB = "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@198.51.100.2:443?security=tls#Berlin 2";
// One link per line, as a user would paste them. It must stay below the two links, since globals
// in one source file are initialised from top to bottom.
const std::string kTwo = kA + "\n" + kB;

class InspectAdd : public ::testing::Test {
protected:
    // Gives back the exit code and both output streams unjudged, so that a test can also expect a
    // refusal.
    test::RunResult add(const std::vector<std::string>& args) {
        std::vector<std::string> line = {tool(), "add"};
        line.insert(line.end(), args.begin(), args.end());
        return test::runProgram(line);
    }
    // EXPECT is used because ASSERT cannot return from a function that yields a value. After a
    // failed parse the caller gets a null Json, with the raw output already in the failure
    // message.
    Json addJson(const std::vector<std::string>& args) {
        const test::RunResult r = add(args);
        EXPECT_EQ(r.code, 0) << r.errors;
        const std::optional<Json> out = parseJson(QString::fromStdString(r.output));
        EXPECT_TRUE(out.has_value()) << r.output;
        return out.value_or(Json());
    }
    // Must stay the first member: the three variables below are built from its path, and members
    // are destroyed in reverse order, so they go before the directory does.
    test::TempDir dir{"harlix-inspect-add"};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
};

TEST_F(InspectAdd, TheSheetsStepsAndWhatItShows) {
    // The expected Persian headline is built from the program's own string table, so a reworded
    // translation does not break the test.
    const Strings fa(QLocale(QStringLiteral("fa")));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const Json&)> check;
    };
    const std::vector<Case> cases = {
        {"the sheet takes a share link from the clipboard",
         {"--clipboard", " " + kA + "\n", "sheet"},
         [](const Json& o) {
             EXPECT_EQ(o["face"], "sheet");
             // The clipboard text had a space before the link and a newline after it; the input
             // must hold the bare link.
             EXPECT_EQ(o["input"], kA);
             EXPECT_EQ(o["fromClipboard"], true);
             EXPECT_EQ(o["line"]["key"], "detectedOneConfig");
             EXPECT_EQ(o["notes"], Json::array({"fromClipboard"}));
             EXPECT_EQ(o["canAdd"], true);
         }},
        {"a bare address on the clipboard never shows",
         {"--clipboard", "1.1.1.1", "sheet"},
         [](const Json& o) {
             EXPECT_EQ(o["input"], "");
             EXPECT_EQ(o["fromClipboard"], false);
             EXPECT_EQ(o["line"], nullptr);
         }},
        {"the dialog does not read the clipboard; two links offer a group in Persian",
         {"--language", "fa", "--clipboard", kA, "sheet", "--dialog", "--type", kTwo},
         [&](const Json& o) {
             EXPECT_EQ(o["face"], "dialog");
             // The clipboard does hold a link in this case, so false shows that the dialog left it
             // alone.
             EXPECT_EQ(o["fromClipboard"], false);
             EXPECT_EQ(o["groupSwitch"]["on"], true);
             // Taken from the names "Berlin 1" and "Berlin 2": the common part, without the number
             // or the space before it.
             EXPECT_EQ(o["groupName"], "Berlin");
             EXPECT_EQ(o["preview"]["headline"], fmt(fa.t("configCount"), 2).toStdString());
         }},
        {"a subscription link shows its proposed name",
         {"--clipboard", "", "sheet", "--type", "https://panel.example/sub/abc"},
         [](const Json& o) {
             EXPECT_EQ(o["line"]["key"], "detectedSubLink");
             EXPECT_EQ(o["subName"],
                       subNameFromHost(QStringLiteral("https://panel.example/sub/abc")).toStdString());
         }},
    };
    for (const Case& c : cases) {
        // A failure inside a check reports only the line in the lambda; the trace adds which case
        // was running.
        SCOPED_TRACE(c.name);
        c.check(addJson(c.args));
    }
}

// The first run stores both links in the group "Trip", and the second offers the same two. Every
// one is a duplicate, so the dialog stays open and cannot add. The refused add still exits with 0,
// because addJson insists on it; exit code 2 is for steps the screen does not have.
TEST_F(InspectAdd, AddedOnceThenTheDialogSaysItIsThere) {
    const Json first = addJson({"--clipboard", "", "sheet", "--type", kTwo, "--group-name", "Trip", "--add"});
    EXPECT_EQ(first["closed"], true);
    // ASSERT, because the next line indexes the first entry and must not run on an empty list.
    ASSERT_EQ(first["snacks"].size(), 1u);
    EXPECT_EQ(first["snacks"][0]["key"], "addedToGroup");
    const Json again = addJson({"--clipboard", "", "sheet", "--dialog", "--type", kTwo, "--add"});
    EXPECT_EQ(again["closed"], false);
    EXPECT_EQ(again["preview"]["duplicateOf"], "");
    EXPECT_EQ(again["preview"]["notes"], Json::array({"shellAddDupConfigs"}));
    EXPECT_EQ(again["canAdd"], false);
}

TEST_F(InspectAdd, ANamelessLinkIsNamedThroughThePrompt) {
    // There is no # part in this link, so nothing in it supplies a name and adding has to ask for
    // one.
    const std::string nameless = "socks5://198.51.100.20:1080";
    const Json out =
        addJson({"--clipboard", "", "sheet", "--type", nameless, "--name-answer", "Home", "--add"});
    EXPECT_EQ(out["closed"], true);
    ASSERT_EQ(out["prompts"].size(), 1u);
    EXPECT_EQ(out["prompts"][0]["key"], "nameConfig");
    // The prompt opens with its whole proposed text selected, so the first key typed replaces it.
    EXPECT_EQ(out["prompts"][0]["selected"], out["prompts"][0]["initial"]);
}

// Each case asks for a control that the current state does not show: one plain link, for example,
// offers neither a subscription name nor a group switch. Plain add is used since addJson would
// fail on the exit code expected here.
TEST_F(InspectAdd, StepsNotOnScreenExitTwo) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"a name field without a subscription",
         {"--clipboard", "", "sheet", "--type", kA, "--sub-name", "X"}},
        {"paste in the bottom sheet", {"--clipboard", "", "sheet", "--paste"}},
        {"a form field outside manual entry", {"--clipboard", "", "sheet", "--set", "address=x"}},
        {"back without manual entry", {"--clipboard", "", "sheet", "--back"}},
        {"a group switch for one link", {"--clipboard", "", "sheet", "--type", kA, "--group", "on"}},
    };
    for (const auto& [name, args] : cases) EXPECT_EQ(add(args).code, 2) << name;
}

// The same entry is saved twice, first in the dialog and then in the sheet. The second save finds
// the stored one, so the form stays open with a message. No step picks a kind, so "vless" is what
// the form starts with.
TEST_F(InspectAdd, ManualEntryBuildsOneAndSavesIt) {
    const Json out = addJson({"--clipboard", "", "sheet", "--dialog", "--manual", "--set", "remark=Hand",
                              "--set", "address=edge.example.net", "--set",
                              "authId=3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "--save"});
    EXPECT_EQ(out["closed"], true);
    const Json again = addJson({"--clipboard", "", "sheet", "--manual", "--set", "remark=Hand", "--set",
                                "address=edge.example.net", "--set",
                                "authId=3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "--save"});
    EXPECT_EQ(again["closed"], false);
    EXPECT_EQ(again["message"]["key"], "alreadyAdded");
    EXPECT_EQ(again["manualForm"]["kind"], "vless");
}

TEST_F(InspectAdd, DropsAndPastes) {
    { std::ofstream(dir / "one.conf") << "  " << kA << "\n"; }
    // ASSERT, because the paste at the end of the test needs this picture.
    ASSERT_EQ(test::qrencodePng(dir / "code.png", kB), "");
    const std::string file = (dir / "one.conf").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Json read;
        Json prefill;
        Json toast;  // its key
    };
    // When a drop carries both text and a file, the file is read and the text ignored. /dev/zero
    // never ends, so reading it to the end would hang; it must come back as a failed read instead,
    // though its path is still listed.
    const std::vector<Case> cases = {
        {"a file and X11's text: the file",
         {"drop", "--text", "file://" + file, file},
         Json::array({file}),
         kA,
         nullptr},
        {"text alone", {"drop", "--text", kB}, Json::array(), kB, nullptr},
        {"a bare address is not offered",
         {"drop", "--text", "1.1.1.1"},
         Json::array(),
         nullptr,
         "shellPasteNothing"},
        {"/dev/zero is not read",
         {"drop", "/dev/zero"},
         Json::array({"/dev/zero"}),
         nullptr,
         "fileReadFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json out = addJson(c.args);
        EXPECT_EQ(out["read"], c.read);
        EXPECT_EQ(out["prefill"], c.prefill);
        // A toast is an object or null. Indexing a null by key would throw, so null is compared as
        // it is, and for an object the key alone counts.
        EXPECT_EQ(out["toast"].is_object() ? out["toast"]["key"] : Json(nullptr), c.toast);
    }
    const Json pasted = addJson({"--clipboard-image", (dir / "code.png").string(), "paste"});
    EXPECT_EQ(pasted["prefill"], kB);
}

// The program answers each key with one entry and carries the state along. Ctrl+Tab moves to
// sub_a, the first Ctrl+Shift+Tab goes back to the start, and the second wraps round to the last,
// sub_b.
TEST_F(InspectAdd, KeysOfTheDesktopListAndOfTheSearchField) {
    const Json keys = addJson({"keys", "--subs", "sub_a,sub_b", "Ctrl+V", "Ctrl+Tab", "Ctrl+Shift+Tab",
                               "Ctrl+Shift+Tab", "Ctrl+Alt+V"});
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0]["paste"], true);
    EXPECT_EQ(keys[1]["filter"], "sub_a");
    EXPECT_EQ(keys[2]["filter"], "");
    EXPECT_EQ(keys[3]["filter"], "sub_b");
    EXPECT_EQ(keys[4]["consumed"], false);
    const Json inField = addJson({"keys", "--focus", "field", "Ctrl+V"});
    // With a text field focused, Ctrl+V belongs to the field, so the list must not take it.
    EXPECT_EQ(inField[0]["consumed"], false);
    // The field has a neighbour below only. Down therefore moves there, while Up finds none and
    // gives up the focus. Left is not handled here, and Esc gives up the focus whatever the
    // neighbours.
    const Json remote =
        addJson({"remote", "--text", "ab", "--neighbours", "down", "Down", "Up", "Left", "Esc"});
    ASSERT_EQ(remote.size(), 4u);
    EXPECT_EQ(remote[0]["focus"], "down");
    EXPECT_EQ(remote[1]["focus"], "given up");
    EXPECT_EQ(remote[2]["handled"], false);
    EXPECT_EQ(remote[3]["focus"], "given up");
}

TEST_F(InspectAdd, TheScreenOpensTheSheetAndLandsWhereTheNewItemsAre) {
    // Lives until the end of the test, since the last case fetches a subscription from it while
    // the program runs.
    test::SubscriptionServer panel;
    ASSERT_TRUE(panel.ok()) << panel.error();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const Json&)> check;
    };
    const std::vector<Case> cases = {
        {"the dashboard's request opens the sheet; a link lands on the imported page",
         {"open", "--request", "--type", kA, "--add"},
         [](const Json& o) {
             EXPECT_EQ(o["face"], "sheet");
             // The extra parentheses keep the commas inside the braces from splitting the macro's
             // arguments.
             EXPECT_EQ(o["given"], (Json{{"groupId", nullptr}, {"manual", false}, {"prefill", nullptr}}));
             EXPECT_EQ(o["sheet"]["closed"], true);
             // False means that the request was there and has been used up; a run without
             // --request gives null, as the next case shows.
             EXPECT_EQ(o["request"], false);
             EXPECT_EQ(o["jump"], "subs");
             EXPECT_EQ(o["subPage"], "imported");
             EXPECT_EQ(o["softRefresh"], true);
         }},
        {"the desktop's pointer opens the dialog with what it was given, dismissed untouched",
         {"open", "--desktop", "--manual", "--prefill", kB},
         [](const Json& o) {
             EXPECT_EQ(o["face"], "dialog");
             EXPECT_EQ(o["given"], (Json{{"groupId", nullptr}, {"manual", true}, {"prefill", kB}}));
             EXPECT_EQ(o["sheet"]["manual"], true);
             EXPECT_EQ(o["request"], nullptr);
             EXPECT_EQ(o["jump"], nullptr);
             EXPECT_EQ(o["subPage"], nullptr);
             EXPECT_EQ(o["pingNewSubs"], nullptr);
         }},
        {"touch on the desktop opens the sheet for the group, never in manual entry",
         {"open", "--desktop", "--chrome", "touch", "--group", "grp_1", "--manual"},
         [](const Json& o) {
             EXPECT_EQ(o["face"], "sheet");
             // --manual was passed, yet touch input must drop it and keep the group.
             EXPECT_EQ(o["given"], (Json{{"groupId", "grp_1"}, {"manual", false}, {"prefill", nullptr}}));
             EXPECT_EQ(o["sheet"]["manual"], false);
         }},
        {"a subscription added live is found at once: its page, no second measuring",
         {"open", "--type", panel.url("/raw-title"), "--add"},
         [](const Json& o) {
             EXPECT_EQ(o["sheet"]["closed"], true);
             EXPECT_EQ(o["jump"], "subs");
             // Leaves only this lambda when it fails, which is enough to keep the string read
             // below from throwing on a null.
             ASSERT_TRUE(o["subPage"].is_string());
             // rfind with position 0 tests for a prefix: the page is the new subscription's own
             // id, of which only the start is known beforehand.
             EXPECT_EQ(o["subPage"].get<std::string>().rfind("sub_", 0), 0u);
             EXPECT_EQ(o["pingNewSubs"], nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(addJson(c.args));
    }
}

}  // namespace
}  // namespace harlix
