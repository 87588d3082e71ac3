// harlix-inspect connect, the portrait page contents: a subscription's card read on a pinned
// clock (usage left with its bar, days left, the note of a group without rows, the renewal of an
// ended one whose support link has a scheme the opener refuses), the imported page's sections
// with their handles, a header tap folding one, a drop handed to the store, and the pills' taps.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// The members are built in the order they stand, so dir must stay first: each variable takes its
// path from it, and dir is destroyed only after them. Each test here creates one before it calls
// inspect.
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

// Runs the whole script in one process, so a later line sees the state the earlier ones left. The
// script goes in as one JSON object per line, and steps[i] holds the events printed for script[i].
// The checks are EXPECT since the ASSERT macros need a function that returns void.
std::vector<std::vector<Json>> inspect(const std::vector<Json>& script) {
    const std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "connect",
                                           "--no-motion"};
    std::string input;
    for (const Json& line : script) input += line.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<std::vector<Json>> steps;
    std::vector<Json> current;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const Json j = Json::parse(line);
        // The done line closes a step and is itself not kept, so a line that caused nothing leaves
        // an empty step and the numbering holds.
        if (j.contains("done")) {
            steps.push_back(current);
            current.clear();
        } else {
            current.push_back(j);
        }
    }
    EXPECT_EQ(steps.size(), script.size()) << r.output;
    // Pads a short run with empty steps, so the tests can index by script position after a failed
    // count: with nine lines and six answers, steps[6] to steps[8] are empty.
    steps.resize(script.size());
    return steps;
}

// Gives the value under the key, not the event around it, from the first event that has it. A
// missing key is recorded as a failure and the test goes on with null.
Json first(const std::vector<Json>& events, const char* key) {
    for (const Json& e : events) {
        if (e.contains(key)) return e[key];
    }
    ADD_FAILURE() << "no " << key << " event";
    return nullptr;
}

std::vector<Json> withKey(const std::vector<Json>& events, const char* key) {
    std::vector<Json> out;
    for (const Json& e : events) {
        if (e.contains(key)) out.push_back(e);
    }
    return out;
}

// The same octet and name give the same string each time, which the imported test needs: it names
// its rows by link in the list, in the imports and in the expected read-out.
std::string link(int octet, const std::string& name) {
    return "vless://11111111-2222-3333-4444-555555555555@192.0.2." + std::to_string(octet) +
           ":443?encryption=none&type=tcp#" + name;
}

Json row(int octet, const std::string& name) {
    return {{"remark", name}, {"uri", link(octet, name)}, {"ping", 40}};
}

// The update runs last, so a key in more is added or replaces one set here; the ended group gets
// its endedReason that way.
Json group(const std::string& id, const std::string& name, Json configs, Json more = Json::object()) {
    Json g = {{"id", id}, {"name", name}, {"kind", "customSub"}, {"configs", std::move(configs)}};
    g.update(more);
    return g;
}

Json lists(Json groups, Json imported = Json::array()) {
    return {{"op", "list"},
            {"state",
             {{"groups", std::move(groups)},
              {"imported", std::move(imported)},
              {"cacheLoaded", true},
              {"subsSettled", true}}}};
}

// The clock line sets the tool to this second count and the expiry is written relative to it, so
// the days left do not depend on the day of the run.
constexpr long long kNow = 1'800'000'000;
// The long long type keeps 10 * kGiB, which is 10,737,418,240, from overflowing a 32-bit int.
constexpr long long kGiB = 1LL << 30;

