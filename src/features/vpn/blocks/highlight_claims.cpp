/*
 * Decides where the group's fill starts, when it slides and where it is seen at each moment.
 * Claims and releases change the current row, ticks advance the spring's time, and painting blends
 * the start box with the target. The painted box is kept so that a claim in mid-slide continues
 * from there.
 */
#include "features/vpn/blocks/highlight_claims.h"

#include "features/vpn/blocks/spring.h"

namespace harlix {

namespace {
// Blends each side on its own: y from 10 to 50 at t = 0.25 gives 20.
QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}
}  // namespace

void HighlightClaims::claim(Anchor anchor) {
    if (anchor == _current) return;
    // After a release nothing is current, so the row that let go last supplies the start; release
    // followed by claim thus slides like a direct claim.
    const Anchor prev = _current ? _current : _previous;
    std::optional<QRectF> start;
    if (sliding_)
        start = _shown;
    else if (prev)
        start = rectOf_(prev);
    _current = anchor;
    _previous = nullptr;
    if (!start || _noMotion) {
        _stop();
        return;
    }
    _from = start;
    _elapsed = 0.0;
    sliding_ = true;
}

void HighlightClaims::release(Anchor anchor) {
    if (!anchor || anchor != _current) return;
    _current = nullptr;
    _previous = anchor;
    if (sliding_) _stop();
}

void HighlightClaims::_stop() {
    sliding_ = false;
    _from.reset();
}

bool HighlightClaims::_tick(double elapsed) {
    _elapsed = elapsed;
    if (CriticalSpring::isDone(_elapsed)) {
        _stop();
        return false;
    }
    return true;
}

std::optional<QRectF> HighlightClaims::paintRect() {
    if (!sliding_ || !_current || !_from) return std::nullopt;
    // Looked up anew for each paint, so the slide follows a row that moves meanwhile.
    const std::optional<QRectF> target = rectOf_(_current);
    if (!target) return std::nullopt;
    _shown = lerp(*_from, *target, CriticalSpring::position(_elapsed));
    return _shown;
}

}  // namespace harlix
