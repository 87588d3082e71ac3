#include "features/vpn/vpn_controller_provider.h"

#include "core/providers/providers.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"

namespace harlix {

namespace {

DockChoiceHook dockChoiceHook = nullptr;

// The connect list asks this of the connection; a container without a controller has none up.
ConnectionView connectionOf(ProviderContainer& container) {
    if (!container.built(vpnControllerProvider)) return ConnectionView{};
    const VpnRuntime& r = *container.get(vpnControllerProvider)->state();
    return ConnectionView{r.status == VpnState::connected, r.activeUri};
}

QCoro::Task<std::vector<ConfigEntry>> rankThrough(ContainerLink link, std::vector<ConfigEntry> entries) {
    ProviderContainer* container = link.get();
    if (!container) co_return entries;  // nothing left to rank with
    std::shared_ptr<ConfigsController> configs = container->get(configsControllerProvider);
    auto ranking = configs->rankForAuto(std::move(entries));
    co_return co_await ranking;
}

[[maybe_unused]] const bool connectionPlugged = (plugConnectionSource(&connectionOf), true);

}  // namespace

void plugDockChoice(DockChoiceHook hook) { dockChoiceHook = hook; }

ObjectProvider<VpnController> vpnControllerProvider("vpnControllerProvider", [](ProviderRef& ref) {
    const ContainerLink link = ref.link();
    VpnControllerParts parts;
    // The app's one core lives for the process; the controller only borrows it.
    parts.core = std::shared_ptr<VpnCore>(std::shared_ptr<VpnCore>(), &VpnCore::instance());
    parts.storage = ref.read(appStorageProvider);
    parts.credentials = ref.read(openVpnCredentialStoreProvider);
    parts.settings = ref.read(settingsProvider);
    parts.language = ref.read(languageProvider);
    // Read at the moment of use, so that a new language is in force at once.
    parts.strings = [link] {
        ProviderContainer* c = link.get();
        return c ? *c->get(stringsProvider) : Strings(QLocale());
    };
    parts.dockChoice = [link]() -> std::optional<DockChoice> {
        ProviderContainer* c = link.get();
        return dockChoiceHook && c ? dockChoiceHook(*c) : std::nullopt;
    };
    // Taken at the moment of ranking, so that building this controller builds no connect list.
    parts.rankForAuto = [link](std::vector<ConfigEntry> entries) {
        return rankThrough(link, std::move(entries));
    };
    parts.subscriptions = ref.read(subscriptionsProvider);
    auto controller = VpnController::create(std::move(parts));
    ref.notifyWhen(controller.get(), &NotifierBase::changed);
    return controller;
});

ObjectProvider<Selection<VpnShape>> vpnShapeProvider("vpnShapeProvider", [](ProviderRef& ref) {
    return std::make_shared<Selection<VpnShape>>(ref.read(vpnControllerProvider),
                                                 [](const VpnRuntime& r) { return VpnShape::of(r); });
});

}  // namespace harlix
