/*
 * Turns a snapshot of the connection into what the tray shows, and a click back into an action.
 * TrayInput::of() takes the snapshot, and the label, remark, tooltip, signature and items are
 * computed from it with no stored state. trayActionFor() goes the other way, working from the item
 * list it is handed instead of a snapshot.
 */
#include "core/desktop/tray_menu.h"

#include "features/vpn/vpn_runtime.h"

#include <QStringList>

namespace harlix {

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool busy(const TrayInput& input) {
    return input.status == VpnState::connecting || input.status == VpnState::disconnecting;
}

TrayItem item(const char* key, QString label, bool enabled) {
    return TrayItem{QString::fromLatin1(key), std::move(label), enabled, false};
}

TrayItem separator() { return TrayItem{{}, {}, false, true}; }
}  // namespace

TrayInput TrayInput::of(const VpnRuntime* runtime, std::optional<QString> selectedLabel) {
    TrayInput input;
    input.selectedLabel = std::move(selectedLabel);
    // The label is kept even without a runtime, but trayRemark ignores it while status is empty.
    if (runtime == nullptr) return input;
    input.attached = true;
    input.status = runtime->status;
    input.reconnecting = runtime->reconnecting;
    input.activeRemark = runtime->activeRemark;
    return input;
}

QString trayStatusLabel(const TrayInput& input) {
    if (!input.status) return kTrayProductName;
    switch (*input.status) {
        case VpnState::disconnected:
            return QStringLiteral("Not connected");
        case VpnState::connecting:
            return QStringLiteral("Connecting\u2026");
        case VpnState::connected:
            return QStringLiteral("Connected");
        case VpnState::disconnecting:
            return QStringLiteral("Disconnecting\u2026");
        case VpnState::error:
            return QStringLiteral("Error");
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new state lacks a label.
    return kTrayProductName;
}

std::optional<QString> trayRemark(const TrayInput& input) {
    if (!input.status) return std::nullopt;
    // While disconnected but waiting to reconnect, the active name still counts; once reconnecting
    // is false, the current choice takes its place.
    const bool active = *input.status != VpnState::disconnected || input.reconnecting;
    std::optional<QString> remark = active ? input.activeRemark : input.selectedLabel;
    // An empty name shows nothing, as none does; the signature cannot tell them apart either.
    if (remark && remark->isEmpty()) return std::nullopt;
    return remark;
}

QString trayTooltip(const TrayInput& input) {
    if (!input.status) return kTrayProductName;
    QString text = kTrayProductName + kSeparator + trayStatusLabel(input);
    if (auto remark = trayRemark(input)) text += kSeparator + *remark;
    return text;
}

QString trayMenuSignature(const TrayInput& input) {
    // Connected to "Berlin" while attached gives "Connected|Berlin|true|false|true". A new input
    // that alters the menu must be added here too, or the signature would miss the change.
    return QStringList{trayStatusLabel(input), trayRemark(input).value_or(QString()),
                       flag(input.status == VpnState::connected), flag(busy(input)), flag(input.attached)}
        .join(QLatin1Char('|'));
}

std::vector<TrayItem> trayMenuItems(const TrayInput& input) {
    std::vector<TrayItem> items;
    items.push_back(item("status", trayStatusLabel(input), false));
    if (auto remark = trayRemark(input))
        items.push_back(item("status_config", QStringLiteral("  ") + *remark, false));
    items.push_back(separator());
    const bool connected = input.status == VpnState::connected;
    // The label is "Connect" in every state but connected, so while connecting or disconnecting it
    // reads "Connect" and is greyed out. After an error it can be clicked again.
    items.push_back(item("toggle_vpn", connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"),
                         input.attached && !busy(input)));
    items.push_back(separator());
    items.push_back(item("show_hide", QStringLiteral("Show / Hide Harlix"), true));
    items.push_back(separator());
    items.push_back(item("quit", QStringLiteral("Quit Harlix"), true));
    return items;
}

TrayAction trayActionFor(const std::vector<TrayItem>& shown, const QString& key, bool attached) {
    for (const TrayItem& entry : shown) {
        if (entry.separator || entry.key != key) continue;
        // Judged by the list handed in, so an item drawn as disabled does nothing even if the
        // connection has changed since. For toggle_vpn, attached is checked on top of that.
        if (!entry.enabled) return TrayAction::none;
        if (key == QLatin1String("toggle_vpn")) return attached ? TrayAction::toggleVpn : TrayAction::none;
        if (key == QLatin1String("show_hide")) return TrayAction::toggleWindow;
        if (key == QLatin1String("quit")) return TrayAction::quit;
        return TrayAction::none;
    }
    return TrayAction::none;
}

}  // namespace harlix
