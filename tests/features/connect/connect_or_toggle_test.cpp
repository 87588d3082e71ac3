// The tray's connect-or-disconnect action through the real connect gate and connection controller,
// over a tunnel core that comes up when started and goes down when stopped.
#include "features/connect/connect_or_toggle.h"

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/providers.h"
#include "features/connect/ad_gate_provider.h"
#include "features/connect/dashboard_requests.h"
#include "features/connect/recording_gate.h"
#include "features/connect/selected_connect.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller.h"
#include "features/vpn/vpn_controller_provider.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::await;

// Reports "connected" 2 ms after a start and "disconnected" 5 ms after a stop, with no
// "connecting" in between. The recorded starts and the stop count show what an action really
// caused.
class UpDownCore final : public VpnCore {
public:
    QCoro::Task<void> start(QString config, VpnEngine, std::optional<OpenVpnCredentials>) override {
        starts.push_back(config);
        QTimer::singleShot(2ms, [this] { say(VpnState::connected); });
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        QTimer::singleShot(5ms, [this] { say(VpnState::disconnected); });
        co_return;
    }
    QCoro::Task<VpnState> query() override { co_return VpnState::disconnected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    // Also lets a test announce a state that no start or stop led to, so a case can begin as
    // connected while the counts are still zero.
    void say(VpnState state) { publish(VpnStatus{state, {}, std::nullopt}); }

    std::vector<QString> starts;
    int stops = 0;
};

// Processes events inside the polled condition, because the core's timers fire only while the loop
// runs. Gives up after 5 s and returns false.
bool settle(const std::function<bool()>& condition) {
    return test::pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        5s, 1ms);
}

QString vless(int octet, const char* name) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none&type=tcp#%2")
        .arg(octet)
        .arg(QString::fromUtf8(name));
}

