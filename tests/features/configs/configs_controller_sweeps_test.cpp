/*
 * Tests the sweeps that measure the whole list, chosen rows or a single row, and how they wait
 * for, interrupt or give way to each other. Each test starts from one known list, holds a sweep
 * open by leaving its batch unanswered, and then checks flags, latencies, order and stall marks at
 * that moment and after the end. `scripted.batches` counts the sweeps that really began measuring.
 * refresh() takes two switches, automatic first and forced second, and much of the behaviour here
 * depends on them.
 */
#include "features/configs/configs_bench.h"
#include "support/tcp_listener.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::ConfigsBench;
using test::Started;
using test::startTask;
using test::startVoid;
using test::vlessLink;

using Rows = std::vector<std::string>;

const QString a1 = vlessLink("198.51.100.1", "A1");
const QString a2 = vlessLink("198.51.100.2", "A2");
const QString a3 = vlessLink("198.51.100.3", "A3");
const QString info = test::infoLink("Traffic");
const QString h1 = vlessLink("203.0.113.9", "H1");

// One subscription "a" (a1 90, a2 40, a3 never measured, an information line) and one
// hand-added row h1 at 15 ms.
class Sweeps : public ConfigsBench {
protected:
    // The subscription lists a1 before a2, but the list shows a2 first because its cached 40 ms
    // beats 90 ms. Batches in cached order therefore start with a2, while those after a rebuild
    // from the store start with a1. A test passes a url only when it needs the download to behave
    // in a certain way.
    void startList(const std::string& subUrl = "") {
        start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1, a2, a3, info}, subUrl)})},
               {importedKey(), test::importedDoc({h1})},
               {cacheKey(),
                test::cacheDoc({test::cacheGroup("sub_a", {test::cacheRow(a1, 90), test::cacheRow(a2, 40),
                                                           test::cacheRow(a3, std::nullopt),
                                                           test::cacheRow(info, std::nullopt)})},
                               {test::cacheRow(h1, 15)})}});
        ASSERT_EQ(group(0), (Rows{"A2 40", "A1 90", "A3 -", "Traffic -"}));
    }
    void autoPing(bool on) { ASSERT_TRUE(test::await(settings->setAutoPing(on))); }
    // A pingTargets sweep that leaves the given verdicts behind.
    void stallMarks(const std::map<QString, QString>& verdicts) {
        // Both loops go through the map, so every target gets a verdict. As a side effect each row
        // also ends up with 50 ms, which later expectations have to take into account.
        std::vector<RowTarget> targets;
        for (const auto& [l, v] : verdicts) targets.push_back({QStringLiteral("sub_a"), l});
        // Counted relative to earlier batches, so the helper also works after other sweeps in the
        // same test.
        const size_t before = scripted.batches.size();
        auto run = startVoid(controller->pingTargets(targets));
        ASSERT_TRUE(batchCount(before + 1));
        auto b = scripted.last();
        for (const auto& [l, v] : verdicts) {
            b->result(l, 50);
            b->stall(l, v);
        }
        b->end();
        ASSERT_TRUE(waitFor([&] { return run.done(); }));
        flushPublishes();
    }
    QMap<QString, QString> marks() const { return now().stalled; }
    // Looks at subscription groups and hand-added rows alike, since a full ping flags both.
    bool anyFlagged() const {
        for (const ConfigGroup& g : now().groups)
            for (const PingedConfig& r : g.configs)
                if (r.pinging) return true;
        for (const PingedConfig& r : now().importedConfigs)
            if (r.pinging) return true;
        return false;
    }
};

