/*
 * Drives LinkIntake from an incoming link or channel call to what it leaves behind: stored
 * configurations, live subscription adds, questions and toasts. The fixture joins storage,
 * controllers and a local subscription server with a recording surface and counting callbacks.
 * Some tests pass text straight to _handle, while others call start() and send calls over a
 * LinksChannel, where a usable link is first put to the user as a question. Calls that arrive
 * before the dashboard are held and replayed from a frame callback that the tests run by hand.
 * Much of the work is asynchronous, so results are checked after an await, settle() or
 * spinUntil().
 */
#include "features/links/link_intake.h"
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/new_id.h"
#include "features/configs/subscriptions_controller.h"
#include "features/links/link_host.h"
#include "features/links/link_intake_provider.h"
#include "support/qt_app.h"
#include "support/subscription_server.h"
#include "support/test_paths.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

const QString kVless =
    QStringLiteral("vless://11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls");
// replace() changes the string it is called on, so it works on a copy of kVless. This constant has
// to stay below kVless, because constants in one source file are initialized from top to bottom.
const QString kFrench =
    QString(kVless).replace(QStringLiteral("de.example.com"), QStringLiteral("fr.example.com"));
const QString kVmess = QStringLiteral(
    "vmess://"
    "eyJ2IjoiMiIsInBzIjoiT2xkIiwiYWRkIjoidm0uZXhhbXBsZS5jb20iLCJwb3J0IjoiNDQzIiwiaWQiOiIxMTExMTExMS0yMjIy"
    "LTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJhaWQiOiIwIiwibmV0Ijoid3MiLCJ0eXBlIjoibm9uZSIsInRscyI6InRscyJ9");

QString appLink(const QString& host, const QString& url, std::optional<QString> name = std::nullopt) {
    // The URL is percent-encoded so that its own ?, & and # stay inside the url parameter instead
    // of ending it. Both values go into one arg() call, which fills the markers in a single pass,
    // so percent sequences in the inserted text are not taken for markers.
    QString out =
        QStringLiteral("harlix://%1?url=%2").arg(host, QString::fromLatin1(QUrl::toPercentEncoding(url)));
    // Without a name the parameter is left out altogether, whereas an empty name would still add
    // "&name=".
    if (name) out += QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(*name));
    return out;
}

// Runs the event loop until the condition holds; false after five seconds.
bool spinUntil(const std::function<bool()>& condition) {
    // The condition is passed as a parameter, not captured: parameters are copied into the
    // coroutine frame, while captures stay in the lambda object, which may be gone when the
    // coroutine resumes.
    return test::await([](std::function<bool()> c) -> QCoro::Task<bool> {
        // 1000 rounds of 5 ms make the five seconds, or somewhat more when the loop is busy.
        for (int i = 0; i < 1000; ++i) {
            if (c()) co_return true;
            co_await QCoro::sleepFor(5ms);
        }
        // One more look, for a condition that came true during the last sleep.
        co_return c();
    }(condition));
}

// Runs the event loop a while, for what must not happen.
void settleLoop() { test::await(QCoro::sleepFor(100ms)); }

