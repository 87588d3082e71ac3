// A best-of connection over the real proxy-mode core and the stand-in engine, whose traffic only
// goes out: the controller sees the stall, ranks the candidates afresh and restarts the engine.
#include "features/vpn/vpn_controller.h"

#include "core/app_storage.h"
#include "core/system_proxy/system_proxy.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/openvpn_credential_store.h"
#include "vpn_core/runtime/proxy_mode_core.h"
#include "vpn_core/runtime/proxy_mode_files.h"

#include "support/qt_app.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

class QuietSystemProxy final : public SystemProxy {
public:
    QCoro::Task<std::optional<Json>> capture() override { co_return Json{{"backend", "test"}}; }
    QCoro::Task<bool> apply(QString, int) override { co_return true; }
    QCoro::Task<void> restore(Json) override { co_return; }
};

QString vlessAt(int octet) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none&type=tcp#n%1")
        .arg(octet);
}

TEST(HealthStandinStall, TrafficThatOnlyGoesOutMovesABestOfConnectionOn) {
    t::qtApp();
    // The buffer is shared through current(), so lines from an earlier test would add to the
    // warning count at the end.
    LogBuffer::current()->clear();
    t::TempDir dir("harlix-standin-stall");
    // The variables are set before AppStorage and SettingsController exist, and restored before
    // dir goes, because locals are destroyed in reverse order.
    t::ScopedEnv appData("APPDATA", (dir / "roaming").string());
    t::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    t::ScopedEnv xdgData("XDG_DATA_HOME", (dir / "xdg").string());

    // Four KB a second out and nothing in, on every run of the engine.
    const auto engine = t::installStandin(dir / "bin");
    // The stream is a temporary: it flushes and closes at the end of this statement, so the file
    // is complete before any engine starts.
    std::ofstream(engine.parent_path() / "standin.json")
        << R"({"traffic": {"up": 4096, "down": 0}, "traffic_interval_ms": 100})";
    ProxyModePlatform platform;
    platform.systemProxy = std::make_shared<QuietSystemProxy>();
    const QString program = QString::fromStdString(engine.string());
    platform.resolveSingbox = [program]() -> std::optional<QString> { return program; };
    platform.appDataFolder = QString::fromStdString((dir / "appdata" / "Harlix").string());
    platform.tempFolder = QString::fromStdString((dir / "tmp").string());
    // Written before the core is constructed, so that a loopback port found free a moment ago is
    // already in place when the core looks for one.
    ProxyModeFiles(*platform.appDataFolder).writePort(t::freeLoopbackPort());
    ProxyModePeriods proxyPeriods;
    // These periods count in real time: the core is handed no clock, and the faster one below goes
    // to the controller alone.
    proxyPeriods.apiLimit = 5s;
    proxyPeriods.apiStep = 50ms;
    proxyPeriods.killGrace = 2s;
    proxyPeriods.tick = 200ms;
    auto core = std::make_shared<ProxyModeCore>(platform, proxyPeriods);
    t::await(core->recovered());

    auto storage = std::make_shared<AppStorage>();
    // The factory returns the same storage that the controller gets below, so both work on one
    // store.
    auto settings = SettingsController::create([storage] { return storage; });
    t::await(settings->loaded());
    std::vector<std::vector<ConfigEntry>> ranked;
    VpnControllerParts parts;
    parts.core = core;
    parts.storage = storage;
    parts.credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
    parts.settings = settings;
    // The list is recorded before it is turned, so ranked holds what the controller passed in and
    // not what it got back. Turning n1, n2, n3 returns n2, n3, n1. The rotation needs at least one
    // entry.
    parts.rankForAuto = [&ranked](std::vector<ConfigEntry> entries) -> QCoro::Task<std::vector<ConfigEntry>> {
        ranked.push_back(entries);
        std::rotate(entries.begin(), entries.begin() + 1, entries.end());
        co_return entries;
    };
    parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
    // Twenty times as fast as the wall clock: the ten seconds of the watch pass in half a second.
    const auto start = StallWatch::Clock::now();
    // Scaling the distance from start, not the time itself, lets the clock begin at the present
    // and never run backwards.
    parts.clock.now = [start] { return start + (StallWatch::Clock::now() - start) * 20; };
    parts.periods.disconnectPoll = 20ms;
    // An hour outlasts the test, so the first internet check does not come due and cannot mix with
    // the stall.
    parts.periods.internetFirstWait = 1h;
    auto controller = VpnController::create(std::move(parts));
    t::await(controller->resynced());
    int connects = 0;
    VpnState last = VpnState::disconnected;
    // Counts each step into connected, not each notification, because changed can fire again while
    // the status stays the same. A restart therefore counts only if the status left connected in
    // between.
    QObject::connect(controller.get(), &NotifierBase::changed, controller.get(), [&] {
        const VpnState now = controller->state()->status;
        if (now == VpnState::connected && last != VpnState::connected) ++connects;
        last = now;
    });

    const std::vector<ConfigEntry> entries{{QStringLiteral("n1"), vlessAt(1)},
                                           {QStringLiteral("n2"), vlessAt(2)},
                                           {QStringLiteral("n3"), vlessAt(3)}};
    ASSERT_TRUE(t::await(controller->connectBest(entries, QStringLiteral("Work"), true, false)));
    ASSERT_TRUE(t::spinUntil([&] { return connects >= 1; }, 10s));
    ASSERT_EQ(ranked.size(), 1u);

    // The stall: a switch ranks the candidates afresh and brings the engine up again.
    ASSERT_TRUE(t::spinUntil([&] { return connects >= 2; }, 15s))
        << "connected " << connects << " times, ranked " << ranked.size() << " times";
    // A surplus ranking is reported here but lets the test go on; the ASSERT after it guards the
    // index ranked[1].
    EXPECT_EQ(ranked.size(), 2u);
    ASSERT_GE(ranked.size(), 2u);
    EXPECT_EQ(ranked[1].front().uri, vlessAt(2));  // the order the first ranking left
    // The second ranking was given n2, n3, n1 and turned it into n3, n1, n2, so this order shows
    // that the controller adopted its result.
    std::vector<QString> order;
    for (const ConfigEntry& e : controller->target()->entries) order.push_back(e.uri);
    EXPECT_EQ(order, (std::vector<QString>{vlessAt(3), vlessAt(1), vlessAt(2)}));
    // Flushed first so that lines still waiting are in the state read below.
    LogBuffer::current()->flushNow();
    int warned = 0;
    for (const LogEntry& e : *LogBuffer::current()->state())
        if (e.text == QStringLiteral("Traffic stalled on Work; moving to the next server")) ++warned;
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(controller->state()->status, VpnState::connected);

    // The core is stopped last, after the controller that drives it has disconnected and been
    // disposed.
    t::await(controller->disconnect());
    EXPECT_TRUE(t::spinUntil([&] { return controller->state()->status == VpnState::disconnected; }, 10s));
    controller->dispose();
    t::await(core->stop());
}

}  // namespace
}  // namespace harlix
