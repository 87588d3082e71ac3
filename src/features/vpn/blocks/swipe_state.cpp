/*
 * Holds the pull of a row and answers each input with a SwipeStep for the caller to carry out.
 * update() moves and arms it; end() or a switch to disabled stores the pull in _from, which
 * springTick() then scales down to 0.
 */
#include "features/vpn/blocks/swipe_state.h"

#include <algorithm>

#include "features/vpn/blocks/spring_curves.h"

namespace harlix {

SwipeStep SwipeState::update(double screenDx, bool rtl) {
    SwipeStep step;
    if (pinging) return step;
    const double towardStart = rtl ? screenDx : -screenDx;
    const double next = std::clamp(_pull + towardStart, 0.0, maxPull);
    if (next == _pull) return step;
    // From 50 to 60 arms and ticks once; falling back under 56 disarms silently, so a new crossing
    // ticks again.
    if (_pull < trigger && next >= trigger && !_armed) {
        _armed = true;
        step.haptic = SwipeHaptic::selection;
    } else if (next < trigger && _armed) {
        _armed = false;
    }
    _pull = next;
    step.moved = true;
    return step;
}

SwipeStep SwipeState::end() {
    SwipeStep step;
    if (pinging) return step;
    if (_armed) {
        _armed = false;
        step.haptic = SwipeHaptic::medium;
        step.ping = true;
    }
    _from = _pull;
    step.springBack = true;
    return step;
}

bool SwipeState::springTick(double t) {
    if (_from == 0.0) return false;
    // Released at 56, t = 0.5 leaves 56 x (1 - 0.875) = 7.
    const double next = _from * (1.0 - easeOutCubic(t));
    if (next == _pull) return false;
    _pull = next;
    return true;
}

SwipeStep SwipeState::setEnabled(bool on) {
    SwipeStep step;
    const bool wasOn = enabled;
    enabled = on;
    if (wasOn && !on && _pull != 0.0) {
        // Disarmed, so that withdrawing the swipe cannot lead to a ping.
        _armed = false;
        _from = _pull;
        step.springBack = true;
    }
    return step;
}

// Fully opaque from a pull of 35, well before the trigger.
double SwipeState::markOpacity() const { return std::clamp(1.6 * _pull / trigger, 0.0, 1.0); }

}  // namespace harlix
