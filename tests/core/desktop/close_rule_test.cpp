/*
 * A table test of the rule that decides what the close button does, with no window involved. A
 * status of connected or connecting, or a pending reconnect under any status, keeps the app:
 * hidden if there is a tray, minimised if not. Everything else quits, tray or no tray.
 */
#include "core/desktop/close_rule.h"

#include <gtest/gtest.h>

#include <optional>

namespace harlix {
namespace {

struct CloseCase {
    const char* name;
    // Filled by position in the cases: prevent-close on, the status, reconnecting, tray available.
    CloseInput input;
    std::optional<CloseAction> expected;
};

TEST(CloseRule, QuitsWithNothingUpAndStaysWhileATunnelIsUpOrComing) {
    // Stands for the time before attach, when there is no status to read at all; the rule treats
    // it like disconnected.
    const std::optional<VpnState> none;
    const CloseCase cases[] = {
        {"before attach: quit", {true, none, false, true}, CloseAction::quit},
        {"disconnected: quit", {true, VpnState::disconnected, false, true}, CloseAction::quit},
        {"error: quit", {true, VpnState::error, false, true}, CloseAction::quit},
        {"disconnecting: quit", {true, VpnState::disconnecting, false, true}, CloseAction::quit},
        {"connected: hide", {true, VpnState::connected, false, true}, CloseAction::hide},
        {"connecting: hide", {true, VpnState::connecting, false, true}, CloseAction::hide},
        {"disconnected but reconnecting: hide",
         {true, VpnState::disconnected, true, true},
         CloseAction::hide},
        {"error but reconnecting: hide", {true, VpnState::error, true, true}, CloseAction::hide},
        {"connected, no tray: minimise", {true, VpnState::connected, false, false}, CloseAction::minimise},
        {"reconnecting, no tray: minimise",
         {true, VpnState::disconnected, true, false},
         CloseAction::minimise},
        {"disconnected, no tray: still quit",
         {true, VpnState::disconnected, false, false},
         CloseAction::quit},
        {"prevent-close off: not ours", {false, VpnState::connected, false, true}, std::nullopt},
    };
    // With prevent-close off the function gives no action even for a connected tunnel.
    for (const CloseCase& c : cases) EXPECT_EQ(closeActionFor(c.input), c.expected) << c.name;
}

TEST(CloseRule, NamesItsActions) {
    EXPECT_EQ(closeActionName(CloseAction::quit), "quit");
    EXPECT_EQ(closeActionName(CloseAction::hide), "hide");
    EXPECT_EQ(closeActionName(CloseAction::minimise), "minimise");
}

}  // namespace
}  // namespace harlix
