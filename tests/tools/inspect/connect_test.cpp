// harlix-inspect connect: one connect screen state over the real settings on a temporary data
// folder, lists and tunnel scripted, the gate recorded; each line's events before its "done".
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// dir comes first since the variables need its path while they are being built. What a run stores
// stays in this folder as long as the object lives, which is how the restart test gets from one
// run to the next.
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

// The events each input line caused, by line.
struct Outcome {
    int code = -1;
    std::string errors;
    std::vector<std::vector<Json>> steps;
    std::vector<Json> before;  // printed before the first line ran
};

// Makes no check itself. Tests that index steps first check the exit code and the number of steps
// with ASSERT, because steps is only as long as the output made it and indexing a short one would
// read past the end. Flags go after the connect word.
Outcome inspect(const std::vector<Json>& script, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "connect"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::string input;
    for (const Json& line : script) input += line.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    Outcome out;
    out.code = r.code;
    out.errors = r.errors;
    std::istringstream lines(r.output);
    std::vector<Json> current;
    for (std::string line; std::getline(lines, line);) {
        const Json j = Json::parse(line);
        if (j.contains("done")) {
            if (out.steps.empty() && out.before.empty()) out.before = current;
            out.steps.push_back(current);
            current.clear();
        } else {
            current.push_back(j);
        }
    }
    return out;
}

// Keeps the order and the whole event, so a comparison with a full list checks number, order and
// fields at once.
std::vector<Json> withKey(const std::vector<Json>& events, const char* key) {
    std::vector<Json> out;
    for (const Json& e : events) {
        if (e.contains(key)) out.push_back(e);
    }
    return out;
}

const char* kA = "vless://11111111-2222-3333-4444-555555555555@192.0.2.1:443?encryption=none&type=tcp#A";
const char* kB = "vless://11111111-2222-3333-4444-555555555555@192.0.2.2:443?encryption=none&type=tcp#B";
const char* kC = "trojan://pw@192.0.2.3:443?sni=c.example#C";

Json row(const std::string& remark, const std::string& uri, Json ping = nullptr) {
    return {{"remark", remark}, {"uri", uri}, {"ping", ping}};
}

// B has the lower ping, 30 against 50, but stands second, so a list in ping order can be told from
// the given order. With withGroup false only the imported C is left.
Json lists(bool withGroup = true) {
    Json groups = Json::array();
    if (withGroup) {
        groups.push_back({{"id", "sub_1"},
                          {"name", "Mine"},
                          {"kind", "customSub"},
                          {"configs", Json::array({row("A", kA, 50), row("B", kB, 30)})}});
    }
    return {{"op", "list"},
            {"state",
             {{"groups", groups},
              {"imported", Json::array({row("C", kC)})},
              {"cacheLoaded", true},
              {"subsSettled", true}}}};
}

// Builds the full event, so a gate call with other entries or another isFree fails the comparison.
// A disconnect has no entries and an empty remark.
Json gateCall(const std::string& op, Json entries, const std::string& remark, bool isFree = false) {
    return {{"gate", op}, {"entries", std::move(entries)}, {"remark", remark}, {"isFree", isFree}};
}

Json entry(const std::string& remark, const std::string& uri) { return {{"remark", remark}, {"uri", uri}}; }

