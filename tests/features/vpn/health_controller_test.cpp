// The connection controller's watchers over a core that comes up and goes down as asked: the
// stall switch of a best-of connection and its limits, the internet check against a real nginx
// (directly and through a real local proxy), the own-traffic proxy, and the DNS keep-alive's
// refreshes of the real subscription store, counted in nginx's log.
#include "features/vpn/vpn_controller.h"

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/openvpn_credential_store.h"
#include "vpn_core/runtime/proxy_mode_core.h"

#include "support/nginx_server.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "support/v2ray_server.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;
using t::spinFor;
using t::spinUntil;

QString vlessAt(int octet) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none&type=tcp#n%1")
        .arg(octet);
}
// HealthKeepalive stores this same text in a subscription's configUris, so a change here moves
// both the active link and the one the keep-alive looks for.
const QString kDns = QStringLiteral("dns://1.1.1.1?type=tcp#Keep");

// A core that comes up on every start and goes down on every stop, and sends the traffic a test
// gives it.
class LoopCore final : public VpnCore {
public:
    int starts = 0;
    int stops = 0;
    // What query() reports. Setting it to connected before make() stands for a tunnel that was
    // already running when the controller was created.
    VpnState answer = VpnState::disconnected;

    // The body has no suspension point and QCoro tasks run eagerly, so both statuses are published
    // before the caller gets the task back. The answer is set first, so a listener that queries
    // the core during a publish sees the new state.
    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override {
        ++starts;
        answer = VpnState::connected;
        publish(VpnStatus{VpnState::connecting, {}, std::nullopt});
        publish(VpnStatus{VpnState::connected, {}, std::nullopt});
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        answer = VpnState::disconnected;
        publish(VpnStatus{VpnState::disconnecting, {}, std::nullopt});
        publish(VpnStatus{VpnState::disconnected, {}, std::nullopt});
        co_return;
    }
    QCoro::Task<VpnState> query() override { co_return answer; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    // Publishes connected whatever the answer field says, so a test that sends traffic after a
    // stop would report the tunnel as up again.
    void traffic(VpnStats stats) { publish(VpnStatus{VpnState::connected, stats, std::nullopt}); }
};

// The nginx every test of the program shares: the connectivity check, which answers 302 while the
// file "down" exists, and the subscriptions of the keep-alive. Made before the first look at the
// built-in values, which the process reads once.
struct Site {
    // nginx tests for the file on each request, so a test opens or closes the portal by removing
    // or creating "down", with no reload of the server.
    t::NginxServer nginx{{t::NginxServer::tlsSite(R"(
        location = /check {
            if (-f $document_root/down) { return 302 /elsewhere; }
            return 204;
        }
    )")}};
    t::TempDir dir{"harlix-health-builtin"};

    // The origin is available here because nginx is a member and so is built before this body. The
    // temporary stream closes at the end of its statement, which puts the JSON on disk before
    // HARLIX_BUILTIN names it.
    Site() {
        const auto file = dir / "builtin.json";
        std::ofstream(file) << "{\"internetCheckUrl\": \"" << nginx.origin() << "/check\"}\n";
        ::setenv("HARLIX_BUILTIN", file.c_str(), 1);
        ::setenv("HARLIX_EXTRA_CA", t::fixture("tls/ca.pem").c_str(), 1);
    }
    // Compares whole log entries, so the argument has to be the full "GET /path". The log grows
    // across all tests of the program, which is why callers take a count first and compare
    // differences.
    long count(const std::string& line) const {
        const auto lines = nginx.requests();
        return std::count(lines.begin(), lines.end(), line);
    }
};

// Built on the first call and not deleted, so the server and its directory stay usable through the
// teardown of every test.
Site& site() {
    static Site* s = new Site();
    return *s;
}

// The fixture gathers the controller's parts as plain members and make() builds a controller from
// their current values. A test therefore changes periods, rank, subs or core first and calls
// make() afterwards. Stall tests move clockNow by hand, while the waits in periods pass in real
// time and are cut to milliseconds where a test needs them to end.
class Health : public ::testing::Test {
protected:
    void SetUp() override {
        // The first call of site() sets the environment for the built-in values and the extra CA,
        // so it has to come before anything below that might read them.
        ASSERT_TRUE(site().nginx.ok()) << site().nginx.error();
        t::qtApp();
        LogBuffer::current()->clear();
        ProxyModeCore::info().set(std::nullopt);
        storage = std::make_shared<AppStorage>();
        // The lambda takes its own shared pointer and not the fixture, so the settings controller
        // can ask for the storage whatever happens to the member.
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        t::await(settings->loaded());
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
        periods.disconnectPoll = 10ms;
        periods.stopResend = 2s;
        periods.stopSettle = 2s;
        // Internet checks wait out of the way unless a test asks for them.
        periods.internetFirstWait = 1h;
        // Records its input before it may throw, so rankInputs also counts failed rankings. The
        // rotation turns n1, n2, n3 into n2, n3, n1 and leaves a list of one as it is; it needs at
        // least one entry, since begin() + 1 must exist. A throw travels in the task and surfaces
        // where the controller awaits it.
        rank = [this](std::vector<ConfigEntry> entries) -> QCoro::Task<std::vector<ConfigEntry>> {
            rankInputs.push_back(entries);
            if (rankThrows) throw std::runtime_error("ranking failed");
            // A fresh ranking that puts the first candidate last.
            std::rotate(entries.begin(), entries.begin() + 1, entries.end());
            co_return entries;
        };
    }
    // The controller may be missing when SetUp failed or a test has already dropped it. The proxy
    // info is process-wide and would leak into the next test, and the last spin lets work still
    // queued on the event loop run while the fixture's members exist.
    void TearDown() override {
        if (controller) controller->dispose();
        controller.reset();
        ProxyModeCore::info().set(std::nullopt);
        spinFor(50ms);
    }

    // Tests that call this a second time dispose the old controller and supply a new core first,
    // so the old one cannot react to the new core's events. Waiting for resynced() means the
    // core's initial answer is already taken in when this returns.
    std::shared_ptr<VpnController> make() {
        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.rankForAuto = rank;
        parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
        // Read anew on each call, so assigning clockNow is enough to let minutes pass for the
        // stall logic.
        parts.clock.now = [this] { return clockNow; };
        // A copy: later changes to the fixture's periods do not reach this controller.
        parts.periods = periods;
        // Null except in HealthKeepalive, whose SetUp fills it.
        parts.subscriptions = subs;
        controller = VpnController::create(std::move(parts));
        // Heard after the controller's own listener, which subscribed first.
        delivered = 0;
        heard = core->status().listen(controller.get(), [this](const VpnStatus&) { ++delivered; });
        t::await(controller->resynced());
        return controller;
    }
    const VpnRuntime& now() const { return *controller->state(); }
    bool up() const { return now().status == VpnState::connected; }
    int logged(const QString& text) const {
        // Entries may still wait in the buffer, so they are flushed before the state is read.
        // SetUp clears the buffer, which makes the result a count for the current test alone.
        LogBuffer::current()->flushNow();
        int n = 0;
        for (const LogEntry& e : *LogBuffer::current()->state())
            if (e.text == text) ++n;
        return n;
    }

    // This and the other helpers with ASSERT_TRUE must return void, because the macro leaves the
    // function with a bare return.
    void connectBest(std::vector<QString> links, const QString& label) {
        std::vector<ConfigEntry> entries;
        for (const QString& l : links) entries.push_back(ConfigEntry{ConfigEntry::remarkFromUri(l), l});
        ASSERT_TRUE(t::await(controller->connectBest(entries, label, true, false)));
        ASSERT_TRUE(spinUntil([&] { return up(); }, 2s));
    }
    void connectOne(const QString& link) {
        ASSERT_TRUE(t::await(
            controller->connect(ConfigEntry{ConfigEntry::remarkFromUri(link), link}, true, std::nullopt)));
        ASSERT_TRUE(spinUntil([&] { return up(); }, 2s));
    }
    // Sends counters and waits until the controller has handled them.
    void feed(VpnStats stats) {
        // Taken before the traffic is sent, so a listener that runs inside publish() is counted
        // too. The fixture's listener runs after the controller's, hence a higher count means the
        // controller has seen the counters.
        const int before = delivered;
        core->traffic(stats);
        ASSERT_TRUE(spinUntil([&] { return delivered > before; }, 2s));
    }
    // Ten seconds of only outgoing traffic that end at `at`; true when a switch restarted the core.
    bool stallEndingAt(std::chrono::seconds at) {
        const int before = core->starts;
        // For at = 100s the two samples fall at base + 90s and base + 100s. Between them up_ grows
        // by 4096 while the second counter stays at 777. up_ is not reset between calls, so the
        // outgoing total keeps growing even across several stalls of one test.
        clockNow = base + at - 10s;
        up_ += 1;
        feed(VpnStats{up_, 777, 1, 0});
        clockNow = base + at;
        up_ += 4096;
        feed(VpnStats{up_, 777, 4096, 0});
        // A restart passes through a stop, so a higher start count alone is not enough; the
        // controller must also be connected again. A stall that is ignored costs the full 300ms of
        // real time.
        if (!spinUntil([&] { return core->starts > before && up(); }, 300ms)) return false;
        spinFor(20ms);  // the switch's own end
        return true;
    }
    // Needs a current target, so it is called after a connect. The order is the one the latest
    // ranking left.
    std::vector<QString> entryLinks() const {
        std::vector<QString> out;
        for (const ConfigEntry& e : controller->target()->entries) out.push_back(e.uri);
        return out;
    }

    // Declared before the environment overrides, which take their paths from it. Destruction runs
    // the other way round, so the variables are restored before the directory goes.
    t::TempDir dir;
    t::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    t::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    t::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<LoopCore> core = std::make_shared<LoopCore>();
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::shared_ptr<SubscriptionsController> subs;
    std::function<QCoro::Task<std::vector<ConfigEntry>>(std::vector<ConfigEntry>)> rank;
    // One element per ranking, holding the order that was handed in; its size is the number of
    // rankings so far.
    std::vector<std::vector<ConfigEntry>> rankInputs;
    bool rankThrows = false;
    VpnPeriods periods;
    std::shared_ptr<VpnController> controller;
    Broadcast<VpnStatus>::Subscription heard;
    int delivered = 0;
    // Zero point of the scripted times, a day past the clock's epoch so that they stay far from a
    // default time_point.
    const StallWatch::Clock::time_point base = StallWatch::Clock::time_point{} + 24h;
    StallWatch::Clock::time_point clockNow = base;
    std::int64_t up_ = 0;
};

TEST_F(Health, ABestOfConnectionMovesOnAtMostThreeTimesWithGrowingCoolDowns) {
    make();
    const std::vector<QString> links{vlessAt(1), vlessAt(2), vlessAt(3)};
    connectBest(links, QStringLiteral("Work"));
    ASSERT_EQ(core->starts, 1);
    // connectBest ranked once: n2, n3, n1.
    ASSERT_EQ(entryLinks(), (std::vector<QString>{vlessAt(2), vlessAt(3), vlessAt(1)}));

    // atSeconds is where the ten-second stall ends, counted from base. The rows share one
    // controller and build on each other, so they cannot be reordered.
    struct Step {
        const char* name;
        int atSeconds;
        bool switches;
    };
    // Switches at 100, 221 and 462 leave cool-downs of 120 and 240 seconds: 200 is before 220, 221
    // is past it, 400 is before 461, 462 is past it. Another doubling would end at 942, so the
    // refusal at 943 shows the limit of three and not a cool-down.
    const Step steps[] = {
        {"the first stall switches at once", 100, true},
        {"within two minutes of it nothing", 200, false},
        {"two minutes after it the second", 221, true},
        {"within four minutes of that nothing", 400, false},
        {"four minutes after it the third", 462, true},
        {"a fourth never comes, however long after", 943, false},
    };
    int switches = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const bool switched = stallEndingAt(std::chrono::seconds(s.atSeconds));
        EXPECT_EQ(switched, s.switches);
        if (switched) ++switches;
        // The extra one is the connect itself. The next line holds the rankings to the same
        // number, so a refused stall must not even rank.
        EXPECT_EQ(core->starts, 1 + switches);
        EXPECT_EQ(static_cast<int>(rankInputs.size()), 1 + switches);
    }
    // Each switch ranked the entries afresh from the order the previous one left.
    ASSERT_EQ(rankInputs.size(), 4u);
    // From n2, n3, n1 the switches rotate to n3, n1, n2, then n1, n2, n3, and back to n2, n3, n1,
    // which is the order checked at the end.
    EXPECT_EQ(rankInputs[1].front().uri, vlessAt(2));
    EXPECT_EQ(rankInputs[2].front().uri, vlessAt(3));
    EXPECT_EQ(entryLinks(), (std::vector<QString>{vlessAt(2), vlessAt(3), vlessAt(1)}));
    EXPECT_EQ(logged(QStringLiteral("Traffic stalled on Work; moving to the next server")), 3);

    // A new connectBest counts from zero, but the last switch's cool-down spans it.
    connectBest(links, QStringLiteral("Work"));
    EXPECT_TRUE(stallEndingAt(950s));
    connectBest(links, QStringLiteral("Work"));
    // Sampled after the reconnect, which may start the core itself, so the comparison below covers
    // just the stall.
    const int starts = core->starts;
    // The last switch was at 950. A stall 30 seconds later is refused although the connection is
    // new, and one 61 seconds later is taken. Had the count not gone back to zero, the 120 seconds
    // after a first switch would have blocked until 1070.
    EXPECT_FALSE(stallEndingAt(980s));
    EXPECT_EQ(core->starts, starts);
    EXPECT_TRUE(stallEndingAt(1011s));
}

TEST_F(Health, ConnectionsThatNeverSwitch) {
    struct Case {
        const char* name;
        QString link;
        bool best;  // a best-of list of just this one
    };
    const Case cases[] = {
        {"a single configuration", vlessAt(1), false},
        {"a best-of list of one", vlessAt(1), true},
        {"a DNS-only tunnel", kDns, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        if (c.best)
            connectBest({c.link}, QStringLiteral("Solo"));
        else
            connectOne(c.link);
        // Taken after connecting, because connecting to a best-of list may rank by itself.
        const std::size_t ranked = rankInputs.size();
        EXPECT_FALSE(stallEndingAt(100s));
        // The second stall comes 900 seconds after the first, far beyond the cool-downs seen
        // above, so time is not what holds the switch back.
        EXPECT_FALSE(stallEndingAt(1000s));
        EXPECT_EQ(core->starts, 1);
        EXPECT_EQ(rankInputs.size(), ranked);
        // Asking for the switch directly is refused as well, so the rule does not hang on the
        // traffic watcher alone.
        EXPECT_TRUE(t::await(controller->stallSwitch()) == false);
        controller->dispose();
        controller.reset();
        // A new core counts its starts from zero, which is what lets each case expect exactly one.
        core = std::make_shared<LoopCore>();
    }
}

TEST_F(Health, AFailingRankingKeepsTheOrderAndStillRestarts) {
    make();
    connectBest({vlessAt(1), vlessAt(2)}, QStringLiteral("Work"));
    const std::vector<QString> before = entryLinks();
    // Set after connecting, since connectBest goes through the same ranking. The order is then n2,
    // n1; a ranking that worked would turn it into n1, n2, so the equality below does tell the two
    // outcomes apart.
    rankThrows = true;
    EXPECT_TRUE(stallEndingAt(100s));
    EXPECT_EQ(entryLinks(), before);
    EXPECT_EQ(core->starts, 2);
}

TEST_F(Health, AStopDuringTheRankingCancelsTheSwitch) {
    bool release = false;
    // Replaced before make(), which copies it into the controller. The first call, made by
    // connectBest, returns at once; the second, made by the switch, waits until release is set.
    rank = [&](std::vector<ConfigEntry> entries) -> QCoro::Task<std::vector<ConfigEntry>> {
        rankInputs.push_back(entries);
        while (rankInputs.size() > 1 && !release) {
            auto pause = QCoro::sleepFor(5ms);
            co_await pause;
        }
        co_return entries;
    };
    make();
    connectBest({vlessAt(1), vlessAt(2)}, QStringLiteral("Work"));
    // The stall is played by hand because stallEndingAt would wait for a restart, and the stop has
    // to land between the stall and the end of the ranking.
    clockNow = base + 90s;
    feed(VpnStats{1, 5, 0, 0});
    clockNow = base + 100s;
    // A named lambda: the coroutine reads its captures through it while suspended.
    const auto stopDuringRanking = [&]() -> QCoro::Task<bool> {
        // The status event starts the switch; this waits for its ranking to be under way.
        core->traffic(VpnStats{5000, 5, 0, 0});
        while (rankInputs.size() < 2) {
            auto pause = QCoro::sleepFor(5ms);
            co_await pause;
        }
        auto stopping = controller->disconnect();
        co_await stopping;
        // Set once the disconnect has finished, so the ranking returns to a controller that is
        // already down.
        release = true;
        co_return true;
    };
    ASSERT_TRUE(t::await(stopDuringRanking()));
    // Gives the ranking, which polls every 5ms, time to end and a wrong restart time to show. The
    // ranking also refers to locals of this test, so it must be over before the body returns.
    spinFor(100ms);
    EXPECT_EQ(core->starts, 1);
    EXPECT_EQ(now().status, VpnState::disconnected);
}

TEST_F(Health, TheInternetCheckPublishesWhatTheEndpointAnswers) {
    periods.internetFirstWait = 20ms;
    periods.internetRetryWait = 20ms;
    periods.internetRecheckWait = 300ms;
    const QString warning = QStringLiteral("Connected, but no internet passes the tunnel");
    // The server's root is shared, so the file could be left from another test. Removing a file
    // that does not exist is no error.
    std::filesystem::remove(site().nginx.root() / "down");
    make();
    const long before = site().count("GET /check");
    connectOne(vlessAt(1));
    ASSERT_TRUE(spinUntil([&] { return now().internetOk.has_value(); }, 5s));
    EXPECT_EQ(now().internetOk, true);
    // An answer of 204 settles the check with the first probe, so no retry appears in the log.
    EXPECT_EQ(site().count("GET /check"), before + 1);

    // A captive portal: two probes, false, one warning; the recheck finds it open again.
    site().nginx.put("down", "");
    controller->verifyInternet();
    // An empty optional does not compare equal to false, so this waits for a published failure and
    // is not met by a result that is merely unset.
    ASSERT_TRUE(spinUntil([&] { return now().internetOk == false; }, 5s));
    EXPECT_EQ(logged(warning), 1);
    std::filesystem::remove(site().nginx.root() / "down");
    // Nothing asks for a check here; the result turns over through the recheck that follows a
    // failure after 300ms.
    ASSERT_TRUE(spinUntil([&] { return now().internetOk == true; }, 5s));
    EXPECT_EQ(logged(warning), 1);

    // A stop while a check waits publishes nothing of it.
    periods.internetFirstWait = 300ms;
    // The longer first wait takes effect through a new controller, as the old one holds its own
    // copy of the periods.
    controller->dispose();
    controller.reset();
    core = std::make_shared<LoopCore>();
    make();
    connectOne(vlessAt(1));
    const long probes = site().count("GET /check");
    t::await(controller->disconnect());
    // Twice the first wait, so a check that outlived the stop would have reached nginx by now.
    spinFor(600ms);
    EXPECT_FALSE(now().internetOk.has_value());
    EXPECT_EQ(site().count("GET /check"), probes);
}

TEST_F(Health, TheInternetCheckOfADnsOnlyTunnelDoesNothing) {
    periods.internetFirstWait = 20ms;
    make();
    const long before = site().count("GET /check");
    connectOne(kDns);
    ASSERT_TRUE(now().dnsOnly);
    // Covers the explicit request next to the check that a connect schedules by itself; the wait
    // below is many times the 20ms either would need.
    controller->verifyInternet();
    spinFor(300ms);
    EXPECT_FALSE(now().internetOk.has_value());
    EXPECT_EQ(site().count("GET /check"), before);
}

TEST_F(Health, ProxyModeProbesAndLendsItsLocalProxy) {
    t::V2rayServer proxy{
        nlohmann::json{{"log", {{"loglevel", "warning"}}},
                       {"inbounds", {{{"listen", "127.0.0.2"}, {"port", "@PORT0@"}, {"protocol", "http"}}}},
                       {"outbounds", {{{"protocol", "freedom"}}}}}};
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    const ProxyModeInfo good{QStringLiteral("127.0.0.2"), proxy.port(), true};
    // A port on which nothing listens, so the probe's connection fails.
    const ProxyModeInfo dead{QStringLiteral("127.0.0.2"), t::freePort("127.0.0.2"), true};
    periods.internetFirstWait = 20ms;
    periods.internetRetryWait = 20ms;
    // Keeps a recheck from changing the result while a case is being examined.
    periods.internetRecheckWait = 1h;
    std::filesystem::remove(site().nginx.root() / "down");

    struct Case {
        const char* name;
        std::optional<ProxyModeInfo> info;
        std::optional<bool> internet;
        std::optional<QString> lent;
    };
    // The lent value has the form of a PAC result. The dead proxy is lent too, so lending depends
    // on the mode and the connection and not on the outcome of the internet check.
    const Case cases[] = {
        {"the full tunnel probes directly and lends nothing", std::nullopt, true, std::nullopt},
        {"proxy mode probes through its local proxy", good, true,
         QStringLiteral("PROXY 127.0.0.2:") + QString::number(good.port)},
        {"a local proxy that does not answer fails the check", dead, false,
         QStringLiteral("PROXY 127.0.0.2:") + QString::number(dead.port)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        // LoopCore does not touch the proxy info, so the test publishes it before the connect, in
        // place of a core running in proxy mode.
        ProxyModeCore::info().set(c.info);
        connectOne(vlessAt(1));
        ASSERT_TRUE(spinUntil([&] { return now().internetOk.has_value(); }, 8s));
        EXPECT_EQ(now().internetOk, c.internet);
        EXPECT_EQ(t::await(controller->ownTrafficProxy()), c.lent);
        t::await(controller->disconnect());
        ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::disconnected; }, 2s));
        // The test leaves the proxy info set, so it is the end of the connection that withdraws
        // the proxy.
        EXPECT_EQ(t::await(controller->ownTrafficProxy()), std::nullopt) << "after the stop";
        controller->dispose();
        controller.reset();
        core = std::make_shared<LoopCore>();
    }
    make();
    ProxyModeCore::info().set(good);
    connectOne(kDns);
    EXPECT_EQ(t::await(controller->ownTrafficProxy()), std::nullopt) << "a DNS-only tunnel";
}

// Adds a real subscription store with two subscriptions: one holds the DNS link, the other a link
// that no DNS-only connection uses. Refreshes show up as requests for their two paths.
class HealthKeepalive : public Health {
protected:
    void SetUp() override {
        // Has to run first, since it creates the storage that is filled below.
        Health::SetUp();
        // Serves the very link the store already holds, so a refresh leaves the subscription
        // holding it and the next tick finds it again.
        site().nginx.put("keep/dns", toStd(kDns) + "\n");
        site().nginx.put("keep/other", toStd(vlessAt(9)) + "\n");
        Json items = Json::array();
        for (const auto& [id, path, link] :
             {std::tuple{"holder", "/keep/dns", kDns}, std::tuple{"bystander", "/keep/other", vlessAt(9)}})
            items.push_back(Json{{"id", id},
                                 {"name", id},
                                 {"url", site().nginx.origin() + path},
                                 {"configUris", Json::array({toStd(link)})}});
        // Written before the store is created, which loads its items from here by the time ready()
        // completes.
        ASSERT_TRUE(t::await(storage->writeJson(QString::fromLatin1(SubscriptionsController::kStorageKey),
                                                Json{{"items", items}})));
        auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                                  [] { return std::optional<QString>("1"); });
        subs = SubscriptionsController::create(
            storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        t::await(subs->ready());
        // Each test calls make() itself, after this, so the controller gets the short period.
        periods.dnsKeepalive = 300ms;
    }
};

TEST_F(HealthKeepalive, ADnsOnlyConnectionRefreshesItsSubscriptionUntilItStops) {
    make();
    const long before = site().count("GET /keep/dns");
    const long other = site().count("GET /keep/other");
    connectOne(kDns);
    EXPECT_TRUE(spinUntil([&] { return site().count("GET /keep/dns") >= before + 3; }, 10s))
        << site().count("GET /keep/dns") - before << " refreshes";
    EXPECT_EQ(site().count("GET /keep/other"), other);

    t::await(controller->disconnect());
    // Lets a refresh already under way reach the log before the count is fixed. The second wait
    // then spans more than three periods of 300ms.
    spinFor(200ms);
    const long stopped = site().count("GET /keep/dns");
    spinFor(1000ms);
    EXPECT_EQ(site().count("GET /keep/dns"), stopped);
}

TEST_F(HealthKeepalive, AConnectionThatIsNotDnsOnlyNeverRefreshes) {
    make();
    const long dns = site().count("GET /keep/dns");
    const long other = site().count("GET /keep/other");
    // The bystander subscription holds this very link, so what keeps the refresh away is the kind
    // of connection and not a missing holder.
    connectOne(vlessAt(9));
    spinFor(1000ms);
    EXPECT_EQ(site().count("GET /keep/dns"), dns);
    EXPECT_EQ(site().count("GET /keep/other"), other);
}

TEST_F(HealthKeepalive, ADnsOnlyTunnelFoundRunningAtStartIsKeptAlive) {
    // Together with the stored live session this is what the controller finds when it resyncs
    // inside make(). No connect is called in this test.
    core->answer = VpnState::connected;
    ASSERT_TRUE(t::await(
        storage->writeJson(QString::fromLatin1(VpnController::kLiveSessionKey), Json{{"uri", toStd(kDns)},
                                                                                     {"remark", "Keep"},
                                                                                     {"sessionId", nullptr},
                                                                                     {"dnsOnly", true},
                                                                                     {"best", false},
                                                                                     {"openvpn", false},
                                                                                     {"needsAuth", false}})));
    // Counted before make(), because the first refresh may already happen during it.
    const long before = site().count("GET /keep/dns");
    make();
    ASSERT_TRUE(now().dnsOnly);
    EXPECT_TRUE(spinUntil([&] { return site().count("GET /keep/dns") >= before + 2; }, 10s));
}

}  // namespace
}  // namespace harlix