// Follows a full ping through its two phases: latencies until pinged(), then stall verdicts until
// end(). The list is sorted between the two and must not move again afterwards.
TEST_F(Sweeps, AFullPingFlagsEveryServerSortsAfterTheFirstPassAndKeepsThatOrder) {
    startList();
    autoPing(true);
    auto run = startVoid(controller->refresh());
    ASSERT_TRUE(batchCount(1));
    auto b = scripted.last();
    EXPECT_EQ(b->links, (QStringList{a2, a1, a3, h1}));  // the information line is never measured
    flushPublishes();
    EXPECT_TRUE(now().refreshing);
    EXPECT_TRUE(now().sweeping);
    EXPECT_EQ(group(0), (Rows{"A2 40 pinging", "A1 90 pinging", "A3 - pinging", "Traffic -"}));

    b->result(a3, 30);
    b->result(a1, std::nullopt);  // known before: keeps 90 while the sweep runs
    b->result(a2, 50);
    b->pinged();
    flushPublishes();
    // Sorted by 30, 50 and the retained 90. a1 is still flagged because its failure is not settled
    // until the sweep ends.
    EXPECT_EQ(group(0), (Rows{"A3 30", "A2 50", "A1 90 pinging", "Traffic -"}));
    EXPECT_FALSE(now().sweeping);         // released for the screens
    EXPECT_TRUE(controller->sweeping());  // but the runner stays busy
    EXPECT_TRUE(now().refreshing);

    b->stall(a2, QStringLiteral("stalled after 12 KB"));
    b->end();
    ASSERT_TRUE(waitFor([&] { return run.done(); }));
    EXPECT_FALSE(run.error->has_value());
    // One success: the known row that failed loses its latency; the order of the first pass stays.
    EXPECT_EQ(group(0), (Rows{"A3 30", "A2 50", "A1 -", "Traffic -"}));
    // h1 got no result at all, which is not a failure, so it keeps its 15 ms.
    EXPECT_EQ(importedRows(), (Rows{"H1 15"}));
    EXPECT_FALSE(now().refreshing);
    EXPECT_FALSE(now().sweeping);
    EXPECT_FALSE(controller->sweeping());
    // Only a2 got a verdict in the second phase, so it is the only marked row.
    EXPECT_EQ(marks(), (QMap<QString, QString>{{a2, QStringLiteral("stalled after 12 KB")}}));
    const Json cached = Json::parse(storedCache());
    // Index 2 is a1 in the new order: the cache holds both the sorted order and the cleared
    // latency.
    EXPECT_EQ(cached["groups"][0]["configs"][2]["ping"], Json(nullptr));
    EXPECT_EQ(cached["groups"][0]["configs"][0]["ping"], Json(30));
}

