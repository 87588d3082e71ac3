// The gate in front of the real connection controller, over a tunnel core that the test drives:
// a switch stops the old tunnel, waits for it, then starts the new one; a free row is dialled
// without being kept as the live session.
#include "features/connect/ad_gate_controller.h"

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "features/settings/settings_controller.h"
#include "features/vpn/vpn_controller.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::await;

QString vless(int octet, const char* name) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none&type=tcp#%2")
        .arg(octet)
        .arg(QString::fromUtf8(name));
}

// A core that comes up when started and goes down a moment after it is stopped, as an engine does.
class EngineLikeCore final : public VpnCore {
public:
    // Its size doubles as the number of starts, which the tests poll while a switch is still
    // running.
    std::vector<QString> starts;
    int stops = 0;
    std::vector<std::string> events;  // "start", "stop", "down", in order

    // Completes before the tunnel is up. Both states arrive 2 ms later from the event loop, so a
    // caller that wants to see "connected" has to keep the loop running.
    QCoro::Task<void> start(QString config, VpnEngine, std::optional<OpenVpnCredentials>) override {
        starts.push_back(config);
        events.push_back("start");
        QTimer::singleShot(2ms, [this] {
            publish(VpnStatus{VpnState::connecting, {}, std::nullopt});
            publish(VpnStatus{VpnState::connected, {}, std::nullopt});
        });
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        events.push_back("stop");
        // The 20 ms gap is what makes the order visible. A switch that did not wait would record
        // "start, stop, start, down" instead of "start, stop, down, start".
        QTimer::singleShot(20ms, [this] {
            events.push_back("down");
            publish(VpnStatus{VpnState::disconnected, {}, std::nullopt});
        });
        co_return;
    }
    // The answer does not follow start and stop; live states travel through publish instead.
    QCoro::Task<VpnState> query() override { co_return VpnState::disconnected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
};

// The core's states come from Qt timers, so waiting must process events; sleeping would never let
// them fire. After 5 s the condition is asked once more, so a change made by the last pass still
// counts. The condition runs many times and must tolerate that.
bool spinUntil(const std::function<bool()>& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Real storage, settings and VpnController sit between the gate and the fake core, so one call on
// the gate runs all the way down to core->events.
class GateOverController : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        // Loading is awaited before the routing mode is set, so the change is made to settings
        // that have finished loading.
        await(settings->loaded());
        await(settings->setRoutingMode(RoutingMode::global));  // no rule-set downloads
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);

        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QLocale::English)); };
        parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
        vpn = VpnController::create(std::move(parts));
        // The controller's startup resync must be over before the gate reads its status, or a test
        // could begin in the middle of it.
        await(vpn->resynced());

        // These callbacks read the controller at the moment of the call, so the gate sees the
        // current state and not a copy from setup.
        gateParts.status = [this] { return vpn->state()->status; };
        gateParts.activeUri = [this] { return vpn->state()->activeUri; };
        // The gate decides persist, and it is passed on unchanged. It is the flag behind the
        // difference between a kept session and a free row.
        gateParts.connect = [this](ConfigEntry e, bool persist) {
            return vpn->connect(std::move(e), persist, std::nullopt, false);
        };
        gateParts.connectBest = [this](std::vector<ConfigEntry> entries, QString remark, bool persist) {
            return vpn->connectBest(std::move(entries), std::move(remark), persist, false);
        };
        gateParts.disconnect = [this] { return vpn->disconnect(); };
        // Gives the gate a signal besides its polling; the test with an hour between polls depends
        // on it.
        gateParts.statusChanges = vpn;
        // Read on each call, so a test can fill the list after SetUp has built the gate.
        gateParts.freeRows = [this] { return free; };
        gateParts.strings = [] { return Strings(QLocale(QLocale::English)); };
        gate = makeGate(std::chrono::milliseconds(150));
    }
    // Works on a copy because create consumes its parts. gateParts stays intact, and a test can
    // build a second gate with another poll interval.
    std::shared_ptr<AdGateController> makeGate(std::chrono::milliseconds pollEvery) {
        AdGateParts parts = gateParts;
        parts.pollEvery = pollEvery;
        return AdGateController::create(std::move(parts));
    }
    // The gate goes first because its callbacks reach into the controller.
    void TearDown() override {
        gate->dispose();
        vpn->dispose();
    }
    // Reads the session record back from storage, not from the controller's memory. Gives nullopt
    // when there is no record, when it is not an object, or when its uri is not a string.
    std::optional<QString> storedUri() {
        const std::optional<Json> session =
            await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey)));
        if (!session || !session->is_object() || !(*session)["uri"].is_string()) return std::nullopt;
        return toQ((*session)["uri"].get<std::string>());
    }

    // Members are destroyed in reverse order, so the folder and the environment overrides,
    // declared first, outlive the storage and the controllers that use them.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<EngineLikeCore> core = std::make_shared<EngineLikeCore>();
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::shared_ptr<VpnController> vpn;
    std::vector<PingedConfig> free;
    AdGateParts gateParts;
    std::shared_ptr<AdGateController> gate;
};