// One run walks through a choice while down, a switch while connected, the step from one server to
// the whole group, and the disconnect. The tunnel does not follow the gate calls by itself: the
// tunnel lines tell the screen what became of them, so each must come after the tap it answers.
TEST(InspectConnect, ATapSelectsAndSwitchesAndBestServerNamesTheMemberInUse) {
    DataHome home;
    // The automatic row's connect carries this remark, and the tunnel line of step 8 gives it back
    // as the active one.
    const std::string bolt = "\u26A1 Mine";
    // At step 7 the tunnel is on B as a single link, so tapping the group's row still dials, with
    // both entries; at step 12 the tunnel goes through the group and the same tap dials nothing.
    const Outcome r = inspect({
        lists(),                                                                                // 0
        {{"op", "show"}},                                                                       // 1
        {{"op", "row"}, {"group", "imported"}, {"uri", kC}},                                    // 2
        {{"op", "orb"}},                                                                        // 3
        {{"op", "tunnel"}, {"status", "connected"}, {"activeUri", kC}, {"activeRemark", "C"}},  // 4
        {{"op", "row"}, {"group", "sub_1"}, {"uri", kB}},                                       // 5
        {{"op", "tunnel"}, {"activeUri", kB}, {"activeRemark", "B"}},                           // 6
        {{"op", "auto"}, {"group", "sub_1"}},                                                   // 7
        {{"op", "tunnel"},
         {"activeUri", nullptr},
         {"activeRemark", bolt},
         {"members", Json::array({entry("B", kB), entry("A", kA)})},
         {"pick", "node_1"}},                   // 8
        {{"op", "wait"}, {"ms", 50}},           // 9
        {{"op", "show"}},                       // 10
        {{"op", "group"}, {"group", "sub_1"}},  // 11
        {{"op", "auto"}, {"group", "sub_1"}},   // 12
        {{"op", "dock"}},                       // 13
    });
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.steps.size(), 14u);

    // A lone group with two servers is the screen's own choice, published but not for storing.
    const Json first = r.steps[1].back()["state"];
    // An automatic choice has the key auto: plus the group id; a single server's key is its link,
    // as in step 2.
    EXPECT_EQ(first["selectedKey"], "auto:sub_1");
    EXPECT_EQ(first["autoChosen"], true);
    EXPECT_EQ(first["tabs"], Json::array({"subs"}));
    EXPECT_EQ(first["published"]["persist"], false);
    // Candidates go by ping: B with 30 before A with 50.
    EXPECT_EQ(first["published"]["candidates"], Json::array({entry("B", kB), entry("A", kA)}));

    // The tap selects, stores with its group and publishes; nothing is dialled while down.
    EXPECT_TRUE(withKey(r.steps[2], "gate").empty());
    EXPECT_EQ(
        withKey(r.steps[2], "setting"),
        (std::vector<Json>{{{"setting", "setLastSelection"}, {"args", Json::array({kC, "imported"})}}}));
    const std::vector<Json> published = withKey(r.steps[2], "publish");
    ASSERT_EQ(published.size(), 1u);
    // A choice by hand is for storing and has no candidates, the reverse of the automatic one
    // above.
    EXPECT_EQ(published[0]["publish"], (Json{{"key", kC},
                                             {"label", "C"},
                                             {"isFree", false},
                                             {"persist", true},
                                             {"groupId", "imported"},
                                             {"candidates", nullptr}}));

    EXPECT_EQ(withKey(r.steps[3], "gate"),
              (std::vector<Json>{gateCall("connectWithAds", {entry("C", kC)}, "C")}));
    // While connected a tap switches.
    EXPECT_EQ(withKey(r.steps[5], "gate"),
              (std::vector<Json>{gateCall("connectWithAds", {entry("B", kB)}, "B")}));
    // The automatic row on one of its servers by hand reconnects best-of.
    EXPECT_EQ(withKey(r.steps[7], "gate"),
              (std::vector<Json>{gateCall("connectBestWithAds", {entry("B", kB), entry("A", kA)}, bolt)}));

    // Connected through the group: the engine is asked, and its node_1 is A.
    EXPECT_FALSE(withKey(r.steps[8], "engine").empty());
    // The engine's answer to the question of step 8 has to arrive before this state is read, hence
    // the 50 ms wait at step 9.
    const Json later = r.steps[10].back()["state"];
    // Nodes count from 0 in the order of members, B then A, so node_1 is A, although B has the
    // lower ping.
    EXPECT_EQ(later["autoPick"], entry("A", kA));
    EXPECT_EQ(later["savedKey"], "auto:sub_1");
    EXPECT_EQ(later["savedGroup"], "sub_1");
    const Json g = r.steps[11].back();
    EXPECT_EQ(g["autoRow"]["line"], "liveNow");
    EXPECT_NE(g["autoRow"]["text"].get<std::string>().find("A"), std::string::npos);

    // Already on it: the tap only selects.
    EXPECT_TRUE(withKey(r.steps[12], "gate").empty());
    // The dock disconnects a live tunnel.
    EXPECT_EQ(withKey(r.steps[13], "gate"),
              (std::vector<Json>{gateCall("disconnectWithAds", Json::array(), "")}));
}

