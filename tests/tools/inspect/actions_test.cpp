// harlix-inspect actions: the row, group and batch actions over a data file seeded with the
// store's own documents; dialogs answered from the script, the tunnel scripted, what the actions
// ask of the connection, clipboard and launcher printed; the stores read back afterwards.
#include "data/models/json.h"
#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

// The members depend on their order: dir is made first because the values of the variables are
// built from it, and it is destroyed last, after the variables are back. Seeding, acting and
// reading back are separate runs of the tool, and these variables are what makes them meet in one
// private store, so a test declares this before it calls seed().
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

std::string inspectProgram() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// The value travels as a single program argument, so the system's limit on argument length bounds
// its size. ASSERT_EQ returns from this function only; the calling test is marked as failed but
// goes on.
void storeSet(const std::string& key, const Json& value) {
    const test::RunResult r = test::runProgram({inspectProgram(), "store", "set", key, value.dump()});
    ASSERT_EQ(r.code, 0) << r.errors;
}

// Output that is not JSON gives a discarded value instead of an exception, and is_object() is
// false for it; the kill test relies on that to report an unreadable document.
Json storeGet(const std::string& key) {
    const test::RunResult r = test::runProgram({inspectProgram(), "store", "get", key});
    return Json::parse(r.output, nullptr, false);
}

// steps[i] holds what the tool printed for script line i, counted from 0, without the line that
// closes the step.
struct Outcome {
    int code = -1;
    std::string errors;
    std::vector<std::vector<Json>> steps;
};

// Runs the whole script in one process, one JSON document a line on its input, and cuts the output
// into steps at each line that has a "done" key. Output of a dialog line, a vpn line, {"done":0}
// and {"done":1} gives two steps, the first with two events and the second with none.
Outcome actions(const std::vector<Json>& script, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {inspectProgram(), "actions"};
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
        // A line that is not JSON becomes a discarded value, which has no "done" key and so stays
        // among the events of its step.
        const Json j = Json::parse(line, nullptr, false);
        if (j.contains("done")) {
            // Only a closed step is added, so the number of steps is the number of script lines
            // that were finished.
            out.steps.push_back(current);
            current.clear();
        } else {
            current.push_back(j);
        }
    }
    return out;
}

// An event is told by the key it carries, so this picks one kind and keeps the order. Callers take
// .at(0) where they need an event: a missing one throws and fails the test.
std::vector<Json> withKey(const std::vector<Json>& events, const char* key) {
    std::vector<Json> out;
    for (const Json& e : events)
        if (e.contains(key)) out.push_back(e);
    return out;
}

// An entry without the field gives an empty string, so positions still match the list and a
// comparison shows where the gap is.
std::vector<std::string> keysOf(const Json& list, const char* field = "key") {
    std::vector<std::string> out;
    for (const Json& a : list) out.push_back(a.value(field, std::string()));
    return out;
}

// The part after # is the remark. The edit test cuts off the last character to rename the row, so
// this link has to end in a remark of one letter.
const std::string kA =
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.1:443?encryption=none&type=tcp#A";
const std::string kB =
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.2:443?encryption=none&type=tcp#B";
const std::string kC = "trojan://pw@192.0.2.3:443?sni=c.example#C";

// An empty group means a row outside every group. The fixed time keeps the seeded document the
// same from run to run.
Json config(const std::string& id, const std::string& remark, const std::string& uri,
            const std::string& group) {
    return {{"id", id},
            {"remark", remark},
            {"uri", uri},
            {"addedAt", "2026-01-01T00:00:00.000Z"},
            {"groupId", group}};
}

Json group(const std::string& id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"createdAt", "2026-01-01T00:00:00.000Z"}};
}