// When nothing succeeds, the failures are not believed and the old latencies stay; a single
// success is enough to make them count. The results are optional latencies, so an empty one is a
// failed measurement and a missing link is no result.
TEST_F(Sweeps, KnownLatenciesSurviveAFullPingWithoutASingleSuccess) {
    struct Case {
        const char* name;
        std::map<QString, std::optional<int>> results;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"every measurement fails", {{a1, {}}, {a2, {}}, {a3, {}}}, {"A2 40", "A1 90", "A3 -", "Traffic -"}},
        {"one success", {{a1, {}}, {a2, {}}, {a3, 70}}, {"A3 70", "A2 -", "A1 -", "Traffic -"}},
        {"no result at all", {}, {"A2 40", "A1 90", "A3 -", "Traffic -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startList();
        autoPing(true);
        auto run = startVoid(controller->refresh());
        ASSERT_TRUE(batchCount(1));
        for (const auto& [l, ms] : c.results) scripted.last()->result(l, ms);
        scripted.last()->end();
        ASSERT_TRUE(waitFor([&] { return run.done(); }));
        // In the case with one success a3 comes first at 70 ms although a2 had 40 before: pinged()
        // is not called here, and the failed rows lose their latency before the list is sorted.
        EXPECT_EQ(group(0), c.rows);
        EXPECT_FALSE(anyFlagged());
    }
}

// The bench starts with automatic pings off and this test leaves them off. A plain refresh obeys
// that setting, while the forced ones further down measure regardless of it.
TEST_F(Sweeps, WithoutAutomaticPingsARefreshMeasuresNothingAndEndsAtOnce) {
    startList();
    test::await(controller->refresh());
    EXPECT_TRUE(scripted.batches.empty());
    EXPECT_EQ(group(0), (Rows{"A2 40", "A1 90", "A3 -", "Traffic -"}));
    EXPECT_FALSE(now().refreshing);
    // It did publish refreshing on its way.
    bool was = false;
    // The flag goes up and down within the awaited call, so only the recorded states can show it.
    for (const ConfigsState& s : seen) was |= s.refreshing;
    EXPECT_TRUE(was);
}

// The full ping is due again at exactly 900 s: 899,000 ms is too early and 900,000 ms is enough.
// Only a full ping that ran to its end starts that interval, so after a cancelled one the next
// automatic refresh measures just 1 s later.
TEST_F(Sweeps, AnAutomaticRefreshSkipsTheFullPingWhileConnectedOrSoonAfterTheLastOne) {
    struct Case {
        const char* name;
        bool connected;
        bool fullPingBefore;   // a full ping ran to its end first
        bool cancelledBefore;  // a full ping was cancelled first
        std::chrono::milliseconds later;
        QStringList measured;  // by the automatic refresh; empty: no sweep at all
    };
    const std::vector<Case> cases = {
        {"connected", true, false, false, 0ms, {}},
        {"899 s after a full ping", false, true, false, 899'000ms, {}},
        {"900 s after a full ping", false, true, false, 900'000ms, {a2, a1, a3, h1}},
        {"after a cancelled full ping", false, false, true, 1'000ms, {a2, a1, a3, h1}},
        {"first after start", false, false, false, 0ms, {a2, a1, a3, h1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // start() does not reset the connection. The clock also runs on between cases, but each
        // case has a new controller that remembers no earlier full ping.
        connection = ConnectionView{};
        startList();
        autoPing(true);
        if (c.fullPingBefore || c.cancelledBefore) {
            auto first = startVoid(controller->refresh());
            ASSERT_TRUE(batchCount(1));
            if (c.cancelledBefore) {
                controller->cancelRefresh();
            } else {
                // Ends without any result, and still counts as a completed full ping.
                scripted.last()->end();
            }
            ASSERT_TRUE(waitFor([&] { return first.done(); }));
        }
        connection = ConnectionView{c.connected, c.connected ? std::optional<QString>(a1) : std::nullopt};
        // Moved after the first ping has ended, so the whole step lies between the two refreshes.
        monotonic += c.later;
        const size_t before = scripted.batches.size();
        auto run = startVoid(controller->refresh(true));
        // No sweep is expected, so the run has to end by itself without the test answering
        // anything.
        if (c.measured.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return run.done(); }));
            EXPECT_EQ(scripted.batches.size(), before);
            EXPECT_FALSE(now().refreshing);
            continue;
        }
        ASSERT_TRUE(batchCount(before + 1));
        EXPECT_EQ(scripted.last()->links, c.measured);
        scripted.last()->end();
        ASSERT_TRUE(waitFor([&] { return run.done(); }));
        EXPECT_FALSE(now().refreshing);
    }
}

// The cancelled sweep puts its marks back before the forced one lifts them, so a mark is not lost
// when one sweep takes over from another.
TEST_F(Sweeps, AForcedRefreshPreemptsARunningSweepWhichClearsItsFlagsAndRestoresItsMarks) {
    // Downloads go to a closed port and fail at once; the groups stay.
    startList("http://127.0.0.2:" + std::to_string(test::closedPort("127.0.0.2")) + "/a");
    stallMarks({{a1, QStringLiteral("stalled after 3 KB")}});
    auto targets = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a1}}));
    // The first batch came from stallMarks(), the second is this sweep, and the third will be the
    // forced refresh.
    ASSERT_TRUE(batchCount(2));
    auto first = scripted.last();
    EXPECT_TRUE(marks().isEmpty());  // lifted while a1 is measured again
    auto forced = startVoid(controller->refresh(false, true));
    ASSERT_TRUE(waitFor([&] { return targets.done(); }));
    EXPECT_TRUE(first->token.isCancelled());
    ASSERT_TRUE(batchCount(3));
    // Rebuilt from the store (its order), with a1's mark put back by the cancelled sweep and lifted
    // again by the full ping.
    EXPECT_EQ(scripted.last()->links, (QStringList{a1, a2, a3, h1}));
    EXPECT_TRUE(marks().isEmpty());
    scripted.last()->result(a1, 20);
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return forced.done(); }));
    // a1 has its new 20 ms and leads. a2 got no result in this sweep, so it keeps 40 ms even
    // though another row succeeded.
    EXPECT_EQ(group(0), (Rows{"A1 20", "A2 40", "A3 -", "Traffic -"}));
    EXPECT_FALSE(anyFlagged());
}

