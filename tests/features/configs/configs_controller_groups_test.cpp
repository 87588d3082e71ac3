/*
 * Tests how single groups are added, fetched again and measured, with real downloads from a local
 * subscription server and scripted measuring. Most tests start a controller call without awaiting
 * it, wait until its batch shows up in `scripted`, answer or interrupt that batch, and then wait
 * for the call to end. The number and links of the batches show which sweeps ran and in what
 * order. Group ids are the subscription's id with "sub_" in front, while fetch states are keyed by
 * the bare id.
 */
#include "features/configs/configs_bench.h"
#include "support/subscription_server.h"
#include "support/tcp_listener.h"
#include "vpn_core/parse/config_parser.h"

#include <gtest/gtest.h>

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

using Rows = std::vector<std::string>;

const QString a1 = vlessLink("198.51.100.1", "A1");
const QString a2 = vlessLink("198.51.100.2", "A2");

// The links the server hands out, information lines included; servers() reduces them to the ones a
// batch is expected to measure.
QStringList served() {
    QStringList out;
    for (const std::string& l : test::SubscriptionServer::linkList()) out.append(QString::fromStdString(l));
    return out;
}
QStringList servers(const QStringList& links) {
    QStringList out;
    for (const QString& l : links)
        if (!ConfigParser::isInfoUri(l)) out.append(l);
    return out;
}

class Groups : public ConfigsBench {
protected:
    void SetUp() override {
        ConfigsBench::SetUp();
        ASSERT_TRUE(server.ok()) << server.error();
    }
    // Gives -1 for a group that is not listed, so check the result before casting it to size_t,
    // where it would turn into a huge index.
    int groupIndex(const QString& id) const {
        for (size_t i = 0; i < now().groups.size(); ++i)
            if (now().groups[i].id == id) return int(i);
        return -1;
    }
    QStringList ids() const {
        QStringList out;
        for (const ConfigGroup& g : now().groups) out.append(g.id);
        return out;
    }
    std::optional<QString> storedOrder() {
        return test::await(storage->read(QString::fromLatin1(kGroupOrderKey)));
    }
    // The one subscription other than "a".
    QString newSubId() const {
        for (const Subscription& s : *subs->state())
            if (s.id != QStringLiteral("a")) return s.id;
        return {};
    }

    test::SubscriptionServer server;
};

