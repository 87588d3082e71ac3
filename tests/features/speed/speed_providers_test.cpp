// The speed-test controller's provider over the app's own providers: one controller, which sees
// the connect list's sweeps and follows the connection controller.
#include "features/speed/speed_providers.h"

#include "core/app_storage.h"
#include "core/providers/providers.h"
#include "features/configs/configs_controller_provider.h"
#include "features/vpn/vpn_controller_provider.h"
#include "vpn_core/runtime/core_events.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// Tells of a connection on its way up when asked; starts nothing.
class SlowCore final : public VpnCore {
public:
    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<VpnState> query() override { co_return VpnState::disconnected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    void connecting() { publish(VpnStatus{VpnState::connecting, {}, std::nullopt}); }
};

TEST(SpeedProviders, OneControllerThatSeesTheSweepsAndTheConnection) {
    t::qtApp();
    t::TempDir dir;
    t::ScopedEnv appData("APPDATA", (dir / "roaming").string());
    t::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    t::ScopedEnv xdgData("XDG_DATA_HOME", (dir / "xdg").string());
    auto core = std::make_shared<SlowCore>();
    VpnCore::install(core);
    auto storage = std::make_shared<AppStorage>();
    ProviderContainer container;
    container.override(appStorageProvider, [storage](ProviderRef&) { return storage; });

    auto speed = container.get(speedControllerProvider);
    EXPECT_EQ(speed, container.get(speedControllerProvider));
    t::await(speed->loaded());
    EXPECT_FALSE(speed->sweepBusy());

    // A sweep body of the connect list's runner makes the test wait.
    bool release = false;
    auto configs = container.get(configsControllerProvider);
    auto sweep = configs->runner().run([&release](PingCancelToken) -> QCoro::Task<void> {
        while (!release) {
            auto pause = QCoro::sleepFor(5ms);
            co_await pause;
        }
    });
    ASSERT_TRUE(t::spinUntil([&] { return configs->runner().isRunning(); }, 2s));
    EXPECT_TRUE(speed->sweepBusy());
    release = true;
    EXPECT_TRUE(t::await(std::move(sweep)));
    EXPECT_FALSE(speed->sweepBusy());

    // A connection on its way up blocks a start: nothing is published.
    auto vpn = container.get(vpnControllerProvider);
    t::await(vpn->resynced());
    core->connecting();
    ASSERT_TRUE(t::spinUntil([&] { return vpn->state()->status == VpnState::connecting; }, 2s));
    int published = 0;
    QObject::connect(speed.get(), &NotifierBase::changed, [&] { ++published; });
    t::await(speed->start());
    EXPECT_EQ(published, 0);
    EXPECT_EQ(speed->state()->phase, SpeedPhase::idle);
    // The connect list's start-up (its automatic refresh) ends while its container still exists.
    t::await(configs->started());
    vpn->dispose();
    speed->dispose();
}

// A running test holds its controller by itself (shared_from_this); that hold must not keep the
// controller alive and working after the container and everyone it handed the controller to let go.
TEST(SpeedProviders, TheControllerIsDisposedWhenTheLastHolderLetsGo) {
    t::qtApp();
    t::TempDir dir;
    t::ScopedEnv appData("APPDATA", (dir / "roaming").string());
    t::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    t::ScopedEnv xdgData("XDG_DATA_HOME", (dir / "xdg").string());
    VpnCore::install(std::make_shared<SlowCore>());
    auto storage = std::make_shared<AppStorage>();

    std::shared_ptr<SpeedController> own;  // as a running test's hold
    {
        ProviderContainer container;
        container.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
        {
            auto speed = container.get(speedControllerProvider);
            t::await(speed->loaded());
            own = speed->shared_from_this();
        }
        // Only the container holds it now: still working.
        EXPECT_TRUE(own->mounted());
        container.get(vpnControllerProvider)->dispose();
    }
    EXPECT_FALSE(own->mounted());

    // A holder outside keeps it usable past the container.
    std::shared_ptr<SpeedController> kept;
    {
        ProviderContainer container;
        container.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
        kept = container.get(speedControllerProvider);
        own = kept->shared_from_this();
        t::await(kept->loaded());
        container.get(vpnControllerProvider)->dispose();
    }
    EXPECT_TRUE(own->mounted());
    kept.reset();
    EXPECT_FALSE(own->mounted());
}

}  // namespace
}  // namespace harlix