// Subscription ids u and x go with the groups sub_u and sub_x, so the other two groups have no
// usage or expiry to show. Steps 0 to 3 set the scene, and steps 4 to 8 ask for one card each.
TEST(InspectConnectCards, ACardReadOnAPinnedClock) {
    DataHome home;
    const Json groups = Json::array({
        group("sub_u", "Usage", Json::array({row(1, "A"), row(2, "B")})),
        group("sub_e", "Empty", Json::array()),
        group("sub_x", "Ended", Json::array({row(3, "C")}), {{"endedReason", "expired"}}),
        group("sub_p", "Plain", Json::array({row(4, "D"), row(5, "E"), row(6, "F")})),
    });
    const auto steps = inspect({
        lists(groups),
        {{"op", "clock"}, {"epoch", kNow}},
        {{"op", "subs"},
         {"items", Json::array({
                       {{"id", "u"},
                        {"name", "Usage"},
                        {"url", "https://s.example/u"},
                        {"usedBytes", 7 * kGiB},
                        {"totalBytes", 10 * kGiB},
                        {"expireEpoch", kNow + 50 * 3600}},
                       {{"id", "x"},
                        {"name", "Ended"},
                        {"url", "https://s.example/x"},
                        {"supportUrl", "ftp://seller.example/help"}},
                   })}},
        {{"op", "fetch"}, {"group", "sub_e"}, {"state", "unreachable"}},
        {{"op", "card"}, {"group", "sub_u"}},
        {{"op", "card"}, {"group", "sub_e"}},
        {{"op", "card"}, {"group", "sub_x"}},
        {{"op", "card"}, {"group", "sub_p"}},
        {{"op", "card"}, {"group", "sub_nothing"}},
    });
    const Json usage = first(steps[4], "card");
    // 10 GiB less the 7 used leaves 3, and 50 hours is two days and two hours, which counts up to
    // 3 days.
    EXPECT_EQ(usage["meta"]["text"], "3 GB · 3 days left");
    EXPECT_EQ(usage["meta"]["tone"], "warningTone") << "under three days";
    // The bar shows what is left, 3 of 10, and has its own tone: the text warns about the time
    // while the bar stays at success for the traffic.
    EXPECT_NEAR(usage["meta"]["bar"]["fraction"].get<double>(), 0.3, 1e-9);
    EXPECT_EQ(usage["meta"]["bar"]["tone"], "successTone");
    EXPECT_EQ(usage["renew"], nullptr);
    EXPECT_EQ(usage["note"], nullptr);

    const Json empty = first(steps[5], "card");
    EXPECT_EQ(empty["note"]["key"], "subFetchUnreachable");
    EXPECT_EQ(empty["note"]["spinner"], false);

    const Json ended = first(steps[6], "card");
    EXPECT_EQ(ended["meta"]["tone"], "dangerTone");
    // No byte counts were given for this one, yet the bar is drawn, full and in the danger tone.
    EXPECT_EQ(ended["meta"]["bar"], Json({{"fraction", 1.0}, {"tone", "dangerTone"}}));
    EXPECT_EQ(ended["renew"], "ask") << "an ftp support link is no link to open";

    const Json plain = first(steps[7], "card");
    // Without a subscription record the text falls back to the number of rows, D, E and F.
    EXPECT_EQ(plain["meta"]["text"], "3 configs");
    EXPECT_EQ(plain["meta"]["bar"], nullptr);
    EXPECT_TRUE(first(steps[8], "error").is_string());
}

