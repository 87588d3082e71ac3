#include "features/configs/subscription_providers.h"

#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "features/configs/imported_configs_provider.h"

namespace harlix {

ObjectProvider<SubClient> _subClientProvider("_subClientProvider", [](ProviderRef& ref) {
    ProviderContainer* container = &ref.container();
    auto version = [container]() -> std::optional<QString> {
        const std::optional<AppPackageVersion> package = container->get(appPackageProvider);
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
    ProviderContainer* container = &ref.container();
    auto ownProxy = [container]() -> QCoro::Task<std::optional<QString>> {
        if (!ownProxyHook) co_return std::nullopt;
        auto asking = ownProxyHook(container);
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
