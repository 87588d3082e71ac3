// The start-up notices' queue on real timers, with both replies from a real nginx backend.
#include "core/app_storage.h"
#include "core/endpoint/endpoint_pins.h"
#include "features/announcement/recording_presenter.h"
#include "features/announcement/startup_notice_queue.h"
#include "features/announcement/update_notice.h"
#include "features/announcement/whats_new.h"
#include "support/backend_providers.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace harlix;
namespace t = harlix::test;
using namespace std::chrono_literals;

namespace {

// Takes the announcement, what's-new and update notices from a backend through the queue to a
// recording presenter. up() starts the backend and prepares the stored records, makeQueue() ties
// the queue's callbacks to the fixture's members, and spinUntil() turns the Qt event loop until
// those members show the result. up() has to come before makeQueue(), which links to the container
// in providers_. A test that swaps presenter_ or opener_ does so before makeQueue() as well,
// because the queue is given the pointers held at that moment.
std::string site(const std::string& announcement) {
    return R"(
    location = /api/announcement { default_type application/json; return 200 ')" +
           announcement + R"('; }
    location = /api/apps/harlix {
        default_type application/json;
        return 200 '{"ok":true,"version":"1.4.6","files":{"Harlix-Setup-x64.exe":{"url":"https://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe"}}}';
    }
)";
}

// site() puts this between single quotes in the nginx configuration, so the text must hold no
// single quote itself. It has no "dismissible" key, and the tests expect such an announcement to
// be closable.
const char* const kDismissible =
    R"({"announcement":{"id":"n1","title":"Hello","body":"Read me","buttonLabel":"Go","buttonUrl":"https://example.com/news"}})";

class NoticeQueueTest : public ::testing::Test {
protected:
    void up(const std::string& announcement = kDismissible) {
        t::FakeBackend::Options options;
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, site(announcement)});
        providers_ = std::make_unique<t::BackendProviders>(
            std::move(options),
            Json{{"defaultBackendOrigin", "https://api.test"}, {"downloadHost", "dl.test"}});
        ASSERT_TRUE(providers_->ok()) << providers_->backend().error();
        // Matches the address the site above listens on, so that api.test leads to the local
        // backend.
        EndpointPins::replaceAll({{"api.test", "127.0.0.2"}});
        ProviderContainer& c = providers_->container();
        c.set(appPackageProvider, AppPackageVersion{"1.4.5", ""});
        // The app ran 1.4.3 before: what's new has something to tell.
        t::await(providers_->storage().writeJson(WhatsNew::kSeenKey, Json{{"v", "1.4.3"}}));
    }
    // The queue goes first because it was built on a link to the container that providers_ owns.
    void TearDown() override {
        queue_.reset();
        providers_.reset();
    }

    // The callbacks capture the fixture and read or write its members when called, so a test can
    // change sweeping_ while the queue is running. The fixture must therefore outlive the queue.
    std::unique_ptr<NoticeQueue> makeQueue() {
        NoticeQueueParts parts;
        parts.container = providers_->container().link();
        parts.presenter = presenter_;
        parts.opener = opener_;
        parts.locale = QLocale(QStringLiteral("en"));
        parts.sweeping = [this] { return sweeping_; };
        parts.report = [this](const NoticeStepReport& r) { reports_.push_back(r); };
        parts.finished = [this] { finished_ = true; };
        parts.log = [this](const QString& line) { logged_ << line; };
        return makeNoticeQueue(std::move(parts));
    }

    // Returns whether done() came true within the limit. Events are processed before each check,
    // since Qt timers and replies on this thread make no progress otherwise. With a condition that
    // stays false it serves as a plain wait that keeps the event loop turning.
    bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return t::pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return done();
            },
            limit, 1ms);
    }

    // Gives each report as "step:shown", so "whatsNew:0" is a step that ended without showing its
    // notice.
    QStringList steps() const {
        QStringList s;
        for (const auto& r : reports_)
            s << QStringLiteral("%1:%2").arg(QString::fromLatin1(memberName(r.step))).arg(int(r.shown));
        return s;
    }

    std::unique_ptr<t::BackendProviders> providers_;
    std::shared_ptr<t::RecordingPresenter> presenter_ = std::make_shared<t::RecordingPresenter>();
    std::shared_ptr<t::RecordingOpener> opener_ = std::make_shared<t::RecordingOpener>();
    std::unique_ptr<NoticeQueue> queue_;
    bool sweeping_ = false;
    bool finished_ = false;
    std::vector<NoticeStepReport> reports_;
    QStringList logged_;
};

