#pragma once

#include "features/connect/dashboard_requests.h"
#include "features/speed/speed_policy.h"

#include <optional>
#include <vector>

namespace harlix {

// The portrait dashboard's rules, apart from any view.

// The tabs of the bar, in bar order: subs, speed, settings; without speed while it is hidden.
std::vector<NavTab> portraitBarTabs(SpeedTestMode speed);

// The page a tab shows: 0 the connect screen (every tab not listed), 1 settings, 2 speed.
int portraitPageOf(NavTab tab);

// The tab drawn for a requested one: itself when the bar has it, else subs.
NavTab portraitShownTab(NavTab tab, const std::vector<NavTab>& bar);

// Its position in the bar; -1 when the bar lacks it.
int portraitBarIndex(NavTab tab, const std::vector<NavTab>& bar);

// The side a new page slides in from: -1 when the next tab comes before the previous one in the
// full bar order, else 1 (tabs without a place there count as subs).
int portraitSlideDir(NavTab previous, NavTab next);

// A back request: allowed (the dashboard may be left) only on subs; anywhere else refused, and
// the tab goes back to subs.
// A page pushed over the settings page (its stack deeper than 1) is popped first; the tab stays.
struct BackOutcome {
    bool allowed = false;
    std::optional<NavTab> setTab;
    bool pop = false;
};
BackOutcome portraitBack(NavTab shown, int settingsDepth = 1);

// How one page of the stack is drawn at fade progress v of a switch (1 when idle).
struct PageLook {
    double opacity = 1;
    double offsetX = 0;
    bool painted = false;
    // Input, accessibility and tickers.
    bool active = false;
};
PageLook portraitPageLook(int page, int activePage, std::optional<int> fromPage, double v, int slideDir,
                          bool rtl);

}  // namespace harlix
