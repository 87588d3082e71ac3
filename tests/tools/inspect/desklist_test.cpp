// harlix-inspect desklist through the built program: lists given as JSON lines, a search typed
// from a focused row, a double click on the list's clock, and a drop turned into the store's calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Each test hands run() a list of JSON operations, which reach one child process as lines on its
// input, and gets back one group of output lines per operation. An index into the result is
// therefore the position of the operation in its list, and inserting an operation shifts the
// indexes after it. State carries over inside a run: the configs, the tab, the search, the focus
// and an open menu all come from earlier operations. words() flattens a printed view, so a whole
// screen compares as a short list of strings.
const std::string kA = "vless://11111111-2222-3333-4444-555555555555@alpha.example.com:443#Alpha";
const std::string kB = "trojan://pw@beta.example.com:443#Beta";
const std::string kC = "trojan://pw@gamma.example.com:443#Gamma";

// Every output line of a run, grouped by the op that made it (up to its {"done": i}).
std::vector<std::vector<Json>> run(const std::vector<std::string>& options, const std::vector<Json>& ops) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "desklist"};
    args.insert(args.end(), options.begin(), options.end());
    std::string input;
    // dump() without an indent writes no line breaks and escapes those inside strings, so one
    // operation stays one input line.
    for (const Json& o : ops) input += o.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    // EXPECT and not ASSERT: the fatal kind returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(r.code, 0) << r.errors;
    // One group is open from the start, and the open group is the last one. That makes size() - 1
    // the number of the operation being answered: the first done line finds size 1 and has to
    // carry 0.
    std::vector<std::vector<Json>> out(1);
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);) {
        Json j = Json::parse(line);
        if (j.contains("done")) {
            EXPECT_EQ(j["done"].get<int>(), int(out.size()) - 1);
            out.emplace_back();
        } else {
            out.back().push_back(std::move(j));
        }
    }
    // The last done line has opened a group that no operation fills. Two operations leave three
    // groups here and two after the pop.
    out.pop_back();
    // A mismatch is reported but the result is still returned, so the tests reach for lines with
    // at(), which throws on an empty group.
    EXPECT_EQ(out.size(), ops.size()) << r.output;
    return out;
}

// The blocks of a view in short words.
std::vector<std::string> words(const Json& view) {
    std::vector<std::string> out;
    for (const Json& b : view["blocks"]) {
        const std::string kind = b["kind"];
        // A row with a drag number reads "R Alpha @0"; with a null one the suffix is left out, as
        // in "R Beta". Comparing words thus also checks which rows can be dragged.
        if (kind == "header")
            out.push_back("H " + b["title"].get<std::string>() + " " + std::to_string(b["count"].get<int>()));
        else if (kind == "row")
            out.push_back("R " + b["title"].get<std::string>() +
                          (b["drag"].is_null() ? "" : " @" + std::to_string(b["drag"].get<int>())));
        else
            out.push_back(kind + (b.contains("text") ? " " + b["text"].get<std::string>() : ""));
    }
    return out;
}

// Two configs belong to the group Work; the third names a group that is not in the list, and the
// view shows it under Ungrouped.
const Json kImported = {{"imported",
                         {{"configs",
                           {{{"id", "1"}, {"uri", kA}, {"groupId", "g1"}},
                            {{"id", "2"}, {"uri", kB}, {"groupId", "g1"}},
                            {{"id", "3"}, {"uri", kC}, {"groupId", "gone"}}}},
                          {"groups", {{{"id", "g1"}, {"name", "Work"}}}}}}};

TEST(InspectDesklist, ConfigsTabSearchAndDrop) {
    const auto out = run({"--width", "1400"}, {kImported,
                                               {{"tab", "imported"}},
                                               {{"show", true}},
                                               {{"drop", {{"group", "g1"}, {"from", 0}, {"to", 1}}}},
                                               {{"search", "troj"}},
                                               {{"show", true}},
                                               {{"drop", {{"group", "g1"}, {"from", 0}, {"to", 1}}}}});
    const Json& view = out[2].at(0)["view"];
    EXPECT_EQ(view["sideGap"].get<double>(), 210.0);
    // Drag numbers start again at 0 in each group, so a drop has to name its group besides its two
    // positions.
    EXPECT_EQ(words(view), (std::vector<std::string>{"H Work 2", "R Alpha @0", "R Beta @1", "H Ungrouped 1",
                                                     "R Gamma @0"}));
    // The order of the two calls counts: first the move inside the group, then the order applied
    // to the shown configs.
    ASSERT_EQ(out[3].size(), 2u);
    EXPECT_EQ(out[3][0]["call"], "ImportedConfigsController::reorderInGroup");
    EXPECT_EQ(out[3][0]["args"], Json::array({"g1", 0, 1}));
    EXPECT_EQ(out[3][1]["call"], "ConfigsController::applyLocalOrder");
    // "troj" is in none of the titles; the two rows left are those whose links begin with trojan.
    // Headers count the matches only, and the rows lose their drag numbers.
    EXPECT_EQ(words(out[5].at(0)["view"]),
              (std::vector<std::string>{"H Work 1", "R Beta", "H Ungrouped 1", "R Gamma"}));
    // The same drop went through as operation 3; only the search typed since then makes the
    // difference.
    ASSERT_EQ(out[6].size(), 1u);
    EXPECT_EQ(out[6][0]["refused"], "no move") << "no reorder while searching";
}