// Every case builds its own storage, settings, controllers and core, so neither a stored selection
// nor a count can leak from one case into the next.
TEST(ConnectOrToggle, ConnectsTheChoiceOrDisconnectsThroughTheGate) {
    test::qtApp();
    struct Case {
        const char* name;
        std::optional<VpnState> before;  // said by the core first; none: disconnected
        std::optional<SelectedConnect> choice;
        int starts;                 // tunnel starts the action caused
        int stops;                  // tunnel stops it caused
        const char* lastSelection;  // the stored selection after it
    };
    const QString a = vless(1, "A");
    const std::vector<ConfigEntry> group = {{QStringLiteral("B"), vless(2, "B")},
                                            {QStringLiteral("C"), vless(3, "C")}};
    // In a SelectedConnect here the first flag marks a free row and the second a choice that
    // should be stored. That is why the same link A ends up in lastSelection in one case and
    // leaves it empty in the next. The connected case has the second flag set and still stores
    // nothing, because disconnecting does not touch the selection.
    const std::vector<Case> cases = {
        {"nothing chosen", std::nullopt, std::nullopt, 0, 0, ""},
        {"a chosen configuration", std::nullopt,
         SelectedConnect{a, QStringLiteral("A"), false, true, QStringLiteral("imported"), std::nullopt}, 1, 0,
         "vless://11111111-2222-3333-4444-555555555555@192.0.2.1:443?encryption=none&type=tcp#A"},
        {"the screen's own default is not stored", std::nullopt,
         SelectedConnect{a, QStringLiteral("A"), false, false, QStringLiteral("imported"), std::nullopt}, 1,
         0, ""},
        {"a free row", std::nullopt,
         SelectedConnect{a, QStringLiteral("A"), true, false, QStringLiteral("free"), std::nullopt}, 1, 0,
         ""},
        {"an automatic group", std::nullopt,
         SelectedConnect{QStringLiteral("auto:sub_1"), QStringLiteral("\u26A1 Mine"), false, true,
                         QStringLiteral("sub_1"), group},
         1, 0, "auto:sub_1"},
        {"an automatic group without servers", std::nullopt,
         SelectedConnect{QStringLiteral("auto:sub_1"), QStringLiteral("\u26A1 Mine"), false, false,
                         QStringLiteral("sub_1"), std::vector<ConfigEntry>{}},
         0, 0, ""},
        {"connected: disconnects", VpnState::connected,
         SelectedConnect{a, QStringLiteral("A"), false, true, QString(), std::nullopt}, 0, 1, ""},
        {"connecting: disconnects", VpnState::connecting, std::nullopt, 0, 1, ""},
        {"disconnecting with no connect running: nothing", VpnState::disconnecting,
         SelectedConnect{a, QStringLiteral("A"), false, true, QString(), std::nullopt}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The overrides have to be in place before AppStorage is created, so that its files land
        // in this case's own folder.
        test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
        test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
        test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
        auto core = std::make_shared<UpDownCore>();
        auto storage = std::make_shared<AppStorage>();
        auto settings = SettingsController::create([storage] { return storage; });
        await(settings->loaded());
        await(settings->setRoutingMode(RoutingMode::global));  // no rule-set downloads
        auto credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QLocale::English)); };
        parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
        auto vpn = VpnController::create(std::move(parts));
        // The core answers disconnected to a query, so the resync has to be over before a case
        // announces a state of its own.
        await(vpn->resynced());
        AdGateParts gateParts;
        // The callbacks hold the controller by shared pointer, so it lives at least as long as the
        // gate that calls it.
        gateParts.status = [vpn] { return vpn->state()->status; };
        gateParts.activeUri = [vpn] { return vpn->state()->activeUri; };
        gateParts.connect = [vpn](ConfigEntry e, bool persist) {
            return vpn->connect(std::move(e), persist, std::nullopt, false);
        };
        gateParts.connectBest = [vpn](std::vector<ConfigEntry> entries, QString remark, bool persist) {
            return vpn->connectBest(std::move(entries), std::move(remark), persist, false);
        };
        gateParts.disconnect = [vpn] { return vpn->disconnect(); };
        // No rows are listed even for the free case: the choice itself carries the free flag, and
        // the action goes by that.
        gateParts.freeRows = [] { return std::vector<PingedConfig>{}; };
        gateParts.strings = [] { return Strings(QLocale(QLocale::English)); };
        auto gate = AdGateController::create(std::move(gateParts));

        // The action finds its collaborators through providers. Overriding them makes it use the
        // very instances whose state is checked below.
        ProviderContainer container;
        container.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
        container.override(settingsProvider, [settings](ProviderRef&) { return settings; });
        container.override(vpnControllerProvider, [vpn](ProviderRef&) { return vpn; });
        container.override(adGateProvider, [gate](ProviderRef&) { return gate; });
        container.set(selectedConnectProvider, c.choice);
        // The state is announced by the core and not set on the controller, and the test waits
        // until the controller shows it. Otherwise the action could still read disconnected and
        // dial.
        if (c.before) {
            core->say(*c.before);
            ASSERT_TRUE(settle([&] { return vpn->state()->status == *c.before; }));
        }

        await(connectOrToggleWith(&container));
        // A start comes up and a stop goes down a moment later.
        if (c.starts) {
            EXPECT_TRUE(settle([&] { return vpn->state()->status == VpnState::connected; }));
        }
        if (c.stops) {
            EXPECT_TRUE(settle([&] { return vpn->state()->status == VpnState::disconnected; }));
        }
        EXPECT_EQ(static_cast<int>(core->starts.size()), c.starts);
        EXPECT_EQ(core->stops, c.stops);
        // Holds only for a single link. For a group the key is "auto:sub_1", which is not a link,
        // and the active one is a candidate's.
        if (c.starts == 1 && c.choice && !c.choice->candidates) {
            EXPECT_EQ(vpn->state()->activeUri, std::optional<QString>(c.choice->key));
        }
        // Compared after the tunnel has settled, and for the cases that store nothing as well,
        // where it must still be empty.
        EXPECT_EQ(settings->state()->lastSelectedUri.toStdString(), c.lastSelection);
        // The gate is disposed before the controller it calls into.
        gate->dispose();
        vpn->dispose();
        // Pending writes are awaited because the temporary folder goes away at the end of this
        // pass. The store may be null, hence the check.
        if (storage->store()) await(storage->store()->settled());
    }
}

