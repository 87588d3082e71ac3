/*
 * Sets up a controller test environment in which a real tunnel service and real engine processes
 * run. SetUp starts the service, builds one core for the tunnel and one for proxy mode, joins them
 * in the switching core, and then gives that core, storage, credentials and settings to the
 * controller. Each state the controller publishes is copied into a list, so tests can check the
 * order of states as well as the latest one, and failure messages can print the whole path.
 * TearDown stops the controller and both cores while the temporary folders they work in still
 * exist.
 */
#pragma once

// The connection controller over the app's real pair of cores, for tests that need the real chain:
// the full tunnel through the real harlix-service with the stand-in as its sing-box, proxy mode
// as the user's own stand-in child.
#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "core/system_proxy/system_proxy.h"
#include "data/models/json.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"
#include "features/vpn/vpn_controller_provider.h"
#include "platform/elevation.h"
#include "platform/pipe_connector.h"
#include "platform/service_control.h"
#include "support/control_ports.h"
#include "support/openvpn_auth_server.h"
#include "support/qt_app.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"
#include "vpn_core/runtime/no_platform.h"
#include "vpn_core/runtime/openvpn_credential_store.h"
#include "vpn_core/runtime/proxy_mode_core.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace harlix::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Desktop proxy settings that are always readable and writable.
class QuietSystemProxy final : public SystemProxy {
public:
    QCoro::Task<std::optional<Json>> capture() override {
        co_return Json{{"backend", "gnome"}, {"flags", 1}};
    }
    // Reports success without touching the desktop, so a run in proxy mode leaves the machine's
    // own proxy settings as they were.
    QCoro::Task<bool> apply(QString, int) override { co_return true; }
    QCoro::Task<void> restore(Json) override { co_return; }
};

