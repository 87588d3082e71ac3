#include "features/configs/configs_controller_provider.h"

#include "core/providers/providers.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"

namespace harlix {

namespace {
ConnectionSourceHook connectionHook = nullptr;
}  // namespace

void plugConnectionSource(ConnectionSourceHook hook) { connectionHook = hook; }

ObjectProvider<const ConnectionSource> connectionSourceProvider(
    "connectionSourceProvider", [](ProviderRef& ref) {
        const ContainerLink link = ref.link();
        return std::make_shared<const ConnectionSource>([link] {
            ProviderContainer* c = link.get();
            return connectionHook && c ? connectionHook(*c) : ConnectionView{};
        });
    });

ObjectProvider<ConfigsController> configsControllerProvider(
    "configsControllerProvider", [](ProviderRef& ref) {
        const ContainerLink link = ref.link();
        ConfigsControllerParts parts;
        parts.storage = ref.read(appStorageProvider);
        parts.subscriptions = ref.read(subscriptionsProvider);
        parts.imported = ref.read(importedConfigsProvider);
        parts.settings = ref.read(settingsProvider);
        parts.language = ref.read(languageProvider);
        // Read at the moment of use, so that a new language is in force at once.
        // The controller can outlive its container (a running refresh holds it): then it
        // publishes to no one.
        parts.strings = [link] {
            ProviderContainer* c = link.get();
            return c ? *c->get(stringsProvider) : Strings(QLocale());
        };
        parts.fetchStates = [link] {
            ProviderContainer* c = link.get();
            return c ? c->get(subFetchStatusProvider) : QHash<QString, QString>{};
        };
        parts.setFetchStates = [link](QHash<QString, QString> states) {
            if (ProviderContainer* c = link.get()) c->set(subFetchStatusProvider, std::move(states));
        };
        auto connection = ref.read(connectionSourceProvider);
        parts.connection = [connection] { return (*connection)(); };
        parts.measuring.pingBatch = [](QStringList links, PingCancelToken token, RealPing::OnResult onResult,
                                       RealPing::OnStall onStall, std::function<void()> onPinged) {
            return RealPing::pingBatch(std::move(links), std::move(token), std::move(onResult),
                                       std::move(onStall), std::move(onPinged));
        };
        parts.measuring.pingOne = [](QString uri) { return RealPing::pingOne(std::move(uri)); };
        auto controller = ConfigsController::create(std::move(parts));
        ref.notifyWhen(controller.get(), &NotifierBase::changed);
        return controller;
    });

}  // namespace harlix
