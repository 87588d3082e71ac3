/*
 * Wires a backup to the container: the three stores are fetched at once and held, while the
 * connect list's controller is looked up inside the callbacks at each call.
 */
#include "features/backup/backup_parts.h"

#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/settings/settings_providers.h"

namespace harlix {

namespace {
// Taken by value, so the coroutine holds the controller until the refresh ends.
QCoro::Task<void> softRefreshOf(std::shared_ptr<ConfigsController> controller) {
    co_await controller->softRefresh();
}
}  // namespace

BackupParts backupPartsOf(ProviderContainer& container) {
    // The callbacks keep this bare pointer, so the container must outlive the parts.
    ProviderContainer* c = &container;
    BackupParts parts;
    parts.imported = container.get(importedConfigsProvider);
    parts.subscriptions = container.get(subscriptionsProvider);
    parts.settings = container.get(settingsProvider);
    parts.groupOrder = [c] {
        QStringList ids;
        for (const ConfigGroup& g : c->get(configsControllerProvider)->current().groups) ids.append(g.id);
        return ids;
    };
    parts.softRefresh = [c] { return softRefreshOf(c->get(configsControllerProvider)); };
    return parts;
}

}  // namespace harlix