TEST_F(NoticeQueueTest, ThreeNoticesInOrderEachAtLeast600MsAfterTheOneBefore) {
    up();
    queue_ = makeQueue();
    presenter_->clock.restart();
    queue_->start();
    // If the second call queued the notices again, the exact lists of three below would not match.
    queue_->start();  // once per dashboard
    ASSERT_TRUE(spinUntil([&] { return finished_; })) << steps().join(' ').toStdString();
    EXPECT_EQ(steps(), (QStringList{"announcement:1", "whatsNew:1", "update:1"}));
    ASSERT_EQ(presenter_->kinds(), (QStringList{"announcement", "whatsNew", "update"}));
    EXPECT_EQ(presenter_->shown[0].texts, (QStringList{"Go", "Close"}));
    EXPECT_EQ(presenter_->shown[2].title, QStringLiteral("Version 1.4.6 is out"));
    // Each begins its wait when the one before has closed; the views here close at once.
    EXPECT_GE(presenter_->shown[0].atMs, 600);
    // The gaps add up: with the first notice at 600 ms at the earliest, the second cannot come
    // before 1200 ms and the third not before 1800 ms.
    EXPECT_GE(presenter_->shown[1].atMs - presenter_->shown[0].atMs, 600);
    EXPECT_GE(presenter_->shown[2].atMs - presenter_->shown[1].atMs, 600);
    EXPECT_GE(reports_[1].beganMs - reports_[0].beganMs, 600);
    EXPECT_TRUE(logged_.isEmpty()) << logged_.join('\n').toStdString();
}

TEST_F(NoticeQueueTest, AWaitForARunningSweepEndsWithTheSweep) {
    up();
    sweeping_ = true;
    queue_ = makeQueue();
    QElapsedTimer sweep;
    sweep.start();
    queue_->start();
    // Stays -1 until the sweep is ended below, so the check after the loop catches a notice that
    // came while the sweep was still on.
    qint64 sweepEnded = -1;
    ASSERT_TRUE(spinUntil([&] {
        if (sweeping_ && sweep.elapsed() >= 3000) {
            sweeping_ = false;
            // Read from the presenter's clock and not from the sweep timer, so that it can be
            // compared with atMs.
            sweepEnded = presenter_->clock.elapsed();
        }
        return !presenter_->shown.empty();
    }));
    ASSERT_GE(sweepEnded, 0);
    EXPECT_GE(presenter_->shown[0].atMs, sweepEnded) << "the announcement came during the sweep";
    ASSERT_TRUE(spinUntil([&] { return finished_; }));
}

