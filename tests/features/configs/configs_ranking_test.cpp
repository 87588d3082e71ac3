/*
 * Checks the order in which servers are tried when one is picked automatically. The first two
 * tests call the ranking helpers on plain entries, with latency and marking supplied by lambdas.
 * The rest drive the controller's ranking through a bench: startList seeds subscriptions,
 * hand-added links and cached latencies, and a scripted runner decides what each sweep reports.
 * Links go in and names come out, so the expected lists stay readable. Cases build the list afresh
 * before they stall links, rank or change anything.
 */
#include "features/configs/configs_ranking.h"

#include "features/configs/configs_bench.h"
#include "vpn_core/parse/config_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::ConfigsBench;
using test::startTask;
using test::startVoid;
using test::vlessLink;

using Names = std::vector<std::string>;

std::vector<ConfigEntry> entriesOf(const std::vector<QString>& links) {
    std::vector<ConfigEntry> out;
    for (const QString& l : links) out.push_back(ConfigEntry{ConfigEntry::remarkFromUri(l), l});
    return out;
}
Names names(const std::vector<ConfigEntry>& entries) {
    Names out;
    for (const ConfigEntry& e : entries) out.push_back(toStd(e.remark));
    return out;
}
// The host number becomes the last part of the address, so two nodes with the same number but
// different names are different links to the same server.
QString node(const char* name, int host) { return vlessLink("198.51.100." + std::to_string(host), name); }

TEST(Ranking, LatencyFirstThenMeasuredBeforeUnmeasuredThenGivenOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::optional<int>> latency;  // by name; absent means none
        Names given;
        Names ranked;
    };
    // The tie case gives c before a, both at 40, and expects b, c, a: sorting ties by name would
    // put a first and fail. The zero case separates a latency of 0 from no latency at all.
    const std::vector<Case> cases = {
        {"lower latency first", {{"a", 90}, {"b", 20}, {"c", 50}}, {"a", "b", "c"}, {"b", "c", "a"}},
        {"unmeasured after measured, in their order",
         {{"b", 70}},
         {"a", "b", "c", "d"},
         {"b", "a", "c", "d"}},
        {"equal latencies keep the given order",
         {{"a", 40}, {"b", 10}, {"c", 40}},
         {"c", "a", "b"},
         {"b", "c", "a"}},
        {"nothing measured", {}, {"c", "b", "a"}, {"c", "b", "a"}},
        {"zero counts as measured", {{"b", 0}}, {"a", "b"}, {"b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> links;
        std::map<QString, std::optional<int>> byLink;
        int host = 1;
        for (const std::string& n : c.given) {
            const QString l = node(n.c_str(), host++);
            links.push_back(l);
            const auto it = c.latency.find(n);
            // Names without a latency still get an entry holding nullopt, because the lookup below
            // uses at(), which throws for a missing key.
            byLink[l] = it == c.latency.end() ? std::nullopt : it->second;
        }
        const auto ranked =
            rankByLatency(entriesOf(links), [&byLink](const QString& l) { return byLink.at(l); });
        EXPECT_EQ(names(ranked), c.ranked);
    }
}

// A true answer from the predicate removes an entry, but never the last ones: marking 0 and 2
// leaves b, while marking 0, 1 and 2 would leave nothing, so all three come back in their given
// order.
TEST(Ranking, MarkedEntriesGoUnlessEveryOneIsMarked) {
    const std::vector<QString> links{node("a", 1), node("b", 2), node("c", 3)};
    struct Case {
        const char* name;
        // Indexes into links, not host numbers.
        std::vector<int> marked;
        Names kept;
    };
    const std::vector<Case> cases = {
        {"none marked", {}, {"a", "b", "c"}},
        {"one marked", {1}, {"a", "c"}},
        {"all but one marked", {0, 2}, {"b"}},
        {"all marked: all kept in order", {0, 1, 2}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> marked;
        for (int i : c.marked) marked.insert(links[size_t(i)]);
        EXPECT_EQ(names(preferGreen(entriesOf(links), [&](const QString& l) { return marked.contains(l); })),
                  c.kept);
    }
}

// Group "a" (a1 80, a2 30, a3 unmeasured), group "b" (b1 10, and a row with a3's connection key
// but another name), and a hand-added h1 at 60.
const QString a1 = node("A1", 1);
const QString a2 = node("A2", 2);
const QString a3 = node("A3", 3);
const QString b1 = node("B1", 11);
// Same host number as a3, so only the name differs. Its cached 5 ms against a3's missing latency
// is what the reordering case further down depends on.
const QString a3Renamed = node("A3%20elsewhere", 3);
const QString h1 = vlessLink("203.0.113.9", "H1");
const QString info = test::infoLink("Traffic");

class AutoRank : public ConfigsBench {
protected:
    // Subscription "a" has its cache under the group id "sub_a", and targets and reorderings use
    // that id too. The hand-added h1 is cached in a list of its own, outside the groups.
    void startList() {
        start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1, a2, a3}),
                                          test::subEntry("b", "B", {b1, a3Renamed})})},
               {importedKey(), test::importedDoc({h1})},
               {cacheKey(),
                test::cacheDoc(
                    {test::cacheGroup("sub_a", {test::cacheRow(a1, 80), test::cacheRow(a2, 30),
                                                test::cacheRow(a3, std::nullopt)}),
                     test::cacheGroup("sub_b", {test::cacheRow(b1, 10), test::cacheRow(a3Renamed, 5)})},
                    {test::cacheRow(h1, 60)})}});
    }
    // Marks the link directly in the controller, so it counts as stalled before any ranking has
    // run a sweep.
    void stall(const QString& link) { controller->_markStalled(link, QStringLiteral("stalled after 4 KB")); }
};

