// The shells' navigation rules as tables: the landscape keys per chrome and destination, the back
// requests of both layouts, the column's width, the header's buttons and the portrait pages.
#include <gtest/gtest.h>

#include "app/shells/landscape_nav.h"
#include "app/shells/portrait_nav.h"

#include <QStringList>

namespace harlix {
namespace {

// Order and repeats are kept, so comparing the result with an expected list fails on a moved or
// doubled key as well as on a missing one.
QStringList sequences(const std::vector<ShellShortcut>& keys) {
    QStringList out;
    for (const ShellShortcut& k : keys) out << k.sequence;
    return out;
}

// The rows fix three rules: the two comma keys are in force everywhere, the two L keys only
// without a remote, and Esc, last in the list, only when something other than the connect
// destination is shown.
TEST(LandscapeRules, ShortcutsInForce) {
    struct Case {
        const char* name;
        bool remote;
        ShellDest shown;
        QStringList want;
    };
    const Case cases[] = {
        {"pointer on the list", false, ShellDest::connect, {"Ctrl+,", "Meta+,", "Ctrl+L", "Meta+L"}},
        {"pointer on settings", false, ShellDest::settings, {"Ctrl+,", "Meta+,", "Ctrl+L", "Meta+L", "Esc"}},
        {"pointer on speed", false, ShellDest::speed, {"Ctrl+,", "Meta+,", "Ctrl+L", "Meta+L", "Esc"}},
        {"remote on the list", true, ShellDest::connect, {"Ctrl+,", "Meta+,"}},
        {"remote on pairing", true, ShellDest::tv, {"Ctrl+,", "Meta+,", "Esc"}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not end the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sequences(landscapeShortcuts(c.remote, c.shown)), c.want);
    }
}

// Each key pressed from a destination, where it leads; a key not in force leaves it alone.
TEST(LandscapeRules, ShortcutTargets) {
    // The comma and L keys toggle: the same key that opens a destination leads back to connect
    // when pressed there. From another pane they go straight across, as Ctrl+L does from settings
    // to logs.
    struct Case {
        const char* name;
        bool remote;
        ShellDest from;
        const char* key;
        std::optional<ShellDest> want;  // none: the key is not in force
    };
    const Case cases[] = {
        {"Ctrl+comma opens settings", false, ShellDest::connect, "Ctrl+,", ShellDest::settings},
        {"again returns to the list", false, ShellDest::settings, "Ctrl+,", ShellDest::connect},
        {"Meta+comma alike", false, ShellDest::logs, "Meta+,", ShellDest::settings},
        {"Ctrl+L from settings opens logs", false, ShellDest::settings, "Ctrl+L", ShellDest::logs},
        {"Meta+L again returns", false, ShellDest::logs, "Meta+L", ShellDest::connect},
        {"Esc from speed", false, ShellDest::speed, "Esc", ShellDest::connect},
        {"Esc on the list is not a shortcut", false, ShellDest::connect, "Esc", std::nullopt},
        {"remote: Ctrl+L does nothing", true, ShellDest::connect, "Ctrl+L", std::nullopt},
        {"remote: Meta+L does nothing", true, ShellDest::settings, "Meta+L", std::nullopt},
        {"remote: Esc from pairing", true, ShellDest::tv, "Esc", ShellDest::connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ShellDest> got;
        // The key is first looked for among those in force, and only then is its action resolved
        // against the starting destination. With a remote, Ctrl+L matches no entry, so got stays
        // empty and equals nullopt; asking for the action's target alone would miss that the key
        // is not in force.
        for (const ShellShortcut& k : landscapeShortcuts(c.remote, c.from)) {
            if (k.sequence == QLatin1String(c.key)) got = landscapeActionTarget(k.action, c.from);
        }
        EXPECT_EQ(got, c.want);
    }
}

// The in-between rows show the share of the window taken: 338 of 1300 is 26 % with a pointer, 450
// of 1500 is 30 % with a remote. The other rows hit the limits: 26 % of 1100 is 286, raised to
// 300, and 30 % of 1920 is 576, cut to 480. A change to a share or a limit has to be carried into
// these numbers.
TEST(LandscapeRules, ColumnWidth) {
    struct Case {
        const char* name;
        double width;
        bool remote;
        double want;
    };
    const Case cases[] = {
        {"1100 raised to the minimum", 1100, false, 300},
        {"1300 in between", 1300, false, 338},
        {"1600 capped", 1600, false, 360},
        {"remote 1920 capped", 1920, true, 480},
        {"remote 1100 raised", 1100, true, 380},
        {"remote 1500 in between", 1500, true, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width may come from a product that is not exact in binary, so the comparison allows
        // a few units in the last place.
        EXPECT_DOUBLE_EQ(landscapeColumnWidth(c.width, c.remote), c.want);
    }
}

TEST(LandscapeRules, HeaderButtons) {
    struct Case {
        const char* name;
        bool remote;
        SpeedTestMode speed;
        ShellDest shown;
        // Compared as a whole vector, so the buttons' order counts too. Only the hidden mode drops
        // the speed button; noVerdict keeps it.
        std::vector<ShellDest> want;
        // Empty when the shown destination has no button of its own, as with connect.
        std::optional<ShellDest> active;
    };
    const Case cases[] = {
        {"pointer",
         false,
         SpeedTestMode::full,
         ShellDest::connect,
         {ShellDest::speed, ShellDest::logs, ShellDest::settings},
         std::nullopt},
        {"pointer, no verdict",
         false,
         SpeedTestMode::noVerdict,
         ShellDest::speed,
         {ShellDest::speed, ShellDest::logs, ShellDest::settings},
         ShellDest::speed},
        {"pointer, speed hidden",
         false,
         SpeedTestMode::hidden,
         ShellDest::logs,
         {ShellDest::logs, ShellDest::settings},
         ShellDest::logs},
        {"remote",
         true,
         SpeedTestMode::full,
         ShellDest::tv,
         {ShellDest::tv, ShellDest::settings},
         ShellDest::tv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShellDest> got;
        std::optional<ShellDest> active;
        for (const HeaderButton& b : landscapeHeaderButtons(c.remote, c.speed, c.shown)) {
            got.push_back(b.dest);
            if (b.active) {
                // Without this check a second active button would overwrite the first, and the row
                // could still pass on the last one alone.
                EXPECT_FALSE(active) << "two active buttons";
                active = b.dest;
            }
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(active, c.active);
    }
}

TEST(ShellRules, BackRequests) {
    struct Case {
        const char* name;
        bool landscape;
        // Held as int so that both layouts share one table; the landscape flag decides which enum
        // it is cast back to, so a row must set the two together.
        int from;  // a ShellDest or a NavTab
        bool allowed;
        // Where the user ends up, equal to from when the request moves nothing.
        int after;
        // 1 means the settings page alone, 2 one page on top of it. The depth counts only while
        // the settings tab is shown: with 2, the connect page may still be left and the speed page
        // still goes back to connect, with no pop.
        int settingsDepth = 1;  // portrait: the settings page's stack
        bool pop = false;
    };
    const Case cases[] = {
        {"list: may leave", true, int(ShellDest::connect), true, int(ShellDest::connect)},
        {"settings pane: back to the list", true, int(ShellDest::settings), false, int(ShellDest::connect)},
        {"pairing pane: back to the list", true, int(ShellDest::tv), false, int(ShellDest::connect)},
        {"connect page: may leave", false, int(NavTab::subs), true, int(NavTab::subs)},
        {"settings page: back to connect", false, int(NavTab::settings), false, int(NavTab::subs)},
        {"speed page: back to connect", false, int(NavTab::speed), false, int(NavTab::subs)},
        {"logs page over settings: popped", false, int(NavTab::settings), false, int(NavTab::settings), 2,
         true},
        {"two pages over settings: one popped", false, int(NavTab::settings), false, int(NavTab::settings), 3,
         true},
        {"connect page, logs left on the settings stack", false, int(NavTab::subs), true, int(NavTab::subs),
         2},
        {"speed page, logs left on the settings stack", false, int(NavTab::speed), false, int(NavTab::subs),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.landscape) {
            const ShellBackOutcome o = landscapeBack(static_cast<ShellDest>(c.from));
            EXPECT_EQ(o.allowed, c.allowed);
            // An empty go means staying put, so it falls back to the starting destination before
            // the comparison.
            EXPECT_EQ(int(o.go.value_or(static_cast<ShellDest>(c.from))), c.after);
        } else {
            const BackOutcome o = portraitBack(static_cast<NavTab>(c.from), c.settingsDepth);
            EXPECT_EQ(o.allowed, c.allowed);
            EXPECT_EQ(o.pop, c.pop);
            // A pop must not also change the tab: from settings at depth 2, setTab has to leave
            // settings in place, and only the next request, at depth 1, leads to subs.
            EXPECT_EQ(int(o.setTab.value_or(static_cast<NavTab>(c.from))), c.after);
        }
    }
}

// A destination kept from before the speed test was hidden has no pane to show, so it falls back
// to connect. Other destinations do not depend on the mode.
TEST(LandscapeRules, ShownDestinationAndPanes) {
    EXPECT_EQ(landscapeShownDest(ShellDest::speed, SpeedTestMode::hidden), ShellDest::connect);
    EXPECT_EQ(landscapeShownDest(ShellDest::speed, SpeedTestMode::noVerdict), ShellDest::speed);
    EXPECT_EQ(landscapeShownDest(ShellDest::logs, SpeedTestMode::hidden), ShellDest::logs);
}

// A pane is made when shown and kept once seen; the pairing pane exists only while shown.
TEST(LandscapeRules, PaneMade) {
    // The two settings rows with connect shown differ only in seen, which alone decides whether a
    // pane out of sight is kept. The last row is the exception: for tv, having been seen does not
    // count.
    struct Case {
        ShellDest pane, shown;
        bool seen, want;
    };
    const Case cases[] = {
        {ShellDest::connect, ShellDest::connect, false, true},
        {ShellDest::settings, ShellDest::settings, false, true},
        {ShellDest::settings, ShellDest::connect, false, false},
        {ShellDest::settings, ShellDest::connect, true, true},
        {ShellDest::speed, ShellDest::logs, true, true},
        {ShellDest::tv, ShellDest::tv, false, true},
        {ShellDest::tv, ShellDest::connect, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(landscapePaneMade(c.pane, c.shown, c.seen), c.want)
            << shellDestName(c.pane).toStdString() << " with " << shellDestName(c.shown).toStdString()
            << " shown, seen " << c.seen;
}

TEST(LandscapeRules, TvStart) {
    struct Case {
        const char* name;
        bool remote;
        int subs, imported;
        // Empty means that the start leaves the destination as it is. A switch needs the remote
        // and both counts at zero; either count above zero is enough to stay.
        std::optional<ShellDest> want;
    };
    const Case cases[] = {
        {"TV without anything pairs", true, 0, 0, ShellDest::tv},
        {"TV with a subscription", true, 1, 0, std::nullopt},
        {"TV with an imported config", true, 0, 2, std::nullopt},
        {"desktop never switches", false, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(landscapeStartDest(c.remote, c.subs, c.imported), c.want);
    }
}

TEST(PortraitRules, TabsPagesAndSlides) {
    EXPECT_EQ(portraitBarTabs(SpeedTestMode::full),
              (std::vector<NavTab>{NavTab::subs, NavTab::speed, NavTab::settings}));
    EXPECT_EQ(portraitBarTabs(SpeedTestMode::hidden), (std::vector<NavTab>{NavTab::subs, NavTab::settings}));
    // A tab missing from the bar is shown as subs, whether the mode removed it, as with speed
    // here, or the bar does not carry it, as with home.
    const std::vector<NavTab> hidden = portraitBarTabs(SpeedTestMode::hidden);
    EXPECT_EQ(portraitShownTab(NavTab::speed, hidden), NavTab::subs);
    EXPECT_EQ(portraitShownTab(NavTab::home, hidden), NavTab::subs);
    EXPECT_EQ(portraitPageOf(NavTab::configs), 0);
    EXPECT_EQ(portraitPageOf(NavTab::settings), 1);
    EXPECT_EQ(portraitPageOf(NavTab::speed), 2);
    struct Case {
        const char* name;
        NavTab from, to;
        // 1 comes in from the right, -1 from the left. The direction follows the order in the bar
        // (subs, speed, settings), not the page numbers above: settings to speed goes from page 1
        // to page 2 and yet gives -1.
        int want;
    };
    const Case cases[] = {
        {"subs to settings from the right", NavTab::subs, NavTab::settings, 1},
        {"settings to speed from the left", NavTab::settings, NavTab::speed, -1},
        {"speed to subs from the left", NavTab::speed, NavTab::subs, -1},
        {"home counts as subs", NavTab::home, NavTab::speed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portraitSlideDir(c.from, c.to), c.want);
    }
}

// A switch from page 0 to page 1: the old page fades in the first quarter, the new one waits until
// a fifth, then slides 22 px into place, mirrored in right-to-left text.
TEST(PortraitRules, PageFade) {
    // The old page fades evenly: at 0.1 of the switch, 0.1 / 0.25 is 0.4 gone, leaving 0.6. Once
    // it is gone its opacity is back at 1.0 and painted alone hides it, while the waiting new page
    // is the reverse: painted, but at zero opacity.
    struct Case {
        const char* name;
        int page;
        double v;
        bool rtl;
        double opacity, offset;
        // active belongs to the page switched to from the very start, even while it is still
        // transparent.
        bool painted, active;
    };
    const Case cases[] = {
        {"old page at start", 0, 0.0, false, 1.0, 0, true, false},
        {"old page at a tenth", 0, 0.1, false, 0.6, 0, true, false},
        {"old page gone after a quarter", 0, 0.25, false, 1.0, 0, false, false},
        {"new page waiting", 1, 0.1, false, 0.0, 22, true, true},
        {"new page waiting, mirrored", 1, 0.1, true, 0.0, -22, true, true},
        {"new page in place", 1, 1.0, false, 1.0, 0, true, true},
        {"third page untouched", 2, 0.5, false, 1.0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageLook look = portraitPageLook(c.page, 1, 0, c.v, 1, c.rtl);
        EXPECT_NEAR(look.opacity, c.opacity, 1e-9);
        EXPECT_NEAR(look.offsetX, c.offset, 1e-9);
        EXPECT_EQ(look.painted, c.painted);
        EXPECT_EQ(look.active, c.active);
    }
    // Halfway through the fade-in the page is more than half there (ease out).
    const PageLook mid = portraitPageLook(1, 1, 0, 0.6, 1, false);
    // At 0.6 the fade-in has run (0.6 - 0.2) / 0.8, which is 0.5 of its time. An even ramp would
    // give about 0.5, so the lower bound asks for the eased curve, and the upper one for a fade
    // not yet finished.
    EXPECT_GT(mid.opacity, 0.5);
    EXPECT_LT(mid.opacity, 1.0);
}

}  // namespace
}  // namespace harlix