// A lies in group g1, B and C in none, and g2 and g3 start empty as targets for moves. B and C are
// also the links of the subscriptions s1 and s2, so the tests can reach B both as an imported row
// and as a row of sub_s1.
void seed() {
    storeSet("tolmar_imported_configs",
             {{"items", Json::array({config("c1", "A", kA, "g1"), config("c2", "B", kB, ""),
                                     config("c3", "C", kC, "")})},
              {"groups", Json::array({group("g1", "Work"), group("g2", "Home"), group("g3", "Trip")})}});
    storeSet("tolmar_subscriptions", {{"items", Json::array({{{"id", "s1"},
                                                              {"name", "First"},
                                                              {"url", "https://sub.example/a"},
                                                              {"configUris", Json::array({kB})},
                                                              {"userNamed", true}},
                                                             {{"id", "s2"},
                                                              {"name", "Second"},
                                                              {"url", "https://sub.example/b"},
                                                              {"configUris", Json::array({kC})},
                                                              {"userNamed", true}}})}});
}

// Reads the store through a new run of the tool, so it shows what was written and not what the
// acting process held in memory. The order is that of the document.
std::vector<std::string> storedLinks() {
    std::vector<std::string> out;
    const Json doc = storeGet("tolmar_imported_configs");
    for (const Json& item : doc.value("items", Json::array()))
        out.push_back(item.value("uri", std::string()));
    return out;
}

// The live tunnel uses A, and the batch holds A and B, so the delete has to end the connection as
// well as remove the rows. Only C is left in the store.
TEST(InspectActionsTest, BatchDeleteAsksStopsTheLiveTunnelAndWritesTheStore) {
    DataHome home;
    seed();
    const Outcome out = actions({
        {{"op", "tunnel"}, {"status", "connected"}, {"activeUri", kA}, {"activeRemark", "A"}},
        {{"op", "select"}, {"tab", "imported"}, {"group", "imported"}, {"uri", kA}},
        {{"op", "toggle"}, {"group", "imported"}, {"uri", kB}},
        {{"op", "bar"}},
        {{"op", "batch"}, {"what", "delete"}, {"answers", Json::array({true})}},
        {{"op", "show"}},
    });
    ASSERT_EQ(out.code, 0) << out.errors;
    ASSERT_EQ(out.steps.size(), 6u);
    // Step 3 is the "bar" line; "select" brought in A and "toggle" added B, hence the count of 2.
    const Json bar = withKey(out.steps[3], "bar").at(0)["bar"];
    EXPECT_EQ(bar["count"], 2);
    EXPECT_EQ(bar["text"], "2 selected");
    EXPECT_EQ(bar["buttons"],
              Json::array({"clearSelection", "ping", "moveToGroup", "removeFromGroup", "delete"}));
    // One question covers the whole batch, however many rows it has; the script supplies one
    // answer for it.
    const std::vector<Json> dialogs = withKey(out.steps[4], "dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["dialog"], "confirm");
    EXPECT_EQ(dialogs[0]["confirmLabel"], "Delete");
    EXPECT_EQ(withKey(out.steps[4], "vpn").at(0)["vpn"], "disconnect");
    // The selection ends with the delete: no tab is in selecting mode any more.
    EXPECT_EQ(withKey(out.steps[5], "selectingTab").at(0)["selectingTab"], nullptr);
    EXPECT_EQ(storedLinks(), std::vector<std::string>{kC});
}

// The same kind of row offers different actions by its state and place: the live row A starts with
// "disconnect", while B inside a subscription starts with "connect" and has neither "moveToGroup"
// nor "delete".
TEST(InspectActionsTest, RowListsAndAnEditThatRelabelsTheLiveTunnel) {
    DataHome home;
    seed();
    // Turns the ending "#A" into "#Alpha". Only the remark changes and the server part stays the
    // same, so the tunnel is expected to take a new label and keep running.
    const std::string renamed = kA.substr(0, kA.size() - 1) + "Alpha";
    const Outcome out = actions({
        {{"op", "tunnel"}, {"status", "connected"}, {"activeUri", kA}, {"activeRemark", "A"}},
        {{"op", "row"}, {"group", "imported"}, {"uri", kA}},
        {{"op", "run"},
         {"group", "imported"},
         {"uri", kA},
         {"action", "editConfig"},
         {"answers", Json::array({{{"link", renamed}, {"name", "Alpha"}}})}},
        {{"op", "row"}, {"group", "sub_s1"}, {"uri", kB}},
    });
    ASSERT_EQ(out.code, 0) << out.errors;
    const Json list = withKey(out.steps[1], "actions").at(0)["actions"];
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"disconnect", "ping", "selectSeveral", "copyUri",
                                                      "showQr", "editConfig", "moveToGroup", "delete"}));
    EXPECT_EQ(list[0]["label"], "Disconnect");
    EXPECT_EQ(list.back()["danger"], true);
    const std::vector<Json> vpn = withKey(out.steps[2], "vpn");
    // Exactly one request to the connection: a disconnect or a new connect beside the relabelling
    // would fail here.
    ASSERT_EQ(vpn.size(), 1u);
    EXPECT_EQ(vpn[0]["vpn"], "relabelActive");
    EXPECT_EQ(vpn[0]["args"], Json::array({"Alpha", renamed}));
    EXPECT_EQ(
        keysOf(withKey(out.steps[3], "actions").at(0)["actions"]),
        (std::vector<std::string>{"connect", "ping", "selectSeveral", "copyUri", "showQr", "editConfig"}));
    // The edited row keeps its place at the front of the document.
    EXPECT_EQ(storedLinks().at(0), renamed);
}

