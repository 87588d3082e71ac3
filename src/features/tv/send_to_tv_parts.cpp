/*
 * Gathers from the app's container what the page that sends a link to a TV works with: closures
 * over the pairing API and the subscriptions controller, and the language as it is at that moment.
 */
#include "features/tv/send_to_tv_parts.h"

#include "core/providers/providers.h"
#include "data/api/tv_pair_api.h"
#include "features/configs/subscription_providers.h"
#include "features/settings/strings_provider.h"

namespace harlix {

SendToTvParts sendToTvPartsOf(ProviderContainer& container) {
    std::shared_ptr<TvPairApi> api = container.get(tvPairApiProvider);
    std::shared_ptr<SubscriptionsController> subs = container.get(subscriptionsProvider);
    ProviderContainer* c = &container;
    SendToTvParts p;
    p.resolveCode = [api](QString code) { return api->resolveCode(std::move(code)); };
    p.submitLink = [api](QString id, QString url) { return api->submitLink(std::move(id), std::move(url)); };
    p.subs = [subs] { return *subs->state(); };
    p.subsChanged = subs.get();
    // Looked up again on each call rather than once here; `c` is a raw pointer, so the container
    // must outlive the parts.
    p.selected = [c] { return c->get(selectedConnectProvider); };
    p.locale = *container.get(localeProvider);
    return p;
}

ObjectProvider<const SendToTvParts> sendToTvPartsProvider("sendToTvPartsProvider", [](ProviderRef& ref) {
    return std::make_shared<const SendToTvParts>(sendToTvPartsOf(ref.container()));
});

}  // namespace harlix