TEST(InspectDesklist, ClicksAndKeys) {
    // The clicks carry their own times in "at", so the double-click limit is tested to the
    // millisecond without waiting.
    const auto out = run({}, {kImported,
                              {{"tab", "imported"}},
                              {{"click", {{"section", "imported"}, {"uri", kA}, {"at", 1000}}}},
                              {{"click", {{"section", "imported"}, {"uri", kA}, {"at", 1419}}}},
                              {{"click", {{"section", "imported"}, {"uri", kB}, {"at", 5000}}}},
                              {{"click", {{"section", "imported"}, {"uri", kB}, {"at", 5420}}}},
                              {{"key", {{"key", "G"}, {"focus", {{"section", "imported"}, {"uri", kB}}}}}},
                              {{"show", true}},
                              {{"key", {{"key", "Esc"}, {"focus", "search"}}}},
                              {{"key", {{"key", "Down"}, {"focus", nullptr}}}},
                              {{"key", {{"key", "Del"}, {"focus", nullptr}}}}});
    auto callOf = [](const std::vector<Json>& lines) { return lines.at(0)["call"].get<std::string>(); };
    EXPECT_EQ(callOf(out[2]), "ConnectScreenState::_onConfigTap");
    // 1419 - 1000 = 419 still makes a double click, while 5420 - 5000 = 420 below is a second
    // single tap: the limit itself is already too late.
    EXPECT_EQ(callOf(out[3]), "ConnectScreenState::_activateRow") << "419 ms apart";
    EXPECT_EQ(callOf(out[4]), "ConnectScreenState::_onConfigTap");
    EXPECT_EQ(callOf(out[5]), "ConnectScreenState::_onConfigTap") << "420 ms apart";
    // A letter on a row goes to the search, which narrows the tab.
    EXPECT_EQ(out[6].at(1)["focus"], "search");
    const Json& view = out[7].at(0)["view"];
    EXPECT_EQ(view["search"], "g");
    // The key G arrives as a small g. Only Gamma has that letter in its title or link, and Work
    // disappears with its header because none of its rows match.
    EXPECT_EQ(words(view), (std::vector<std::string>{"H Ungrouped 1", "R Gamma"}));
    // Escape empties it and hands the focus back to the row.
    EXPECT_EQ(out[8].at(1)["focus"], "dimp_g1_" + kB);
    // With a null focus in the operation, Down starts from the row that Escape returned to. That
    // is Beta, the last row of Work, so the next stop is the Ungrouped header, whose id ends in an
    // empty group id.
    EXPECT_EQ(out[9].at(1)["focus"], "impgrp_");
    EXPECT_EQ(out[10].at(0)["key"], "passed") << "a header has no delete";
}

TEST(InspectDesklist, SubscriptionsAndRefusals) {
    // A refused operation is an ordinary output line: run() still expects its done line and exit
    // code 0, so the three refusals can share one list with the working steps.
    const auto out = run({}, {{{"subs",
                                {{{"id", "sub_1"}, {"name", "One"}, {"uris", {kA, kB}}},
                                 {{"id", "sub_2"}, {"name", "Two"}, {"uris", Json::array()}}}}},
                              {{"fetch", {{"group", "sub_2"}, {"state", "fetching"}}}},
                              {{"chip", "sub_2"}},
                              {{"show", true}},
                              {{"tab", "home"}},
                              {{"click", {{"section", "sub_1"}, {"uri", kC}, {"at", 0}}}},
                              {{"bogus", 1}}});
    // The chip leaves only the second group on screen. It has no links, and the note comes from
    // the fetch state set two operations earlier.
    EXPECT_EQ(words(out[3].at(0)["view"]),
              (std::vector<std::string>{"chips", "H Two 0", "note ⏳ Fetching servers…"}));
    EXPECT_EQ(out[4].at(0)["error"], "no such tab");
    // The section exists, but kC is not among its links.
    EXPECT_EQ(out[5].at(0)["error"], "no such row");
    EXPECT_EQ(out[6].at(0)["error"], "unknown op");
}

TEST(InspectDesklist, MenusAndTheirPicks) {
    // A pick acts on the menu opened before it, so the menu is opened again for the second delete.
    // "answers" holds the replies to the dialogs the pick will raise.
    const auto out = run({}, {kImported,
                              {{"tab", "imported"}},
                              {{"menu", {{"section", "imported"}, {"uri", kA}, {"point", true}}}},
                              {{"pick", {{"key", "delete"}, {"answers", Json::array({false})}}}},
                              {{"menu", {{"section", "imported"}, {"uri", kA}, {"point", true}}}},
                              {{"pick", {{"key", "delete"}, {"answers", Json::array({true})}}}},
                              {{"menu", {{"section", "imported"}, {"uri", kA}, {"point", false}}}},
                              {{"addmenu", true}},
                              {{"pick", {{"n", 2}}}}});
    std::vector<std::string> keys;
    for (const Json& e : out[2].at(0)["menu"])
        keys.push_back(e["key"].get<std::string>() + (e["danger"] ? "!" : ""));
    EXPECT_EQ(keys, (std::vector<std::string>{"connect", "ping", "selectSeveral", "copyUri", "showQr",
                                              "editConfig", "moveToGroup", "delete!"}));
    // Delete asks first; refused, nothing runs.
    ASSERT_EQ(out[3].size(), 1u);
    EXPECT_EQ(out[3][0]["dialog"]["confirmLabel"], "Delete");
    // One line more than in the refused run: the call follows the dialog.
    ASSERT_EQ(out[5].size(), 2u);
    EXPECT_EQ(out[5][1]["call"], "RowActions::delete");
    EXPECT_EQ(out[6].at(0)["sheet"], "configActions") << "no point: the sheet";
    std::vector<int> numbers;
    for (const Json& e : out[7].at(0)["menu"]) numbers.push_back(e["n"].get<int>());
    // The entries of this menu are numbered from 0 and picked by number, so the pick of 2 below
    // takes the third.
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(out[8].at(0)["call"], "ImportedConfigsController::createGroup");
}

}  // namespace
}  // namespace harlix