// The dashboard: answers questions from a list (yes when it runs out) and keeps every toast.
class RecordingSurface final : public LinkSurface {
public:
    bool mounted() const override { return isMounted; }
    QLocale locale() const override { return language; }
    void toast(LinkToast t) override { toasts.push_back(std::move(t)); }
    // Has no co_await, so the question is recorded and answered before the call returns. The
    // replay test relies on this when it counts questions right after runFrames().
    QCoro::Task<bool> ask(QString question, QString addLabel) override {
        questions.push_back(s(question));
        labels.push_back(s(addLabel));
        bool answer = true;
        // Each question uses up one answer from the front, so a test that expects several
        // questions lists the answers in the order of asking.
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    std::vector<std::string> toastKeys() const {
        std::vector<std::string> out;
        for (const LinkToast& t : toasts) out.push_back(s(t.key));
        return out;
    }

    // Read on each mounted() call, so a test can change it on the existing surface, even after the
    // intake was created.
    bool isMounted = true;
    QLocale language{QLocale::English};
    std::deque<bool> answers;
    std::vector<std::string> questions, labels;
    std::vector<LinkToast> toasts;
};

// One call of the live-add callback. The defaulted comparison covers all three members, so a wrong
// adoptTitle fails a test even when name and URL match.
struct LiveAdd {
    std::string name, url;
    bool adoptTitle;
    bool operator==(const LiveAdd&) const = default;
};

// Every test gets a new fixture and with it an empty directory, new controllers and zeroed
// counters. Cases looped over inside one test share all of these, so they must clear what the
// previous case left.
class LinkIntakeTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the environment already points into the temporary
    // directory when AppStorage is created. Both controllers are awaited last, so that no test
    // starts on a state that is still loading.
    void SetUp() override {
        test::qtApp();
        ASSERT_TRUE(panel().ok()) << panel().error();
        storage = std::make_shared<AppStorage>();
        imported = ImportedConfigsController::create(storage);
        auto http =
            std::make_shared<HttpClient>(std::optional<QString>(q(test::SubscriptionServer::caFile())));
        subscriptions = SubscriptionsController::create(
            storage, std::make_shared<SubClient>(http, [] { return std::optional<QString>("2.5.0"); }),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        test::await(imported->ready());
        test::await(subscriptions->ready());
    }

    // The static local is built on the first call and then shared by all tests of the process.
    // SetUp checks ok() each time, so a server that did not start fails every fixture test with
    // its error text.
    static test::SubscriptionServer& panel() {
        static test::SubscriptionServer server;
        return server;
    }

    // The channel is copied here, while the surface is looked up on each contextOf call. A test
    // that wants another channel must therefore replace it before calling parts(). The callbacks
    // hold a plain pointer to the fixture, so an intake must not use them after the test has
    // ended.
    LinkIntakeParts parts() {
        LinkIntakeParts p;
        p.channel = channel;
        p.contextOf = [this]() -> std::shared_ptr<LinkSurface> { return surface; };
        p.imported = imported;
        p.subscriptions = subscriptions;
        p.softRefresh = [this]() -> QCoro::Task<void> {
            ++softRefreshes;
            co_return;
        };
        // The call is recorded before the add starts, so liveAdds shows it even while the download
        // is running. The strings are converted first because the next line moves them away.
        p.addSubscriptionLive = [this](QString name, QString url, bool adoptTitle) {
            liveAdds.push_back({s(name), s(url), adoptTitle});
            return addLive(std::move(name), std::move(url), adoptTitle);
        };
        p.requestQuickConnect = [this] { ++quickConnects; };
        // Nothing runs by itself here: the callback waits in frames until the test calls
        // runFrames(), which makes "before the first frame" a state that can be checked.
        p.afterNextFrame = [this](std::function<void()> run) { frames.push_back(std::move(run)); };
        return p;
    }

    // What the connect list does with a live add: saved pending first, then downloaded.
    QCoro::Task<void> addLive(QString name, QString url, bool adoptTitle) {
        // Raised before the first suspension and lowered at the very end, so the count stays above
        // zero while an add is under way. settle() waits on exactly that.
        ++addsRunning;
        const QString id = newId();
        // Started first, then awaited: GCC 12 destroys temporaries of a co_await expression twice.
        auto adding = subscriptions->addPending(name, url, id, !adoptTitle);
        co_await adding;
        // A name that came with the link must stay, so adoptTitle is false then. Only a name made
        // up from the host or the default may give way to the server's title. addPending above
        // takes the same flag inverted.
        auto downloading = subscriptions->refresh(id, SubRefreshOptions{adoptTitle, std::nullopt});
        co_await downloading;
        --addsRunning;
    }

    // Waits up to 500 times 10 ms, about five seconds, and returns at once when no add is running.
    // The ASSERT leaves only this function: the calling test is marked as failed but goes on.
    void settle() {
        test::await([](LinkIntakeTest* t) -> QCoro::Task<void> {
            for (int i = 0; i < 500 && t->addsRunning > 0; ++i) co_await QCoro::sleepFor(10ms);
        }(this));
        ASSERT_EQ(addsRunning, 0) << "a live add did not finish";
    }

    void runFrames() {
        // The list is emptied before the callbacks run. A callback that asks for another frame
        // then adds to the new list, not to the one being looped over, and its request waits for
        // the next runFrames().
        auto pending = std::exchange(frames, {});
        for (auto& f : pending) f();
    }

    std::vector<std::string> importedLinks() const {
        std::vector<std::string> out;
        for (const CustomConfig& c : imported->state()->configs) out.push_back(s(c.uri));
        return out;
    }

    // Must stay above the environment members, which use it for their paths: members are built in
    // order of declaration. They are destroyed in reverse, so the controllers and the storage
    // handle go before the directory does.
    test::TempDir dir;
    // Three variables cover the platforms: APPDATA is the Windows location, the two XDG ones are
    // used on Linux. All lead into the temporary directory, so that the user's own settings stay
    // out of the test.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subscriptions;
    std::shared_ptr<LinksChannel> channel = std::make_shared<LinksChannel>();
    std::shared_ptr<RecordingSurface> surface = std::make_shared<RecordingSurface>();
    std::vector<LiveAdd> liveAdds;
    std::vector<std::function<void()>> frames;
    int softRefreshes = 0, quickConnects = 0, addsRunning = 0;
};

TEST_F(LinkIntakeTest, ConfigurationLinksImportWithTheirToast) {
    struct Case {
        const char* name;
        QString link;
        std::vector<std::string> imported;  // the store's links afterwards
        const char* toast;
        std::string text;
    };
    // Names are expected percent-encoded in the fragment. A space becomes %20 while brackets and
    // the asterisk stay, and other characters are written as their UTF-8 bytes: Ü is C3 9C, hence
    // %C3%9C. The vmess link must come out unchanged although the app link offers a name.
    const std::vector<Case> cases = {
        {"a plain share link",
         kVless + "#DE%201",
         {s(kVless) + "#DE%201"},
         "importedCount",
         "Added 1 config(s)"},
        {"install-config names a vless link without a name",
         appLink("install-config", kVless, QStringLiteral("My server (2)*")),
         {s(kVless) + "#My%20server%20(2)*"},
         "importedCount",
         "Added 1 config(s)"},
        {"install-config replaces the name a vless link carries",
         appLink("install-config", kVless + "#Old", QStringLiteral("Ünïcode")),
         {s(kVless) + "#%C3%9Cn%C3%AFcode"},
         "importedCount",
         "Added 1 config(s)"},
        {"install-config keeps a vmess link as it is",
         appLink("install-config", kVmess, QStringLiteral("Other name")),
         {s(kVmess)},
         "importedCount",
         "Added 1 config(s)"},
        {"nothing usable", QStringLiteral("hello there"), {}, "noValidConfigFound", "No valid config found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface->toasts.clear();
        softRefreshes = 0;
        auto intake = LinkIntake::create(parts());
        EXPECT_EQ(test::await(intake->_handle(c.link)), std::nullopt);
        EXPECT_EQ(importedLinks(), c.imported);
        EXPECT_EQ(softRefreshes, c.imported.empty() ? 0 : 1)
            << "a soft refresh only after something was added";
        // An ASSERT, because the lines below read the first toast and would index into an empty
        // list if none had come.
        ASSERT_EQ(surface->toasts.size(), 1u);
        EXPECT_EQ(s(surface->toasts[0].key), c.toast);
        EXPECT_EQ(s(surface->toasts[0].text), c.text);
        EXPECT_EQ(surface->toasts[0].error, c.imported.empty());
        // The controller outlives the case, so its entries are removed here. Otherwise the next
        // case would find the earlier links in importedLinks(), and a repeated link would count as
        // already added. The ids are collected before the removal starts.
        test::await(imported->removeMany([&] {
            QStringList ids;
            for (const CustomConfig& e : imported->state()->configs) ids.push_back(e.id);
            return ids;
        }()));
    }
}

// The second pass must end in an error toast and leave the store alone. The soft refresh count
// stays at 1, since nothing was added that time.
TEST_F(LinkIntakeTest, TheSameConfigurationTwiceIsAlreadyAdded) {
    auto intake = LinkIntake::create(parts());
    test::await(intake->_handle(kVless + "#A"));
    test::await(intake->_handle(kVless + "#A"));
    EXPECT_EQ(surface->toastKeys(), (std::vector<std::string>{"importedCount", "alreadyAdded"}));
    EXPECT_TRUE(surface->toasts[1].error);
    EXPECT_EQ(importedLinks().size(), 1u);
    EXPECT_EQ(softRefreshes, 1);
}

TEST_F(LinkIntakeTest, SubscriptionLinksAreAddedLiveUnderTheRightName) {
    const QString url = q(panel().url("/raw-title"));
    struct Case {
        const char* name;
        QString link;
        LiveAdd add;
        std::string toast;
    };
    // The third value of each expected add is true only where the name had to be taken from the
    // host, 127.0.0.2. A fragment such as #Own%20name is decoded for the name but stays encoded in
    // the URL.
    const std::vector<Case> cases = {
        {"the app link's name",
         appLink("import", url, QStringLiteral("Work")),
         {"Work", s(url), false},
         "Subscription «Work» added"},
        {"the URL's own fragment wins over the app link's name",
         appLink("import", url + "#Own%20name", QStringLiteral("Work")),
         {"Own name", s(url) + "#Own%20name", false},
         "Subscription «Work» added"},
        {"no name: the host's, and the server's title may replace it",
         appLink("import", url),
         {"127.0.0.2", s(url), true},
         "Subscription «127.0.0.2» added"},
        {"a bare subscription URL",
         url + "?x=1",
         {"127.0.0.2", s(url) + "?x=1", true},
         "Subscription «127.0.0.2» added"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAdds.clear();
        surface->toasts.clear();
        auto intake = LinkIntake::create(parts());
        EXPECT_EQ(test::await(intake->_handle(c.link)), std::nullopt);
        // The download has to be over before the configuration list is compared and the
        // subscription removed.
        settle();
        ASSERT_EQ(liveAdds.size(), 1u);
        EXPECT_EQ(liveAdds[0], c.add);
        EXPECT_EQ(liveAdds[0].adoptTitle, c.add.adoptTitle);
        ASSERT_EQ(surface->toasts.size(), 1u);
        EXPECT_EQ(s(surface->toasts[0].key), "subAddedNamed");
        EXPECT_FALSE(surface->toasts[0].error);
        // The downloaded subscription holds the panel's links.
        ASSERT_FALSE(subscriptions->state()->empty());
        QStringList expected;
        for (const std::string& l : test::SubscriptionServer::linkList()) expected.push_back(q(l));
        EXPECT_EQ(subscriptions->state()->front().configUris, expected);
        // The cases share one server address, so a subscription left behind could make a later
        // case a duplicate instead of an add.
        test::await(subscriptions->remove(subscriptions->state()->front().id));
    }
}

TEST_F(LinkIntakeTest, TheSubscriptionNameComesFromTheLinkOrTheDefault) {
    struct Case {
        const char* name;
        QString link;
        std::string added;
        bool adoptTitle;
    };
    const std::vector<Case> cases = {
        {"the app link's name", appLink("import", "https://panel.example.com/s/abc", QStringLiteral("Work")),
         "Work", false},
        {"the URL's remark when the app link has none",
         appLink("import", "https://panel.example.com/s?remarks=Team"), "Team", false},
        {"the URL's remark over the app link's name",
         appLink("import", "https://panel.example.com/s?remarks=Team", QStringLiteral("Work")), "Team",
         false},
        {"the host's name", appLink("import", "https://www.sub.my-panel.com/s/abc"), "My Panel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAdds.clear();
        // No download here: only the call the connect list gets.
        LinkIntakeParts p = parts();
        // Replaces the fixture's callback, which would try to download from these example hosts.
        // This one saves nothing, so there is no subscription to remove between cases.
        p.addSubscriptionLive = [this](QString name, QString url, bool adoptTitle) -> QCoro::Task<void> {
            liveAdds.push_back({s(name), s(url), adoptTitle});
            co_return;
        };
        auto intake = LinkIntake::create(std::move(p));
        test::await(intake->_handle(c.link));
        ASSERT_EQ(liveAdds.size(), 1u);
        EXPECT_EQ(liveAdds[0].name, c.added);
        EXPECT_EQ(liveAdds[0].adoptTitle, c.adoptTitle);
    }
}

TEST_F(LinkIntakeTest, TheSameSubscriptionTwiceIsAlreadyAddedAndNotAddedAgain) {
    const QString url = q(panel().url("/raw-title"));
    auto intake = LinkIntake::create(parts());
    test::await(intake->_handle(appLink("import", url, QStringLiteral("Work"))));
    settle();
    // Same address with two leading spaces and another name. It must still be recognized, so the
    // URL is what identifies a subscription, compared without surrounding blanks, and the name
    // plays no part. The settle() before this line makes sure that the first add has finished.
    test::await(intake->_handle(appLink("import", QStringLiteral("  ") + url, QStringLiteral("Again"))));
    settle();
    EXPECT_EQ(surface->toastKeys(), (std::vector<std::string>{"subAddedNamed", "alreadyAdded"}));
    EXPECT_EQ(liveAdds.size(), 1u);
    EXPECT_EQ(subscriptions->state()->size(), 1u);
}

TEST_F(LinkIntakeTest, NoToastOnceTheDashboardIsGone) {
    // Only the surface reports itself as gone. contextOf still returns it, so the intake has to
    // ask mounted() before it shows a toast.
    surface->isMounted = false;
    auto intake = LinkIntake::create(parts());
    test::await(intake->_handle(kVless + "#A"));
    EXPECT_TRUE(surface->toasts.empty());
    EXPECT_EQ(importedLinks().size(), 1u) << "the import itself still runs";
}

TEST_F(LinkIntakeTest, ANamelessSubscriptionGetsTheDefaultName) {
    struct Case {
        const char* name;
        bool mounted;
        QLocale locale;
        std::string added;
    };
    // The locale is German in both cases. That the second still expects "Subscription" shows that
    // a dashboard that is gone is no longer asked for its language.
    const std::vector<Case> cases = {
        {"in the dashboard's language", true, QLocale(QLocale::German), "Abonnement"},
        {"the literal English name once the dashboard is gone", false, QLocale(QLocale::German),
         "Subscription"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAdds.clear();
        surface->isMounted = c.mounted;
        surface->language = c.locale;
        LinkIntakeParts p = parts();
        // A verdict without any name, which no host name gives.
        p.classify = [](const QString&) {
            AddVerdict v;
            v.kind = AddKind::subLink;
            v.url = QStringLiteral("https://panel.example.com/s");
            return v;
        };
        p.addSubscriptionLive = [this](QString name, QString url, bool adoptTitle) -> QCoro::Task<void> {
            liveAdds.push_back({s(name), s(url), adoptTitle});
            co_return;
        };
        auto intake = LinkIntake::create(std::move(p));
        test::await(intake->_handle(QStringLiteral("https://panel.example.com/s")));
        ASSERT_EQ(liveAdds.size(), 1u);
        // adoptTitle must be true as well: the default name is only a placeholder that the
        // server's title may replace.
        EXPECT_EQ(liveAdds[0], (LiveAdd{c.added, "https://panel.example.com/s", true}));
    }
}

TEST_F(LinkIntakeTest, LinksOverTheChannelAreAskedFirst) {
    const QString url = q(panel().url("/raw-title"));
    struct Case {
        const char* name;
        QString link;
        bool answer;
        std::string question;  // empty: not asked
        std::vector<std::string> toasts;
        std::size_t importedAfter;
        std::size_t subscriptionsAfter;
    };
    // Only something that can be added leads to a question. Two links in one text give a single
    // question and a single toast with the count 2. Blank text passes silently, while an app link
    // whose url decodes to a blank, or text of no known kind, gives an error toast without a
    // question.
    const std::vector<Case> cases = {
        {"a configuration, added",
         kVless + "#A",
         true,
         "Add 1 config(s) from a link?",
         {"importedCount"},
         1,
         0},
        {"a configuration, dismissed", kVless + "#A", false, "Add 1 config(s) from a link?", {}, 0, 0},
        {"two configurations",
         kVless + "#A\n" + kFrench + "#B",
         true,
         "Add 2 config(s) from a link?",
         {"importedCount"},
         2,
         0},
        {"a subscription, added",
         appLink("import", url, QStringLiteral("Work")),
         true,
         "Add the subscription «Work» from 127.0.0.2?",
         {"subAddedNamed"},
         0,
         1},
        {"a subscription, dismissed",
         appLink("import", url, QStringLiteral("Work")),
         false,
         "Add the subscription «Work» from 127.0.0.2?",
         {},
         0,
         0},
        {"blank text does nothing", QStringLiteral(" \n "), true, "", {}, 0, 0},
        {"an app link without a url is not asked",
         QStringLiteral("harlix://import?url=%20"),
         true,
         "",
         {"noValidConfigFound"},
         0,
         0},
        {"text of no kind is not asked", QStringLiteral("hello"), true, "", {"noValidConfigFound"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are renewed before parts() copies the channel. The case then starts with empty
        // records, and its call cannot reach the intake of the case before.
        channel = std::make_shared<LinksChannel>();
        surface = std::make_shared<RecordingSurface>();
        surface->answers = {c.answer};
        auto intake = LinkIntake::create(parts());
        intake->start();
        const ChannelReply reply = test::await(channel->callApp({QStringLiteral("link"), c.link}));
        settle();
        // The reply is expected to be ok in every case: a dismissed question or unusable text is
        // told to the user, or to nobody, but is not an error for the sender.
        EXPECT_TRUE(reply.ok()) << s(reply.error);
        if (c.question.empty()) {
            EXPECT_TRUE(surface->questions.empty());
        } else {
            // The size is asserted first because the question and its label are read by index
            // below.
            ASSERT_EQ(surface->questions.size(), 1u);
            EXPECT_EQ(surface->questions[0], c.question);
            EXPECT_EQ(surface->labels[0], "Add");
        }
        EXPECT_EQ(surface->toastKeys(), c.toasts);
        EXPECT_EQ(importedLinks().size(), c.importedAfter);
        EXPECT_EQ(subscriptions->state()->size(), c.subscriptionsAfter);
        for (const Subscription& sub : *subscriptions->state()) test::await(subscriptions->remove(sub.id));
        QStringList ids;
        for (const CustomConfig& e : imported->state()->configs) ids.push_back(e.id);
        test::await(imported->removeMany(ids));
    }
}

TEST_F(LinkIntakeTest, TheWorkingHandlerAnswersEachMethod) {
    auto intake = LinkIntake::create(parts());
    intake->start();
    // Only a value of the wrong type makes the call fail. An empty value and an unknown method are
    // both answered with ok, and the zero count below shows that neither starts a connection.
    EXPECT_FALSE(test::await(channel->callApp({QStringLiteral("link"), 42})).ok()) << "a link must be a text";
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("link"), QVariant()})).ok())
        << "none does nothing";
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("other"), QStringLiteral("x")})).ok());
    EXPECT_EQ(quickConnects, 0);
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("quickConnect"), QVariant()})).ok());
    EXPECT_EQ(quickConnects, 1);
    EXPECT_TRUE(surface->questions.empty());
    EXPECT_TRUE(importedLinks().empty());
}

