/*
 * Runs ModeSwitchingVpnCore over two working cores, a DesktopVpnCore that talks to a started
 * tunnel service and a ProxyModeCore that starts its own engine, and checks which of them a call
 * reaches. A start picks the core from the preferred mode and the engine asked for, and stops the
 * other one; later calls follow the core of that last start. The preferred mode and
 * ProxyModeCore::info() belong to the whole process, so the fixture resets the mode around each
 * test and stops both cores. Events collects the states that the switching core shows, and the
 * tests compare them by their position in that list.
 */
#include "vpn_core/runtime/mode_switching_vpn_core.h"

#include "core/system_proxy/system_proxy.h"
#include "data/models/json.h"
#include "platform/elevation.h"
#include "platform/pipe_connector.h"
#include "platform/service_control.h"
#include "support/qt_app.h"
#include "support/standin_engine.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/no_platform.h"
#include "vpn_core/runtime/proxy_mode_core.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace harlix {

namespace {

using namespace std::chrono_literals;
using test::await;
using test::Events;
using test::spinUntil;

// Desktop proxy settings that are always readable and writable.
class QuietSystemProxy final : public SystemProxy {
public:
    // The value only has to exist, since restore() drops what it is given and no desktop setting
    // is touched.
    QCoro::Task<std::optional<Json>> capture() override {
        co_return Json{{"backend", "gnome"}, {"flags", 1}};
    }
    QCoro::Task<bool> apply(QString, int) override { co_return true; }
    QCoro::Task<void> restore(Json) override { co_return; }
};

// The tag names both the direct outbound and the sole member of the urltest group, so
// urltestNowOf() tells which document the engine runs: document("proxy-direct") answers
// "proxy-direct".
Json document(const char* tag) {
    return Json{{"log", {{"level", "info"}}},
                {"inbounds", Json::array({{{"type", "tun"},
                                           {"tag", "tun-in"},
                                           {"address", Json::array({"172.19.0.1/30"})},
                                           {"auto_route", true}}})},
                {"outbounds", Json::array({{{"type", "direct"}, {"tag", tag}},
                                           {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {tag}}}})}};
}

// Both real cores: the full tunnel through the real service (stand-in engine), proxy mode as the
// user's own stand-in child.
class ModeSwitchingVpnCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
        // A failed ASSERT leaves SetUp() at once, with the cores below still null.
        ASSERT_TRUE(folders.startService()) << test::readText(folders.serviceOutput());
        folders.setStandinControls("{}");
        WindowsTunnelService::Platform platform{
            std::make_shared<UnixPipeConnector>(QString::fromStdString(folders.pipePath())),
            std::make_shared<test::NoServiceControl>(), std::make_shared<test::NoElevation>(),
            QString::fromStdString(folders.root().string()), QProcessEnvironment()};
        TunnelServiceLimits limits;
        limits.helloPause = 50ms;
        limits.helloTries = 2;
        client = std::make_shared<WindowsTunnelService>(std::move(platform), limits);
        DesktopVpnCorePeriods tunPeriods;
        tunPeriods.stopLimit = 5s;
        // The tunnel core and serviceRuns() share this client, so both speak to the same service.
        tun = std::make_shared<DesktopVpnCore>(client, QProcessEnvironment(), tunPeriods);

        ProxyModePlatform own;
        own.systemProxy = std::make_shared<QuietSystemProxy>();
        const QString engine = QString::fromStdString(test::installStandin(dir.path() / "bin").string());
        // The path is captured by value because the resolver outlives this function's local
        // variable.
        own.resolveSingbox = [engine]() -> std::optional<QString> { return engine; };
        // Both folders lie under the test's own directory, so runs do not share files.
        own.appDataFolder = QString::fromStdString((dir.path() / "appdata").string());
        own.tempFolder = QString::fromStdString((dir.path() / "tmp").string());
        ProxyModePeriods periods;
        periods.apiStep = 50ms;
        proxy = std::make_shared<ProxyModeCore>(own, periods);
        // The fixture keeps its own pointers to both cores, so a test can ask each one directly,
        // past the switch.
        core = std::make_unique<ModeSwitchingVpnCore>(proxy, tun);
        events = std::make_unique<Events>(*core);
    }
    // Runs even when SetUp() stopped early, hence the null checks. The mode goes back to tun for
    // the next test, and events is released before the core it was built on.
    void TearDown() override {
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
        if (tun) await(tun->stop());
        if (proxy) await(proxy->stop());
        events.reset();
        core.reset();
    }
    // No answer from the service counts as not running.
    bool serviceRuns() {
        const std::optional<ServiceStatus> status = await(client->status());
        return status && status->running;
    }
    std::string trace() const { return ::testing::PrintToString(events->states()); }

    test::TempDir dir{"harlix-mode-switch"};
    test::TunnelServiceFolders folders;
    std::shared_ptr<WindowsTunnelService> client;
    std::shared_ptr<DesktopVpnCore> tun;
    std::shared_ptr<ProxyModeCore> proxy;
    std::unique_ptr<ModeSwitchingVpnCore> core;
    std::unique_ptr<Events> events;
};

