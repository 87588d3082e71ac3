#pragma once

#include "core/providers/provider_container.h"
#include "features/configs/imported_configs_controller.h"

namespace harlix {

// The one imported store, built on first use over the container's store, which it watches.
// Watchers rebuild on every new state.
extern ObjectProvider<ImportedConfigsController> importedConfigsProvider;

}  // namespace harlix