// The dock's decisions over a gate that records them.
TEST(ConnectOrToggle, WhatTheDockAsksOfTheGate) {
    test::qtApp();
    // Here no tunnel runs at all. Each case fixes what the action reads and lists everything it
    // may do: gate calls, a stored selection, the request for the add sheet and notices.
    struct Case {
        const char* name;
        VpnRuntime tunnel;
        bool gateBusy;
        std::optional<SelectedConnect> choice;
        QStringList calls;
        QString stored;  // "key|group" of the stored selection, empty when nothing was stored
        bool askedForAddSheet;
        // Message keys as passed to the notice callback, such as "noReachableConfigs", not
        // translated text.
        QStringList notices;
    };
    const QString a = vless(1, "A");
    const std::vector<ConfigEntry> group = {{QStringLiteral("B"), vless(2, "B")},
                                            {QStringLiteral("C"), vless(3, "C")}};
    VpnRuntime off;
    VpnRuntime reconnecting;
    reconnecting.reconnecting = true;  // reads disconnected while it waits for the next try
    VpnRuntime stopping;
    stopping.status = VpnState::disconnecting;
    VpnRuntime up;
    up.status = VpnState::connected;
    VpnRuntime failed;
    failed.status = VpnState::error;
    // A user's own row in group sub_1; storing it must give the link, a bar and "sub_1".
    const SelectedConnect mine{a, QStringLiteral("A"), false, true, QStringLiteral("sub_1"), std::nullopt};
    // Both refused groups have the store flag set and yet expect nothing stored, so the candidates
    // must be checked before the selection is written. An empty list and a missing list count the
    // same. The last two cases differ only in the gate's job: while disconnecting, a press does
    // nothing unless a connect is still running, and then it stops that connect.
    const std::vector<Case> cases = {
        {"nothing chosen asks for the add sheet", off, false, std::nullopt, {}, {}, true, {}},
        {"a user's row is stored with its group, then dialled",
         off,
         false,
         mine,
         {"connectWithAds A"},
         a + "|sub_1",
         false,
         {}},
        {"after an error too", failed, false, mine, {"connectWithAds A"}, a + "|sub_1", false, {}},
        {"the screen's own default is dialled but not stored",
         off,
         false,
         SelectedConnect{a, QStringLiteral("A"), false, false, QStringLiteral("sub_1"), std::nullopt},
         {"connectWithAds A"},
         {},
         false,
         {}},
        {"a free row goes through connectFree",
         off,
         false,
         SelectedConnect{a, QStringLiteral("A"), true, false, QStringLiteral("free"), std::nullopt},
         {"connectFree A"},
         {},
         false,
         {}},
        {"an automatic choice dials its candidates",
         off,
         false,
         SelectedConnect{"auto:sub_1", QStringLiteral("\u26A1 Mine"), false, true, "sub_1", group},
         {"connectBestWithAds \u26A1 Mine [B,C]"},
         "auto:sub_1|sub_1",
         false,
         {}},
        {"an automatic choice without candidates is refused, never dialled as a link",
         off,
         false,
         SelectedConnect{"auto:sub_1", QStringLiteral("\u26A1 Mine"), false, true, "sub_1",
                         std::vector<ConfigEntry>{}},
         {},
         {},
         false,
         {"noReachableConfigs"}},
        {"nor with no list at all",
         off,
         false,
         SelectedConnect{"auto:sub_1", QStringLiteral("\u26A1 Mine"), false, true, "sub_1", std::nullopt},
         {},
         {},
         false,
         {"noReachableConfigs"}},
        {"connected: disconnects", up, false, mine, {"disconnectWithAds"}, {}, false, {}},
        {"reconnecting: disconnects though it reads disconnected",
         reconnecting,
         false,
         mine,
         {"disconnectWithAds"},
         {},
         false,
         {}},
        {"disconnecting with no job: nothing", stopping, false, mine, {}, {}, false, {}},
        {"disconnecting while a connect is dialled: stops it",
         stopping,
         true,
         mine,
         {"disconnectWithAds"},
         {},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<test::RecordingGate>();
        // This is what the gate's busy() will answer, independent of the tunnel state, so a case
        // can combine "disconnecting" with a running job.
        gate->jobRunning = c.gateBusy;
        QString stored;
        bool asked = false;
        QStringList notices;
        // The callbacks refer to this pass's locals, which is fine because the action is awaited
        // before they go out of scope.
        DockReads read;
        read.runtime = [&] { return c.tunnel; };
        read.gate = gate;
        read.choice = [&] { return c.choice; };
        // The bar is added on every call, so an empty string can only mean that nothing was
        // stored.
        read.storeSelection = [&](QString key, QString groupId) { stored = key + "|" + groupId; };
        read.askForAddSheet = [&] { asked = true; };
        read.notice = [&](QString key) { notices.append(key); };
        // The recording gate finishes its calls at once, so the results can be checked right after
        // this without running the loop.
        await(connectOrToggleWith(read));
        EXPECT_EQ(gate->calls, c.calls);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(asked, c.askedForAddSheet);
        EXPECT_EQ(notices, c.notices);
    }
}

TEST(ConnectOrToggle, NothingChosenBringsTheConnectPageWithTheAddSheet) {
    test::qtApp();
    ProviderContainer container;
    auto gate = std::make_shared<test::RecordingGate>();
    container.override(connectGateProvider, [gate](ProviderRef&) { return gate; });
    // Starts on another tab, so that the move to the connect page can be seen.
    container.set(dashboardTabProvider, NavTab::speed);
    // Takes the real callbacks built from the container, so this test covers how asking for the
    // add sheet turns into provider state.
    DockReads read = dockReadsOf(container);
    // Replaced by a default runtime, which reads disconnected, so that the action gets as far as
    // the missing choice without a connection controller.
    read.runtime = [] { return VpnRuntime{}; };
    await(connectOrToggleWith(read));
    // Both are needed: the tab brings the page to the front and the flag makes it open the sheet.
    // The gate must not have been called.
    EXPECT_EQ(container.get(dashboardTabProvider), NavTab::subs);
    EXPECT_TRUE(container.get(openAddSheetOnHomeProvider));
    EXPECT_TRUE(gate->calls.isEmpty());
}

}  // namespace
}  // namespace harlix
