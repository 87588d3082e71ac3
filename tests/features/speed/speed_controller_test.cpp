// The speed-test controller over the real speed test: the endpoint (nginx with its JavaScript
// module) and a local HTTP proxy (tinyproxy) on a network namespace's loopback, the test's own
// thread inside it, the history in the real data file.
#include "features/speed/speed_controller.h"

#include "core/app_storage.h"

#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/qt_app.h"
#include "support/speed_host.h"
#include "support/test_paths.h"
#include "support/tinyproxy_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;
using std::chrono::milliseconds;

// Stands in for the connection: it starts from a default runtime, which is disconnected, and set()
// publishes a new one to whoever listens, also in the middle of a test.
class FakeVpn final : public Notifier<VpnRuntime> {
public:
    FakeVpn() : Notifier(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

// A connected runtime. The uri may be absent, as it is for a best-of group, which has only its
// label.
VpnRuntime connected(const char* remark, std::optional<QString> uri, bool dnsOnly = false) {
    VpnRuntime r;
    r.status = VpnState::connected;
    r.activeRemark = QString::fromLatin1(remark);
    r.activeUri = std::move(uri);
    r.dnsOnly = dnsOnly;
    return r;
}

const QString kLink = QStringLiteral("vless://id@198.51.100.7:443#Frankfurt");

// Each test gets its own data directory, network namespace and endpoint; open() then builds the
// controller on top of them. Tests steer it through vpn_, sweeping_ and proxy_, and read what it
// did from routes_, phases_ and the store.
class SpeedControllerRun : public ::testing::Test {
protected:
    void SetUp() override {
        t::useSpeedHost();
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        // A new network namespace starts with its loopback down, and both the endpoint and the
        // proxy are reached over it.
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        ns_.setHosts(std::string("127.0.0.1 localhost ") + t::kSpeedHost + "\n");
        endpoint_ = std::make_unique<t::NjsSpeedEndpoint>(ns_, t::NjsSpeedEndpoint::Options{});
        ASSERT_TRUE(endpoint_->ok()) << endpoint_->error();
        // The thread enters the namespace before any controller exists. On Linux a new thread
        // inherits the network namespace of the one that creates it, so threads started from here
        // on reach the endpoint too.
        inside_ = std::make_unique<t::ThreadInNamespace>(ns_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        t::qtApp();
    }
    // Runs even when SetUp stopped at a failed assertion, so the controller may still be null. The
    // controller goes before the store it writes to, and the thread leaves the namespace last.
    void TearDown() override {
        if (controller_) controller_->dispose();
        controller_.reset();
        storage_.reset();
        inside_.reset();
    }

    std::shared_ptr<SpeedController> open() {
        // The new store is built before the assignment lets go of the old one, so a test that
        // opens twice must reset storage_ first.
        storage_ = std::make_shared<AppStorage>();
        SpeedControllerParts parts;
        parts.storage = storage_;
        parts.vpn = vpn_;
        // These callbacks read the fixture's members at each call, not once at creation, so a test
        // can change an answer while a run is under way.
        parts.sweepRunning = [this] { return sweeping_; };
        parts.bulkInFlight = [] { return 0; };
        parts.proxyModeInfo = [this] { return proxy_; };
        parts.makeTest = [this](QString route, std::function<bool()> abort) {
            // The copy is kept before the route is moved into the test below. One entry is added
            // per test made, so the size of routes_ also shows whether a start was refused.
            routes_.push_back(route);
            SpeedLimits limits;
            // Two links and windows of 800 ms keep a run short, as some tests here do five or six
            // of them.
            limits.links = 2;
            limits.downloadWindow = milliseconds(800);
            limits.uploadWindow = milliseconds(800);
            return std::make_shared<SpeedTest>(std::move(route), std::move(abort), limits);
        };
        controller_ = SpeedController::create(std::move(parts));
        // The stored history is read by the time this returns, so the first state a test looks at
        // already holds it.
        t::await(controller_->loaded());
        // Whatever a test wants done at a phase, once.
        QObject::connect(controller_.get(), &NotifierBase::changed, [this] {
            const SpeedPhase phase = controller_->state()->phase;
            phases_.push_back(phase);
            // The action is taken out of atPhase_ before it runs. Actions publish or cancel, which
            // can bring the controller back into this handler in the same phase, and the action
            // would then run again.
            if (atPhase_ && phase == atPhaseOf_) std::exchange(atPhase_, nullptr)();
        });
        return controller_;
    }
    // Holds one action at a time: a second call replaces the first, and one whose phase never came
    // waits for the next run. Call it before start().
    void at(SpeedPhase phase, std::function<void()> action) {
        atPhaseOf_ = phase;
        atPhase_ = std::move(action);
    }
    std::optional<Json> stored() {
        return t::await(storage_->readJson(QString::fromLatin1(SpeedController::kHistoryKey)));
    }

    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the variables that point into it, and the namespace must outlive the endpoint running inside
    // it.
    t::TempDir dir_;
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    t::NetNamespace ns_{"spctl"};
    std::unique_ptr<t::NjsSpeedEndpoint> endpoint_;
    std::unique_ptr<t::ThreadInNamespace> inside_;
    std::shared_ptr<AppStorage> storage_;
    std::shared_ptr<FakeVpn> vpn_ = std::make_shared<FakeVpn>();
    std::shared_ptr<SpeedController> controller_;
    bool sweeping_ = false;
    std::optional<ProxyModeInfo> proxy_;
    std::vector<QString> routes_;
    // One entry per change notice, so a phase that reports several samples appears several times
    // in a row.
    std::vector<SpeedPhase> phases_;
    SpeedPhase atPhaseOf_ = SpeedPhase::idle;
    std::function<void()> atPhase_;
};

TEST_F(SpeedControllerRun, SixRunsKeepTheFiveNewestInStateAndStore) {
    auto controller = open();
    std::vector<QDateTime> finished;
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        t::await(controller->start());
        const SpeedState& s = *controller->state();
        ASSERT_EQ(s.phase, SpeedPhase::done) << (s.errorKey ? s.errorKey->toStdString() : "no error");
        EXPECT_FALSE(s.errorKey);
        EXPECT_EQ(s.progress, 1.0);
        ASSERT_TRUE(s.downMbps && s.upMbps && s.pingMs);
        EXPECT_GT(*s.downMbps, 0.0);
        // When the test is done, the live rate shows the download result, not the upload's.
        EXPECT_EQ(s.mbps, *s.downMbps);
        EXPECT_EQ(s.path, SpeedPath::direct);
        EXPECT_FALSE(s.server);
        // Grows by one a run up to the cap: the fifth run gives 5, and the sixth gives 5 again.
        ASSERT_EQ(s.history.size(), std::min<std::size_t>(run + 1, 5));
        EXPECT_EQ(s.history.front().down, s.downMbps);
        EXPECT_EQ(s.history.front().ping, s.pingMs);
        // Inserted at the front so that the list runs newest first like the history. After six
        // runs finished[5] is the first run, the one the history has dropped.
        finished.insert(finished.begin(), s.history.front().at);
    }
    EXPECT_EQ(routes_, std::vector<QString>(6, QStringLiteral("DIRECT")));
    // The phases of one run, in order, from preparing to done.
    const std::vector<SpeedPhase> seen(phases_.begin(), phases_.end());
    EXPECT_EQ(seen.front(), SpeedPhase::preparing);
    EXPECT_NE(std::find(seen.begin(), seen.end(), SpeedPhase::upload), seen.end());

    // A copy, because it is compared again after this controller is gone.
    const std::vector<SpeedRecord> history = controller->state()->history;
    for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(history[i].at, finished[i]) << "record " << i;
    const std::optional<Json> document = stored();
    ASSERT_TRUE(document);
    Json expected = Json::array();
    for (const SpeedRecord& r : history) expected.push_back(r.toJson());
    EXPECT_EQ((*document)["items"], expected);

    // A restarted app reads the same five back.
    controller->dispose();
    // Both this reference and the fixture's have to go, or the old controller would live on beside
    // the reopened one.
    controller.reset();
    controller_.reset();
    storage_.reset();  // the data file is open to one store at a time
    EXPECT_EQ(open()->state()->history, history);
}

TEST_F(SpeedControllerRun, TakesTheRouteOfTheConnection) {
    t::TinyproxyServer tinyproxy(ns_, {});
    ASSERT_TRUE(tinyproxy.ok()) << tinyproxy.error();
    const ProxyModeInfo local{QStringLiteral("127.0.0.1"), tinyproxy.options().port, true};
    struct Case {
        const char* name;
        VpnRuntime runtime;
        std::optional<ProxyModeInfo> proxy;
        QString route;
        SpeedPath path;
        std::optional<QString> server;
    };
    // The group case has no uri and still counts as a tunnel under its label. The DNS-only case is
    // offered the local proxy and still expects DIRECT, so that flag outranks the proxy.
    const Case cases[] = {
        {"disconnected goes directly", VpnRuntime{}, std::nullopt, QStringLiteral("DIRECT"),
         SpeedPath::direct, std::nullopt},
        {"a full tunnel carries the direct route", connected("Frankfurt", kLink), std::nullopt,
         QStringLiteral("DIRECT"), SpeedPath::tunnel, QStringLiteral("Frankfurt")},
        {"proxy mode goes through its local proxy", connected("Frankfurt", kLink), local,
         QStringLiteral("PROXY 127.0.0.1:") + QString::number(local.port), SpeedPath::tunnel,
         QStringLiteral("Frankfurt")},
        {"a best-of group names its label", connected("Fastest of Work", std::nullopt), std::nullopt,
         QStringLiteral("DIRECT"), SpeedPath::tunnel, QStringLiteral("Fastest of Work")},
        {"a DNS-only tunnel is a direct test", connected("Resolver", QStringLiteral("dns://1.1.1.1"), true),
         local, QStringLiteral("DIRECT"), SpeedPath::direct, std::nullopt},
    };
    auto controller = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the routes of earlier cases would stay in the list, which is compared whole
        // below.
        routes_.clear();
        vpn_->set(c.runtime);
        proxy_ = c.proxy;
        t::await(controller->start());
        const SpeedState& s = *controller->state();
        ASSERT_EQ(s.phase, SpeedPhase::done) << (s.errorKey ? s.errorKey->toStdString() : "no error");
        EXPECT_EQ(routes_, std::vector<QString>{c.route});
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.server, c.server);
        EXPECT_EQ(s.history.front().path, c.path);
        EXPECT_EQ(s.history.front().server, c.server);
    }
    // The recorded route only shows what the test was told to use. A CONNECT in the proxy's own
    // log shows that a request really went through it.
    EXPECT_NE(tinyproxy.log().find("CONNECT"), std::string::npos) << tinyproxy.log();
}

