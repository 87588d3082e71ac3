#include "features/connect/selected_connect.h"

#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

namespace {

std::optional<DockChoice> dockChoiceOf(ProviderContainer& container) {
    const std::optional<SelectedConnect> s = container.get(selectedConnectProvider);
    if (!s) return std::nullopt;
    return DockChoice{s->key, s->label, s->candidates};
}

// The controller sits below this room; the reading is plugged in from here.
[[maybe_unused]] const bool dockPlugged = (plugDockChoice(&dockChoiceOf), true);

}  // namespace

StateProvider<std::optional<SelectedConnect>> selectedConnectProvider(
    "selectedConnectProvider", [](ProviderRef&) { return std::optional<SelectedConnect>(); });

}  // namespace harlix
