/*
 * Downloads subscriptions from a local test panel through the real storage, HTTP client and
 * controller, and checks what is read from an answer, how failures are classed and what is stored.
 * The fixture's open() builds these objects anew over the same data directories, so a second call
 * in a test acts as a restart. Coroutines are run to their end with test::await. The first tests
 * look at single downloads through _fetch, the later ones go through refresh, add and updateUrl
 * and compare the published list, the log and the stored document. The panel and the log buffer
 * are shared by all tests, so requests are counted as differences and the log is cleared before
 * each test.
 */
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/subscription_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

QString q(const std::string& s) { return QString::fromStdString(s); }

// One panel for the whole program: nginx starts once.
test::SubscriptionServer& panel() {
    // Started on the first call and never deleted, so its destructor doesn't run when the program
    // exits.
    static test::SubscriptionServer* server = new test::SubscriptionServer();
    return *server;
}

class SubscriptionDownload : public ::testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test's body, so no test runs against
    // a panel that didn't start. The log buffer belongs to the whole process, and clearing it
    // keeps the lines of earlier tests out of logLines().
    void SetUp() override {
        test::qtApp();
        ASSERT_TRUE(panel().ok()) << panel().error();
        LogBuffer::current()->clear();
    }

    // Without ownProxy the controller gets no proxy rule and an unreachable server is not tried a
    // second time. With trustTestCa off the client doesn't know the panel's certificate authority,
    // so https to the panel fails. Limits and trust are given when the clients are built, so a
    // test that needs others has to call open() again.
    std::shared_ptr<SubscriptionsController> open(std::optional<std::string> ownProxy = std::nullopt,
                                                  SubClient::Limits limits = {}, bool trustTestCa = true) {
        // Lets go of the old controller before a new one is built over the same files.
        controller.reset();
        storage = std::make_shared<AppStorage>();
        auto http = std::make_shared<HttpClient>(
            trustTestCa ? std::optional<QString>(q(test::SubscriptionServer::caFile())) : std::nullopt);
        auto client = std::make_shared<SubClient>(
            http, [] { return std::optional<QString>("2.5.0"); }, limits);
        auto rule = ownProxy ? std::optional<QString>(q(*ownProxy)) : std::nullopt;
        // The rule is captured by value, because the controller asks for it during downloads, long
        // after this function has returned.
        controller = SubscriptionsController::create(
            storage, client, [rule]() -> QCoro::Task<std::optional<QString>> { co_return rule; });
        // The stored list is loaded by the time ready() ends, so callers may read state() as soon
        // as open() returns.
        test::await(controller->ready());
        return controller;
    }

    // Goes straight to _fetch, so a test can look at one answer or one failure without adding a
    // subscription first.
    SubResult<SubFetchResult> fetch(const std::string& url) {
        return test::await(controller->_fetch(q(url), std::nullopt));
    }

    // Returns a copy, which stays as it was when later refreshes publish a new list. An unknown id
    // marks the test as failed but doesn't stop it, and the caller goes on with an empty
    // Subscription.
    Subscription state(const QString& id) {
        for (const Subscription& s : *controller->state())
            if (s.id == id) return s;
        ADD_FAILURE() << "no subscription " << id.toStdString();
        return {};
    }

    // Flushes first, so that lines still waiting in the buffer are in the list that is read. Each
    // line is the level's name, a space and the text, the form in which the tests search for it.
    QStringList logLines() {
        LogBuffer::current()->flushNow();
        QStringList lines;
        for (const LogEntry& e : *LogBuffer::current()->state())
            lines.append(memberName(e.level) + u' ' + e.text);
        return lines;
    }

    // Members are destroyed in reverse order, so the controller and the storage go before the
    // environment settings, and the directory goes last. Keep dir first: the three settings below
    // also need it to be built before them.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SubscriptionsController> controller;
};

// The list includes the information line, so it has four links while configCount gives three.
QStringList expectedLinks() {
    QStringList list;
    for (const std::string& l : test::SubscriptionServer::linkList()) list.append(q(l));
    return list;
}

