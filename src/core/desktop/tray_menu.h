#pragma once

#include "platform/tray_icon.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

struct VpnRuntime;

// What the tray shows, from plain facts. The texts are English in every language.
struct TrayInput {
    bool attached = false;           // the tray follows a container's connection controller
    std::optional<VpnState> status;  // none before that
    bool reconnecting = false;
    std::optional<QString> activeRemark;
    std::optional<QString> selectedLabel;  // the connect screen's current choice, when one is set

    // The facts of a connection state (none before attach) and the current choice's label.
    static TrayInput of(const VpnRuntime* runtime, std::optional<QString> selectedLabel);
};

using TrayItem = TrayEntry;

// What a click on a menu item asks for.
enum class TrayAction { none, toggleVpn, toggleWindow, quit };

inline const QString kTrayProductName = QStringLiteral("Harlix");
inline const QString kTrayIconAsset = QStringLiteral("assets/icon/app_tray_icon.ico");

// "Not connected", "Connecting…", "Connected", "Disconnecting…", "Error"; "Harlix" with no state.
QString trayStatusLabel(const TrayInput& input);
// The server the tray talks about: the active one while not disconnected or while reconnecting,
// else the current choice; none with no state or an empty name.
std::optional<QString> trayRemark(const TrayInput& input);
// "Harlix · <status>", then " · <remark>" when there is one; plain "Harlix" with no state.
QString trayTooltip(const TrayInput& input);
// status|remark|connected|busy|attached: changes exactly when the visible menu would.
QString trayMenuSignature(const TrayInput& input);
// status, the remark's line (only with a remark), separator, toggle_vpn, separator, show_hide,
// separator, quit.
std::vector<TrayItem> trayMenuItems(const TrayInput& input);
// The click on `key` in the menu now shown: none for a key not there, a disabled item, or
// toggle_vpn while not attached.
TrayAction trayActionFor(const std::vector<TrayItem>& shown, const QString& key, bool attached);

}  // namespace harlix