TEST_F(GateOverController, SwitchesByStoppingWaitingAndStartingTheNewTarget) {
    const QString a = vless(10, "A"), b = vless(11, "B");
    await(gate->connectWithAds(ConfigEntry{QStringLiteral("A"), a}, false));
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::connected; }));
    EXPECT_EQ(core->stops, 0);
    // The record is polled separately because "connected" does not prove that the session has been
    // written yet.
    ASSERT_TRUE(spinUntil([&] { return storedUri() == a; }));

    // When this await returns, the second start has already been issued, so the events can be
    // compared without spinning. "Connected" follows 2 ms later and does need it.
    await(gate->connectWithAds(ConfigEntry{QStringLiteral("B"), b}, false));
    // The new engine starts only once the old one is down.
    EXPECT_EQ(core->events, (std::vector<std::string>{"start", "stop", "down", "start"}));
    ASSERT_EQ(core->starts.size(), 2u);
    EXPECT_TRUE(core->starts[0].contains(QStringLiteral("192.0.2.10")));
    EXPECT_TRUE(core->starts[1].contains(QStringLiteral("192.0.2.11")));
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::connected; }));
    EXPECT_EQ(vpn->state()->activeUri, b);
    ASSERT_TRUE(spinUntil([&] { return storedUri() == b; }));
}

// The controller's own publication of the stop ends the gate's wait: with an hour between polls,
// the new engine still starts right after the old one is down.
TEST_F(GateOverController, TheControllersStopWakesTheWaitingSwitch) {
    const QString a = vless(10, "A"), b = vless(11, "B");
    // With this interval a poll cannot help: spinUntil gives up after 5 s, so the second start has
    // to come from the status signal.
    gate = makeGate(std::chrono::hours(1));
    await(gate->connectWithAds(ConfigEntry{QStringLiteral("A"), a}, false));
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::connected; }));

    // A QCoro task runs as soon as it is called, so the switch is under way while the test watches
    // the core. The task is kept and awaited at the end, so that it finishes before TearDown
    // disposes the gate.
    QCoro::Task<void> switching = gate->connectWithAds(ConfigEntry{QStringLiteral("B"), b}, false);
    ASSERT_TRUE(spinUntil([&] { return core->starts.size() == 2; }));
    EXPECT_EQ(core->events, (std::vector<std::string>{"start", "stop", "down", "start"}));
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::connected; }));
    EXPECT_EQ(vpn->state()->activeUri, b);
    await(std::move(switching));
}

TEST_F(GateOverController, AFreeRowIsNotKeptAsTheLiveSession) {
    const QString a = vless(10, "A"), f = vless(12, "Free");
    // The row must be listed before the switch, since the gate looks up free links through
    // freeRows.
    free = {PingedConfig{ConfigEntry{QStringLiteral("Free"), f}, std::nullopt, false}};
    await(gate->connectWithAds(ConfigEntry{QStringLiteral("A"), a}, false));
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::connected; }));
    ASSERT_TRUE(spinUntil([&] { return storedUri() == a; }));

    await(gate->connectFree(ConfigEntry{QStringLiteral("Free"), f}));
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::connected; }));
    EXPECT_EQ(vpn->state()->activeUri, f);
    EXPECT_TRUE(gate->isFreeUri(vpn->state()->activeUri));
    // Only rules out the free link. Whether A's record stays or is removed is left open here.
    EXPECT_NE(storedUri(), f);

    await(gate->disconnectWithAds());
    ASSERT_TRUE(spinUntil([&] { return vpn->state()->status == VpnState::disconnected; }));
    // One stop belongs to the switch from A to the free row and one to the disconnect; the two
    // starts are A and the free row.
    EXPECT_EQ(core->stops, 2);
    EXPECT_EQ(core->starts.size(), 2u);
}

}  // namespace
}  // namespace harlix