TEST_F(SpeedControllerRun, ASweepThatBeginsMidTestAbortsIt) {
    auto controller = open();
    // Setting the flag sends no notice, so the run ends only if the controller asks sweepRunning
    // again while the test is going.
    at(SpeedPhase::download, [this] { sweeping_ = true; });
    t::await(controller->start());
    const SpeedState& s = *controller->state();
    EXPECT_EQ(s.phase, SpeedPhase::idle);
    EXPECT_EQ(s.errorKey, QStringLiteral("speedPingAborted"));
    EXPECT_EQ(s.progress, 0.0);
    EXPECT_TRUE(s.pingMs);  // the figures measured so far stay
    EXPECT_TRUE(s.history.empty());
    EXPECT_FALSE(stored());

    // The sweep over, the next test runs to its end.
    sweeping_ = false;
    t::await(controller->start());
    EXPECT_EQ(controller->state()->phase, SpeedPhase::done);
    EXPECT_FALSE(controller->state()->errorKey);
}

TEST_F(SpeedControllerRun, AChangeOfConnectionEndsTheTestQuietly) {
    struct Case {
        const char* name;
        VpnRuntime before;
        VpnRuntime during;  // published mid-download
        SpeedPhase phase;
        std::optional<QString> errorKey;
    };
    // Same remark and uri as before, with only the counters changed, so it is still the same
    // connection and the test must finish.
    VpnRuntime traffic = connected("Frankfurt", kLink);
    traffic.stats = VpnStats{5000, 90000, 100, 2000};
    // Same server too, but the status alone is enough to end the test.
    VpnRuntime dropped = connected("Frankfurt", kLink);
    dropped.status = VpnState::connecting;
    const Case cases[] = {
        {"a disconnect", connected("Frankfurt", kLink), VpnRuntime{}, SpeedPhase::idle, std::nullopt},
        {"a connect from disconnected", VpnRuntime{}, connected("Frankfurt", kLink), SpeedPhase::idle,
         std::nullopt},
        {"a switch to another server", connected("Frankfurt", kLink),
         connected("Paris", QStringLiteral("vless://id@198.51.100.8:443#Paris")), SpeedPhase::idle,
         std::nullopt},
        {"a drop to connecting", connected("Frankfurt", kLink), dropped, SpeedPhase::idle, std::nullopt},
        {"a traffic update of the same connection", connected("Frankfurt", kLink), traffic, SpeedPhase::done,
         std::nullopt},
    };
    auto controller = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vpn_->set(c.before);
        // The history carries over from case to case, so each is measured against its own start.
        // The four that end early leave it at 0 and the traffic update brings it to 1.
        const std::size_t before = controller->state()->history.size();
        at(SpeedPhase::download, [this, during = c.during] { vpn_->set(during); });
        t::await(controller->start());
        const SpeedState& s = *controller->state();
        EXPECT_EQ(s.phase, c.phase);
        // Absent in these cases: unlike a sweep, a change of connection leaves no message.
        EXPECT_EQ(s.errorKey, c.errorKey);
        EXPECT_EQ(s.history.size(), before + (c.phase == SpeedPhase::done ? 1 : 0));
    }
}