// The list gives the rows and the imports lines say which group holds each link, so the sections
// come from joining the two by uri.
TEST(InspectConnectCards, TheImportedPageItsFoldsAndItsDrops) {
    DataHome home;
    const Json imported = Json::array({row(11, "P"), row(12, "Q"), row(13, "R"), row(14, "S")});
    const auto steps = inspect({
        lists(Json::array({group("sub_1", "Mine", Json::array({row(1, "A")}))}), imported),
        {{"op", "imports"},
         {"configs", Json::array({{{"uri", link(11, "P")}, {"groupId", "g1"}},
                                  {{"uri", link(12, "Q")}, {"groupId", "g1"}},
                                  {{"uri", link(13, "R")}, {"groupId", "g1"}},
                                  {{"uri", link(14, "S")}, {"groupId", "gone"}}})},
         {"groups", Json::array({{{"id", "g1"}, {"name", "Work"}}, {{"id", "g2"}, {"name", ""}}})}},
        {{"op", "imported"}},
        {{"op", "section"}, {"key", "impgrp_g1"}},
        {{"op", "imported"}},
        {{"op", "reorder"}, {"group", "g1"}, {"from", 2}, {"to", 0}},
        {{"op", "reorder"}, {"group", "g1"}, {"from", 1}, {"to", 1}},
        {{"op", "imports"},
         {"configs", Json::array({{{"uri", link(11, "P")}, {"groupId", ""}},
                                  {{"uri", link(12, "Q")}, {"groupId", ""}}})},
         {"groups", Json::array()}},
        {{"op", "imported"}},
    });
    const Json page = first(steps[2], "imported");
    EXPECT_EQ(page["empty"], false);
    ASSERT_EQ(page["sections"].size(), 3u) << page.dump();
    const Json work = page["sections"][0];
    EXPECT_EQ(work["key"], "impgrp_g1");
    EXPECT_EQ(work["label"], "Work");
    EXPECT_EQ(work["count"], 3);
    EXPECT_EQ(work["collapsed"], false);
    // drag is the row's place within its own group, P 0, Q 1 and R 2, the same number a reorder
    // line gives as from.
    EXPECT_EQ(work["rows"][2], Json({{"uri", link(13, "R")}, {"drag", 2}}));
    EXPECT_EQ(page["sections"][1]["rows"].size(), 0u) << "a group without rows";
    EXPECT_EQ(page["sections"][2]["key"], "impgrp_") << "the link of a deleted group";
    EXPECT_EQ(page["sections"][2]["rows"][0]["uri"], link(14, "S"));

    // Folded, the section lists no rows: the read-out is the page's rows as they are drawn.
    const Json folded = first(steps[4], "imported");
    EXPECT_EQ(folded["sections"][0]["collapsed"], true);
    // Folding hides the rows but not their number, and the last section keeps its own row.
    EXPECT_EQ(folded["sections"][0]["count"], 3);
    EXPECT_EQ(folded["sections"][0]["rows"], Json::array());
    EXPECT_EQ(folded["sections"][2]["rows"].size(), 1u);
    // The arguments are group, from and to: R goes from place 2 to the front.
    EXPECT_EQ(first(steps[5], "reorderInGroup"), Json::array({"g1", 2, 0}));
    EXPECT_EQ(first(steps[5], "applyLocalOrder"), true);
    EXPECT_TRUE(withKey(steps[6], "reorderInGroup").empty()) << "a drop in place moves nothing";

    // Without import groups: one card of every row, handles only on the rows the store holds.
    const Json plain = first(steps[8], "imported");
    ASSERT_EQ(plain["sections"].size(), 1u) << plain.dump();
    // The list still has four rows while the second imports line holds only P and Q, so R and S
    // are shown without a handle.
    EXPECT_EQ(plain["sections"][0]["count"], 4);
    EXPECT_EQ(plain["sections"][0]["rows"], Json::array({{{"uri", link(11, "P")}, {"drag", 0}},
                                                         {{"uri", link(12, "Q")}, {"drag", 1}},
                                                         {{"uri", link(13, "R")}, {"drag", nullptr}},
                                                         {{"uri", link(14, "S")}, {"drag", nullptr}}}));
}

// Pill 1 is not the shown page at first, so the first tap turns the page and the second one finds
// it already shown. Pill 7 is out of range with two groups.
TEST(InspectConnectCards, APillsTapsAndLongPress) {
    DataHome home;
    const Json groups = Json::array({group("sub_1", "One", Json::array({row(1, "A")})),
                                     group("sub_2", "Two", Json::array({row(2, "B")}))});
    const auto steps = inspect({
        lists(groups),
        {{"op", "window"}, {"w", 360}, {"h", 750}},
        {{"op", "pill"}, {"index", 1}, {"how", "tap"}},
        {{"op", "pages"}},
        {{"op", "pill"}, {"index", 1}, {"how", "tap"}},
        {{"op", "pill"}, {"index", 0}, {"how", "long"}},
        {{"op", "pill"}, {"index", 7}},
    });
    // Comparing the whole vector also checks the count, so a second haptic on the same tap would
    // fail.
    EXPECT_EQ(withKey(steps[2], "haptic"), std::vector<Json>{Json({{"haptic", "selection"}})});
    EXPECT_TRUE(withKey(steps[2], "action").empty());
    EXPECT_EQ(first(steps[3], "pages")["index"], 1);
    // The shown pill tapped again, and any long press, hand the index to the owner.
    EXPECT_EQ(withKey(steps[4], "haptic"), std::vector<Json>{Json({{"haptic", "medium"}})});
    EXPECT_EQ(first(steps[4], "action"), "onSubPill");
    EXPECT_EQ(withKey(steps[4], "action").at(0)["args"], Json::array({1}));
    // The long press on pill 0 comes while page 1 is shown, so what is handed over is the pressed
    // index, not the shown one.
    EXPECT_EQ(withKey(steps[5], "action").at(0)["args"], Json::array({0}));
    EXPECT_TRUE(first(steps[6], "error").is_string());
}

}  // namespace
}  // namespace harlix
