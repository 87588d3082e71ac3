// The app's parts of the wizard: the container's settings, the one mode change, and the
// notifications request, which has no native host to answer it on the desktop.
#include "features/onboarding/onboarding_state.h"

#include "features/settings/settings_providers.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"

namespace harlix {

OnboardingParts onboardingPartsOf(ProviderContainer& container) {
    ProviderContainer* c = &container;
    OnboardingParts parts;
    parts.container = c;
    parts.settings = c->get(settingsProvider);
    parts.changeMode = [c](ConnectionMode mode) { changeConnectionMode(*c, mode); };
    parts.requestNotifications = []() -> QCoro::Task<bool> { co_return false; };
    return parts;
}

ObjectProvider<const OnboardingParts> onboardingPartsProvider(
    "onboardingPartsProvider", [](ProviderRef& ref) {
        return std::make_shared<const OnboardingParts>(onboardingPartsOf(ref.container()));
    });

}  // namespace harlix
