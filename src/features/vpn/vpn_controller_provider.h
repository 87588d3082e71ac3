#pragma once

#include "core/providers/provider_container.h"
#include "core/state/selection.h"
#include "features/vpn/vpn_controller.h"

#include <optional>

namespace harlix {

// The app's one connection controller, over VpnCore::instance, the container's store, settings,
// texts and the connect list's ranking. Kept for the life of the container; watchers of it rebuild
// on every publish.
extern ObjectProvider<VpnController> vpnControllerProvider;

// The connection without its traffic counters: its listeners hear only of a change of value.
extern ObjectProvider<Selection<VpnShape>> vpnShapeProvider;

// Where the controller reads the connect dock's choice. The dock lives above this room, so it
// plugs its reading in here; without one the controller sees no choice.
using DockChoiceHook = std::optional<DockChoice> (*)(ProviderContainer&);
void plugDockChoice(DockChoiceHook hook);

}  // namespace harlix
