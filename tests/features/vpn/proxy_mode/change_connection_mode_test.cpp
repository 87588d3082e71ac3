// changeConnectionMode over the real settings and connection controller, on a core that records
// the preferred mode each start was handed in: the same mode touches nothing, a change while
// disconnected only stores, a change while connected restarts once in the new mode.
#include "features/vpn/proxy_mode/change_connection_mode.h"

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller.h"
#include "features/vpn/vpn_controller_provider.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::spinFor;
using test::spinUntil;

// The tests call changeConnectionMode with a ProviderContainer whose settings and controller
// providers are overridden by the fixture's own objects, so what they inspect is what the call
// acts on. ModeRecordingCore takes the place of the real core: it notes the preferred mode at each
// start and reports a state only when a test sends one. That preference is static in
// ModeSwitchingVpnCore and outlives a test, so the fixture sets it to tun before and after each
// one. Work goes on after the call returns, and the tests spin the event loop before they read the
// results.
const QString kHome = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home");

// Records the mode the switching core would start in at each start.
class ModeRecordingCore final : public VpnCore {
public:
    // One entry per start, in order, so its size counts the starts and its last entry is the mode
    // in force.
    std::vector<ConnectionMode> starts;
    int stops = 0;

    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override {
        // Read at the moment of the start: a restart that came before the new preference was set
        // would record the old mode.
        starts.push_back(ModeSwitchingVpnCore::preferred());
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        co_return;
    }
    // Gives the controller's first resync a disconnected core to find.
    QCoro::Task<VpnState> query() override { co_return VpnState::disconnected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    // start() publishes nothing, so a connection comes up only when the test sends the states
    // itself.
    void send(VpnState state) { publish(VpnStatus{state, {}, std::nullopt}); }
};

class ChangeConnectionMode : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        LogBuffer::current()->clear();
        // Done before the settings load, so a preference left by an earlier test cannot reach this
        // one.
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        await(settings->loaded());
        // Finished before the change counter is attached below, so this write is not counted in
        // settingsChanges.
        await(settings->setRoutingMode(RoutingMode::global));
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);

        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QStringLiteral("en"))); };
        parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
        // Far longer than any test here, so the first internet check does not come due.
        parts.periods.internetFirstWait = std::chrono::hours(1);
        controller = VpnController::create(std::move(parts));
        await(controller->resynced());

        // Without these overrides the container would supply settings and a controller other than
        // the ones the tests look at.
        container.override(settingsProvider, [this](ProviderRef&) { return settings; });
        container.override(vpnControllerProvider, [this](ProviderRef&) { return controller; });
        QObject::connect(settings.get(), &NotifierBase::changed, settings.get(),
                         [this] { ++settingsChanges; });
    }
    void TearDown() override {
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
        // The controller can be missing if SetUp ended early. It is disposed before the last
        // reference is dropped, and the short spin lets queued work finish while the temporary
        // directory still exists.
        if (controller) controller->dispose();
        controller.reset();
        spinFor(50ms);
    }

    void upOnHome() {
        ASSERT_TRUE(
            await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
        // A successful connect() only means that the start was accepted; the status follows the
        // states sent here, and they arrive through the event loop.
        core->send(VpnState::connecting);
        core->send(VpnState::connected);
        ASSERT_TRUE(spinUntil([&] { return controller->state()->status == VpnState::connected; }, 2s));
    }
    // The mode a freshly loaded settings controller reads from the store.
    ConnectionMode storedMode() {
        // A new SettingsController has none of the running one's memory, so the mode it reports
        // must come from the store. It shares the AppStorage, not the state.
        auto store = storage;
        auto reader = SettingsController::create([store] { return store; });
        await(reader->loaded());
        return reader->state()->connectionMode;
    }

    // Members are destroyed in reverse order: storage and controller go first, then the variables
    // are restored, and the directory is removed last.
    test::TempDir dir{"harlix-change-mode"};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<ModeRecordingCore> core = std::make_shared<ModeRecordingCore>();
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::shared_ptr<VpnController> controller;
    ProviderContainer container;
    int settingsChanges = 0;
};

TEST_F(ChangeConnectionMode, TheStoredModeChangesNothing) {
    struct Case {
        const char* name;
        bool connected;
    };
    // The order matters, as both cases share one fixture and the second leaves it connected.
    for (const Case& c : {Case{"disconnected", false}, Case{"connected", true}}) {
        SCOPED_TRACE(c.name);
        if (c.connected) upOnHome();
        // Taken after upOnHome(), whose own start would otherwise look like a restart.
        const std::size_t starts = core->starts.size();
        const int changes = settingsChanges;
        changeConnectionMode(container, ConnectionMode::tun);
        // Nothing is expected to happen, so there is no condition to wait for; the loop gets 200
        // ms in which a late restart could show itself.
        spinFor(200ms);
        EXPECT_EQ(settingsChanges, changes);
        EXPECT_EQ(core->starts.size(), starts);
        EXPECT_EQ(core->stops, 0);
    }
}

TEST_F(ChangeConnectionMode, WhileDisconnectedItOnlyStores) {
    changeConnectionMode(container, ConnectionMode::proxy);
    // In place before the call returns: the record and the switching core's preference.
    EXPECT_EQ(settings->state()->connectionMode, ConnectionMode::proxy);
    EXPECT_EQ(ModeSwitchingVpnCore::preferred(), ConnectionMode::proxy);
    // The store is written after the call returns, unlike the two values above, so it is polled.
    ASSERT_TRUE(spinUntil([&] { return storedMode() == ConnectionMode::proxy; }, 2s));
    spinFor(200ms);
    EXPECT_TRUE(core->starts.empty());
    EXPECT_EQ(controller->state()->status, VpnState::disconnected);
}

TEST_F(ChangeConnectionMode, WhileConnectedItRestartsOnceInTheNewMode) {
    upOnHome();
    ASSERT_EQ(core->starts, std::vector<ConnectionMode>{ConnectionMode::tun});
    changeConnectionMode(container, ConnectionMode::proxy);
    ASSERT_TRUE(spinUntil([&] { return core->starts.size() == 2; }, 2s));
    // The wait above ends at the second start; this one leaves time for an unwanted third.
    spinFor(300ms);
    EXPECT_EQ(core->starts, (std::vector<ConnectionMode>{ConnectionMode::tun, ConnectionMode::proxy}));
    EXPECT_EQ(storedMode(), ConnectionMode::proxy);
}

TEST_F(ChangeConnectionMode, TwoQuickChangesEndInTheLastChoice) {
    upOnHome();
    changeConnectionMode(container, ConnectionMode::proxy);
    changeConnectionMode(container, ConnectionMode::tun);
    spinFor(400ms);
    // The first start belongs to upOnHome(), so at least one restart is required but the exact
    // number is left open. Both tun, tun and tun, proxy, tun pass; only the last entry is fixed.
    ASSERT_GE(core->starts.size(), 2u);
    EXPECT_EQ(core->starts.back(), ConnectionMode::tun);
    EXPECT_EQ(settings->state()->connectionMode, ConnectionMode::tun);
    ASSERT_TRUE(spinUntil([&] { return storedMode() == ConnectionMode::tun; }, 2s));
}

}  // namespace
}  // namespace harlix
