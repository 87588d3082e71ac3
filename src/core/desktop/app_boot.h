#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"

namespace harlix {

// What the boot step works with; the provider fills it from the container, a test scripts it.
// A step that fails gives its reason; the boot step goes on without it.
struct AppBootParts {
    std::function<QCoro::Task<std::optional<QString>>()> loadSettings;
    std::function<bool()> isTv;
    // Read after the load: whether the stored settings say onboarding was never finished.
    std::function<bool()> needsOnboarding;
    std::function<QCoro::Task<bool>()> setOnboardingDone;
    std::function<QCoro::Task<std::optional<QString>>()> initializeEndpoints;
    // Holds app links and quick-connect requests until the dashboard's intake starts.
    std::function<void()> stashEarly;
    // Where an ignored failure is told, once each.
    std::function<void(const QString&)> report;
};

// The boot step, in order: await the settings' load, read the TV flag and whether onboarding is
// needed, let a TV skip (and remember) onboarding, await the endpoint manager's start, stash early
// links when the wizard will show. True when the onboarding wizard is to be shown.
QCoro::Task<bool> runAppBoot(AppBootParts parts);

// The parts over the container's settings controller, endpoint manager, links channel and TV flag.
AppBootParts appBootParts(ProviderContainer& container);

// Whether the onboarding wizard is to be shown: the boot step, run once per container.
extern AsyncProvider<bool> appBootProvider;
// False at start; true once the onboarding wizard has finished in this run.
extern StateProvider<bool> onboardingClosedProvider;
// The device form's TV flag.
extern StateProvider<bool> deviceIsTvProvider;

}  // namespace harlix
