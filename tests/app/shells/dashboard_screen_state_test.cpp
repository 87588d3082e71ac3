// The dashboard's state on hand-set parts: the layout a size gets, a tab the bar lacks, page
// switches and their side, the credentials prompt once per new link and its retry, failures kept
// inside, the notices and the link intake begun over the view after the first frame and ended with
// the dashboard, and resumes.
#include <gtest/gtest.h>

#include "app/shells/dashboard_screen_state.h"
#include "shell_fixture.h"
#include "support/poll.h"
#include "support/qt_app.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>

#include <stdexcept>

namespace harlix {
namespace {

using test::HandValue;

struct Runtime {
    std::optional<QString> credentials;
    bool operator==(const Runtime&) const = default;
};

// Answers the credentials sheet when the test says so.
class FakePresenter final : public QObject, public ShellPresenter {
    Q_OBJECT
public:
    QCoro::Task<bool> askCredentials(QString uri) override {
        asked << uri;
        if (throwOnAsk) throw std::runtime_error("sheet broke");
        co_await qCoro(this, &FakePresenter::answer);
        co_return answerValue;
    }
    void reply(bool saved) {
        answerValue = saved;
        Q_EMIT answer();
    }
    QStringList asked;
    bool throwOnAsk = false;
    bool answerValue = false;
Q_SIGNALS:
    void answer();
};

class RecordingQueue final : public NoticeQueue {
public:
    explicit RecordingQueue(std::vector<QString>* log) : log_(log) {}
    ~RecordingQueue() override { log_->push_back(QStringLiteral("ended")); }
    void start() override { log_->push_back(QStringLiteral("started")); }

private:
    std::vector<QString>* log_;
};

struct DashboardFixture : test::ShellFixture {
    std::shared_ptr<HandValue<Runtime>> runtime = std::make_shared<HandValue<Runtime>>(Runtime{});
    std::shared_ptr<HandValue<AppActivityState>> activity =
        std::make_shared<HandValue<AppActivityState>>(AppActivityState{});
    std::vector<QString> log;
    int retries = 0;
    bool retryThrows = false;
    std::chrono::steady_clock::time_point clock{};
    FakePresenter presenter;
    std::shared_ptr<LinksChannel> channel = std::make_shared<LinksChannel>();
    std::vector<QString> hostAsked;
    QQuickItem view;

    DashboardFixture() {
        channel->setHostHandler([this](ChannelCall call) -> QCoro::Task<ChannelReply> {
            hostAsked.push_back(call.method);
            co_return ChannelReply::none();
        });
    }

    DashboardParts parts() {
        DashboardParts p;
        p.shell = sources();
        auto rt = runtime;
        p.credentialsUri = [rt] { return rt->value().credentials; };
        p.runtimeChanges = runtime;
        p.retryLast = [this]() -> QCoro::Task<void> {
            ++retries;
            if (retryThrows) throw std::runtime_error("retry broke");
            co_return;
        };
        p.makeNoticeQueue = [this](QPointer<QQuickItem> over) {
            log.push_back(over ? QStringLiteral("queue over the view")
                               : QStringLiteral("queue over nothing"));
            return std::make_unique<RecordingQueue>(&log);
        };
        p.makeLinks = [this](QPointer<QQuickItem> over) {
            log.push_back(over == &view ? QStringLiteral("links over the view")
                                        : QStringLiteral("links elsewhere"));
            LinkIntakeParts links;
            links.channel = channel;
            return LinkIntake::create(std::move(links));
        };
        p.heartbeat = [this] { log.push_back(QStringLiteral("heartbeat")); };
        p.resumed = [this](std::optional<std::chrono::milliseconds> away) {
            log.push_back(away ? QStringLiteral("resumed after %1 ms").arg(away->count())
                               : QStringLiteral("resumed"));
        };
        auto act = activity;
        p.activity = [act] { return act->value(); };
        p.activityChanges = activity;
        p.now = [this] { return clock; };
        return p;
    }

