#pragma once

#include <vector>

#include "core/providers/provider_container.h"
#include "core/state/selection.h"
#include "features/configs/subscription.h"

namespace harlix {

// How far the subscriptions let the speed test go, in rising strictness.
enum class SpeedTestMode { full, noVerdict, hidden };

// The strictest mode any subscription asks for through its "speedTest" value: "off" hides the
// test, "no-verdict" drops its stability line and verdict, anything else (or none) allows all.
SpeedTestMode speedTestModeFor(const std::vector<Subscription>& subscriptions);

// Follows the subscription list; its listeners hear only of a change of the mode.
extern ObjectProvider<Selection<SpeedTestMode>> speedTestModeProvider;

}  // namespace harlix