// The target 9 lies past the end of three groups and is taken as the last place: Work, Home, Trip
// becomes Home, Trip, Work.
TEST(InspectActionsTest, GroupOrderIsOneMoveAndTheEndsAreDisabled) {
    DataHome home;
    seed();
    const Outcome out = actions({
        {{"op", "sort"}, {"what", "groups"}},
        {{"op", "sortMove"}, {"what", "groups"}, {"from", 0}, {"to", 9}},
        {{"op", "sort"}, {"what", "groups"}},
    });
    ASSERT_EQ(out.code, 0) << out.errors;
    const Json before = withKey(out.steps[0], "items").at(0)["items"];
    EXPECT_EQ(keysOf(before, "label"), (std::vector<std::string>{"Work", "Home", "Trip"}));
    // The first entry cannot go up and the last cannot go down; the flags are what the buttons are
    // enabled by.
    EXPECT_EQ(before[0]["up"], false);
    EXPECT_EQ(before[0]["down"], true);
    EXPECT_EQ(before[2]["down"], false);
    const Json after = withKey(out.steps[2], "items").at(0)["items"];
    EXPECT_EQ(keysOf(after, "label"), (std::vector<std::string>{"Home", "Trip", "Work"}));
    // Compares the stored document too, since the second "sort" step alone would pass on an order
    // held only in memory.
    std::vector<std::string> stored;
    const Json doc = storeGet("tolmar_imported_configs");
    for (const Json& g : doc["groups"]) stored.push_back(g.value("name", std::string()));
    EXPECT_EQ(stored, (std::vector<std::string>{"Home", "Trip", "Work"}));
}