TEST_F(LinkIntakeTest, LinksDuringOnboardingWaitForTheFirstFrame) {
    // Has to come before the calls, as no intake exists yet that could answer them. Of the four
    // calls, two links and one connect request are kept, and the link call without a text is
    // dropped.
    LinkIntake::stashEarly(*channel);
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("link"), kVless + "#A"})).ok());
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("link"), QVariant()})).ok()) << "ignored";
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("quickConnect"), QVariant()})).ok());
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("link"), kFrench + "#B"})).ok());
    // Onboarding still shows: nothing is taken in yet.
    EXPECT_TRUE(importedLinks().empty());

    auto intake = LinkIntake::create(parts());
    intake->start();
    // Gives the event loop time, so that a replay started too early would show in the checks
    // below.
    settleLoop();
    EXPECT_TRUE(importedLinks().empty()) << "held until the dashboard's first frame";
    EXPECT_EQ(quickConnects, 0);
    // One frame callback serves everything that was held, not one for each call.
    ASSERT_EQ(frames.size(), 1u);
    // Runs the replay directly, without turning the event loop. Whatever the next two checks see
    // was therefore started within this call.
    runFrames();
    EXPECT_EQ(quickConnects, 1) << "the connect request at the same moment as the replay starts";
    EXPECT_EQ(surface->questions.size(), 2u) << "both started at once";
    // The imports finish later, so links and toasts are both waited for. The order of the two
    // links is not checked, since they were taken in side by side.
    EXPECT_TRUE(spinUntil([&] { return importedLinks().size() == 2u && surface->toasts.size() == 2u; }));
    EXPECT_EQ(surface->toastKeys(), (std::vector<std::string>{"importedCount", "importedCount"}));

    // The held list was emptied: a later dashboard replays nothing.
    auto later = LinkIntake::create(parts());
    later->start();
    // No frame was asked for, so there was nothing left to replay.
    EXPECT_TRUE(frames.empty());
}