    std::unique_ptr<DashboardScreenState> make(QSizeF size = {360, 750}) {
        auto s = std::make_unique<DashboardScreenState>();
        s->useParts(parts());
        s->setPresenter(&presenter);
        s->setScreen(&view);
        s->setSize(size);
        s->start();
        return s;
    }
};

void spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(DashboardState, LayoutFollowsTheSize) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make(QSizeF());
    EXPECT_EQ(s->layoutName(), QStringLiteral("portrait"));
    // No shell before the view is laid out: neither form is made for a size of nothing.
    EXPECT_FALSE(s->portraitShell());
    EXPECT_FALSE(s->landscapeShell());
    s->setSize({1100, 0});
    EXPECT_FALSE(s->portraitShell() || s->landscapeShell());
    s->setSize({1100, 700});
    EXPECT_EQ(s->layoutName(), QStringLiteral("landscape"));
    EXPECT_TRUE(s->landscapeShell());
    EXPECT_FALSE(s->portraitShell());
    s->setSize({360, 750});
    EXPECT_EQ(s->layoutName(), QStringLiteral("portrait"));
    EXPECT_TRUE(s->portraitShell());
    s->setSize({839, 500});
    EXPECT_EQ(s->layoutName(), QStringLiteral("portrait"));
    EXPECT_FALSE(s->landscapeShell());
}

// The app starts on home, which the bar lacks: connect shows at once, the tab follows after the
// frame; a speed tab is put back the same way when the test becomes hidden.
TEST(DashboardState, TabTheBarLacks) {
    test::qtApp();
    DashboardFixture f;
    f.container.set(dashboardTabProvider, NavTab::home);
    auto s = f.make();
    EXPECT_EQ(s->tabName(), QStringLiteral("subs"));
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::home);
    spin();
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::subs);

    s->choose(1);
    EXPECT_EQ(s->tabName(), QStringLiteral("speed"));
    EXPECT_EQ(s->page(), 2);
    f.speed->set(SpeedTestMode::hidden);
    EXPECT_EQ(s->tabName(), QStringLiteral("subs"));
    EXPECT_EQ(s->page(), 0);
    EXPECT_EQ(s->barItems().size(), 2);
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::speed);
    spin();
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::subs);
}

TEST(DashboardState, PageSwitches) {
    test::qtApp();
    DashboardFixture f;
    f.container.set(dashboardTabProvider, NavTab::subs);
    auto s = f.make();
    QSignalSpy switched(s.get(), &DashboardScreenState::pageSwitched);
    s->choose(2);  // settings
    EXPECT_EQ(s->page(), 1);
    EXPECT_EQ(s->fromPage(), 0);
    EXPECT_EQ(s->slideDir(), 1);
    s->choose(1);  // speed lies before settings
    EXPECT_EQ(s->fromPage(), 1);
    EXPECT_EQ(s->slideDir(), -1);
    EXPECT_EQ(switched.count(), 2);
    // Requests for another part of the connect page switch no page.
    f.container.set(dashboardTabProvider, NavTab::subs);
    f.container.set(dashboardTabProvider, NavTab::configs);
    EXPECT_EQ(switched.count(), 3);
    EXPECT_EQ(s->back(), QStringLiteral("left"));
    s->choose(2);
    EXPECT_EQ(s->back(), QStringLiteral("refused"));
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::subs);
    EXPECT_EQ(s->barItems().at(2).toMap().value("label").toString(), QStringLiteral("Settings"));
}

// Only the page in sight is made with the dashboard; a page shown once stays made.
TEST(DashboardState, PagesAreMadeWhenFirstShownAndKept) {
    test::qtApp();
    DashboardFixture f;
    f.container.set(dashboardTabProvider, NavTab::subs);
    auto s = f.make();
    EXPECT_EQ(s->pagesMade(), (QVariantList{true, false, false}));
    s->firstFrameShown();
    EXPECT_EQ(s->pagesMade(), (QVariantList{true, false, false})) << "the first frame makes nothing more";
    s->choose(2);  // settings
    EXPECT_EQ(s->pagesMade(), (QVariantList{true, true, false}));
    s->choose(1);  // speed
    EXPECT_EQ(s->pagesMade(), (QVariantList{true, true, true}));
    s->choose(0);
    EXPECT_EQ(s->pagesMade(), (QVariantList{true, true, true}));
}