// Two runs over the same seeded store. The TV list is the desktop one without "openSubPage" and
// "sendTvTitle", in the same order.
TEST(InspectActionsTest, SubscriptionSheetOnADesktopAndOnATvInAnotherLanguage) {
    DataHome home;
    seed();
    const Json script = {{"op", "sub"}, {"group", "sub_s1"}};
    const Outcome desk =
        actions({script, {{"op", "subRun"}, {"group", "sub_s1"}, {"action", "copySubLink"}}});
    const Outcome tv = actions({script}, {"--tv", "--language", "de"});
    ASSERT_EQ(desk.code, 0) << desk.errors;
    ASSERT_EQ(tv.code, 0) << tv.errors;
    const Json d = withKey(desk.steps[0], "actions").at(0);
    EXPECT_EQ(d["title"], "First");
    EXPECT_EQ(keysOf(d["actions"]),
              (std::vector<std::string>{"renameSubscription", "editSubLink", "openSubPage", "copySubLink",
                                        "sendTvTitle", "moveSub", "delete"}));
    // The link copied is the subscription's own address from the seed, not a link of one of its
    // rows.
    EXPECT_EQ(withKey(desk.steps[1], "clipboard").at(0)["clipboard"], "https://sub.example/a");
    EXPECT_EQ(withKey(desk.steps[1], "toast").at(0)["toast"], "copied");
    const Json t = withKey(tv.steps[0], "actions").at(0)["actions"];
    EXPECT_EQ(keysOf(t), (std::vector<std::string>{"renameSubscription", "editSubLink", "copySubLink",
                                                   "moveSub", "delete"}));
    // Keys stay the same in every language and only labels are translated, so this one label shows
    // that the language flag took effect.
    EXPECT_EQ(t.back()["label"], "L\u00f6schen");
}

// A line that cannot be carried out yields an "error" event in its own step. The tool goes on with
// the next line and still exits with 0, so a test has to look for errors in the steps and not in
// the exit code.
TEST(InspectActionsTest, UnknownOpsAndMissingRowsAreRefusedLineByLine) {
    DataHome home;
    seed();
    const Outcome out = actions({
        {{"op", "nonsense"}},
        {{"op", "row"}, {"group", "imported"}, {"uri", "vless://nowhere"}},
        {{"op", "show"}},
    });
    ASSERT_EQ(out.code, 0) << out.errors;
    ASSERT_EQ(out.steps.size(), 3u);
    EXPECT_FALSE(withKey(out.steps[0], "error").empty());
    EXPECT_FALSE(withKey(out.steps[1], "error").empty());
    EXPECT_TRUE(withKey(out.steps[2], "error").empty());
}

// Each operation writes its document once when it changes something and not at all otherwise;
// the tool tells every completed write of the store by its key.
struct OpCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    // The batch operations work on a selection, so for them A and B are selected before the
    // operation.
    bool selectFirst;
    Json op;
    int writes;  // of the imported document, during the op
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of OpCase. Without it
// a failure would show the raw bytes of the struct.
void PrintTo(const OpCase& c, std::ostream* out) { *out << c.name; }

// The expected number is per operation, not per row: "moveTwo" changes A and B and writes once,
// and removing g1 changes both the group list and row A, also in one write. A declined question
// and a move from 1 to 1 change nothing and expect 0.
std::vector<OpCase> opCases() {
    return {
        {"deleteTwo", true, {{"op", "batch"}, {"what", "delete"}, {"answers", Json::array({true})}}, 1},
        {"declinedDelete", true, {{"op", "batch"}, {"what", "delete"}, {"answers", Json::array({false})}}, 0},
        {"moveTwo", true, {{"op", "batch"}, {"what", "move"}, {"answers", Json::array({"g2"})}}, 1},
        {"ungroupTwo", true, {{"op", "batch"}, {"what", "ungroup"}}, 1},
        {"newGroupOrder", false, {{"op", "sortMove"}, {"what", "groups"}, {"from", 0}, {"to", 2}}, 1},
        {"sameGroupOrder", false, {{"op", "sortMove"}, {"what", "groups"}, {"from", 1}, {"to", 1}}, 0},
        {"removeGroupKeepingRows",
         false,
         {{"op", "groupMenu"}, {"group", "g1"}, {"choice", "remove"}, {"answers", Json::array({true})}},
         1},
        {"removeGroupWithItsRows",
         false,
         {{"op", "groupMenu"}, {"group", "g1"}, {"choice", "removeAll"}, {"answers", Json::array({true})}},
         1},
    };
}

class InspectActionsOp : public ::testing::TestWithParam<OpCase> {};

