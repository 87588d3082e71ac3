#include "features/links/link_intake_provider.h"

#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"

namespace harlix {

StateProvider<bool> quickConnectRequestProvider("quickConnectRequestProvider",
                                                [](ProviderRef&) { return false; });

ObjectProvider<LinksChannel> linksChannelProvider("linksChannelProvider", [](ProviderRef&) {
    return std::make_shared<LinksChannel>();
});

std::shared_ptr<LinkIntake> makeLinkIntake(ProviderContainer& container,
                                           std::function<std::shared_ptr<LinkSurface>()> contextOf) {
    ProviderContainer* c = &container;
    LinkIntakeParts parts;
    parts.channel = container.get(linksChannelProvider);
    parts.contextOf = std::move(contextOf);
    parts.imported = container.get(importedConfigsProvider);
    parts.subscriptions = container.get(subscriptionsProvider);
    // The controller is read at the moment of use: it is rebuilt when what it watches changes.
    parts.softRefresh = [c]() { return c->get(configsControllerProvider)->softRefresh(); };
    parts.addSubscriptionLive = [c](QString name, QString url, bool adoptTitle) {
        return c->get(configsControllerProvider)
            ->addSubscriptionLive(std::move(name), std::move(url), adoptTitle);
    };
    parts.requestQuickConnect = [c] { c->set(quickConnectRequestProvider, true); };
    return LinkIntake::create(std::move(parts));
}

}  // namespace harlix