// Three runs over one data folder: the first stores A, the second finds it again, and the third
// has neither the group nor any server but still the stored link.
TEST(InspectConnect, TheChoiceIsBackAfterARestartAndTheDockAsksForTheAddSheetWithoutOne) {
    DataHome home;
    const Outcome first = inspect({lists(), {{"op", "row"}, {"group", "sub_1"}, {"uri", kA}}}, {"--desktop"});
    ASSERT_EQ(first.code, 0) << first.errors;

    const Outcome again = inspect(
        {
            lists(),                               // 0
            {{"op", "show"}},                      // 1
            lists(false),                          // 2: the group is gone
            {{"op", "show"}},                      // 3
            {{"op", "tab"}, {"tab", "imported"}},  // 4
        },
        {"--desktop"});
    ASSERT_EQ(again.code, 0) << again.errors;
    ASSERT_EQ(again.steps.size(), 5u);
    const Json restored = again.steps[1].back()["state"];
    EXPECT_EQ(restored["restored"], true);
    EXPECT_EQ(restored["selectedKey"], kA);
    // The stored A wins over the automatic choice that a fresh start makes with the same list.
    EXPECT_EQ(restored["autoChosen"], false);
    // With --desktop the imported rows have a tab of their own; the first test, run without it,
    // lists subs alone.
    EXPECT_EQ(restored["tabs"], Json::array({"subs", "imported"}));
    EXPECT_EQ(restored["published"]["groupId"], "sub_1");
    EXPECT_EQ(restored["published"]["persist"], true);
    // The stored index is 2 although the tabs above list imported second, at place 1, so it is not
    // a position in that list.
    EXPECT_EQ(withKey(again.steps[4], "setting"),
              (std::vector<Json>{{{"setting", "setLastConnectTabIndex"}, {"args", Json::array({2})}}}));

    // A stored link whose group went is not published; with nothing to connect the dock brings the
    // connect page and the screen opens the add sheet.
    const Outcome empty = inspect({
        {{"op", "list"}, {"state", {{"cacheLoaded", true}, {"subsSettled", true}}}},
        {{"op", "show"}},
        {{"op", "dock"}},
    });
    ASSERT_EQ(empty.code, 0) << empty.errors;
    ASSERT_EQ(empty.steps.size(), 3u);
    EXPECT_TRUE(empty.steps[1].back()["state"]["published"].is_null());
    EXPECT_TRUE(withKey(empty.steps[2], "gate").empty());
    EXPECT_EQ(withKey(empty.steps[2], "dashboardTab"), (std::vector<Json>{{{"dashboardTab", "subs"}}}));
    EXPECT_EQ(withKey(empty.steps[2], "addSheet"), (std::vector<Json>{{{"addSheet", true}}}));
}

TEST(InspectConnect, RowsHoldStillUnderAFinger) {
    DataHome home;
    Json swapped = lists();
    // The same two servers in the other order and with a slower A, so a list that is not held back
    // has to look different.
    swapped["state"]["groups"][0]["configs"] = Json::array({row("B", kB, 30), row("A", kA, 60)});
    const Outcome r = inspect({
        lists(),                                // 0
        {{"op", "group"}, {"group", "sub_1"}},  // 1
        {{"op", "pointer"}, {"what", "down"}},  // 2
        swapped,                                // 3
        {{"op", "group"}, {"group", "sub_1"}},  // 4
        {{"op", "pointer"}, {"what", "up"}},    // 5
        {{"op", "group"}, {"group", "sub_1"}},  // 6
    });
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.steps.size(), 7u);
    // Puts the rows of all sections in one list, so the comparisons look at the rows and their
    // order, not at how the sections are cut.
    const auto sectionRows = [](const Json& g) {
        Json keys = Json::array();
        for (const Json& s : g["sections"]) {
            for (const Json& k : s["rows"]) keys.push_back(k);
        }
        return keys;
    };
    const Json before = r.steps[1].back();
    ASSERT_TRUE(before["sections"].is_array());  // grouping by protocol is on by default
    // With grouping on the rows sit inside the sections, and the flat list is null.
    EXPECT_TRUE(before["rows"].is_null());
    const Json held = r.steps[4].back();
    EXPECT_EQ(sectionRows(held), sectionRows(before));
    EXPECT_EQ(held["held"], true);
    const Json after = r.steps[6].back();
    // The list that came at step 3 is not lost: it shows once the finger is up, and the higher
    // epoch goes with the change.
    EXPECT_NE(sectionRows(after), sectionRows(before));
    EXPECT_GT(after["epoch"].get<int>(), before["epoch"].get<int>());
}

// The two bad lines differ: an unknown op, and a known one without its group and uri. Each is
// still closed by a done line, which the count of three steps checks, and neither changes the exit
// code.
TEST(InspectConnect, ABadLineIsAnsweredAndTheRestRuns) {
    DataHome home;
    const Outcome r = inspect({{{"op", "nonsense"}}, {{"op", "row"}}, {{"op", "show"}}});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_FALSE(withKey(r.steps[0], "error").empty());
    EXPECT_FALSE(withKey(r.steps[1], "error").empty());
    EXPECT_TRUE(r.steps[2].back().contains("state"));
}

}  // namespace
}  // namespace harlix