TEST_P(InspectActionsOp, IsOneWriteOrNone) {
    const Json selectAB[] = {{{"op", "select"}, {"tab", "imported"}, {"group", "imported"}, {"uri", kA}},
                             {{"op", "toggle"}, {"group", "imported"}, {"uri", kB}}};
    const OpCase& c = GetParam();
    DataHome home;
    seed();
    std::vector<Json> script;
    if (c.selectFirst) script.assign(std::begin(selectAB), std::end(selectAB));
    script.push_back(c.op);
    const Outcome out = actions(script);
    ASSERT_EQ(out.code, 0) << out.errors;
    // Makes sure that the last step belongs to the operation; writes made during the selection
    // steps before it are not counted.
    ASSERT_EQ(out.steps.size(), script.size());
    int writes = 0;
    // A failed write of any document fails the test, but only those of the imported configurations
    // enter the count.
    for (const Json& w : withKey(out.steps.back(), "write")) {
        EXPECT_FALSE(w.contains("failed")) << w.dump();
        if (w["write"] == "tolmar_imported_configs") ++writes;
    }
    EXPECT_EQ(writes, c.writes);
}

// The last argument names each test after its case instead of by number.
INSTANTIATE_TEST_SUITE_P(EachOperation, InspectActionsOp, ::testing::ValuesIn(opCases()),
                         [](const ::testing::TestParamInfo<OpCase>& i) { return std::string(i.param.name); });

// Killed at random points of a batch delete, a batch move and a group reorder over a large store:
// the document always reads, and each operation is there whole or not at all.
// One test a round, so the rounds run side by side: the line each round waits for.
const int kKillAfter[] = {149, 149, 149, 150, 300, 300, 300, 301, 301, 302};

// The parameter is an index into kKillAfter, not the line itself. It also goes into the random
// seed, so rounds that wait for the same line draw from different sequences, and a round repeats
// its own on every run.
class InspectActionsKill : public ::testing::TestWithParam<int> {};

