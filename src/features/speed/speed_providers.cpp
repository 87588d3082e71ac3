#include "features/speed/speed_providers.h"

#include "core/providers/providers.h"
#include "features/configs/configs_controller_provider.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

ObjectProvider<SpeedController> speedControllerProvider("speedControllerProvider", [](ProviderRef& ref) {
    ProviderContainer* container = &ref.container();
    SpeedControllerParts parts;
    parts.storage = ref.read(appStorageProvider);
    parts.vpn = ref.read(vpnControllerProvider);
    // Looked up at each call: the connect list's controller is built on its own first use.
    parts.sweepRunning = [container] {
        return container->get(configsControllerProvider)->runner().isRunning();
    };
    auto controller = SpeedController::create(std::move(parts));
    ref.notifyWhen(controller.get(), &NotifierBase::changed);
    return controller;
});

}  // namespace harlix
