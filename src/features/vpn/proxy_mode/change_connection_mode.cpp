#include "features/vpn/proxy_mode/change_connection_mode.h"

#include "core/providers/provider_container.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

void changeConnectionMode(ProviderContainer& container, ConnectionMode mode) {
    std::shared_ptr<SettingsController> settings = container.get(settingsProvider);
    if (settings->state()->connectionMode == mode) return;
    // The record and the preferred mode change before the call returns; only the write waits.
    settings->setConnectionMode(mode);
    container.get(vpnControllerProvider)->reconnectForMode();
}

}  // namespace harlix