TEST_F(LinkIntakeTest, TheLaunchLinkAndConnectRequestAreTakenOnce) {
    // The host must be on the channel before start(), where the intake asks for the launch link
    // and the connect request.
    LinkHost host(channel, LaunchRequest{kVless + "#Launch", true});
    auto intake = LinkIntake::create(parts());
    intake->start();
    // Waits for both results, because the link goes through a question and a store write while the
    // connect request does not.
    EXPECT_TRUE(spinUntil([&] { return !importedLinks().empty() && quickConnects == 1; }));
    EXPECT_EQ(surface->questions, (std::vector<std::string>{"Add 1 config(s) from a link?"}));
    EXPECT_EQ(importedLinks(), (std::vector<std::string>{s(kVless) + "#Launch"}));

    intake->start();  // a second start of the same intake does nothing
    auto next = LinkIntake::create(parts());
    next->start();
    // Without this pause the counts below could pass merely because a second question had not come
    // up yet.
    settleLoop();
    EXPECT_EQ(surface->questions.size(), 1u) << "a later dashboard does not take the launch in again";
    EXPECT_EQ(quickConnects, 1);
}

TEST_F(LinkIntakeTest, AHostWithoutAnswersChangesNothing) {
    struct Case {
        const char* name;
        LinksChannel::Handler host;
    };
    // Each entry is a way for the host to give no usable answer, and all must end the same: no
    // question, no toast, no connection. The last one returns the text "true", which
    // QVariant::toBool would accept, so it tells a check of the type from a mere conversion.
    const std::vector<Case> cases = {
        {"no host handler", nullptr},
        {"failing calls",
         [](ChannelCall) -> QCoro::Task<ChannelReply> {
             co_return ChannelReply::failed(QStringLiteral("gone"));
         }},
        {"none for everything",
         [](ChannelCall) -> QCoro::Task<ChannelReply> { co_return ChannelReply::none(); }},
        {"a connect answer that is not a boolean",
         [](ChannelCall call) -> QCoro::Task<ChannelReply> {
             co_return call.method == QLatin1String("takeQuickConnect")
                 ? ChannelReply::of(QStringLiteral("true"))
                 : ChannelReply::none();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel for each case, so that no handler from the previous one remains set.
        channel = std::make_shared<LinksChannel>();
        channel->setHostHandler(c.host);
        auto intake = LinkIntake::create(parts());
        intake->start();
        settleLoop();
        EXPECT_TRUE(surface->questions.empty());
        EXPECT_TRUE(surface->toasts.empty());
        EXPECT_EQ(quickConnects, 0);
    }
}

TEST(LinkIntakeProvider, TheDashboardsIntakeSharesTheProcesssChannelAndConnectFlag) {
    test::qtApp();
    test::TempDir dir;
    // This test has no fixture, so it redirects the settings folders itself, before AppStorage is
    // created.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    ProviderContainer container;
    auto shared = std::make_shared<AppStorage>();
    // Set before makeLinkIntake, so that the intake's controllers find this storage when the
    // container builds them.
    container.override(appStorageProvider, [shared](ProviderRef&) { return shared; });
    auto surface = std::make_shared<RecordingSurface>();
    auto intake = makeLinkIntake(container, [surface]() -> std::shared_ptr<LinkSurface> { return surface; });
    intake->start();

    auto channel = container.get(linksChannelProvider);
    EXPECT_EQ(channel, container.get(linksChannelProvider)) << "one channel for the process";
    // The flag is read before and after the call. The change shows that the intake built from the
    // container sets the container's own flag, not a private one.
    EXPECT_FALSE(container.get(quickConnectRequestProvider));
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("quickConnect"), QVariant()})).ok());
    EXPECT_TRUE(container.get(quickConnectRequestProvider));
    EXPECT_TRUE(test::await(channel->callApp({QStringLiteral("link"), QStringLiteral("hello")})).ok());
    // A single toast, from the unusable text: the connect request before it raises none. It also
    // shows that the intake listens on the channel the container hands out.
    EXPECT_EQ(surface->toastKeys(), (std::vector<std::string>{"noValidConfigFound"}));
}

}  // namespace
}  // namespace harlix