TEST_F(Groups, ALiveAddListsTheGroupFirstAtOnceThenFetchesAndMeasuresIt) {
    start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1})})},
           {QString::fromLatin1(kGroupOrderKey), QStringLiteral(R"({"order":["sub_a"]})")}});
    const QString url = QString::fromStdString(server.url("/raw-title"));
    // The leading spaces check that the link is trimmed; the end of the test adds the same link
    // with a trailing line break.
    auto add =
        startVoid(controller->addSubscriptionLive(QStringLiteral("Mine"), QStringLiteral("  ") + url, true));
    // Listed empty and fetching before the download has answered.
    ASSERT_TRUE(waitFor([&] { return ids().size() == 2; }));
    // The id is made by the store during the add, so it can be read only after the group is
    // listed.
    const QString id = newSubId();
    const QString groupId = QStringLiteral("sub_") + id;
    EXPECT_EQ(ids(), (QStringList{groupId, "sub_a"}));
    ASSERT_FALSE(fetchHistory.empty());
    // The history is needed here: by now the download may have ended and removed the state again.
    EXPECT_EQ(fetchHistory.front().value(id), QStringLiteral("fetching"));
    const std::optional<QString> order = storedOrder();
    ASSERT_TRUE(order.has_value());
    // A saved order exists in this test, so the new group is written into it at the front. Without
    // one nothing is saved, as the next test checks.
    EXPECT_EQ(Json::parse(toStd(*order)), (Json{{"order", Json::array({toStd(groupId), "sub_a"})}}));

    ASSERT_TRUE(batchCount(1));
    auto b = scripted.last();
    EXPECT_EQ(b->links, servers(served()));
    // The fetching state is gone as soon as measuring begins, not when the whole add ends.
    EXPECT_FALSE(fetchStates.contains(id));
    const int g = groupIndex(groupId);
    ASSERT_GE(g, 0);
    for (const PingedConfig& r : now().groups[size_t(g)].configs)
        EXPECT_EQ(r.pinging, !r.isInfo()) << toStd(r.entry.uri);
    // Results one by one, sorted when the first pass ends, and kept in that order.
    b->result(b->links[0], 90);
    b->result(b->links[1], 30);
    b->result(b->links[2], std::nullopt);
    // The end of the first pass sorts the group: 30 ms goes ahead of 90 ms, and the link that
    // failed comes after both.
    b->pinged();
    b->end();
    ASSERT_TRUE(waitFor([&] { return add.done(); }));
    const std::vector<PingedConfig>& rows = now().groups.at(size_t(groupIndex(groupId))).configs;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].entry.uri, b->links[1]);
    EXPECT_EQ(rows[1].entry.uri, b->links[0]);
    for (const PingedConfig& r : rows) EXPECT_FALSE(r.pinging);

    // The same link again, spaced differently, adds nothing.
    test::await(controller->addSubscriptionLive(QStringLiteral("Again"), url + QStringLiteral("\n"), true));
    EXPECT_EQ(subs->state()->size(), 2u);
    // The repeated add neither stores a second entry nor measures the known group again.
    EXPECT_EQ(scripted.batches.size(), 1u);
}

// Each case has the download fail in its own way and expects the matching fetch state. The group
// stays listed without rows, and the failure does not reach the caller as an error.
TEST_F(Groups, ALiveAddThatGetsNothingShowsWhyAndARetryFetchesUnderTheRunner) {
    struct Case {
        const char* name;
        std::string url;
        QString state;
    };
    const std::vector<Case> cases = {
        {"an empty answer", server.url("/empty"), QStringLiteral("empty")},
        {"a refused link", server.url("/status/404"), QStringLiteral("invalid")},
        {"a server error", server.url("/status/500"), QStringLiteral("failed")},
        {"nothing listening", server.unreachableUrl("/x"), QStringLiteral("unreachable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // start() leaves the fetch states alone, so the previous case's entries have to be removed
        // here.
        fetchStates.clear();
        start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1})})}});
        test::await(controller->addSubscriptionLive(QString(), QString::fromStdString(c.url), true));
        const QString id = newSubId();
        EXPECT_EQ(fetchStates.value(id), c.state);
        // The store puts a new subscription first.
        EXPECT_EQ(ids(), (QStringList{QStringLiteral("sub_") + id, "sub_a"}));
        EXPECT_TRUE(now().groups.at(0).configs.empty());
        // No saved order: a live add does not make one.
        EXPECT_EQ(storedOrder(), std::nullopt);

        // The retry pre-empts a running sweep, and is true even when it fails again.
        auto sweep = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a1}}));
        ASSERT_TRUE(batchCount(1));
        auto retry = startTask(controller->refreshGroup(QStringLiteral("sub_") + id));
        ASSERT_TRUE(waitFor([&] { return retry.done() && sweep.done(); }));
        // The sweep was never answered, so it could end only because the retry cancelled its
        // token.
        EXPECT_TRUE(scripted.batches[0]->token.isCancelled());
        EXPECT_EQ(**retry.value, true);
        EXPECT_EQ(fetchStates.value(id), c.state);
        // The download failed again and the group has no rows, so the retry had nothing to measure
        // and the one batch is the interrupted sweep.
        EXPECT_EQ(scripted.batches.size(), 1u);
    }
}

