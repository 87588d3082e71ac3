/*
 * Builds a link intake from what the provider container holds. The channel and both stores are
 * fetched once, here, while the connect list's controller and the quick connect flag are reached
 * through callbacks when they are used. Those callbacks hold a container link and do nothing once
 * it yields null.
 */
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
    const ContainerLink link = container.link();
    LinkIntakeParts parts;
    parts.channel = container.get(linksChannelProvider);
    parts.contextOf = std::move(contextOf);
    parts.imported = container.get(importedConfigsProvider);
    parts.subscriptions = container.get(subscriptionsProvider);
    // The controller is read at the moment of use: it is rebuilt when what it watches changes.
    parts.softRefresh = [link]() -> QCoro::Task<void> {
        // Captures live in the closure, not in the coroutine's frame, so the link is read before
        // the first suspension and only locals are used after it.
        ProviderContainer* c = link.get();
        if (!c) co_return;
        // This shared pointer keeps the controller alive across the await, even if the provider
        // rebuilds it meanwhile.
        const std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
        auto refreshing = lists->softRefresh();
        co_await refreshing;
    };
    parts.addSubscriptionLive = [link](QString name, QString url, bool adoptTitle) -> QCoro::Task<void> {
        ProviderContainer* c = link.get();
        if (!c) co_return;
        const std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
        auto adding = lists->addSubscriptionLive(std::move(name), std::move(url), adoptTitle);
        co_await adding;
    };
    parts.requestQuickConnect = [link] {
        if (ProviderContainer* c = link.get()) c->set(quickConnectRequestProvider, true);
    };
    return LinkIntake::create(std::move(parts));
}

}  // namespace harlix
