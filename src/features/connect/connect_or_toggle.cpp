/*
 * Decides what one press of a connect control does, from the runtime state and the current choice.
 * dockReadsOf binds the needed reads and actions to a container, and connectOrToggleWith works
 * through them alone, so it can run on substitutes. States that call for a stop are handled first;
 * the choice is read only when nothing is up or ending.
 */
#include "features/connect/connect_or_toggle.h"

#include "features/connect/dashboard_requests.h"
#include "features/connect/gate_notices.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

// The functions keep a plain pointer to the container, so the result must not be used after the
// container is gone. The gate is fetched here once, while the other values are looked up on each
// call.
DockReads dockReadsOf(ProviderContainer& container) {
    ProviderContainer* c = &container;
    DockReads read;
    read.runtime = [c] { return *c->get(vpnControllerProvider)->state(); };
    read.gate = c->get(connectGateProvider);
    read.choice = [c] { return c->get(selectedConnectProvider); };
    read.storeSelection = [c](QString key, QString groupId) {
        c->get(settingsProvider)->setLastSelection(std::move(key), std::move(groupId));
    };
    read.askForAddSheet = [c] {
        c->set(dashboardTabProvider, NavTab::subs);
        c->set(openAddSheetOnHomeProvider, true);
    };
    read.notice = [c](QString key) {
        const std::shared_ptr<GateNotices> notices = c->get(gateNoticesProvider);
        // Before the root view has set its notices there is nowhere to show the text, and it is
        // dropped.
        if (notices) notices->toast(c->get(stringsProvider)->t(key), true);
    };
    return read;
}

// Takes the reads by value, so they live in the coroutine's frame across its suspensions. The
// runtime is a snapshot taken at the press; later changes do not alter the branch chosen.
QCoro::Task<void> connectOrToggleWith(DockReads read) {
    const VpnRuntime runtime = read.runtime();
    std::shared_ptr<ConnectGate> gate = read.gate;
    // The reconnecting flag is tested apart from the status, so a press between two attempts stops
    // the retrying instead of starting a new connect.
    if (runtime.status == VpnState::connected || runtime.status == VpnState::connecting ||
        runtime.reconnecting) {
        auto stopping = gate->disconnectWithAds();
        co_await stopping;
        co_return;
    }
    if (runtime.status == VpnState::disconnecting) {
        // Only a connect still being dialled is stopped; a plain stop runs out by itself.
        if (gate->busy()) {
            auto stopping = gate->disconnectWithAds();
            co_await stopping;
        }
        co_return;
    }
    const std::optional<SelectedConnect> choice = read.choice();
    if (!choice) {
        read.askForAddSheet();
        co_return;
    }
    // Either sign marks an automatic choice. A key such as "auto:g1" with no candidates therefore
    // ends in the notice below, and does not reach the single-link path where the key would be
    // used as a link.
    const bool automatic = choice->candidates.has_value() || choice->key.startsWith(QLatin1String("auto:"));
    if (automatic && (!choice->candidates || choice->candidates->empty())) {
        read.notice(QStringLiteral("noReachableConfigs"));
        co_return;
    }
    // Stored before the dial, so the selection is kept even if the connect fails.
    if (choice->persist) {
        // Not awaited: the connect must not wait for the store.
        read.storeSelection(choice->key, choice->groupId);
    }
    if (automatic) {
        auto connecting = gate->connectBestWithAds(*choice->candidates, choice->label);
        co_await connecting;
        co_return;
    }
    // The label becomes the entry's remark and the key its link; automatic choices have returned
    // by now, so the key is a configuration's link.
    ConfigEntry entry{choice->label, choice->key};
    if (choice->isFree) {
        auto connecting = gate->connectFree(std::move(entry));
        co_await connecting;
    } else {
        auto connecting = gate->connectWithAds(std::move(entry), false);
        co_await connecting;
    }
}

// The reads are built before the coroutine starts and moved into it. The pointer is dereferenced
// at once and must not be null.
QCoro::Task<void> connectOrToggleWith(ProviderContainer* container) {
    return connectOrToggleWith(dockReadsOf(*container));
}

QCoro::Task<void> connectOrToggle(ProviderContainer& container) { return connectOrToggleWith(&container); }

}  // namespace harlix