// Three requests are turned away here without cancelling or queueing anything. They are awaited
// directly, which would hang if one of them waited for the open batch.
TEST_F(Sweeps, AnAutomaticRefreshGivesWayToAnySweepAndAPlainOneToARunningRefresh) {
    startList();
    autoPing(true);
    auto targets = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a3}}));
    ASSERT_TRUE(batchCount(1));
    test::await(controller->refresh(true));  // returns at once, nothing cancelled
    EXPECT_FALSE(scripted.last()->token.isCancelled());
    EXPECT_EQ(scripted.batches.size(), 1u);
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return targets.done(); }));

    auto full = startVoid(controller->refresh());
    ASSERT_TRUE(batchCount(2));
    test::await(controller->refresh());      // refreshing: a plain refresh does nothing
    test::await(controller->refresh(true));  // nor an automatic one
    EXPECT_FALSE(scripted.last()->token.isCancelled());
    EXPECT_EQ(scripted.batches.size(), 2u);
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return full.done(); }));
}

TEST_F(Sweeps, TargetsWaitForTheRunningSweepAndAreMeasuredOnceWithoutInformationLines) {
    startList();
    autoPing(true);
    auto full = startVoid(controller->refresh());
    ASSERT_TRUE(batchCount(1));
    // The list names a1 twice, includes an information line and reaches the hand-added row through
    // the group id "imported". Two links should be left to measure.
    auto targets = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a1},
                                                      {QStringLiteral("sub_a"), info},
                                                      {QStringLiteral("sub_a"), a1},
                                                      {QStringLiteral("imported"), h1}}));
    // Gives the targets a chance to start too early; the batch count then shows that they are
    // waiting.
    test::settle();
    EXPECT_EQ(scripted.batches.size(), 1u);
    EXPECT_FALSE(scripted.last()->token.isCancelled());
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return full.done(); }));
    ASSERT_TRUE(batchCount(2));
    EXPECT_EQ(scripted.last()->links, (QStringList{a1, h1}));
    flushPublishes();
    // Only the target is flagged now, and its old latency stays visible until its own result
    // arrives.
    EXPECT_EQ(group(0), (Rows{"A2 40", "A1 90 pinging", "A3 -", "Traffic -"}));
    scripted.last()->result(a1, std::nullopt);  // a failure clears the latency at once
    scripted.last()->result(h1, 11);
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return targets.done(); }));
    // Unlike a full ping, a sweep of chosen rows needs no success elsewhere before it clears a
    // failed row, and it does not sort the list.
    EXPECT_EQ(group(0), (Rows{"A2 40", "A1 -", "A3 -", "Traffic -"}));
    EXPECT_EQ(importedRows(), (Rows{"H1 11"}));
}

// One cancel has to end both the running sweep and the request waiting behind it, which would
// otherwise start as soon as the first one ended.
TEST_F(Sweeps, CancelWhileTargetsWaitClearsTheirFlagsAndMeasuresNothing) {
    startList();
    autoPing(true);
    auto full = startVoid(controller->refresh());
    ASSERT_TRUE(batchCount(1));
    auto targets = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a3}}));
    test::settle();
    controller->cancelRefresh();
    ASSERT_TRUE(waitFor([&] { return full.done() && targets.done(); }));
    test::settle();
    // The second settle gives a leftover request time to start; the single batch is the cancelled
    // full ping.
    EXPECT_EQ(scripted.batches.size(), 1u);
    EXPECT_FALSE(anyFlagged());
    EXPECT_FALSE(now().refreshing);
    EXPECT_FALSE(controller->sweeping());
}

// Both rows begin with a mark and both marks are lifted by the full ping. Before the cancel a1
// gets a new verdict and a2 does not, so a1 must keep the new text and a2 must get its old one
// back.
TEST_F(Sweeps, ACancelledFullPingRestoresTheMarksItLiftedUnlessANewVerdictCame) {
    startList();
    stallMarks({{a1, QStringLiteral("stalled after 1 KB")}, {a2, QStringLiteral("stalled after 2 KB")}});
    const std::string cacheBefore = storedCache();
    autoPing(true);
    auto full = startVoid(controller->refresh());
    // The second batch, because stallMarks() has already used one.
    ASSERT_TRUE(batchCount(2));
    EXPECT_TRUE(marks().isEmpty());
    scripted.last()->result(a2, 35);
    scripted.last()->stall(a1, QStringLiteral("stalled after 7 KB"));
    controller->cancelRefresh();
    ASSERT_TRUE(waitFor([&] { return full.done(); }));
    flushPublishes();
    EXPECT_EQ(marks(), (QMap<QString, QString>{{a1, QStringLiteral("stalled after 7 KB")},
                                               {a2, QStringLiteral("stalled after 2 KB")}}));
    EXPECT_FALSE(anyFlagged());
    EXPECT_FALSE(now().refreshing);
    // Not sorted again, but the result that came is kept and written.
    EXPECT_EQ(group(0), (Rows{"A2 35", "A1 50", "A3 -", "Traffic -"}));
    // The cache held 50 ms for a2 from stallMarks() and now holds the 35 ms that came in before
    // the cancel.
    EXPECT_NE(storedCache(), cacheBefore);
}

