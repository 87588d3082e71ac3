#include "core/desktop/tray_menu.h"

#include "features/vpn/vpn_runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace harlix {
namespace {

std::string describe(const std::vector<TrayItem>& items) {
    std::string out;
    for (const TrayItem& item : items) {
        if (item.separator) {
            out += "-;";
            continue;
        }
        out += item.key.toStdString() + "=" + item.label.toStdString() + (item.enabled ? "" : "(off)") + ";";
    }
    return out;
}

TrayInput attached(VpnState status, bool reconnecting = false, std::optional<QString> active = std::nullopt,
                   std::optional<QString> selected = std::nullopt) {
    return TrayInput{true, status, reconnecting, std::move(active), std::move(selected)};
}

struct MenuCase {
    const char* name;
    TrayInput input;
    const char* menu;
    const char* tooltip;
    const char* signature;
};

TEST(TrayMenu, ItemsTooltipAndSignatureFollowTheConnection) {
    const QString de = QStringLiteral("Germany 1");
    const QString nl = QStringLiteral("Netherlands");
    const MenuCase cases[] = {
        {"before attach: the product name, connect disabled", TrayInput{false, std::nullopt, false, de, nl},
         "status=Harlix(off);-;toggle_vpn=Connect(off);-;show_hide=Show / Hide Harlix;-;quit=Quit Harlix;",
         "Harlix", "Harlix||false|false|false"},
        {"disconnected with nothing chosen", attached(VpnState::disconnected),
         "status=Not connected(off);-;toggle_vpn=Connect;-;show_hide=Show / Hide Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Not connected", "Not connected||false|false|true"},
        {"disconnected: the chosen server, not the last active one",
         attached(VpnState::disconnected, false, de, nl),
         "status=Not connected(off);status_config=  Netherlands(off);-;toggle_vpn=Connect;-;show_hide=Show / "
         "Hide "
         "Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Not connected \u00B7 Netherlands", "Not connected|Netherlands|false|false|true"},
        {"connecting: busy, toggle disabled, the active server",
         attached(VpnState::connecting, false, de, nl),
         "status=Connecting\u2026(off);status_config=  Germany "
         "1(off);-;toggle_vpn=Connect(off);-;show_hide=Show / "
         "Hide Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Connecting\u2026 \u00B7 Germany 1", "Connecting\u2026|Germany 1|false|true|true"},
        {"connected: Disconnect", attached(VpnState::connected, false, de, nl),
         "status=Connected(off);status_config=  Germany 1(off);-;toggle_vpn=Disconnect;-;show_hide=Show / "
         "Hide "
         "Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Connected \u00B7 Germany 1", "Connected|Germany 1|true|false|true"},
        {"disconnecting: busy", attached(VpnState::disconnecting, false, de, nl),
         "status=Disconnecting\u2026(off);status_config=  Germany "
         "1(off);-;toggle_vpn=Connect(off);-;show_hide=Show "
         "/ Hide Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Disconnecting\u2026 \u00B7 Germany 1",
         "Disconnecting\u2026|Germany 1|false|true|true"},
        {"error: the active server, connect enabled", attached(VpnState::error, false, de, nl),
         "status=Error(off);status_config=  Germany 1(off);-;toggle_vpn=Connect;-;show_hide=Show / Hide "
         "Harlix;-;"
         "quit=Quit Harlix;",
         "Harlix \u00B7 Error \u00B7 Germany 1", "Error|Germany 1|false|false|true"},
        {"disconnected while reconnecting: the active server", attached(VpnState::disconnected, true, de, nl),
         "status=Not connected(off);status_config=  Germany 1(off);-;toggle_vpn=Connect;-;show_hide=Show / "
         "Hide "
         "Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Not connected \u00B7 Germany 1", "Not connected|Germany 1|false|false|true"},
        {"connected without a remark: no remark line", attached(VpnState::connected, false, std::nullopt, nl),
         "status=Connected(off);-;toggle_vpn=Disconnect;-;show_hide=Show / Hide Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Connected", "Connected||true|false|true"},
        {"an empty remark shows as none", attached(VpnState::connected, false, QString(), nl),
         "status=Connected(off);-;toggle_vpn=Disconnect;-;show_hide=Show / Hide Harlix;-;quit=Quit Harlix;",
         "Harlix \u00B7 Connected", "Connected||true|false|true"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(trayMenuItems(c.input)), c.menu);
        EXPECT_EQ(trayTooltip(c.input), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(trayMenuSignature(c.input), QString::fromUtf8(c.signature));
    }
}

TEST(TrayMenu, SeparatorsAreDisabledAndTheEllipsisIsOneCharacter) {
    for (const TrayItem& item : trayMenuItems(attached(VpnState::connecting))) {
        if (item.separator) {
            EXPECT_FALSE(item.enabled);
        }
        if (item.key == "status") {
            EXPECT_EQ(item.label.size(), 11) << "Connecting plus U+2026";
        }
    }
}

TEST(TrayMenu, InputFromTheConnectionState) {
    EXPECT_FALSE(TrayInput::of(nullptr, QStringLiteral("x")).attached);
    EXPECT_FALSE(TrayInput::of(nullptr, QStringLiteral("x")).status.has_value());
    VpnRuntime runtime;
    runtime.status = VpnState::connected;
    runtime.reconnecting = true;
    runtime.activeRemark = QStringLiteral("A");
    const TrayInput input = TrayInput::of(&runtime, QStringLiteral("B"));
    EXPECT_TRUE(input.attached);
    EXPECT_EQ(input.status, VpnState::connected);
    EXPECT_TRUE(input.reconnecting);
    EXPECT_EQ(input.activeRemark, QStringLiteral("A"));
    EXPECT_EQ(input.selectedLabel, QStringLiteral("B"));
}

struct ClickCase {
    const char* name;
    TrayInput input;
    const char* key;
    TrayAction expected;
};

TEST(TrayMenu, AClickActsOnlyOnAnEnabledItemShown) {
    const ClickCase cases[] = {
        {"toggle when connected", attached(VpnState::connected), "toggle_vpn", TrayAction::toggleVpn},
        {"toggle before attach does nothing", TrayInput{}, "toggle_vpn", TrayAction::none},
        {"toggle while connecting does nothing", attached(VpnState::connecting), "toggle_vpn",
         TrayAction::none},
        {"show/hide", TrayInput{}, "show_hide", TrayAction::toggleWindow},
        {"quit", TrayInput{}, "quit", TrayAction::quit},
        {"the status line does nothing", attached(VpnState::connected), "status", TrayAction::none},
        {"an unknown key does nothing", attached(VpnState::connected), "nope", TrayAction::none},
        {"the remark line when absent", attached(VpnState::connected), "status_config", TrayAction::none},
    };
    for (const ClickCase& c : cases)
        EXPECT_EQ(trayActionFor(trayMenuItems(c.input), QString::fromLatin1(c.key), c.input.attached),
                  c.expected)
            << c.name;
    // A stale toggle click that arrives without a container does nothing even on an enabled item.
    EXPECT_EQ(
        trayActionFor(trayMenuItems(attached(VpnState::connected)), QStringLiteral("toggle_vpn"), false),
        TrayAction::none);
}

// The tray rebuilds only when the signature changes: state changes the menu does not show (counters,
// links, errors, health, the remark of a tunnel that is down) must leave it alone.
TEST(TrayMenu, TenThousandChangesThatShowNothingKeepTheSignature) {
    std::mt19937 random(19);
    const QString selected = QStringLiteral("Chosen");
    struct Shown {
        VpnState status;
        bool reconnecting;
        std::optional<QString> activeRemark;
    };
    const Shown shown[] = {{VpnState::connected, false, QStringLiteral("A")},
                           {VpnState::disconnected, false, QStringLiteral("A")}};
    for (const Shown& s : shown) {
        VpnRuntime base;
        base.status = s.status;
        base.reconnecting = s.reconnecting;
        base.activeRemark = s.activeRemark;
        const QString expected = trayMenuSignature(TrayInput::of(&base, selected));
        const std::string expectedMenu = describe(trayMenuItems(TrayInput::of(&base, selected)));
        for (int i = 0; i < 10000; ++i) {
            VpnRuntime next = base;
            next.stats = VpnStats::sample(random() % 100000, random() % 100000, 0, 0);
            next.activeUri = QStringLiteral("vless://%1@h:443").arg(random());
            next.error =
                random() % 2 ? std::optional<QString>(QStringLiteral("e%1").arg(random())) : std::nullopt;
            next.internetOk = random() % 3 == 0 ? std::nullopt : std::optional<bool>(random() % 2 == 0);
            next.dnsOnly = random() % 2 == 0;
            next.activeSessionId = QString::number(random());
            // While down and not reconnecting the last active remark is not shown.
            if (s.status == VpnState::disconnected) next.activeRemark = QStringLiteral("R%1").arg(random());
            const TrayInput input = TrayInput::of(&next, selected);
            ASSERT_EQ(trayMenuSignature(input), expected) << "change " << i;
            ASSERT_EQ(describe(trayMenuItems(input)), expectedMenu) << "change " << i;
        }
    }
}

// Every change the menu shows changes the signature.
TEST(TrayMenu, EveryVisibleChangeChangesTheSignature) {
    const TrayInput inputs[] = {
        TrayInput{},
        attached(VpnState::disconnected),
        attached(VpnState::disconnected, false, std::nullopt, QStringLiteral("B")),
        attached(VpnState::connecting, false, QStringLiteral("A")),
        attached(VpnState::connected, false, QStringLiteral("A")),
        attached(VpnState::connected, false, QStringLiteral("C")),
        attached(VpnState::disconnecting, false, QStringLiteral("A")),
        attached(VpnState::error, false, QStringLiteral("A")),
        attached(VpnState::error),
    };
    for (const TrayInput& a : inputs) {
        for (const TrayInput& b : inputs) {
            const bool sameMenu = describe(trayMenuItems(a)) == describe(trayMenuItems(b));
            EXPECT_EQ(trayMenuSignature(a) == trayMenuSignature(b), sameMenu)
                << trayMenuSignature(a).toStdString() << " vs " << trayMenuSignature(b).toStdString();
        }
    }
}

}  // namespace
}  // namespace harlix