// An empty optional means that the value must be absent from the result, not that it is ignored.
// An announceLength of 0 accepts a missing announcement as well as an empty one.
struct HeaderCase {
    std::string name;
    std::string url;
    std::optional<qint64> used, total, expire;
    std::optional<QString> title, speedTest, webPageUrl, supportUrl;
    qsizetype announceLength;
};

TEST_F(SubscriptionDownload, ReadsLinksAndThePanelsHeadersAsSent) {
    open();
    const QString flagTitle = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin Panel");
    const qint64 max = std::numeric_limits<qint64>::max();
    // used is the sum of upload and download: 1024 + 2048 makes 3072 in the first case. In the
    // last one the upload doesn't fit into 64 bits and is left out, so used is 7, while a total
    // equal to the largest qint64 is still read. For the redirect, the title has to come from the
    // answer it leads to.
    const HeaderCase cases[] = {
        {"every header, base64 title, 0x usage", panel().url("/full"), 1024 + 2048, 10737418240LL,
         4102444800LL, flagTitle, "off", "https://panel.example/account",
         "tg://resolve?domain=harlix_support", 600},
        {"over https with the test CA", panel().httpsUrl("/full"), {}, {}, {}, flagTitle, {}, {}, {}, 0},
        {"raw UTF-8 title repaired",
         panel().url("/raw-title"),
         {},
         {},
         {},
         QString::fromUtf8("Ünïcødé Panel"),
         {},
         {},
         {},
         0},
        {"title from filename*",
         panel().url("/disposition"),
         {},
         {},
         {},
         QString::fromUtf8("\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1 Amsterdam"),
         {},
         {},
         {},
         0},
        {"usage with only an expiry", panel().url("/expire-only"), {}, {}, 1999999999, {}, {}, {}, {}, 0},
        {"no headers of the panel", panel().url("/no-usage"), {}, {}, {}, {}, {}, {}, {}, 0},
        {"a redirect's own headers are not read",
         panel().url("/moved"),
         {},
         {},
         {},
         QString::fromUtf8("Ünïcødé Panel"),
         {},
         {},
         {},
         0},
        {"an upload beyond 64 bits skips its piece", panel().url("/overflow"), 7, max, {}, {}, {}, {}, {}, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SubResult<SubFetchResult> r = fetch(c.url);
        ASSERT_TRUE(r.ok()) << r.error->text.toStdString();
        // The same links are expected in each case, so whatever the headers hold must not change
        // how the body is read.
        EXPECT_EQ(r.value->uris, expectedLinks());
        // The count is read without a check, so a download has to fill linksMemo before it
        // returns.
        EXPECT_EQ(*r.value->linksMemo.configCount, 3) << "the information line is no server";
        const auto& u = r.value->userinfo;
        // The whole userinfo may be missing, which here counts the same as a missing field.
        EXPECT_EQ(u ? u->used : std::nullopt, c.used);
        EXPECT_EQ(u ? u->total : std::nullopt, c.total);
        EXPECT_EQ(u ? u->expire : std::nullopt, c.expire);
        EXPECT_EQ(r.value->title, c.title);
        EXPECT_EQ(r.value->speedTest, c.speedTest);
        EXPECT_EQ(r.value->webPageUrl, c.webPageUrl);
        EXPECT_EQ(r.value->supportUrl, c.supportUrl);
        EXPECT_EQ(r.value->announce.value_or(QString()).size(), c.announceLength);
        if (c.announceLength) {
            // The announcement is cut to its first 600 characters. substr counts bytes and QString
            // counts UTF-16 units, so the two cuts agree only for text of one-byte characters.
            EXPECT_EQ(*r.value->announce, q(test::SubscriptionServer::announce700().substr(0, 600)));
        }
    }
}

// kind is the class of the failure, and why is the short reason, the same text that ends the log
// line of a failed refresh, such as HTTP 404.
struct FailureCase {
    std::string name;
    std::string url;
    const char* kind;
    const char* why;
};

// 401, 403 and 404 are invalid, a server that can't be reached or doesn't finish in time is
// unreachable, and the other failures here are failed. The class is more than wording: the proxy
// test below shows that an unreachable server is tried again and a 404 is not.
TEST_F(SubscriptionDownload, FailuresHaveTheirKindAndShortText) {
    open();
    // Declared outside the table because its address is used after the second open() further down,
    // and it has to run until then.
    test::DripServer slow;
    ASSERT_TRUE(slow.ok());
    const FailureCase cases[] = {
        {"401", panel().url("/status/401"), "invalid", "HTTP 401"},
        {"403", panel().url("/status/403"), "invalid", "HTTP 403"},
        {"404", panel().url("/status/404"), "invalid", "HTTP 404"},
        {"500", panel().url("/status/500"), "failed", "HTTP 500"},
        {"a closed port", panel().unreachableUrl("/full"), "unreachable", "connection error"},
        {"a header sent twice", panel().url("/twice"), "failed",
         "header subscription-userinfo sent more than once"},
        {"https down to http", panel().httpsUrl("/to-http"), "failed", "redirect refused"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SubResult<SubFetchResult> r = fetch(c.url);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(subFetchFailureKind(*r.error), c.kind);
        EXPECT_EQ(SubscriptionsController::_why(*r.error), c.why);
    }

    // A server that keeps sending a little is never idle, so only a bound on the whole download
    // can end this one. 1500 ms keeps the test short.
    open(std::nullopt, SubClient::Limits{.total = 1500ms});
    const SubResult<SubFetchResult> dripping = fetch(slow.url());
    ASSERT_FALSE(dripping.ok());
    EXPECT_EQ(subFetchFailureKind(*dripping.error), "unreachable") << "the download's bound ends a drip";
    EXPECT_EQ(SubscriptionsController::_why(*dripping.error), "download timeout");

    // 200 bytes are less than the panel's list of links, so this page, which loads fine in the
    // header test, now goes over the limit. The server did answer, which is why the kind isn't
    // unreachable.
    open(std::nullopt, SubClient::Limits{.maxBodyBytes = 200});
    const SubResult<SubFetchResult> large = fetch(panel().url("/no-usage"));
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(subFetchFailureKind(*large.error), "failed");
    EXPECT_EQ(SubscriptionsController::_why(*large.error), "body too large");

    // The same address loads in the header test, where the test CA is trusted, so trust is the
    // only thing that differs here.
    open(std::nullopt, {}, false);
    const SubResult<SubFetchResult> untrusted = fetch(panel().httpsUrl("/full"));
    ASSERT_FALSE(untrusted.ok());
    EXPECT_EQ(subFetchFailureKind(*untrusted.error), "failed")
        << "a certificate failure is no unreachable server";
}

TEST_F(SubscriptionDownload, AnUnreachableServerIsTriedAgainThroughTheOwnProxy) {
    open(panel().proxyRule());
    // Earlier tests have left requests in the shared panel, so only the growth from here on
    // counts.
    const auto before = panel().requests().size();
    const SubResult<SubFetchResult> r = fetch(panel().unreachableUrl("/via"));
    ASSERT_TRUE(r.ok()) << r.error->text.toStdString();
    EXPECT_EQ(r.value->title, QStringLiteral("own-proxy")) << "the answer came through the proxy";
    EXPECT_EQ(r.value->uris, expectedLinks());
    EXPECT_GT(panel().requests().size(), before);

    // A refused link is not tried again: only the one request reaches the panel.
    const auto beforeRefused = panel().requests().size();
    const SubResult<SubFetchResult> refused = fetch(panel().url("/status/404"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(subFetchFailureKind(*refused.error), "invalid");
    // The panel's record of requests may lag behind the answer the client already has. The test
    // waits for the first new request before it checks that there is exactly one.
    ASSERT_TRUE(test::pollUntil([&] { return panel().requests().size() >= beforeRefused + 1; }, 5s));
    EXPECT_EQ(panel().requests().size(), beforeRefused + 1);

    open(std::string("DIRECT"));
    const SubResult<SubFetchResult> noRule = fetch(panel().unreachableUrl("/via"));
    ASSERT_FALSE(noRule.ok()) << "a rule that names no proxy gives the first failure";
    EXPECT_EQ(subFetchFailureKind(*noRule.error), "unreachable");

    open();
    EXPECT_FALSE(fetch(panel().unreachableUrl("/via")).ok()) << "without the own proxy there is no retry";
}

TEST_F(SubscriptionDownload, RefreshAppliesTheAnswerAndKeepsLinksOfAnEmptyOne) {
    open();
    // The last argument tells whether the user chose the name. Mine is added with false, so the
    // panel's title may replace it. The other entry keeps its name, which is there to clash with a
    // title later in the test.
    test::await(controller->addPending("Mine", q(panel().url("/full")), "s1", false));
    test::await(controller->addPending("Ünïcødé panel", q(panel().url("/no-usage")), "other", true));

    SubResult<Subscription> full = test::await(controller->refresh("s1"));
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value->name, QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin Panel"));
    EXPECT_EQ(full.value->configUris, expectedLinks());
    EXPECT_EQ(full.value->configCount(), 3);
    EXPECT_EQ(full.value->usedBytes, 3072);
    EXPECT_FALSE(full.value->emptyFetchAt);

    // The empty answer keeps the links but takes the headers.
    SubResult<Subscription> changed = test::await(controller->updateUrl("s1", q(panel().url("/empty"))));
    // updateUrl reports an answer without servers as a failure although it has stored the new
    // headers, so the checks below read the published entry and not the result.
    ASSERT_FALSE(changed.ok());
    const std::optional<Subscription> empty = state("s1");
    EXPECT_EQ(empty->configUris, expectedLinks());
    EXPECT_TRUE(empty->emptyFetchAt);
    EXPECT_EQ(empty->usedBytes, 3);
    EXPECT_EQ(empty->totalBytes, 3);
    EXPECT_EQ(empty->expireEpoch, 4102444800LL) << "a usage header without an expiry keeps the old one";
    EXPECT_EQ(empty->announce, QStringLiteral("Maintenance tonight"));
    // Both values came with the answer of /full and are gone after this one, so they are replaced
    // by each answer and not merged with the old ones as the expiry is.
    EXPECT_FALSE(empty->speedTest);
    EXPECT_FALSE(empty->supportUrl);
    EXPECT_TRUE(empty->endedReason()) << "3 of 3 bytes used";
    EXPECT_TRUE(empty->endedAt);

    // The usage header with only an expiry keeps the bytes; a title taken by another in another case gets "
    // 2".
    test::await(controller->updateUrl("s1", q(panel().url("/raw-title"))));
    const Subscription raw = state("s1");
    EXPECT_EQ(raw.name, QString::fromUtf8("Ünïcødé Panel 2"));
    EXPECT_FALSE(raw.emptyFetchAt);
    EXPECT_FALSE(raw.usedBytes) << "an answer without the usage header clears it";
    // With the byte counts cleared the subscription no longer counts as used up, so the time at
    // which it ended has to go too.
    EXPECT_FALSE(raw.endedAt);

    test::await(controller->updateUrl("s1", q(panel().url("/expire-only"))));
    EXPECT_EQ(state("s1").expireEpoch, 1999999999);

    const QStringList lines = logLines();
    // The line names the entry as it was called when the refresh began, although the same refresh
    // gave it the panel's title. Its 4 counts links and includes the information line, unlike
    // configCount, which is 3. The warning below came later and so has the new name.
    EXPECT_TRUE(lines.contains(QStringLiteral("info Subscription \"Mine\" updated: 4 configs")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(
        QString::fromUtf8("warn Subscription \"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin Panel\" "
                          "answered with no servers; kept the last list")));
}

// The three refreshes build on each other, each starting from the name the one before has left.
// The last finds the title already in use by the entry itself, which must not count as a clash.
TEST_F(SubscriptionDownload, TitlesFollowWhoNamedTheSubscription) {
    open();
    test::await(controller->addPending("Chosen", q(panel().url("/raw-title")), "u", true));
    EXPECT_EQ(test::await(controller->refresh("u")).value->name, QStringLiteral("Chosen"))
        << "the user's name stays";
    EXPECT_EQ(test::await(controller->refresh("u", {.adoptTitle = true})).value->name,
              QString::fromUtf8("Ünïcødé Panel"))
        << "adoptTitle takes it while the name is the one the refresh began with";
    EXPECT_EQ(test::await(controller->refresh("u", {.adoptTitle = true})).value->name,
              QString::fromUtf8("Ünïcødé Panel"))
        << "the same title changes nothing, and no \" 2\" against itself";
}

TEST_F(SubscriptionDownload, FailedAndUnknownRefreshesChangeNothing) {
    open();
    test::await(controller->addPending("Gone", q(panel().url("/status/404")), "g", false));
    const auto before = controller->state();
    SubResult<Subscription> r = test::await(controller->refresh("g"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(subFetchFailureKind(*r.error), "invalid");
    EXPECT_EQ(controller->state(), before) << "nothing is published";
    EXPECT_TRUE(logLines().contains(QStringLiteral("error Subscription \"Gone\" update failed: HTTP 404")));

    SubResult<Subscription> missing = test::await(controller->refresh("nobody"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error->text, QStringLiteral("subscription not found"));

    // A cancelled refresh ends with the cancellation and logs nothing.
    test::DripServer slow;
    ASSERT_TRUE(slow.ok());
    test::await(controller->addPending("Dripping", q(slow.url()), "d", false));
    const auto beforeCancel = controller->state();
    HttpCancel cancel;
    // The lambda and the refresh each get a copy of the token, so this works because copies share
    // one cancellation. The 300 ms let the download begin, and the dripping server keeps it from
    // ending before that.
    QTimer::singleShot(300, [cancel] { cancel.cancel(); });
    // Cleared after the entry is added, so that the check for an empty log covers the refresh
    // alone.
    LogBuffer::current()->clear();
    SubResult<Subscription> cancelled = test::await(controller->refresh("d", {.cancelToken = cancel}));
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error->isCancellation());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(controller->state(), beforeCancel);
}

TEST_F(SubscriptionDownload, TheNewestRefreshWinsWhateverOrderAnswersComeIn) {
    open();
    test::DripServer slow;
    ASSERT_TRUE(slow.ok());
    test::await(controller->addPending("Race", q(slow.slowUrl()), "r", false));
    // Started but not awaited, so it is still running when updateUrl changes the link and finishes
    // first.
    auto first = controller->refresh("r");  // answers after a second
    SubResult<Subscription> second = test::await(controller->updateUrl("r", q(panel().url("/raw-title"))));
    ASSERT_TRUE(second.ok());
    SubResult<Subscription> late = test::await(std::move(first));
    // A refresh whose answer is dropped still succeeds. It returns the entry as it is now, so the
    // name is the one from the newer download.
    ASSERT_TRUE(late.ok());
    EXPECT_EQ(late.value->name, QString::fromUtf8("Ünïcødé Panel")) << "the late answer was dropped";
    EXPECT_EQ(state("r").configUris, expectedLinks());
}

TEST_F(SubscriptionDownload, AddStoresTheAnswerAndUpdateUrlRefusesAnEmptyOne) {
    open();
    // The spaces around the name and the link are there to be removed before both are stored and
    // the link is requested.
    SubResult<Subscription> added =
        test::await(controller->add("  Fresh  ", q("  " + panel().url("/full") + " ")));
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added.value->name, QStringLiteral("Fresh")) << "add takes no title";
    EXPECT_EQ(added.value->url, q(panel().url("/full")));
    EXPECT_FALSE(added.value->announce) << "add takes no announcement";
    EXPECT_EQ(added.value->speedTest, QStringLiteral("off"));
    EXPECT_EQ(controller->state()->front().id, added.value->id);

    // For a new entry an answer without servers is a success, since there are no earlier links to
    // lose; emptyFetchAt records it. updateUrl treats the same answer as a failure further down.
    SubResult<Subscription> none = test::await(controller->add("Empty", q(panel().url("/empty"))));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value->configUris.isEmpty());
    EXPECT_TRUE(none.value->emptyFetchAt);

    EXPECT_FALSE(test::await(controller->add("Refused", q(panel().url("/status/403")))).ok());
    EXPECT_EQ(controller->state()->size(), 2u) << "a failed add adds nothing";

    SubResult<Subscription> changed =
        test::await(controller->updateUrl(added.value->id, q(panel().url("/empty"))));
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error->text, QStringLiteral("subscription answered with no servers"));
    EXPECT_EQ(state(added.value->id).url, q(panel().url("/empty"))) << "the new link stays stored";
    EXPECT_EQ(state(added.value->id).configUris, expectedLinks()) << "and the old links are kept";

    // Everything is on the data file after a restart.
    open();
    EXPECT_EQ(state(added.value->id).url, q(panel().url("/empty")));
    EXPECT_EQ(state(added.value->id).configCount(), 3);
}

// Entries are added while downloads are applied, next to a long subscription that makes every
// document slow to build, so that the list often changes while a download's document is built:
// every turn of the event loop still finds the published list's document in the store, and no
// change is lost.
struct OverlapCase {
    std::string name;
    // Starts the downloads of one case on the given controller. The bool is true only if every
    // download in it succeeded.
    std::function<QCoro::Task<bool>(SubscriptionsController&)> run;
    QStringList downloaded;  // names of the entries that then hold the panel's links
};

// Both tasks are already running when they are passed in, so awaiting them in turn only collects
// the results and doesn't put one after the other. Both are awaited before the results are
// combined, so a failed first one doesn't leave the second behind. They are taken by value because
// the parameters then live in the coroutine's frame across its suspensions.
QCoro::Task<bool> bothOk(QCoro::Task<SubResult<Subscription>> a, QCoro::Task<SubResult<Subscription>> b) {
    const bool first = (co_await std::move(a)).ok();
    const bool second = (co_await std::move(b)).ok();
    co_return first&& second;
}
QCoro::Task<bool> okOf(QCoro::Task<SubResult<Subscription>> running) {
    co_return (co_await std::move(running)).ok();
}

TEST_F(SubscriptionDownload, ChangesDuringADownloadAreStoredAsPublished) {
    const QString key = QString::fromLatin1(SubscriptionsController::kStorageKey);
    Json links = Json::array();
    // Adding 10000 keeps the number at five digits, 10000 to 29999, so the links differ in their
    // ids and the ids have equal length.
    for (int i = 0; i < 20000; ++i)
        links.push_back("vless://7f3a9c1e-4d53-ad4f-8cda-48b3" + std::to_string(10000 + i) +
                        "@node.example.com:443?security=tls#Node%20" + std::to_string(i));
    Json items = Json::array();
    items.push_back(Json{{"id", "long"},
                         {"name", "Long"},
                         {"url", panel().url("/no-usage")},
                         {"configUris", links},
                         {"userNamed", true}});
    // Marked as named by the user, because /full sends a title that would otherwise replace a and
    // b, and the checks below look for the entries by these names.
    for (const char* id : {"a", "b"})
        items.push_back(Json{{"id", id}, {"name", id}, {"url", panel().url("/full")}, {"userNamed", true}});
    const OverlapCase cases[] = {
        {"a refresh", [](SubscriptionsController& c) { return okOf(c.refresh("a")); }, {"a"}},
        {"an add",
         [](SubscriptionsController& c) { return okOf(c.add("Added", q(panel().url("/full")))); },
         {"Added"}},
        {"two refreshes at once",
         [](SubscriptionsController& c) { return bothOk(c.refresh("a"), c.refresh("b")); },
         {"a", "b"}},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This first open() is needed only for its storage, through which the document is written.
        // The second one loads that document. Each case writes it again, so nothing added in one
        // case is left for the next.
        open();
        ASSERT_TRUE(test::await(storage->write(key, dumpJson(Json{{"items", items}}))));
        open();
        auto stored = [&] { return storage->store()->read(key).value_or(QString()); };
        auto published = [&] { return q(SubscriptionsController::_documentText(*controller->state())); };

        // The loaded list is written once, so that the store holds its document as written.
        ASSERT_TRUE(test::await(controller->rename("long", QStringLiteral("Long 0"))));
        ASSERT_EQ(stored(), published());
        std::optional<std::string> firstMismatch;
        int added = 0;
        std::vector<QCoro::Task<Subscription>> adding;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        // The lambda holds references to local variables and runs inside the event loop that
        // test::await turns. The timer is declared after those variables and is therefore
        // destroyed before them.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Compares before this tick adds its own entry, so a mismatch comes from work already
            // under way. Only the first one is kept, since later ones may just follow from it.
            if (!firstMismatch && stored() != published())
                firstMismatch = "before pending entry " + std::to_string(added + 1);
            ++added;
            // A timer callback can't await, so the tasks are kept and awaited after the download.
            adding.push_back(controller->addPending(QStringLiteral("Pending %1").arg(added),
                                                    q(panel().url("/full")), QStringLiteral("p%1").arg(added),
                                                    true));
        });
        ticker.start(1);
        const bool ok = test::await(c.run(*controller));
        // The timer must stop before the loop below. Awaiting turns the event loop, and a further
        // tick would add to the vector while it is being walked, which can invalidate the loop's
        // iterators.
        ticker.stop();
        for (QCoro::Task<Subscription>& a : adding) test::await(std::move(a));
        // Checked only after all added entries are awaited, so an early return here leaves none of
        // them running.
        ASSERT_TRUE(ok);

        EXPECT_FALSE(firstMismatch) << *firstMismatch;
        // If no tick came during the download, nothing overlapped and the checks above would pass
        // without having tested anything.
        EXPECT_GT(added, 0);
        QSet<QString> ids;
        for (const Subscription& s : *controller->state()) ids.insert(s.id);
        for (int i = 1; i <= added; ++i)
            EXPECT_TRUE(ids.contains(QStringLiteral("p%1").arg(i))) << "pending entry " << i << " was lost";
        EXPECT_EQ(state("long").configCount(), 20000);
        for (const QString& name : c.downloaded) {
            const auto& list = *controller->state();
            const auto it =
                std::find_if(list.begin(), list.end(), [&](const Subscription& s) { return s.name == name; });
            ASSERT_NE(it, list.end()) << name.toStdString();
            EXPECT_EQ(it->configUris, expectedLinks()) << name.toStdString();
        }
        EXPECT_EQ(stored(), published());

        const std::string before = SubscriptionsController::_documentText(*controller->state());
        open();
        EXPECT_EQ(SubscriptionsController::_documentText(*controller->state()), before) << "after a restart";
    }
}

// Needs no panel, because the user agent is built without a request. The second client's version
// function returns a filled optional with an empty text, which has to give 0 and not a slash with
// nothing after it.
TEST_F(SubscriptionDownload, TheUserAgentNamesTheVersionOrZero) {
    auto http = std::make_shared<HttpClient>();
    SubClient known(http, [] { return std::optional<QString>("2.5.0"); });
    EXPECT_EQ(test::await(known.userAgent()), QStringLiteral("Harlix/2.5.0 (windows; sub-client) Quindle"));
    int asked = 0;
    SubClient unknown(http, [&asked] {
        ++asked;
        return std::optional<QString>(QString());
    });
    EXPECT_EQ(test::await(unknown.userAgent()), QStringLiteral("Harlix/0 (windows; sub-client) Quindle"));
    test::await(unknown.userAgent());
    EXPECT_EQ(asked, 1) << "built once, also with 0";
}

}  // namespace
}  // namespace harlix