TEST_F(NoticeQueueTest, TheActionAsksThenClosesAndOpensTheLink) {
    struct Case {
        const char* name;
        const char* announcement;
        // The answer to the question whether to open the link in the browser.
        bool answer;
        QStringList opened;
        // Empty when the dialog is still open at the end.
        QString closedBy;
    };
    const Case cases[] = {
        {"dismissible, open", kDismissible, true, {"https://example.com/news"}, "action"},
        {"dismissible, cancelled", kDismissible, false, {}, "icon"},
        {"not dismissible, open: the dialog stays",
         R"({"announcement":{"id":"n2","title":"Must read","buttonLabel":"Go","buttonUrl":"https://example.com/x","dismissible":false}})",
         true,
         {"https://example.com/x"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        up(c.announcement);
        // A new presenter and opener for each row, so that dialogs, shown notices and opened links
        // of the row before are not counted again.
        presenter_ = std::make_shared<t::RecordingPresenter>();
        opener_ = std::make_shared<t::RecordingOpener>();
        reports_.clear();
        finished_ = false;
        presenter_->openAnswer = c.answer;
        // Presses the action, then closes the dialog by its first way if the action left it open.
        // After a cancelled question that gives "icon". A dialog that is not dismissible offers no
        // ways, and first() must not be called on an empty list, hence the second test.
        presenter_->onAnnouncement = [](AnnouncementDialog& d) {
            d.act();
            if (!d.closed() && !d.closeWays().isEmpty()) d.close(d.closeWays().first());
        };
        queue_ = makeQueue();
        queue_->start();
        // The first report is enough, as the later notices play no part here. By then shown[0] is
        // the announcement and shown[1] the question about the link.
        ASSERT_TRUE(spinUntil([&] { return !reports_.empty(); }));
        ASSERT_TRUE(presenter_->lastDialog);
        EXPECT_EQ(presenter_->lastDialog->closedBy(), c.closedBy);
        EXPECT_EQ(opener_->opened, c.opened);
        ASSERT_GE(presenter_->shown.size(), 2u);
        EXPECT_EQ(presenter_->shown[1].kind, QStringLiteral("ask"));
        EXPECT_EQ(presenter_->shown[1].title, QStringLiteral("Open example.com in your browser?"));
        EXPECT_EQ(presenter_->shown[1].texts.mid(0, 2), (QStringList{"Open", "Close"}));
        // The same order as in TearDown(), needed in each round because up() replaces providers_
        // for the next row.
        queue_.reset();
        providers_.reset();
    }
}

TEST_F(NoticeQueueTest, TheScreenGoingEndsTheQueueWhereverItWaits) {
    struct Case {
        const char* name;
        bool sweeping;  // held in its calm wait
        bool hold;      // held with the announcement open
        const char* logged;
    };
    const Case cases[] = {
        {"in the calm wait", true, false,
         "start-up notices ended: the screen went before the announcement notice"},
        {"with a notice open", false, true,
         "start-up notices ended: the screen went during the announcement notice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        up();
        presenter_ = std::make_shared<t::RecordingPresenter>();
        logged_.clear();
        reports_.clear();
        finished_ = false;
        // A sweep that does not end keeps the queue before its first notice; hold keeps the
        // announcement open until release().
        sweeping_ = c.sweeping;
        presenter_->hold = c.hold;
        queue_ = makeQueue();
        queue_->start();
        // An open notice can be waited for, but a queue in its calm wait gives no sign, so a
        // second simply passes. That is longer than the 600 ms pause, so it is the sweep that
        // holds the notice back.
        if (c.hold)
            ASSERT_TRUE(spinUntil([&] { return !presenter_->shown.empty(); }));
        else
            spinUntil([] { return false; }, 1s);
        // Destroying the queue stands for the screen going. The log line is expected at once,
        // before the event loop turns again.
        queue_.reset();
        EXPECT_EQ(logged_, QStringList{c.logged});
        // Nothing comes after: the view that was open closes on its own, the queue is gone.
        presenter_->release();
        // Gives anything left behind a second to run, so that a late report or notice would be
        // caught below.
        spinUntil([] { return false; }, 1s);
        EXPECT_TRUE(reports_.empty());
        EXPECT_FALSE(finished_);
        // None for the row that ended in the calm wait, one for the row that had the announcement
        // open.
        EXPECT_LE(presenter_->shown.size(), 1u);
        providers_.reset();
    }
}

TEST_F(NoticeQueueTest, AFailingStepIsLoggedAndTheNextOneRuns) {
    up();
    presenter_->failWhatsNew = true;
    queue_ = makeQueue();
    queue_->start();
    ASSERT_TRUE(spinUntil([&] { return finished_; }));
    // The steps on either side still report 1: the failure ends its own step and not the queue.
    EXPECT_EQ(steps(), (QStringList{"announcement:1", "whatsNew:0", "update:1"}));
    EXPECT_EQ(logged_, QStringList{"start-up notice whatsNew failed: the sheet could not be shown"});
    // Its record was written before it failed, so those notes are not offered again.
    EXPECT_EQ(t::await(providers_->storage().readJson(WhatsNew::kSeenKey)), (Json{{"v", "1.4.5"}}));
}

TEST_F(NoticeQueueTest, NothingToShowWhenTheBackendHasNothing) {
    up(R"({"announcement":null})");
    // Replaces the 1.4.3 that up() stored, so it must come after up() and before start(). With the
    // seen version equal to the running one, there are no notes to tell.
    t::await(providers_->storage().writeJson(WhatsNew::kSeenKey, Json{{"v", "1.4.5"}}));
    // Records 1.4.6, the version site() offers, as shown just now, which keeps the update notice
    // back.
    t::await(providers_->storage().writeJson(
        UpdateNotice::kSeenKey, Json{{"v", "1.4.6"}, {"at", QDateTime::currentMSecsSinceEpoch()}}));
    queue_ = makeQueue();
    queue_->start();
    ASSERT_TRUE(spinUntil([&] { return finished_; }));
    EXPECT_EQ(steps(), (QStringList{"announcement:0", "whatsNew:0", "update:0"}));
    EXPECT_TRUE(presenter_->shown.empty());
}

}  // namespace
