#include "features/connect/connect_or_toggle.h"

#include "features/connect/ad_gate_provider.h"
#include "features/connect/selected_connect.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

QCoro::Task<void> connectOrToggleWith(ProviderContainer* container) {
    const VpnRuntime runtime = *container->get(vpnControllerProvider)->state();
    std::shared_ptr<AdGateController> gate = container->get(adGateProvider);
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
    const std::optional<SelectedConnect> choice = container->get(selectedConnectProvider);
    if (!choice) co_return;
    if (choice->persist) {
        // Not awaited: the connect must not wait for the store.
        container->get(settingsProvider)->setLastSelection(choice->key, choice->groupId.value_or(QString()));
    }
    if (choice->candidates) {
        if (choice->candidates->empty()) co_return;
        auto connecting = gate->connectBestWithAds(*choice->candidates, choice->label);
        co_await connecting;
        co_return;
    }
    ConfigEntry entry{choice->label, choice->key};
    if (choice->isFree) {
        auto connecting = gate->connectFree(std::move(entry));
        co_await connecting;
    } else {
        auto connecting = gate->connectWithAds(std::move(entry), false);
        co_await connecting;
    }
}

}  // namespace harlix
