/*
 * Reduces the speedTest values of a list of subscriptions to one mode, and provides that mode as a
 * Selection over the subscription list.
 */
#include "features/speed/speed_policy.h"

#include <algorithm>

#include "features/configs/subscription_providers.h"

namespace harlix {

SpeedTestMode speedTestModeFor(const std::vector<Subscription>& subscriptions) {
    SpeedTestMode mode = SpeedTestMode::full;
    for (const Subscription& s : subscriptions) {
        SpeedTestMode asked = SpeedTestMode::full;
        if (s.speedTest == QStringLiteral("off"))
            asked = SpeedTestMode::hidden;
        else if (s.speedTest == QStringLiteral("no-verdict"))
            asked = SpeedTestMode::noVerdict;
        // Relies on the enumerators being declared from mildest to strictest: "no-verdict" on one
        // subscription and "off" on another give hidden, in either order.
        mode = std::max(mode, asked);
    }
    return mode;
}

ObjectProvider<Selection<SpeedTestMode>> speedTestModeProvider("speedTestModeProvider", [](ProviderRef& ref) {
    auto selection = std::make_shared<Selection<SpeedTestMode>>(
        ref.read(subscriptionsProvider),
        [](const std::vector<Subscription>& list) { return speedTestModeFor(list); });
    ref.notifyWhen(selection.get(), &NotifierBase::changed);
    return selection;
});

}  // namespace harlix
