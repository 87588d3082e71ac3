#include "features/configs/imported_configs_provider.h"

#include "core/providers/providers.h"

namespace harlix {

ObjectProvider<ImportedConfigsController> importedConfigsProvider(
    "importedConfigsProvider", [](ProviderRef& ref) {
        auto controller = ImportedConfigsController::create(ref.watch(appStorageProvider));
        ref.notifyWhen(controller.get(), &NotifierBase::changed);
        return controller;
    });

}  // namespace harlix
