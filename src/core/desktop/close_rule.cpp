#include "core/desktop/close_rule.h"

namespace harlix {

QString closeActionName(CloseAction action) {
    switch (action) {
        case CloseAction::quit:
            return QStringLiteral("quit");
        case CloseAction::hide:
            return QStringLiteral("hide");
        case CloseAction::minimise:
            return QStringLiteral("minimise");
    }
    return {};
}

std::optional<CloseAction> closeActionFor(const CloseInput& input) {
    if (!input.preventClose) return std::nullopt;
    const bool tunnelUp = input.status == VpnState::connected || input.status == VpnState::connecting;
    if (!input.status || (!tunnelUp && !input.reconnecting)) return CloseAction::quit;
    return input.trayAvailable ? CloseAction::hide : CloseAction::minimise;
}

}  // namespace harlix