// An update whose sweep is cancelled has to tell who cancelled it. After another sweep it measures
// its group again; after the user's cancel or a newer update of the same group it stops. In all
// three cases it still returns true, because its download had succeeded.
TEST_F(Groups, AGroupUpdateRetriesOnlyWhenAnotherSweepPreemptedIt) {
    struct Case {
        const char* name;
        // What interrupts the update while its group is being measured.
        enum class By { forcedRefresh, userCancel, newerUpdate } by;
        std::vector<std::string> sweeps;  // what each batch measured, in order
    };
    const std::vector<Case> cases = {
        {"a forced refresh: retried after it", Case::By::forcedRefresh, {"group", "all", "group"}},
        {"the user's cancel: no retry", Case::By::userCancel, {"group"}},
        {"a newer update of the group: only that one", Case::By::newerUpdate, {"group", "group"}},
    };
    const QString url = QString::fromStdString(server.url("/raw-title"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hand-added row tells the full list's sweep from the group's.
        start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1, a2}, toStd(url))})},
               {importedKey(), test::importedDoc({vlessLink("203.0.113.9", "H1")})}});
        auto update = startTask(controller->refreshGroup(QStringLiteral("sub_a")));
        ASSERT_TRUE(batchCount(1));
        EXPECT_EQ(scripted.last()->links, servers(served()))  // downloaded anew before measuring
            << toStd(scripted.last()->links.join(u' '));
        // Left empty when the case does not use them, so the wait below passes over them.
        std::optional<test::Started<bool>> other;
        std::optional<test::Started<bool>> newer;
        // Every later sweep is answered at once.
        scripted.autoAnswer = [](test::ScriptedBatch& b) {
            for (const QString& l : b.links) b.result(l, 10);
        };
        switch (c.by) {
            case Case::By::forcedRefresh:
                // The arguments are automatic and forced: this refresh is not automatic, and being
                // forced it interrupts the running update.
                other = startVoid(controller->refresh(false, true));
                break;
            case Case::By::userCancel:
                controller->cancelRefresh();
                break;
            case Case::By::newerUpdate:
                newer = startTask(controller->refreshGroup(QStringLiteral("sub_a")));
                break;
        }
        ASSERT_TRUE(
            waitFor([&] { return update.done() && (!other || other->done()) && (!newer || newer->done()); }));
        scripted.autoAnswer = nullptr;
        EXPECT_EQ(**update.value, true);
        if (newer) {
            EXPECT_EQ(**newer->value, true);
        }
        std::vector<std::string> kinds;
        // The group's sweep measures exactly the served links. The full list also holds the
        // hand-added row, so its links differ and it counts as "all".
        for (const auto& b : scripted.batches)
            kinds.push_back(b->links == servers(served()) ? "group" : "all");
        EXPECT_EQ(kinds, c.sweeps);
        EXPECT_TRUE(scripted.batches[0]->token.isCancelled());
    }
}

// The result tells whether the download succeeded, not whether measuring did: the batches end
// without a single latency and the served case is still true.
TEST_F(Groups, AGroupUpdateIsFalseWhenItsDownloadFailsOrStallsPastTheLimit) {
    test::TcpListener silent("127.0.0.2");
    ASSERT_TRUE(silent.ok()) << silent.error();
    struct Case {
        const char* name;
        std::string url;
        bool result;
    };
    const std::vector<Case> cases = {
        {"served", server.url("/raw-title"), true},
        {"an empty answer", server.url("/empty"), false},
        {"a refused link", server.url("/status/404"), false},
        {"no answer within the limit", "http://" + silent.target() + "/a", false},
    };
    // Set before start(), which copies it. It cuts the wait for the silent listener down to 400
    // ms.
    slowSubscription = 400ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1, a2}, c.url)})}});
        // Ends each batch without results, so refreshGroup() can simply be awaited.
        scripted.autoAnswer = [](test::ScriptedBatch&) {};
        EXPECT_EQ(test::await(controller->refreshGroup(QStringLiteral("sub_a"))), c.result);
        scripted.autoAnswer = nullptr;
        // Whatever the download gave, the group is measured and left unflagged.
        ASSERT_FALSE(scripted.batches.empty());
        for (const PingedConfig& r : now().groups.at(0).configs) EXPECT_FALSE(r.pinging);
    }
}

