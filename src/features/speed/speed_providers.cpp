#include "features/speed/speed_providers.h"

#include "core/providers/providers.h"
#include "features/configs/configs_controller_provider.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

namespace {

// Owns the controller for the container and whoever it handed the controller to; disposes it
// when the last of them lets go. A running test's own hold on the controller (its
// shared_from_this) does not count, so the test ends with the container instead of running on.
struct DisposeWhenDropped {
    std::shared_ptr<SpeedController> controller;
    ~DisposeWhenDropped() {
        if (controller) controller->dispose();
    }
};

}  // namespace

ObjectProvider<SpeedController> speedControllerProvider("speedControllerProvider", [](ProviderRef& ref) {
    const ContainerLink link = ref.link();
    SpeedControllerParts parts;
    parts.storage = ref.read(appStorageProvider);
    parts.vpn = ref.read(vpnControllerProvider);
    // Looked up at each call: the connect list's controller is built on its own first use.
    parts.sweepRunning = [link] {
        ProviderContainer* c = link.get();
        return c && c->get(configsControllerProvider)->runner().isRunning();
    };
    auto controller = SpeedController::create(std::move(parts));
    ref.notifyWhen(controller.get(), &NotifierBase::changed);
    SpeedController* raw = controller.get();
    auto owner = std::make_shared<DisposeWhenDropped>();
    owner->controller = std::move(controller);
    return std::shared_ptr<SpeedController>(std::move(owner), raw);
});

}  // namespace harlix
