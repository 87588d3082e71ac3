// Edits of the live configuration on the real chain: the real connection controller over the
// real harlix-service running the stand-in as its sing-box, the edit stored in the real imported
// store. A new name relabels the running tunnel in place; a new port switches it to the new link.
#include "core/providers/providers.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/connect/connect_gate.h"
#include "features/connect/idle_connect_gate.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/connect/connect_actions.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/scripted_dialogs.h"
#include "features/vpn/service_chain_fixture.h"

namespace harlix::test {
namespace {

QString vlessTo(int octet, int port, const QString& name) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:%2?encryption=none&type=tcp#%3")
        .arg(octet)
        .arg(port)
        .arg(name);
}

// One pass of the loop below. The imported link uses port 443, so a case with 443 changes just the
// name, while 8443 changes where the link leads.
struct Edit {
    const char* name;
    int port;           // the edited link's port
    const char* label;  // the editor's name
    bool sameEngine;    // relabelled in place: the engine's run goes on
};

class ActionsChain : public ServiceChainTest {};

// Both cases run in one body on the fixture's controller, so each pass has to end disconnected and
// with its records emptied before the next begins.
TEST_F(ActionsChain, AnEditOfTheLiveLinkRelabelsOrSwitchesTheTunnel) {
    for (const Edit& e : {Edit{"newName", 443, "Alpha", true}, Edit{"newPort", 8443, "Beta", false}}) {
        SCOPED_TRACE(e.name);
        // The screen's stores on a data file of their own, beside the controller's.
        TempDir home("harlix-actions-chain");
        // Set before the container exists, because the stores pick their data file when the
        // container first builds them. Being declared earlier, the variables and the directory
        // also outlast the container at the end of the pass.
        ScopedEnv appDataHere("APPDATA", (home / "roaming").string());
        ScopedEnv configHere("XDG_CONFIG_HOME", (home / "config").string());
        ScopedEnv dataHere("XDG_DATA_HOME", (home / "xdg").string());
        ProviderContainer container;
        container.override(stringsProvider, [](ProviderRef&) {
            return std::make_shared<const Strings>(QLocale(QLocale::English));
        });
        auto screenSettings = container.get(settingsProvider);
        auto imported = container.get(importedConfigsProvider);
        auto subs = container.get(subscriptionsProvider);
        auto configs = container.get(configsControllerProvider);
        await(screenSettings->loaded());
        await(imported->ready());
        await(configs->started());
        // This same string is imported here and connected to further down, which makes the stored
        // entry and the running tunnel one and the same link.
        const QString a = vlessTo(11, 443, QStringLiteral("A"));
        await(imported->importDetailed(a));
        await(configs->softRefresh());

        auto gate = std::make_shared<IdleGate>();
        ConnectScreenParts p;
        p.container = &container;
        p.settings = screenSettings;
        // State is read afresh on each call; a copy taken here would leave the screen looking at
        // the list as it was before the edit.
        p.configs = [configs] { return *configs->state(); };
        p.configsChanges = configs;
        p.runtime = [this] { return *controller->state(); };
        p.runtimeChanges = controller;
        p.gate = gate;
        p.liveMembers = [] { return std::vector<ConfigEntry>{}; };
        p.urltestNow = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        p.appShown = [] { return true; };
        p.strings = [] { return Strings(QLocale(QLocale::English)); };
        auto screen = std::make_unique<ConnectScreenState>(p, true);
        screen->start();

        auto dialogs = std::make_shared<ScriptedDialogs>();
        std::shared_ptr<VpnController> vpn = controller;
        ActionParts parts;
        parts.imported = imported;
        parts.subscriptions = subs;
        parts.configs = configs;
        parts.dialogs = dialogs;
        parts.gate = gate;
        parts.runtime = [vpn] { return *vpn->state(); };
        parts.tunnel.disconnect = [vpn] { vpn->disconnect(); };
        parts.tunnel.relabelActive = [vpn](QString remark, QString uri) {
            vpn->relabelActive(std::move(remark), std::move(uri));
        };
        // Unlike the other two tunnel calls this one hands back the controller's task, so the
        // caller can wait for the switch.
        parts.tunnel.switchTo = [vpn](ConfigEntry entry, std::optional<QString> session) {
            return vpn->switchTo(std::move(entry), std::move(session));
        };
        parts.strings = p.strings;
        parts.tvText = [](const char* key) { return QString::fromLatin1(key); };
        parts.setClipboard = [](QString) { return true; };
        parts.openUrl = [](QUrl) { return true; };
        parts.sendToTv = [](QString) {};
        parts.onTv = [] { return false; };
        parts.fetchStates = [] { return QHash<QString, QString>{}; };
        const ConnectActions actions = ConnectActions::make(screen.get(), parts);

        await(controller->connect(ConfigEntry{QStringLiteral("A"), a}, false, std::nullopt, false));
        ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
        // The process ids are kept for comparison after the edit. Exactly one must be running, or
        // equality later would not show that one engine carried on.
        const std::vector<pid_t> before = engines();
        ASSERT_EQ(before.size(), 1u) << trace();

        // The link's own name changes with it, as an editor leaves it.
        const QString edited = vlessTo(11, e.port, QLatin1String(e.label));
        dialogs->answers = {Json{{"link", edited.toStdString()}, {"name", e.label}}};
        await(actions.rows->editImported(imported->state()->configs.front()));
        // The tunnel is already connected when the edit returns control, so the status alone would
        // pass at once. Link and name are checked in the same poll so that a half-applied edit
        // doesn't count.
        ASSERT_TRUE(spinUntil(
            [&] {
                return now().status == VpnState::connected && now().activeUri == edited &&
                       now().activeRemark == QLatin1String(e.label);
            },
            20s))
            << trace();
        // Still one entry: the edit rewrote the stored link and did not add a second beside it.
        ASSERT_EQ(imported->state()->configs.size(), 1u);
        EXPECT_EQ(imported->state()->configs.front().uri, edited);
        EXPECT_EQ(imported->state()->configs.front().remark, QLatin1String(e.label));
        const std::vector<pid_t> after = engines();
        ASSERT_EQ(after.size(), 1u) << trace();
        // An unchanged process id proves the relabel. The other branch goes by the log, and its
        // text is fixed to "Beta", so another switching case would need its own label there.
        if (e.sameEngine) {
            EXPECT_EQ(after, before) << trace();
        } else {
            // The controller asked the service for the new link and reported it up.
            EXPECT_TRUE(logs().join('\n').contains(QStringLiteral("Connected: Beta"))) << trace();
        }

        await(controller->disconnect());
        ASSERT_TRUE(waitFor(VpnState::disconnected, 15s)) << trace();
        screen.reset();
        // Pending writes must finish while the temporary directory still exists; it is removed
        // when the pass ends.
        if (auto own = container.get(appStorageProvider); own->store()) await(own->store()->settled());
        // Without this the second pass could find states or log lines left by the first.
        seen.clear();
        LogBuffer::current()->clear();
    }
}

}  // namespace
}  // namespace harlix::test