// The three groups cover a plain one, one with an information line and one without links. Only "b"
// should produce a batch, and only after the running sweep has ended.
TEST_F(Groups, NewSubscriptionsAreMeasuredOneGroupPerTurnWithoutInformationLinesOrEmptyGroups) {
    const QString info = test::infoLink("Traffic");
    const QString b1 = vlessLink("198.51.100.21", "B1");
    start({{subsKey(), test::subsDoc({test::subEntry("a", "A", {a1}), test::subEntry("b", "B", {info, b1}),
                                      test::subEntry("e", "E", {})})}});
    // A sweep is running: the new groups wait for it.
    auto sweep = startVoid(controller->pingTargets({{QStringLiteral("sub_a"), a1}}));
    ASSERT_TRUE(batchCount(1));
    auto added = startVoid(controller->pingNewSubs({QStringLiteral("b"), QStringLiteral("e")}));
    test::settle();
    // Settling gives a wrongly started second batch the chance to appear before the count is
    // checked.
    EXPECT_EQ(scripted.batches.size(), 1u);
    const auto rowsOf = [this](const QString& id) {
        return test::rowTexts(now().groups.at(size_t(groupIndex(id))).configs);
    };
    // Rows are flagged as soon as the request is made, although their sweep still waits; the
    // information line is left out.
    EXPECT_EQ(rowsOf(QStringLiteral("sub_b")), (Rows{"Traffic -", "B1 - pinging"}));
    EXPECT_EQ(rowsOf(QStringLiteral("sub_a")), (Rows{"A1 - pinging"}));  // still the running sweep's
    scripted.last()->end();
    ASSERT_TRUE(batchCount(2));
    EXPECT_EQ(scripted.last()->links, (QStringList{b1}));
    scripted.last()->result(b1, 33);
    scripted.last()->end();
    ASSERT_TRUE(waitFor([&] { return added.done() && sweep.done(); }));
    EXPECT_EQ(scripted.batches.size(), 2u);  // the empty group measures nothing
    // The group is sorted after its sweep: B1 now has a latency and moves ahead of the information
    // line listed before it.
    EXPECT_EQ(rowsOf(QStringLiteral("sub_b")), (Rows{"B1 33", "Traffic -"}));
    // The first sweep ended without a result and no cache was written for this row, so there is no
    // latency to show.
    EXPECT_EQ(rowsOf(QStringLiteral("sub_a")), (Rows{"A1 -"}));
}

TEST_F(Groups, UnderACallersTokenNewGroupsStopOnceItIsCancelled) {
    const QString b1 = vlessLink("198.51.100.21", "B1");
    const QString c1 = vlessLink("198.51.100.31", "C1");
    start({{subsKey(), test::subsDoc({test::subEntry("b", "B", {b1}), test::subEntry("c", "C", {c1})})}});
    // The same token covers the whole request, so cancelling it ends the running group's sweep and
    // keeps the next group from starting.
    PingCancelToken token;
    auto added = startVoid(controller->pingNewSubs({QStringLiteral("b"), QStringLiteral("c")}, token));
    ASSERT_TRUE(batchCount(1));
    token.cancel();
    // The batch is never answered here; the cancelled token alone has to end the call.
    ASSERT_TRUE(waitFor([&] { return added.done(); }));
    EXPECT_EQ(scripted.batches.size(), 1u);
    // The group never measured does not stay flagged either.
    for (const ConfigGroup& g : now().groups)
        for (const PingedConfig& r : g.configs) EXPECT_FALSE(r.pinging) << toStd(r.entry.uri);
}

}  // namespace
}  // namespace harlix