TEST_F(ModeSwitchingVpnCoreTest, AProxyStartAfterAModeChangeStopsTheTunnelAndShowsOnlyTheProxyCore) {
    await(core->start(dumpJson(document("tun-direct"))));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s)) << trace();
    EXPECT_TRUE(serviceRuns());
    EXPECT_FALSE(core->proxyActive());

    ModeSwitchingVpnCore::setPreferred(ConnectionMode::proxy);
    // The index of the first event after the switch; the tunnel run's own events lie before it.
    const std::size_t before = events->seen().size();
    await(core->start(dumpJson(document("proxy-direct"))));
    // Waits on proxy mode's own info, because the list of events already holds a connected state
    // from the tunnel run.
    ASSERT_TRUE(spinUntil([&] { return ProxyModeCore::info().value().has_value(); }, 10s)) << trace();
    // Gives late events of the stopped tunnel time to arrive before the list is copied.
    test::spinFor(300ms);
    EXPECT_TRUE(core->proxyActive());
    EXPECT_FALSE(serviceRuns());
    EXPECT_EQ(await(tun->query()), VpnState::disconnected);
    // The tunnel's own stop is not shown: from the switch on only proxy mode speaks.
    const std::vector<VpnState> states = events->states();
    // An ASSERT, because states[before] is read next and has to exist.
    ASSERT_GT(states.size(), before);
    EXPECT_EQ(states[before], VpnState::connecting);
    for (std::size_t i = before; i < states.size(); ++i) {
        EXPECT_NE(states[i], VpnState::disconnecting) << i;
        EXPECT_NE(states[i], VpnState::disconnected) << i;
    }
    EXPECT_EQ(await(core->query()), VpnState::connected);
    EXPECT_EQ(await(urltestNowOf(*core)), QStringLiteral("proxy-direct"));

    // A stop after the mode went back still reaches the core of the last start.
    ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 5s)) << trace();
    EXPECT_FALSE(ProxyModeCore::info().value());
    // proxyActive() names the core of the last start: it stays true after the stop and in spite of
    // the mode set back to tun.
    EXPECT_TRUE(core->proxyActive());
}

TEST_F(ModeSwitchingVpnCoreTest, AnOpenVpnStartInProxyModeGoesToTheTunnelCoreAfterStoppingProxyMode) {
    ModeSwitchingVpnCore::setPreferred(ConnectionMode::proxy);
    await(core->start(dumpJson(document("proxy-direct"))));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s)) << trace();
    ASSERT_TRUE(ProxyModeCore::info().value());

    const std::size_t before = events->seen().size();
    // No credentials for a profile that asks for them: the tunnel core refuses it at once.
    await(core->start(QStringLiteral("client\nremote 192.0.2.1 1194 udp\nauth-user-pass\n"),
                      VpnEngine::openvpn));
    // Counts only events after the second start, and waits until the error is the latest one.
    ASSERT_TRUE(events->waitFor(
        [&](const Events& e) { return e.seen().size() > before && e.last().state == VpnState::error; }, 5s))
        << trace();
    // The engine asked for wins over the preferred mode, which is still proxy here.
    EXPECT_FALSE(core->proxyActive());
    EXPECT_FALSE(ProxyModeCore::info().value());
    EXPECT_EQ(await(proxy->query()), VpnState::disconnected);
    // The first state shown after the switch is the new start; proxy mode's stop does not appear
    // before it.
    EXPECT_EQ(events->seen()[before].state, VpnState::connecting);
}

TEST_F(ModeSwitchingVpnCoreTest, EachLogListeningHearsTheActiveEngine) {
    ModeSwitchingVpnCore::setPreferred(ConnectionMode::proxy);
    Json doc = document("proxy-direct");
    doc["standin"] = {{"log_lines", Json::array({"INFO[0000] hello from proxy mode"})}};
    await(core->start(dumpJson(doc)));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s)) << trace();
    QObject context;
    // Declared before the two listenings, so the lists outlive the callbacks that append to them.
    std::vector<QString> first, second;
    auto a = core->coreLogs(&context, [&](const QString& line) { first.push_back(line); });
    auto b = core->coreLogs(&context, [&](const QString& line) { second.push_back(line); });
    auto heard = [](const std::vector<QString>& lines) {
        for (const QString& line : lines)
            if (line.contains(QStringLiteral("hello from proxy mode"))) return true;
        return false;
    };
    // Both lists must fill: one listening does not use up the lines of the other.
    ASSERT_TRUE(spinUntil([&] { return heard(first) && heard(second); }, 5s));
    a.reset();
    const std::size_t kept = first.size();
    // The second listening is still open, so the engine's log stays in use while the first list
    // must not grow.
    test::spinFor(1500ms);
    EXPECT_EQ(first.size(), kept);
}

}  // namespace
}  // namespace harlix
