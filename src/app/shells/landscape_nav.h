#pragma once

#include "app/shells/screen_making.h"
#include "design/shell/shell_chrome.h"
#include "features/connect/shell_requests.h"
#include "features/speed/speed_policy.h"

#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// The landscape shell's rules, apart from any view. `remote` is the TV's chrome.

// The shell's chrome: a TV is worked with a remote, anything else with a pointer and keys. The
// remote chrome also decides the TV's keys, buttons, column width and start rule below.
ShellChrome landscapeChrome(bool tv);

// The control column's width for the width W the shell has.
double landscapeColumnWidth(double width, bool remote);

// A second press of a destination's button or key returns to the server list.
ShellDest landscapeToggle(ShellDest current, ShellDest dest);

// The destination drawn: the speed test's pane is not reachable while the test is hidden.
ShellDest landscapeShownDest(ShellDest dest, SpeedTestMode speed);

// A back request leaves the shell only from the server list; elsewhere it goes there instead.
struct ShellBackOutcome {
    bool allowed = false;
    std::optional<ShellDest> go;
};
ShellBackOutcome landscapeBack(ShellDest shown);

enum class ShellAction { toggleSettings, toggleLogs, goConnect };

struct ShellShortcut {
    QString sequence;  // QKeySequence's portable text
    ShellAction action;
};
// The keys in force: Ctrl/Meta+comma always, Ctrl/Meta+L outside the remote chrome, Escape away
// from the server list.
std::vector<ShellShortcut> landscapeShortcuts(bool remote, ShellDest shown);

// What a shortcut's action leads to from `shown`.
ShellDest landscapeActionTarget(ShellAction action, ShellDest shown);

struct HeaderButton {
    ShellDest dest;
    const char* tooltipKey;
    const char* icon;
    bool active = false;
};
// The column header's destination buttons, in their order.
std::vector<HeaderButton> landscapeHeaderButtons(bool remote, SpeedTestMode speed, ShellDest shown);

// Whether a pane is made: once shown it stays (`seen`), but the phone pairing pane exists only
// while it is shown.
bool landscapePaneMade(ShellDest pane, ShellDest shown, bool seen);

// A TV whose stores loaded with no subscription and no imported configuration opens on phone
// pairing; anything else stays where it is.
std::optional<ShellDest> landscapeStartDest(bool remote, int subscriptions, int imported);

}  // namespace harlix
