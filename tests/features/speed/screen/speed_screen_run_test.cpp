// The speed screen over the real speed-test controller, the real speed test and the real data
// file: the endpoint (nginx with its JavaScript module) on a network namespace's loopback, the
// test's own thread inside it, a latency sweep held on a real sweep runner.
#include "features/speed/screen/speed_screen_state.h"

#include <QCoro/QCoroTimer>

#include "core/app_storage.h"
#include "features/speed/speed_controller.h"
#include "vpn_core/measure/sweep_runner.h"

#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/qt_app.h"
#include "support/quick_scene.h"
#include "support/speed_host.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// Runs the speed screen end to end. The fixture's open() builds a store, a controller and a screen
// on top of each other; a test then taps the orb and spins the event loop until the run settles.
// Phase changes the screen signals are recorded, and one armed action can fire at a chosen phase,
// which is how a sweep or a disconnect lands in mid-test. The connection is a plain notifier that
// the tests publish to by hand. A second open() needs a close() first.
class FakeVpn final : public Notifier<VpnRuntime> {
public:
    FakeVpn() : Notifier(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

VpnRuntime connectedHome() {
    VpnRuntime r;
    r.status = VpnState::connected;
    // The screen gives this name back as routeServer().
    r.activeRemark = QStringLiteral("Home");
    r.activeUri = QStringLiteral("vless://id@198.51.100.7:443#Home");
    return r;
}

class SpeedScreenRun : public ::testing::Test {
protected:
    void SetUp() override {
        t::useSpeedHost();
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        // A new network namespace starts with its loopback down, and the endpoint could not be
        // reached until it is up.
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        ns_.setHosts(std::string("127.0.0.1 localhost ") + t::kSpeedHost + "\n");
        endpoint_ = std::make_unique<t::NjsSpeedEndpoint>(ns_, t::NjsSpeedEndpoint::Options{});
        ASSERT_TRUE(endpoint_->ok()) << endpoint_->error();
        // A thread inherits the network namespace of the one that starts it, so whatever this
        // thread starts from here on is inside as well.
        inside_ = std::make_unique<t::ThreadInNamespace>(ns_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        t::qtApp();
    }
    // Also runs after a failed SetUp, when there is no screen or controller yet; close() copes
    // with that. The screen and controller go before the thread leaves the namespace.
    void TearDown() override {
        close();
        inside_.reset();
    }

    // A screen over a controller on the data file, as the app builds it after a start.
    SpeedScreenState& open() {
        storage_ = std::make_shared<AppStorage>();
        SpeedControllerParts cp;
        cp.storage = storage_;
        cp.vpn = vpn_;
        // Reads the runner at each call, so a sweep held in mid-test is visible to the controller
        // at once.
        cp.sweepRunning = [this] { return runner_.isRunning(); };
        cp.bulkInFlight = [] { return 0; };
        cp.proxyModeInfo = [] { return std::optional<ProxyModeInfo>(); };
        cp.makeTest = [](QString route, std::function<bool()> abort) {
            // Windows of 800 ms down and 800 ms up, 1.6 s together, keep a full run far below the
            // 60 s that settled() allows.
            SpeedLimits limits;
            limits.links = 2;
            limits.downloadWindow = 800ms;
            limits.uploadWindow = 800ms;
            return std::make_shared<SpeedTest>(std::move(route), std::move(abort), limits);
        };
        controller_ = SpeedController::create(std::move(cp));
        // The stored history and note answer must be read before the screen is used: the restart
        // test compares the history right after open() returns.
        t::await(controller_->loaded());
        // The callbacks below hold this reference, so the controller lives on until the screen's
        // parts are gone, even once controller_ is reset.
        std::shared_ptr<SpeedController> c = controller_;
        SpeedScreenParts p;
        p.speed = c;
        p.vpn = vpn_;
        p.mode = [] { return SpeedTestMode::full; };
        p.sweepBusy = [c] { return c->sweepBusy(); };
        p.start = [c] { return c->start(); };
        p.cancel = [c] { c->cancel(); };
        p.acceptNote = [c] { return c->acceptNote(); };
        p.timers = std::make_shared<QtLineNoteTimers>();
        // A fixed language keeps the compared texts independent of the machine's locale.
        p.strings = [] { return Strings(QLocale(QLocale::English)); };
        p.now = [] { return QDateTime::currentDateTime(); };
        screen_ = std::make_unique<SpeedScreenState>(p);
        QObject::connect(screen_.get(), &SpeedScreenState::speedChanged, [this] {
            // Signals also come for new rates within a phase; only a phase unlike the last one is
            // added, so a download with many rates is one entry. The list is not cleared by
            // open().
            if (phases_.empty() || phases_.back() != screen_->phase()) phases_.push_back(screen_->phase());
            // The action is taken out before it is called. It therefore runs once, and a change it
            // causes itself finds nothing armed instead of calling it again.
            if (atPhase_ && screen_->phase() == atPhaseOf_) std::exchange(atPhase_, nullptr)();
        });
        return *screen_;
    }
    // Takes things down from the top: the screen, whose callbacks hold the controller, then the
    // controller, then the store it uses. Calling it twice does no harm, as the pointers are
    // already null.
    void close() {
        screen_.reset();
        if (controller_) controller_->dispose();
        controller_.reset();
        storage_.reset();  // the data file is open to one store at a time
    }
    // Arms a single action, replacing an earlier one. Arm it before the tap: it fires on a change
    // signal, so a phase already over never triggers it.
    void at(SpeedPhase phase, std::function<void()> action) {
        atPhaseOf_ = phase;
        atPhase_ = std::move(action);
    }
    // True at once if nothing runs yet, which is why the tests first wait for running() after a
    // tap.
    bool settled(std::chrono::milliseconds limit = 60s) {
        return t::spinUntil([this] { return !screen_->running(); }, limit);
    }
    // A sweep whose body lasts until released.
    void holdSweep() {
        // A fresh flag for each sweep, shared with the body, which looks at it every 20 ms. The
        // cancel token is ignored, so this flag alone ends the sweep.
        released_ = std::make_shared<bool>(false);
        runner_.run([released = released_](PingCancelToken) -> QCoro::Task<void> {
            while (!*released) co_await QCoro::sleepFor(20ms);
        });
    }
    // Waits for the runner itself; the screen may still show the sweep until its next poll.
    void releaseSweep() {
        if (released_) *released_ = true;
        t::spinUntil([this] { return !runner_.isRunning(); }, 5s);
    }
    // Reads the store without going through the controller, so it shows what was really kept.
    // Works between open() and close(); empty when nothing is stored under the key.
    std::optional<Json> stored(const char* key) {
        return t::await(storage_->readJson(QString::fromLatin1(key)));
    }

    // Comes before the three settings because members are initialised in order and they build
    // their paths from it.
    t::TempDir dir_;
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    t::NetNamespace ns_{"spscr"};
    std::unique_ptr<t::NjsSpeedEndpoint> endpoint_;
    std::unique_ptr<t::ThreadInNamespace> inside_;
    std::shared_ptr<FakeVpn> vpn_ = std::make_shared<FakeVpn>();
    // Declared before the controller, whose sweepRunning callback reads it, so it is destroyed
    // after it.
    SweepRunner runner_{[](bool) {}, [] {}};
    std::shared_ptr<bool> released_;
    std::shared_ptr<AppStorage> storage_;
    std::shared_ptr<SpeedController> controller_;
    std::unique_ptr<SpeedScreenState> screen_;
    std::vector<SpeedPhase> phases_;
    SpeedPhase atPhaseOf_ = SpeedPhase::idle;
    std::function<void()> atPhase_;
};

TEST_F(SpeedScreenRun, TheNoteComesOnceThenATestRunsThroughItsPhasesAndIsKept) {
    SpeedScreenState& screen = open();
    screen.setTickers(true);

    // The first tap asks; a tap outside and Cancel start nothing and store nothing.
    screen.tap();
    EXPECT_TRUE(screen.noteOpen());
    screen.answerNote(std::nullopt);
    EXPECT_FALSE(screen.noteOpen());
    screen.tap();
    screen.answerNote(false);
    // The condition is never true, so this spins for the full 100 ms and gives a wrongly started
    // test time to reach the endpoint.
    t::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(screen.phase(), SpeedPhase::idle);
    EXPECT_TRUE(endpoint_->requests().empty());
    EXPECT_FALSE(stored(SpeedController::kNoteKey));

    // "Got it" stores the answer and starts the test.
    screen.tap();
    screen.answerNote(true);
    // The answer is stored and the test started asynchronously, so running() need not be true
    // right after the call.
    ASSERT_TRUE(t::spinUntil([&] { return screen.running(); }, 10s));
    EXPECT_EQ(screen.orbAction(), SpeedOrbAction::cancel);
    EXPECT_EQ(screen.hint(), screen.text(QStringLiteral("speedTapStop")));
    ASSERT_TRUE(settled());
    ASSERT_EQ(screen.phase(), SpeedPhase::done) << screen.messageText().toStdString();

    const std::vector<SpeedPhase> expected{SpeedPhase::idle,     SpeedPhase::preparing, SpeedPhase::latency,
                                           SpeedPhase::download, SpeedPhase::upload,    SpeedPhase::done};
    // The leading idle is there because a change is signalled before the test leaves idle. A phase
    // skipped, repeated or out of order fails the comparison.
    EXPECT_EQ(phases_, expected);
    // The trace: download rates, then upload rates, never back.
    const std::vector<SpeedSample>& samples = screen.samples();
    ASSERT_TRUE(screen.traceShown());
    EXPECT_FALSE(samples.front().upload);
    EXPECT_TRUE(samples.back().upload);
    // Both kinds are present by the two checks above; d d u u passes, while d u d u fails.
    EXPECT_TRUE(
        std::is_partitioned(samples.begin(), samples.end(), [](const SpeedSample& s) { return !s.upload; }));
    EXPECT_LE(samples.size(), std::size_t(SpeedScreenState::kTraceCapacity));

    // The result: figures in the cells, a verdict for each use, one record first in the list.
    ASSERT_TRUE(screen.verdict());
    EXPECT_EQ(screen.verdict()->size(), 5u);
    for (const SpeedStep& step : speedSteps(Strings(QLocale(QLocale::English)), screen.speed())) {
        // A cell without a figure reads "-", so a finished test must have filled them all.
        EXPECT_NE(step.value, QStringLiteral("-")) << step.key.toStdString();
        EXPECT_FALSE(step.active) << step.key.toStdString();
    }
    // A copy, because it is compared after the restart, when this screen is gone.
    const std::vector<SpeedHistoryRow> rows = screen.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].down, speedMbps(screen.speed().downMbps));
    EXPECT_EQ(rows[0].title, screen.text(QStringLiteral("speedDirectShort")));
    EXPECT_FALSE(screen.messageKey());
    EXPECT_EQ(screen.orbAction(), SpeedOrbAction::start);

    const std::optional<Json> history = stored(SpeedController::kHistoryKey);
    ASSERT_TRUE(history);
    EXPECT_EQ((*history)["items"].size(), 1u);
    EXPECT_EQ(stored(SpeedController::kNoteKey), Json({{"seen", true}}));

    // After a restart the record is still listed and a tap starts at once.
    close();
    SpeedScreenState& again = open();
    EXPECT_EQ(again.history(), rows);
    again.tap();
    EXPECT_FALSE(again.noteOpen());
    ASSERT_TRUE(t::spinUntil([&] { return again.running(); }, 10s));
    again.tap();  // the orb stops it
    ASSERT_TRUE(settled());
    EXPECT_EQ(again.phase(), SpeedPhase::idle);
    EXPECT_FALSE(again.messageKey());
    // The stopped test added no record: the one row is from the first run.
    EXPECT_EQ(again.history().size(), 1u);
}

TEST_F(SpeedScreenRun, ASweepHeldMidTestAbortsItAndBlocksTheOrbUntilItEnds) {
    SpeedScreenState& screen = open();
    // Accepted on the controller directly, so that the tap below starts a test instead of opening
    // the note.
    t::await(controller_->acceptNote());
    screen.setTickers(true);
    // The sweep begins inside the signal for the first download change, while the test is
    // transferring.
    at(SpeedPhase::download, [this] { holdSweep(); });
    screen.tap();
    ASSERT_TRUE(t::spinUntil([&] { return screen.running(); }, 10s));
    ASSERT_TRUE(settled());

    EXPECT_EQ(screen.phase(), SpeedPhase::idle);
    EXPECT_TRUE(screen.history().empty());
    // The poll sees the sweep: it blocks the orb and its line comes first.
    ASSERT_TRUE(t::spinUntil([&] { return screen.sweepBusySeen(); }, 5s));
    EXPECT_EQ(screen.messageKey(), QStringLiteral("speedWaitPing"));
    EXPECT_FALSE(screen.messageIsError());
    EXPECT_FALSE(screen.orbEnabled());
    screen.tap();
    EXPECT_FALSE(screen.running());

    // The sweep over, the abort's own message shows and the orb starts again.
    releaseSweep();
    ASSERT_TRUE(t::spinUntil([&] { return !screen.sweepBusySeen(); }, 5s));
    // The abort's error was set all along; the blocker's line only covered it.
    EXPECT_EQ(screen.messageKey(), QStringLiteral("speedPingAborted"));
    EXPECT_TRUE(screen.messageIsError());
    EXPECT_EQ(screen.orbAction(), SpeedOrbAction::start);
    // The armed action was used up in the first run, so this one passes its download phase
    // undisturbed and finishes.
    screen.tap();
    ASSERT_TRUE(t::spinUntil([&] { return screen.running(); }, 10s));
    EXPECT_FALSE(screen.messageKey());  // a running test shows no message
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen.phase(), SpeedPhase::done);
    EXPECT_EQ(screen.history().size(), 1u);
}