TEST_F(Sweeps, ACancelDuringTheDownloadEndsTheRefreshWithoutMeasuring) {
    test::TcpListener silent("127.0.0.2");  // takes the connection and never answers
    ASSERT_TRUE(silent.ok()) << silent.error();
    startList("http://" + silent.target() + "/a");
    auto forced = startVoid(controller->refresh(false, true));
    ASSERT_TRUE(waitFor([&] { return now().refreshing; }));
    // Lets the refresh get on with its download, so the cancel arrives while it waits for an
    // answer that never comes.
    test::settle();
    controller->cancelRefresh();
    ASSERT_TRUE(waitFor([&] { return forced.done(); }));
    // A cancel is a normal end for the caller, not an error.
    EXPECT_FALSE(forced.error->has_value());
    EXPECT_TRUE(scripted.batches.empty());
    EXPECT_FALSE(now().refreshing);
    EXPECT_FALSE(anyFlagged());
    EXPECT_EQ(group(0), (Rows{"A2 40", "A1 90", "A3 -", "Traffic -"}));
    EXPECT_FALSE(controller->sweeping());
}

TEST_F(Sweeps, AForcedRefreshGivesUpASlowSubscriptionAndMeasuresItsGroupAsStored) {
    test::TcpListener silent("127.0.0.2");  // takes the connection and never answers
    ASSERT_TRUE(silent.ok()) << silent.error();
    // Must come before startList(), because start() copies the limit into the controller's parts.
    slowSubscription = 300ms;
    startList("http://" + silent.target() + "/a");
    auto forced = startVoid(controller->refresh(false, true));
    ASSERT_TRUE(batchCount(1));
    // The store's rows, in its order, with their latencies.
    EXPECT_EQ(scripted.last()->links, (QStringList{a1, a2, a3, h1}));
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return forced.done(); }));
    EXPECT_FALSE(forced.error->has_value());
    // The batch ran in the store's order, but its end sorts the rows by their kept latencies, so
    // a2 leads again.
    EXPECT_EQ(group(0), (Rows{"A2 40", "A1 90", "A3 -", "Traffic -"}));
    EXPECT_FALSE(now().refreshing);
}

// An error thrown while measuring passes through refresh() to its caller, yet the flags and the
// refreshing state still have to be cleared on the way out.
TEST_F(Sweeps, AFailingMeasuringEngineReachesTheCallerAndLeavesTheListIdle) {
    startList();
    autoPing(true);
    auto full = startVoid(controller->refresh());
    ASSERT_TRUE(batchCount(1));
    scripted.last()->fail("engine did not start");
    ASSERT_TRUE(waitFor([&] { return full.done(); }));
    ASSERT_TRUE(full.error->has_value());
    EXPECT_EQ(**full.error, "engine did not start");
    EXPECT_FALSE(now().refreshing);
    EXPECT_FALSE(anyFlagged());
    // Later automatic refreshes still run.
    auto again = startVoid(controller->refresh(true));
    ASSERT_TRUE(batchCount(2));
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return again.done(); }));
}

