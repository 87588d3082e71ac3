/*
 * Plain functions that compute the landscape shell's navigation from the values passed in; they
 * hold no state and change no destination. The caller first passes the stored destination through
 * landscapeShownDest(), then gives the result to the others as `shown`. Shortcuts name an action,
 * which landscapeActionTarget() turns into a destination.
 */
#include "app/shells/landscape_nav.h"

#include <algorithm>

namespace harlix {

ShellChrome landscapeChrome(bool tv) { return tv ? ShellChrome::remote : ShellChrome::pointer; }

double landscapeColumnWidth(double width, bool remote) {
    // A width of 1400 gives 420; 1000 would give 300 and is raised to 380, and 2000 would give 600
    // and is cut to 480.
    if (remote) return std::clamp(0.30 * width, 380.0, 480.0);
    return std::clamp(0.26 * width, 300.0, 360.0);
}

ShellDest landscapeToggle(ShellDest current, ShellDest dest) {
    return current == dest ? ShellDest::connect : dest;
}

ShellDest landscapeShownDest(ShellDest dest, SpeedTestMode speed) {
    if (dest == ShellDest::speed && speed == SpeedTestMode::hidden) return ShellDest::connect;
    return dest;
}

ShellBackOutcome landscapeBack(ShellDest shown) {
    if (shown == ShellDest::connect) return {true, std::nullopt};
    return {false, ShellDest::connect};
}

std::vector<ShellShortcut> landscapeShortcuts(bool remote, ShellDest shown) {
    std::vector<ShellShortcut> keys = {{QStringLiteral("Ctrl+,"), ShellAction::toggleSettings},
                                       {QStringLiteral("Meta+,"), ShellAction::toggleSettings}};
    if (!remote) {
        keys.push_back({QStringLiteral("Ctrl+L"), ShellAction::toggleLogs});
        keys.push_back({QStringLiteral("Meta+L"), ShellAction::toggleLogs});
    }
    // Esc is left out on the server list, so the key stays free there.
    if (shown != ShellDest::connect) keys.push_back({QStringLiteral("Esc"), ShellAction::goConnect});
    return keys;
}

ShellDest landscapeActionTarget(ShellAction action, ShellDest shown) {
    switch (action) {
        case ShellAction::toggleSettings:
            return landscapeToggle(shown, ShellDest::settings);
        case ShellAction::toggleLogs:
            return landscapeToggle(shown, ShellDest::logs);
        case ShellAction::goConnect:
            break;
    }
    return ShellDest::connect;
}

std::vector<HeaderButton> landscapeHeaderButtons(bool remote, SpeedTestMode speed, ShellDest shown) {
    std::vector<HeaderButton> buttons;
    if (remote) buttons.push_back({ShellDest::tv, "navTv", "qr"});
    if (!remote && speed != SpeedTestMode::hidden)
        buttons.push_back({ShellDest::speed, "speedTitle", "speed"});
    if (!remote) buttons.push_back({ShellDest::logs, "navLogs", "receipt"});
    buttons.push_back({ShellDest::settings, "navSettings", "settings"});
    // Marked in one pass after the list is built. The server list has no button, so none is active
    // while it shows.
    for (HeaderButton& b : buttons) b.active = b.dest == shown;
    return buttons;
}

bool landscapePaneMade(ShellDest pane, ShellDest shown, bool seen) {
    return screenMade(pane == shown, seen, pane == ShellDest::tv);
}

std::optional<ShellDest> landscapeStartDest(bool remote, int subscriptions, int imported) {
    // Both counts must be zero: one imported configuration with no subscription already keeps the
    // TV where it is.
    if (remote && subscriptions == 0 && imported == 0) return ShellDest::tv;
    return std::nullopt;
}

}  // namespace harlix
