/*
 * Turns a row's old and new tops into a draw offset that decays: setEpoch records where the row is
 * seen, place uses that up and holds the offset, and shift fades it once endHold has run.
 */
#include "features/vpn/blocks/flip_plan.h"

#include <cmath>

#include "features/vpn/blocks/spring_curves.h"

namespace harlix {

bool FlipPlan::setEpoch(int epoch, std::optional<double> layoutTop, double animationValue) {
    if (epoch == _epoch) return false;
    _epoch = epoch;
    if (!layoutTop) return false;
    _from = *layoutTop + shift(animationValue);
    return true;
}

bool FlipPlan::place(double newTop, double height, double viewportHeight) {
    if (!_from) return false;
    const double from = *_from;
    _from.reset();
    const bool seen =
        (from + height > 0 && from < viewportHeight) || (newTop + height > 0 && newTop < viewportHeight);
    // A row seen at 300 and laid out anew at 100 gets 200: it is first drawn at 300, then slides
    // to 100.
    const double delta = from - newTop;
    if (std::abs(delta) > minMove && seen) {
        _offset = delta;
        _holding = true;
        return true;
    }
    _offset = 0.0;
    _holding = false;
    return false;
}

double FlipPlan::shift(double animationValue) const {
    if (_holding) return _offset;
    if (_offset == 0.0 || animationValue >= 1.0) return 0.0;
    return _offset * (1.0 - easeInOutCubic(animationValue));
}

}  // namespace harlix