TEST_P(InspectActionsKill, LeavesEveryOperationWholeOrAbsent) {
    constexpr int kRows = 500;  // the seed passes as one program argument
    const int round = GetParam();
    std::mt19937 random(20270101u + unsigned(round));
    DataHome home;
    Json items = Json::array();
    std::vector<std::string> links;
    // The links have to differ, because the checks below count rows by link: row 307 gets 1 and 57
    // as its last two address parts and K307 as its remark. Every row starts in g1, so each row
    // found in g2 later was moved there.
    for (int i = 0; i < kRows; ++i) {
        links.push_back("trojan://pw@10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                        ":443?sni=k.example#K" + std::to_string(i));
        items.push_back(config("k" + std::to_string(i), "K" + std::to_string(i), links.back(), "g1"));
    }
    storeSet("tolmar_imported_configs",
             {{"items", items},
              {"groups", Json::array({group("g1", "Work"), group("g2", "Home"), group("g3", "Trip")})}});
    // Rows 0..149 are deleted, rows 150..299 moved to g2, then the first group goes last.
    std::ofstream script((home.dir / "script").string());
    script << Json{{"op", "select"}, {"tab", "imported"}, {"group", "imported"}, {"uri", links[0]}}.dump()
           << "\n";
    for (int i = 1; i < 150; ++i)
        script << Json{{"op", "toggle"}, {"group", "imported"}, {"uri", links[size_t(i)]}}.dump() << "\n";
    script << Json{{"op", "batch"}, {"what", "delete"}, {"answers", Json::array({true})}}.dump() << "\n";
    script << Json{{"op", "select"}, {"tab", "imported"}, {"group", "imported"}, {"uri", links[150]}}.dump()
           << "\n";
    for (int i = 151; i < 300; ++i)
        script << Json{{"op", "toggle"}, {"group", "imported"}, {"uri", links[size_t(i)]}}.dump() << "\n";
    // By now the first 150 rows are gone and the selection holds rows 150 to 299 only.
    script << Json{{"op", "batch"}, {"what", "move"}, {"answers", Json::array({"g2"})}}.dump() << "\n";
    script << Json{{"op", "sortMove"}, {"what", "groups"}, {"from", 0}, {"to", 2}}.dump() << "\n";
    script << Json{{"op", "wait"}, {"ms", 60000}}.dump() << "\n";
    // The child reads this file as its input, so the buffered lines must be on disk before it
    // starts.
    script.close();

    test::ChildProgram child;
    // exec puts the tool in the shell's place, so child.pid() is the tool itself and the signal
    // does not merely end a shell around it.
    const std::string command = "exec " + inspectProgram() + " actions < " + (home.dir / "script").string();
    ASSERT_TRUE(child.start({"sh", "-c", command}, (home.dir / "log").string()));
    // After the line before an operation is done, a little later: inside the delete (line 150),
    // the move (301) or the reorder (302), or at their ends.
    const std::string after = "{\"done\":" + std::to_string(kKillAfter[round]) + "}";
    // Reads the log from the start each time, because the child is still adding to it.
    const auto logged = [&] {
        std::ifstream log((home.dir / "log").string());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        return text.find(after) != std::string::npos;
    };
    // Waits at most 12000 times 5 ms, about a minute, and stops early when the child is gone.
    for (int i = 0; i < 12000 && !logged() && !child.exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop also ends on an exit or after the full time, so the condition is asked once more
    // before the kill.
    ASSERT_TRUE(logged()) << "the script did not get to " << after;
    // A delay of 0 to 40 ms spreads the kills over the operation that follows the awaited line.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random)));
    ::kill(child.pid(), SIGKILL);
    // Up to 5 seconds for the killed process to go, so that it is no longer at work on the store
    // when the next run reads it.
    for (int i = 0; i < 1000 && !child.exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // A new run of the tool opens what the killed one left behind, so this also tests that the
    // store can be read after such an end.
    const Json doc = storeGet("tolmar_imported_configs");
    ASSERT_TRUE(doc.is_object()) << "the document does not read";
    std::set<std::string> present;
    int movedToHome = 0;
    for (const Json& item : doc["items"]) {
        present.insert(item.value("uri", std::string()));
        if (item.value("groupId", std::string()) == "g2") ++movedToHome;
    }
    int deletedPresent = 0;
    // Looks up each of the first 150 links: a whole delete leaves 0 of them, an absent one all
    // 150, and a number in between means a delete that was half stored.
    for (int i = 0; i < 150; ++i) deletedPresent += present.count(links[size_t(i)]) ? 1 : 0;
    EXPECT_TRUE(deletedPresent == 0 || deletedPresent == 150) << deletedPresent << " of the deleted rows";
    // With the delete there, 500 - 150 = 350 different links must remain, otherwise all 500. This
    // also catches the loss of a row that no operation was to delete.
    EXPECT_EQ(present.size(), size_t(kRows - (deletedPresent == 0 ? 150 : 0)));
    EXPECT_TRUE(movedToHome == 0 || movedToHome == 150) << movedToHome << " of the moved rows";
    std::vector<std::string> order;
    for (const Json& g : doc["groups"]) order.push_back(g.value("id", std::string()));
    // Moving index 0 to 2 turns g1, g2, g3 into g2, g3, g1; another order, or a missing group, is
    // a partial result.
    EXPECT_TRUE(order == (std::vector<std::string>{"g1", "g2", "g3"}) ||
                order == (std::vector<std::string>{"g2", "g3", "g1"}));
}

// The range leaves out its end, so rounds run from 0 to the last index, and an entry added to
// kKillAfter adds a round by itself.
INSTANTIATE_TEST_SUITE_P(AtRandomPoints, InspectActionsKill, ::testing::Range(0, int(std::size(kKillAfter))));

}  // namespace
}  // namespace harlix