// The logs page pushed over the settings page goes first; the view's stack is told to pop and
// says its new depth back.
TEST(DashboardState, BackPopsThePagePushedOverSettings) {
    test::qtApp();
    DashboardFixture f;
    f.container.set(dashboardTabProvider, NavTab::settings);
    auto s = f.make();
    QSignalSpy pops(s.get(), &DashboardScreenState::settingsPopRequested);
    QObject::connect(s.get(), &DashboardScreenState::settingsPopRequested, s.get(),
                     [&] { s->setSettingsDepth(s->settingsDepth() - 1); });
    s->setSettingsDepth(2);
    EXPECT_EQ(s->back(), QStringLiteral("popped"));
    EXPECT_EQ(pops.count(), 1);
    EXPECT_EQ(s->settingsDepth(), 1);
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::settings) << "the settings page stays";
    EXPECT_EQ(s->back(), QStringLiteral("refused"));
    EXPECT_EQ(f.container.get(dashboardTabProvider), NavTab::subs);
    EXPECT_EQ(pops.count(), 1);
}

TEST(DashboardState, CredentialsOncePerNewLink) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make({1100, 700});  // the landscape layout asks as well
    f.runtime->set({QStringLiteral("openvpn://a")});
    f.runtime->set({QStringLiteral("openvpn://a")});
    ASSERT_EQ(f.presenter.asked, QStringList{"openvpn://a"});
    f.presenter.reply(false);  // dismissed: no retry
    spin();
    EXPECT_EQ(f.retries, 0);
    f.runtime->set({std::nullopt});
    f.runtime->set({QStringLiteral("openvpn://a")});  // a new request for the same link after none
    f.presenter.reply(true);
    spin();
    EXPECT_EQ(f.presenter.asked.size(), 2);
    EXPECT_EQ(f.retries, 1);
}

TEST(DashboardState, FailuresStayInside) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make();
    f.retryThrows = true;
    f.runtime->set({QStringLiteral("openvpn://b")});
    f.presenter.reply(true);
    spin();
    EXPECT_EQ(f.retries, 1);
    f.presenter.throwOnAsk = true;
    f.runtime->set({QStringLiteral("openvpn://c")});
    spin();
    EXPECT_EQ(f.presenter.asked.size(), 2);
}

// The dashboard goes while the sheet is open: saving afterwards retries nothing.
TEST(DashboardState, GoneWhileTheSheetIsOpen) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make();
    f.runtime->set({QStringLiteral("openvpn://d")});
    s.reset();
    f.presenter.reply(true);
    spin();
    EXPECT_EQ(f.retries, 0);
}

TEST(DashboardState, NoticesAndLinksFromTheFirstFrameToTheEnd) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make();
    EXPECT_TRUE(f.log.empty());
    EXPECT_FALSE(f.channel->hasAppHandler());
    s->firstFrameShown();
    s->firstFrameShown();
    EXPECT_EQ(f.log,
              (std::vector<QString>{"queue over the view", "started", "links over the view", "heartbeat"}));
    EXPECT_TRUE(s->noticesRunning());
    ASSERT_TRUE(s->links());
    EXPECT_TRUE(s->links()->started());
    EXPECT_TRUE(f.channel->hasAppHandler());
    spin();
    EXPECT_EQ(f.hostAsked, (std::vector<QString>{"getInitial", "takeQuickConnect"}));
    s.reset();
    EXPECT_EQ(f.log.back(), QStringLiteral("ended"));
    // The handler outlives the dashboard and tells the host so.
    const ChannelReply reply = test::await(f.channel->callApp({QStringLiteral("quickConnect"), {}}));
    EXPECT_FALSE(reply.ok());
}

// A view gone before the first frame starts no intake: links stay with whoever holds the channel.
TEST(DashboardState, NoLinkIntakeOnceTheViewIsGone) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make();
    auto* own = new QQuickItem;
    s->setScreen(own);
    delete own;
    s->firstFrameShown();
    EXPECT_EQ(f.log, (std::vector<QString>{"queue over nothing", "started", "heartbeat"}));
    EXPECT_FALSE(s->links());
    EXPECT_FALSE(f.channel->hasAppHandler());
}

TEST(DashboardState, Resumes) {
    test::qtApp();
    DashboardFixture f;
    auto s = f.make();
    f.activity->set({true, false});  // focus lost: not a pause
    f.activity->set({true, true});
    EXPECT_EQ(f.log, (std::vector<QString>{"heartbeat", "resumed"}));
    f.log.clear();
    f.activity->set({false, false});
    f.clock += std::chrono::seconds(400);
    f.activity->set({true, true});
    EXPECT_EQ(f.log, (std::vector<QString>{"heartbeat", "resumed after 400000 ms"}));
}

}  // namespace
}  // namespace harlix

#include "dashboard_screen_state_test.moc"