// Processes whose program is one of these files.
inline std::vector<pid_t> processesOf(const std::vector<fs::path>& programs) {
    // Under /proc, the all-digit names are process ids, and each one's exe link leads to the
    // program file it runs. The kernel gives that path resolved, and the comparison below is by
    // path text, so callers must pass real paths and not ones that go through a symlink.
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        // A process can end during the scan, or its link can be unreadable for this user. The
        // error_code form turns both into a skipped entry instead of an exception.
        const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
        if (ec) continue;
        for (const fs::path& p : programs)
            if (exe == p && !test::processGone(static_cast<pid_t>(std::stol(name))))
                out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// The connection controller over the app's real pair of cores: the full tunnel through the real
// harlix-service with the stand-in as its sing-box, proxy mode as the user's own stand-in child.
class ServiceChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        LogBuffer::current()->clear();
        // The preferred mode is static and outlives a single test, so it is set here and again in
        // TearDown to keep one test's mode out of the next.
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
        // A failed assertion here leaves SetUp with the later pointers still null. TearDown runs
        // all the same, which is why it checks each pointer before use.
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
        tunPeriods.connectLimit = 4000ms;
        tunPeriods.stopLimit = 5s;
        // A default-constructed QProcessEnvironment is empty and not a copy of the test's own, so
        // LOCALAPPDATA is the one variable the tunnel core is given.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LOCALAPPDATA"),
                           QString::fromStdString((folders.root() / "local").string()));
        tun = std::make_shared<DesktopVpnCore>(client, environment, tunPeriods);

        ProxyModePlatform own;
        own.systemProxy = std::make_shared<QuietSystemProxy>();
        // This engine lies in another folder than the service's. The path therefore tells which
        // core started a process: killEngine looks for the service's file alone, while engines
        // counts both.
        ownEngine = test::installStandin(dir.path() / "bin");
        const QString engine = QString::fromStdString(ownEngine.string());
        // Captures the path by value, because the lambda is called after this local is gone.
        own.resolveSingbox = [engine]() -> std::optional<QString> { return engine; };
        own.appDataFolder = QString::fromStdString((dir.path() / "appdata").string());
        own.tempFolder = QString::fromStdString((dir.path() / "tmp").string());
        ProxyModePeriods proxyPeriods;
        proxyPeriods.apiStep = 50ms;
        proxy = std::make_shared<ProxyModeCore>(own, proxyPeriods);
        core = std::make_shared<ModeSwitchingVpnCore>(proxy, tun);

        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        await(settings->loaded());
        // Global routing spares each configuration build a download of rule sets.
        await(settings->setRoutingMode(RoutingMode::global));
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);

        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QStringLiteral("en"))); };
        // Reads the member at each call, so a test can change the dock's choice after the
        // controller was built.
        parts.dockChoice = [this] { return choice; };
        // One wait for each of the four retries. At 200 ms each, the log shows them as 0 s.
        parts.periods.backoff = {200ms, 200ms, 200ms, 200ms};
        controller = VpnController::create(std::move(parts));
        // With the controller as the context object, the connection ends together with the
        // controller. The state is copied because the next change replaces it.
        QObject::connect(controller.get(), &NotifierBase::changed, controller.get(),
                         [this] { seen.push_back(*controller->state()); });
        // The controller first asks the core what is running. Waiting for that keeps it from
        // overlapping with a test's first connect.
        await(controller->resynced());
    }
    void TearDown() override {
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::tun);
        if (controller) {
            // Quitting is announced first: from then on no retry or new start begins, while the
            // stop on the next line still goes through.
            controller->beginQuit();
            await(controller->disconnect());
            controller->dispose();
        }
        // Stops the cores directly too, which also covers a SetUp that ended before the controller
        // existed. It must happen here, since the folders are destroyed soon after TearDown.
        if (tun) await(tun->stop());
        if (proxy) await(proxy->stop());
        controller.reset();
        core.reset();
    }

    const VpnRuntime& now() const { return *controller->state(); }
    QStringList logs() const {
        LogBuffer::current()->flushNow();
        QStringList out;
        for (const LogEntry& e : *LogBuffer::current()->state()) out << e.text;
        return out;
    }
    std::vector<pid_t> engines() const { return processesOf({folders.installDir() / "sing-box", ownEngine}); }
    bool serviceRuns() {
        // A missing status counts as not running, so false can also mean that the service gave no
        // answer.
        const std::optional<ServiceStatus> status = await(client->status());
        return status && status->running;
    }
    // Streamed after an assertion, this runs just when that assertion fails, so passing tests
    // don't pay for the log flush and the file read.
    std::string trace() const {
        std::string states;
        for (const VpnRuntime& r : seen)
            states += toStd(vpnStateName(r.status)) + (r.error ? "(" + toStd(*r.error) + ")" : "") + " ";
        return states + "\n--- log:\n" + toStd(logs().join('\n')) + "\n--- service:\n" +
               test::readText(folders.serviceOutput());
    }
    // Looks at the current state alone. A state that came and went between two looks is missed
    // here; search seen for such a one.
    bool waitFor(VpnState state, std::chrono::milliseconds limit) {
        return spinUntil([&] { return now().status == state; }, limit);
    }
    // Kills the engine the service runs, as a crash would.
    void killEngine() {
        // An assertion in a helper leaves the helper and not the calling test, so after a failure
        // here the test goes on with the engine alive.
        const std::vector<pid_t> pids = processesOf({folders.installDir() / "sing-box"});
        ASSERT_EQ(pids.size(), 1u) << trace();
        ::kill(pids[0], SIGKILL);
    }

    test::ControlPortsHold ports;
    test::TempDir dir{"harlix-vpn-controller"};
    // The three variables take their folders from dir, so dir has to be declared before them. They
    // are also destroyed before it.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    test::TunnelServiceFolders folders;
    fs::path ownEngine;
    std::shared_ptr<WindowsTunnelService> client;
    std::shared_ptr<DesktopVpnCore> tun;
    std::shared_ptr<ProxyModeCore> proxy;
    std::shared_ptr<ModeSwitchingVpnCore> core;
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::optional<DockChoice> choice;
    std::shared_ptr<VpnController> controller;
    // Starts empty: the state the controller has on creation is not in it, just the changes
    // published after that.
    std::vector<VpnRuntime> seen;
};

}  // namespace harlix::test