// Two requests flag the same row here, and the end of one must not clear the flag of the other.
// The single ping waits for the full ping before it measures.
TEST_F(Sweeps, ASinglePingInsideARefreshKeepsItsRowFlaggedUntilItsOwnResult) {
    startList();
    autoPing(true);
    auto full = startVoid(controller->refresh());
    ASSERT_TRUE(batchCount(1));
    auto one = startTask(controller->pingOne(QStringLiteral("sub_a"), a3));
    // The full ping's own result for a3 is shown, 44 ms, but it does not answer the single ping.
    scripted.last()->result(a3, 44);
    scripted.last()->pinged();
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return full.done(); }));
    flushPublishes();
    // The refresh has cleared its flags, not the single ping's.
    EXPECT_EQ(group(0), (Rows{"A2 40", "A3 44 pinging", "A1 90", "Traffic -"}));
    ASSERT_TRUE(waitFor([&] { return !scripted.singles.empty(); }));
    EXPECT_EQ(scripted.singles[0]->link, a3);
    scripted.singles[0]->answer(PingResult::ok(12));
    ASSERT_TRUE(waitFor([&] { return one.done(); }));
    // The task itself returned a value, and that value is an empty optional: there is no failure
    // text to show.
    EXPECT_EQ(**one.value, std::nullopt);
    // 12 ms is now the lowest latency, yet the row stays second, since a single ping does not sort
    // the list.
    EXPECT_EQ(group(0), (Rows{"A2 40", "A3 12", "A1 90", "Traffic -"}));
}

// An empty optional means there is nothing to report, either because a latency came or because
// nothing was measured. A failure without text gives an optional holding an empty string, which is
// a different result. A measurement that throws is turned into its message and does not reach the
// caller as an error.
TEST_F(Sweeps, ASinglePingGivesTheFailureTextOrNone) {
    struct Case {
        const char* name;
        QString group, link;
        std::optional<PingResult> answer;  // none: the measurement throws
        std::optional<QString> result;
        std::string row;  // a2's row afterwards
    };
    const QString sub = QStringLiteral("sub_a");
    const std::vector<Case> cases = {
        {"a latency", sub, a2, PingResult::ok(8), std::nullopt, "A2 8"},
        {"a failure with text", sub, a2, PingResult::failed(QStringLiteral("timeout")),
         QStringLiteral("timeout"), "A2 -"},
        {"a failure without text", sub, a2, PingResult{}, QString(), "A2 -"},
        {"the measurement throws", sub, a2, std::nullopt, QStringLiteral("probe broke"), "A2 -"},
        {"an information line", sub, info, {}, std::nullopt, "A2 40"},
        {"a row not listed", sub, vlessLink("198.51.100.99", "X"), {}, std::nullopt, "A2 40"},
        {"a group not listed", QStringLiteral("sub_zz"), a2, {}, std::nullopt, "A2 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting again brings a2 back to 40 ms and empties the recorded single pings, so the
        // wait below sees only this case's.
        startList();
        auto one = startTask(controller->pingOne(c.group, c.link));
        // Only cases with an answer or an expected text reach the measuring. For the last three
        // there is nothing to answer, and waiting for a single ping would fail.
        if (c.result || c.answer) {
            ASSERT_TRUE(waitFor([&] { return !scripted.singles.empty(); }));
            if (c.answer) {
                scripted.singles[0]->answer(*c.answer);
            } else {
                scripted.singles[0]->fail("probe broke");
            }
        }
        ASSERT_TRUE(waitFor([&] { return one.done(); }));
        ASSERT_TRUE(one.value->has_value());
        EXPECT_EQ(**one.value, c.result);
        // a2 can be read from the first place even after it lost its latency, because the order
        // does not change.
        EXPECT_EQ(group(0)[0], c.row);
        EXPECT_FALSE(anyFlagged());
    }
}

TEST_F(Sweeps, ACancelledSinglePingKeepsTheLatencyAndClearsTheFlag) {
    startList();
    auto targets = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a1}}));
    ASSERT_TRUE(batchCount(1));
    // The open sweep holds this ping back, so the cancel reaches it before its measurement has
    // begun.
    auto one = startTask(controller->pingOne(QStringLiteral("sub_a"), a2));
    test::settle();
    controller->cancelRefresh();
    ASSERT_TRUE(waitFor([&] { return one.done() && targets.done(); }));
    EXPECT_EQ(**one.value, std::nullopt);
    EXPECT_TRUE(scripted.singles.empty());
    // A cancel is not a failed measurement, so neither a1 nor a2 loses its latency, and no row is
    // left flagged.
    EXPECT_EQ(group(0), (Rows{"A2 40", "A1 90", "A3 -", "Traffic -"}));
}

}  // namespace
}  // namespace harlix
