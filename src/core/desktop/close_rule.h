#pragma once

#include "vpn_core/runtime/vpn_status.h"

#include <QString>

#include <optional>

namespace harlix {

// What the window's close button does.
enum class CloseAction { quit, hide, minimise };

QString closeActionName(CloseAction action);  // "quit", "hide", "minimise"

struct CloseInput {
    bool preventClose = true;        // the close arrives as an event the app answers
    std::optional<VpnState> status;  // none before the tray follows the connection
    bool reconnecting = false;
    bool trayAvailable = true;  // the desktop shows tray icons
};

// None while prevent-close is off (the close is not ours to answer). Quit with no connection
// state, or when neither connected nor connecting and not reconnecting; otherwise the app stays:
// hidden to the tray, or minimised when there is no tray to bring it back from.
std::optional<CloseAction> closeActionFor(const CloseInput& input);

}  // namespace harlix
