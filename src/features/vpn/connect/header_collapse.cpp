/*
 * Turns the page offset, the pull and raw animation values into positions, sizes and opacities for
 * the header's layers, and works out where pages must scroll to stay in step with it.
 * HeaderCollapse keeps no state, so equal arguments give equal results. PullGesture does keep
 * state: scrollStart arms it, setPull feeds it, and release fires at most once until the next
 * scrollStart or reset.
 */
#include "features/vpn/connect/header_collapse.h"

#include "features/vpn/blocks/spring_curves.h"

#include <algorithm>
#include <cmath>

namespace harlix {

double easeInOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // x(s) = 3(1-s)^2 s 0.42 + 3(1-s) s^2 0.58 + s^3; solve for s by bisection (monotonic).
    const auto bez = [](double s, double a, double b) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Forty halvings narrow s far below a pixel's worth of error; t = 0.5 gives s = 0.5 and a
    // result of 0.5.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(s, 0.42, 0.58) < t)
            lo = s;
        else
            hi = s;
    }
    return bez(s, 0.0, 1.0);
}

double easeInCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * t;
}

HeaderLayers HeaderCollapse::layers(const HeaderInputs& in) {
    HeaderLayers out;
    // The desktop gets the defaults: zero sizes, with the status block at full height and opacity.
    if (in.desktop) return out;
    const double d = distance(in.heroHeight);
    out.distance = d;
    out.collapse = std::clamp(in.offset, 0.0, d);
    out.collapseT = d > 0 ? easeInOut(out.collapse / d) : 0;
    // Stops growing at a pull of 108, where it is 108 / 90 * 24 = 28.8 px.
    out.nudge = std::clamp(in.pull, 0.0, 108.0) / kPullFire * 24;
    out.pinT = easeInOutCubic(in.pinAnim);
    out.barEase = easeOutCubic(in.barAnim);
    // The floor matters for low heroes: at height 100 the distance is still 108, so a full
    // collapse would give -8 rather than 52.
    out.stripTop = max(in.heroHeight - out.collapse, kStripFloor);
    out.stripReserve = out.pinT * 42;
    out.cover = d <= 0 ? 1 : std::clamp(out.collapse / d, 0.0, 1.0);
    out.fade = std::clamp(1 - out.collapse / 60, 0.0, 1.0);
    out.orbPull = std::clamp(in.pull / kPullFire, 0.0, 1.5);
    out.heroY = in.topInset + out.nudge;
    out.stripY = in.topInset + out.stripTop + out.nudge;
    out.stripTakesPointers = out.pinT >= 0.5;
    out.scrimHeight = in.topInset + out.stripTop + out.stripReserve + out.nudge + 44 * out.barEase;
    out.barVisible = out.barEase > 0.001;
    out.barY = in.topInset + out.stripTop + out.stripReserve + out.nudge;
    out.barSlide = 22 * (1 - out.barEase);

    const double c = out.collapseT;
    const double e = easeInOutCubic(c);
    // The status block is gone by 0.7 of the eased collapse, ahead of the padding, which shrinks
    // until 1.
    const double k = easeInCubic(std::clamp(c / 0.7, 0.0, 1.0));
    const double p = 12 + (6 - 12) * e;
    out.heroPadBottom = p;
    out.heroPadTop = p + (in.tall ? 24 * (1 - e) : 0);
    out.statusHeightFactor = 1 - k;
    out.statusOpacity = std::min(out.fade, 1 - k);
    out.statusShift = 14 * k;
    return out;
}

std::optional<double> HeaderCollapse::settleTarget(double offset, double d, double velocity) {
    // Also covers offsets past d, so a list scrolled beyond the header is never pulled back.
    if (offset <= 0 || offset >= d) return std::nullopt;
    // A fast fling decides by direction, a slow lift by the nearer end: with d = 200 and offset
    // 120, velocity 0 collapses to 200 but velocity 900 opens to 0.
    const bool collapse = std::abs(velocity) > kFling ? velocity < 0 : offset >= d / 2;
    return collapse ? d : 0.0;
}

std::optional<double> HeaderCollapse::siblingTarget(double sibling, double siblingMax, double offset,
                                                    double d) {
    if (sibling >= d - 0.5 && offset >= d - 0.5) return std::nullopt;  // both fully collapsed
    // A sibling too short to scroll that far goes to its own end.
    const double target = std::clamp(offset, 0.0, std::max(siblingMax, 0.0));
    if (std::abs(target - sibling) <= 0.5) return std::nullopt;
    return target;
}

std::optional<double> HeaderCollapse::alignTarget(double listOffset, double listMax, double offset,
                                                  double d) {
    // A page already scrolled past a fully collapsed header stays where it is.
    double target = offset >= d - 0.5 ? std::max(d, listOffset) : offset;
    target = std::clamp(target, 0.0, std::max(listMax, 0.0));
    if (std::abs(target - listOffset) <= 0.5) return std::nullopt;
    return target;
}

std::optional<double> HeaderCollapse::keepRowsShift(std::optional<double> previous, double hero,
                                                    double activeOffset) {
    if (!previous || std::abs(hero - *previous) < 0.01) return std::nullopt;
    // Measured against the previous hero: from 300 to 340 the old distance is 248, so a page at
    // 247.5 or beyond shifts by 40.
    if (activeOffset < distance(*previous) - 0.5) return std::nullopt;
    return hero - *previous;
}

void PullGesture::scrollStart(double offset) {
    active_ = true;
    fired_ = false;
    fromTop_ = offset <= 1;
    scrolling_ = true;
}

double PullGesture::scrollEnd(std::optional<double> velocity) {
    active_ = false;
    scrolling_ = false;
    return velocity.value_or(lastDelta_);
}

bool PullGesture::setPull(double pull) {
    pull = std::max(pull, 0.0);
    if (pull == pull_) return false;
    // Compared before pull_ is overwritten; outside a drag, as in the spring back, a crossing is
    // not reported.
    const bool crossed =
        active_ && ((pull_ < HeaderCollapse::kPullFire) != (pull < HeaderCollapse::kPullFire));
    pull_ = pull;
    return crossed;
}

bool PullGesture::release(bool desktop, bool disconnecting) {
    if (desktop || fired_ || !fromTop_ || disconnecting) return false;
    // Reads the pull last set, which scrollEnd leaves in place.
    if (pull_ < HeaderCollapse::kPullFire) return false;
    fired_ = true;
    return true;
}

void PullGesture::reset() {
    active_ = false;
    fired_ = false;
    pull_ = 0;
}

}  // namespace harlix
