// A subscription's link edited and its group updated now, against a real panel (nginx on
// 127.0.0.2) and a server that stalls: a working new link replaces the old one and its servers;
// a failing one (404, an empty 200, nothing listening) puts the old link back and says so; an
// update shows its result on the card, and a stalled one cancelled shows none.
#include "actions_fixture.h"

#include "core/l10n/text_format.h"
#include "support/subscription_server.h"

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

// One server serves all the tests here and starts on the first call. It is never deleted, so no
// destructor runs at exit; each test using it checks ok() first.
SubscriptionServer& panel() {
    static SubscriptionServer* server = new SubscriptionServer();
    return *server;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Returns a copy, so it keeps its values through later updates. Callers dereference it directly,
// so the id must exist.
std::optional<Subscription> subNamed(ActionsWorld& w, const QString& id) {
    for (const Subscription& s : *w.subs->state())
        if (s.id == id) return s;
    return std::nullopt;
}

// If replaces is false, the old link and its server must both survive the edit.
struct LinkCase {
    const char* name;
    std::string url;
    bool replaces;
};

TEST(ActionsSubFetchTest, AnEditedLinkReplacesTheOldOnlyWhenItAnswers) {
    ASSERT_TRUE(panel().ok()) << panel().error();
    const std::string old = panel().url("/raw-title");
    for (const LinkCase& c : {LinkCase{"good", panel().url("/no-usage"), true},
                              LinkCase{"notFound", panel().url("/status/404"), false},
                              LinkCase{"empty200", panel().url("/empty"), false},
                              LinkCase{"nothingListens", panel().unreachableUrl("/x"), false}}) {
        SCOPED_TRACE(c.name);
        ActionsWorld w;
        // The stored server "Kept" is what tells the outcomes apart: a working link swaps it for
        // the panel's list, a failing one must leave it alone.
        w.addSubs(Json::array({subItem("s1", "First", q(old), {vless(21, "Kept")})}));
        w.open();
        // The case's URL is the answer the sheet gets. In "notFound", for example, the edit tries
        // the 404 address, the toast subFetchFailed appears and the URL reads /raw-title again.
        w.run(w.actions.groups->editSubLinkSheet(*subNamed(w, "s1")), {c.url});
        const Subscription after = *subNamed(w, "s1");
        if (c.replaces) {
            EXPECT_EQ(after.url, q(c.url));
            QStringList expected;
            for (const std::string& l : SubscriptionServer::linkList()) expected.append(q(l));
            EXPECT_EQ(after.configUris, expected);
            EXPECT_FALSE(w.toasts.contains(QStringLiteral("subFetchFailed")));
        } else {
            EXPECT_EQ(after.url, q(old));
            EXPECT_EQ(after.configUris, QStringList{vless(21, "Kept")});
            EXPECT_TRUE(w.toasts.contains(QStringLiteral("subFetchFailed")))
                << w.toasts.join(',').toStdString();
            // Also on disk: a fresh store reads the old link.
            auto again = SubscriptionsController::create(
                w.container.get(appStorageProvider), w.container.get(_subClientProvider),
                []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
            QCoro::waitFor(again->ready());
            // Checked with ASSERT because front() on an empty list is undefined.
            ASSERT_EQ(again->state()->size(), 1u);
            EXPECT_EQ(again->state()->front().url, q(old));
        }
    }
}

// A servers value of 0 means that the line's text is not compared.
struct UpdateCase {
    const char* name;
    std::string url;
    const char* line;  // the card's line key right after
    int servers;
};

TEST(ActionsSubFetchTest, AnUpdateShowsItsResultOnTheCardForAWhile) {
    ASSERT_TRUE(panel().ok()) << panel().error();
    for (const UpdateCase& c : {UpdateCase{"good", panel().url("/no-usage"), "updatedCount", 3},
                                UpdateCase{"notFound", panel().url("/status/404"), "updateFailedShort", 0},
                                UpdateCase{"empty200", panel().url("/empty"), "updateFailedShort", 0}}) {
        SCOPED_TRACE(c.name);
        ActionsWorld w;
        // The subscription starts with no servers, so the count of 3 in the good case can come
        // from the fetch alone.
        w.addSubs(Json::array({subItem("s1", "First", q(c.url), {})}));
        w.open();
        const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
        w.run(w.actions.updates->run(g));
        // Looked up again, since the copy taken before the run still describes the group as it
        // was.
        const ConfigGroup now = *w.group(QStringLiteral("sub_s1"));
        const UpdateLine line = w.actions.updates->line(now);
        EXPECT_EQ(line.key, QLatin1String(c.line));
        // The retry flag is expected for the failed line and not for the success line. The
        // std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(line.again, std::string(c.line) == "updateFailedShort");
        if (c.servers > 0) {
            EXPECT_EQ(line.text, fmt(Strings(QLocale(QLocale::English)).t("updatedCount"), c.servers));
        }
        // The result goes after its period (set short here).
        ASSERT_TRUE(settleUntil(
            [&] { return w.actions.updates->line(*w.group(QStringLiteral("sub_s1"))).key.isEmpty(); }));
    }
}

TEST(ActionsSubFetchTest, AStalledUpdateCancelledShowsNoResult) {
    // Declared before the world, so the server outlives the screen and stores that talk to it.
    DripServer drip;
    ASSERT_TRUE(drip.ok());
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", q(drip.url()), {vless(21, "Kept")})}));
    w.open();
    const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    // Started without waiting, because run() would block on a server that never finishes its
    // answer.
    auto running = startVoid(w.actions.updates->run(g));
    // The cancel must hit an update that is really under way; sent earlier, it would have nothing
    // to stop.
    ASSERT_TRUE(settleUntil([&] { return w.actions.updates->busy(*w.group(QStringLiteral("sub_s1"))); }));
    w.actions.updates->cancel(*w.group(QStringLiteral("sub_s1")));
    // The task has to end after the cancel, before the checks and before the world it uses is
    // destroyed.
    ASSERT_TRUE(settleUntil([&] { return running.done(); }));
    w.settleScreen();
    const ConfigGroup now = *w.group(QStringLiteral("sub_s1"));
    EXPECT_FALSE(w.actions.updates->busy(now));
    EXPECT_TRUE(w.actions.updates->line(now).key.isEmpty()) << w.actions.updates->line(now).key.toStdString();
    // The record of the cancel must be gone too once the task has ended.
    EXPECT_TRUE(w.actions.updates->cancelledUpdates().isEmpty());
    // A cancelled fetch leaves the stored servers as they were.
    EXPECT_EQ(subNamed(w, "s1")->configUris, QStringList{vless(21, "Kept")});
}

}  // namespace
}  // namespace harlix::test
