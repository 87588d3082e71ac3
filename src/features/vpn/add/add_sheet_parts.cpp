/*
 * Fills the add sheet's parts from the provider container, binding its actions to the shared
 * ConfigsController.
 */
#include "features/vpn/add/add_sheet_parts.h"

#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/add/system_clipboard.h"

namespace harlix {

AddSheetParts addSheetPartsOf(ProviderContainer& container) {
    // The strings callback keeps this raw pointer, so the container must outlive the parts and any
    // sheet that uses them.
    ProviderContainer* c = &container;
    AddSheetParts parts;
    parts.imported = c->get(importedConfigsProvider);
    parts.subscriptions = c->get(subscriptionsProvider);
    std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
    // Each callback captures the shared pointer by value, which keeps the controller alive as long
    // as the callback exists.
    parts.addSubscriptionLive = [lists](QString name, QString url, bool adopt, std::function<void()> listed) {
        return lists->addSubscriptionLive(name, url, adopt, listed);
    };
    parts.refreshGroup = [lists](QString groupId) {
        auto refreshing = lists->refreshGroup(groupId);  // not waited for
        Q_UNUSED(refreshing);
    };
    parts.credentials = c->get(openVpnCredentialStoreProvider);
    // Looked up at every call, not stored, so a sheet that is already open gets the current
    // language.
    parts.strings = [c] { return *c->get(stringsProvider); };
    parts.clipboard = std::make_shared<SystemClipboard>();
    return parts;
}

}  // namespace harlix