TEST_F(AutoRank, CandidatesRankByTheListsLatenciesAvoidingStalledAndUnlistedOnes) {
    struct Case {
        const char* name;
        std::vector<QString> given;
        std::vector<QString> stalled;
        std::map<QString, std::optional<int>> measured;  // what the ranking's own sweep finds
        Names ranked;
    };
    // In the first case the cached values are 30 for A2, 60 for H1, 80 for A1 and none for A3. In
    // the second, a fresh 5 for a1 replaces its 80 and moves it ahead of A2. B1 is dropped despite
    // having the lowest latency, 10. The last case returns a link that is not listed at all, since
    // with one server there is nothing to rank.
    const std::vector<Case> cases = {
        {"by latency, the unmeasured last", {a1, a3, a2, h1}, {}, {}, {"A2", "H1", "A1", "A3"}},
        {"its own sweep's results count", {a1, a2}, {}, {{a1, 5}, {a2, std::nullopt}}, {"A1", "A2"}},
        {"a stalled one is dropped whatever its latency", {a2, a1, b1}, {b1}, {}, {"A2", "A1"}},
        {"all stalled: all kept, as given", {a1, a2}, {a1, a2}, {}, {"A1", "A2"}},
        {"an unlisted link goes, even with a listed connection key",
         {node("A2%20old", 2), a1},
         {},
         {},
         {"A1"}},
        {"information lines never count", {info, a1, a2}, {}, {}, {"A2", "A1"}},
        {"a single candidate comes back as it is", {info, node("Gone", 99)}, {}, {}, {"Gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startList();
        for (const QString& l : c.stalled) stall(l);
        // Taken after the setup, so the checks below count only batches started by the ranking.
        const size_t before = scripted.batches.size();
        // The sweep's own stall checks find the stalled ones stalled again.
        scripted.autoAnswer = [&c](test::ScriptedBatch& b) {
            for (const auto& [l, ms] : c.measured) b.result(l, ms);
            for (const QString& l : c.stalled) b.stall(l, QStringLiteral("stalled after 9 KB"));
        };
        const std::vector<ConfigEntry> ranked = test::await(controller->rankForAuto(entriesOf(c.given)));
        // The handler holds a reference to this case, so it is removed before the loop moves on.
        scripted.autoAnswer = nullptr;
        EXPECT_EQ(names(ranked), c.ranked);
        // Information lines are not servers: info, a1 and a2 count as two and cause one sweep,
        // while info and one node count as one and cause none.
        int servers = 0;
        for (const QString& l : c.given) servers += ConfigParser::isInfoUri(l) ? 0 : 1;
        if (servers >= 2) {
            // Measured first, through the runner, its rows found in their own groups.
            ASSERT_EQ(scripted.batches.size(), before + 1);
        } else {
            EXPECT_EQ(scripted.batches.size(), before);
        }
    }
}

// Each case ranks the same links twice with one change between, so an answer carried over from the
// first ranking would show up as the old order.
TEST_F(AutoRank, AChangedListIsRankedAsItIsNowNotAsTheLastRankingFoundIt) {
    const QString h2 = vlessLink("203.0.113.10", "H2");
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<QString> given;
        Names before;
        Names after;
    };
    // Before the reordering a3 has no latency and follows A1 at 80; afterwards group b's 5 ms puts
    // it first. In both editing cases the hand-added link ends up behind A1 although it was cached
    // at 60: after an edit it has no latency, even when the old link is restored.
    const std::vector<Case> cases = {
        // A3 is unmeasured in group a; group b's row with its connection key has 5 ms.
        {"groups reordered: a link's latency comes from the group now first",
         [this] {
             ASSERT_TRUE(test::await(
                 controller->reorderGroupsByIds({QStringLiteral("sub_b"), QStringLiteral("sub_a")})));
         },
         {a1, a3},
         {"A1", "A3"},
         {"A3", "A1"}},
        {"only a latency changed: the new one counts",
         [this] {
             scripted.autoAnswer = [](test::ScriptedBatch& b) { b.result(a1, 5); };
             test::await(controller->pingTargets({{QStringLiteral("sub_a"), a1}}));
         },
         {a1, a2},
         {"A2", "A1"},
         {"A1", "A2"}},
        {"a hand-added link edited in place: the old one goes, the new one is listed",
         [this, h2] {
             // The edit goes to the imported store rather than through the controller, so a soft
             // refresh follows it before the next ranking.
             ASSERT_TRUE(test::await(imported->updateUri(QStringLiteral("i1"), h2)));
             test::await(controller->softRefresh());
         },
         {h1, a1, h2},
         {"H1", "A1"},
         {"A1", "H2"}},
        {"a link edited away, ranked without it, then edited back: listed again",
         [this, h2] {
             ASSERT_TRUE(test::await(imported->updateUri(QStringLiteral("i1"), h2)));
             test::await(controller->softRefresh());
             // This ranking in the middle sees the list without h1, which must not keep h1 out
             // once it has been restored.
             EXPECT_EQ(names(test::await(controller->rankForAuto(entriesOf({h1, a1})))), (Names{"A1"}));
             ASSERT_TRUE(test::await(imported->updateUri(QStringLiteral("i1"), h1)));
             test::await(controller->softRefresh());
         },
         {h1, a1, h2},
         {"H1", "A1"},
         {"A1", "H1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startList();
        // The rankings' own sweeps find nothing new.
        scripted.autoAnswer = [](test::ScriptedBatch&) {};
        EXPECT_EQ(names(test::await(controller->rankForAuto(entriesOf(c.given)))), c.before);
        c.change();
        // The latency case installs its own answer for a1, so the empty one is put back and the
        // second ranking's sweep reports nothing new.
        scripted.autoAnswer = [](test::ScriptedBatch&) {};
        EXPECT_EQ(names(test::await(controller->rankForAuto(entriesOf(c.given)))), c.after);
        scripted.autoAnswer = nullptr;
    }
}

TEST_F(AutoRank, ARunningSweepIsWaitedForWithinTheBudgetAndNeverPreempted) {
    struct Case {
        const char* name;
        std::chrono::milliseconds sweepEndsAfter;
        bool endsBeforeRankGivesUp;
        bool measures;
    };
    const std::vector<Case> cases = {
        {"ends after 5 s: measured with what is left", 5'000ms, true, true},
        {"ends after 13.5 s: too little left to measure", 13'500ms, true, false},
        {"still running after 14 s", 14'000ms, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startList();
        // No automatic answer is set yet, so this batch stays open until the test ends it.
        auto sweep = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a3}}));
        ASSERT_TRUE(batchCount(1));
        auto rank = startTask(controller->rankForAuto(entriesOf({a1, a2})));
        test::settle();
        EXPECT_FALSE(rank.done());
        // Time is moved by hand, so the cases cover up to 14 s without waiting that long.
        monotonic += c.sweepEndsAfter;
        // Set only after the first batch has started, so it answers just the sweep that the
        // ranking may begin itself.
        scripted.autoAnswer = [](test::ScriptedBatch&) {};
        if (c.endsBeforeRankGivesUp) scripted.last()->end();
        ASSERT_TRUE(waitFor([&] { return rank.done(); }));
        // The order rests on the cached 30 and 80 and is the same whether or not the ranking got
        // to measure.
        EXPECT_EQ(names(**rank.value), (Names{"A2", "A1"}));
        EXPECT_FALSE(scripted.batches[0]->token.isCancelled());
        EXPECT_EQ(scripted.batches.size(), c.measures ? 2u : 1u);
        if (c.measures) {
            EXPECT_EQ(scripted.last()->links, (QStringList{a1, a2}));
        }
        // In the last case the other sweep is still open here, and its task has to finish before
        // the next case starts a new list.
        scripted.batches[0]->end();
        ASSERT_TRUE(waitFor([&] { return sweep.done(); }));
        scripted.autoAnswer = nullptr;
    }
}

// Nothing answers this sweep automatically and the test never ends it, so the ranking can finish
// only by running out of its 300 ms.
TEST_F(AutoRank, ItsOwnSweepStopsWhenTheBudgetRunsOut) {
    rankBudget = 300ms;
    startList();
    auto rank = startTask(controller->rankForAuto(entriesOf({a1, a2})));
    ASSERT_TRUE(batchCount(1));
    scripted.last()->result(a1, 7);  // one result came in time; the other never does
    ASSERT_TRUE(waitFor([&] { return rank.done(); }));
    EXPECT_TRUE(scripted.last()->token.isCancelled());
    // The 7 ms that arrived before the cut-off still counts: it replaces a1's cached 80 and beats
    // the 30 cached for a2.
    EXPECT_EQ(names(**rank.value), (Names{"A1", "A2"}));
    EXPECT_FALSE(controller->sweeping());
}

}  // namespace
}  // namespace harlix