TEST_F(SpeedControllerRun, CancelEndsWithoutAKeyAndAStartMidTestDoesNothing) {
    auto controller = open();
    at(SpeedPhase::latency, [&] {
        controller->start();  // refused: a test is in progress
        controller->cancel();
    });
    t::await(controller->start());
    // One route means one test was made, so the start from inside the running test created
    // nothing.
    EXPECT_EQ(routes_.size(), 1u);
    EXPECT_EQ(controller->state()->phase, SpeedPhase::idle);
    EXPECT_FALSE(controller->state()->errorKey);
    EXPECT_TRUE(controller->state()->history.empty());
}

TEST_F(SpeedControllerRun, AnUnreachableEndpointFails) {
    auto controller = open();
    vpn_->set(connected("Frankfurt", kLink));
    // The namespace has a loopback of its own, so no service on the host can answer at this port
    // either.
    proxy_ = ProxyModeInfo{QStringLiteral("127.0.0.1"), 1, true};  // nothing listens there
    t::await(controller->start());
    EXPECT_EQ(controller->state()->phase, SpeedPhase::idle);
    // A failure has its own key, apart from the sweep's, while a cancel sets none.
    EXPECT_EQ(controller->state()->errorKey, QStringLiteral("speedFailed"));
    EXPECT_TRUE(controller->state()->history.empty());
}

}  // namespace
}  // namespace harlix
