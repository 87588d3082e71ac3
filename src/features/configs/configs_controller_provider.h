#pragma once

#include "core/providers/provider_container.h"
#include "features/configs/configs_controller.h"

#include <functional>

namespace harlix {

// How the lists see the connection. Says disconnected, with no link, until the connection
// controller's provider is plugged in here.
using ConnectionSource = std::function<ConnectionView()>;
extern ObjectProvider<const ConnectionSource> connectionSourceProvider;
// The connection controller sits above this room and plugs its reading in here.
using ConnectionSourceHook = ConnectionView (*)(ProviderContainer&);
void plugConnectionSource(ConnectionSourceHook hook);

// The connect list's one controller, over the two stores, the settings, the texts, the fetch
// states and the real measurements. Watchers rebuild on every publish.
extern ObjectProvider<ConfigsController> configsControllerProvider;

}  // namespace harlix
