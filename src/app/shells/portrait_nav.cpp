/*
 * Computes the portrait dashboard's navigation and page fades from the arguments alone. Tabs map
 * to two separate numberings, a place in the bar and a page in the stack, which must not be mixed:
 * settings is page 1 but last in the bar.
 */
#include "app/shells/portrait_nav.h"

#include <algorithm>
#include <cmath>

namespace harlix {

namespace {

constexpr double kSlidePx = 22;

// The full order holds even while speed is hidden, so slide directions do not depend on the
// current bar.
int fullBarPosition(NavTab tab) {
    switch (tab) {
        case NavTab::speed:
            return 1;
        case NavTab::settings:
            return 2;
        default:
            return 0;
    }
}

double easeOutCubic(double t) {
    const double u = 1 - t;
    return 1 - u * u * u;
}

}  // namespace

std::vector<NavTab> portraitBarTabs(SpeedTestMode speed) {
    if (speed == SpeedTestMode::hidden) return {NavTab::subs, NavTab::settings};
    return {NavTab::subs, NavTab::speed, NavTab::settings};
}

int portraitPageOf(NavTab tab) {
    switch (tab) {
        case NavTab::settings:
            return 1;
        case NavTab::speed:
            return 2;
        default:
            return 0;
    }
}

int portraitBarIndex(NavTab tab, const std::vector<NavTab>& bar) {
    auto it = std::find(bar.begin(), bar.end(), tab);
    return it == bar.end() ? -1 : static_cast<int>(it - bar.begin());
}

NavTab portraitShownTab(NavTab tab, const std::vector<NavTab>& bar) {
    return portraitBarIndex(tab, bar) < 0 ? NavTab::subs : tab;
}

int portraitSlideDir(NavTab previous, NavTab next) {
    return fullBarPosition(next) < fullBarPosition(previous) ? -1 : 1;
}

BackOutcome portraitBack(NavTab shown, int settingsDepth) {
    // The depth counts only while settings shows: depth 3 pops there, but on speed it is ignored
    // and the tab returns to subs.
    if (portraitPageOf(shown) == portraitPageOf(NavTab::settings) && settingsDepth > 1)
        return {false, std::nullopt, true};
    if (shown == NavTab::subs) return {true, std::nullopt};
    return {false, NavTab::subs};
}

PageLook portraitPageLook(int page, int activePage, std::optional<int> fromPage, double v, int slideDir,
                          bool rtl) {
    PageLook look;
    look.active = page == activePage;
    // The old page is gone at v 0.25, while the new one starts at 0.2. At v 0.1 the old page has
    // opacity 0.6 and the new one 0; at v 0.6 the new page has t 0.875 and sits 2.75 from its
    // place.
    const bool outgoing = !look.active && fromPage == page && v < 0.25;
    const double t = look.active ? easeOutCubic(std::clamp((v - 0.2) / 0.8, 0.0, 1.0)) : 1.0;
    look.opacity = outgoing ? 1 - v / 0.25 : t;
    look.offsetX = slideDir * (rtl ? -1 : 1) * kSlidePx * (1 - t);
    look.painted = look.active || outgoing;
    return look;
}

}  // namespace harlix