TEST_F(SpeedScreenRun, ADisconnectMidTestEndsItQuietly) {
    // Published before open(), so the screen starts out on a connected route.
    vpn_->set(connectedHome());
    SpeedScreenState& screen = open();
    t::await(controller_->acceptNote());
    EXPECT_FALSE(screen.routeDirect());
    EXPECT_EQ(screen.routeKey(), QStringLiteral("speedViaServer"));
    EXPECT_EQ(screen.routeServer(), QStringLiteral("Home"));
    // Replaces the whole state with a default one, so the server's name goes along with the
    // connection.
    at(SpeedPhase::download, [this] { vpn_->set(VpnRuntime{}); });
    screen.tap();
    ASSERT_TRUE(t::spinUntil([&] { return screen.running(); }, 10s));
    ASSERT_TRUE(settled());

    EXPECT_EQ(screen.phase(), SpeedPhase::idle);
    // Unlike an abort by a sweep, a disconnect leaves no message behind.
    EXPECT_FALSE(screen.messageKey());
    EXPECT_TRUE(screen.history().empty());
    EXPECT_FALSE(screen.verdict());
    EXPECT_EQ(screen.orbAction(), SpeedOrbAction::start);
    EXPECT_TRUE(screen.routeDirect());  // idle again: the route of the connection now
    // Not even an empty list is written for a test that did not finish.
    EXPECT_FALSE(stored(SpeedController::kHistoryKey));
}

}  // namespace
}  // namespace harlix
