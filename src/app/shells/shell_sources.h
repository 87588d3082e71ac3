#pragma once

#include "core/providers/provider_container.h"
#include "core/state/notifier.h"
#include "features/speed/speed_policy.h"

#include <QLocale>

#include <functional>
#include <memory>

namespace harlix {

// What both shells read: the container of the app-wide tab and destination, the speed test's
// mode and the language their labels are in.
struct ShellSources {
    // Must outlive the state.
    ProviderContainer* container = nullptr;
    std::function<SpeedTestMode()> speedMode;
    std::shared_ptr<NotifierBase> speedModeChanges;
    std::function<QLocale()> locale;
    std::shared_ptr<NotifierBase> localeChanges;
};

// The app's, from its container.
ShellSources shellSourcesOf(ProviderContainer& container);

}  // namespace harlix
