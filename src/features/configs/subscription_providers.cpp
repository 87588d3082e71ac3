#include "features/configs/subscription_providers.h"

#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "features/configs/imported_configs_provider.h"

namespace harlix {

ObjectProvider<SubClient> _subClientProvider("_subClientProvider", [](ProviderRef& ref) {
    const ContainerLink link = ref.link();
    auto version = [link]() -> std::optional<QString> {
        ProviderContainer* c = link.get();
        if (!c) return std::nullopt;
        const std::optional<AppPackageVersion> package = c->get(appPackageProvider);
        if (!package) return std::nullopt;
        return package->version;
    };
    return std::make_shared<SubClient>(ref.read(httpClientProvider), version);
});

namespace {
OwnProxyHook ownProxyHook = nullptr;
}  // namespace

void plugOwnProxy(OwnProxyHook hook) { ownProxyHook = hook; }

ObjectProvider<SubscriptionsController> subscriptionsProvider("subscriptionsProvider", [](ProviderRef& ref) {
    const ContainerLink link = ref.link();
    auto ownProxy = [link]() -> QCoro::Task<std::optional<QString>> {
        ProviderContainer* c = link.get();
        if (!ownProxyHook || !c) co_return std::nullopt;
        auto asking = ownProxyHook(c);
        co_return co_await asking;
    };
    auto controller = SubscriptionsController::create(ref.watch(appStorageProvider),
                                                      ref.watch(_subClientProvider), ownProxy);
    ref.notifyWhen(controller.get(), &NotifierBase::changed);
    return controller;
});

StateProvider<QHash<QString, QString>> subFetchStatusProvider("subFetchStatusProvider", [](ProviderRef&) {
    return QHash<QString, QString>{};
});

// Reads rather than watches the controllers: a new list of either is no reason to ask again.
AsyncProvider<bool> configsRestoredProvider("configsRestoredProvider",
                                            [](ProviderRef ref) -> QCoro::Task<Computed<bool>> {
                                                auto subscriptions = ref.read(subscriptionsProvider);
                                                auto imported = ref.read(importedConfigsProvider);
                                                co_await subscriptions->ready();
                                                co_await imported->ready();
                                                co_return Computed<bool>{true, {}};
                                            });

}  // namespace harlix
