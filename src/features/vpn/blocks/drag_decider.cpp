/*
 * Decides once for each press whether a drag is sideways in the allowed direction; further moves
 * pass until the next press.
 */
#include "features/vpn/blocks/drag_decider.h"

#include <cmath>

namespace harlix {

void DragDecider::down(QPointF at) {
    _decided = false;
    _start = at;
}

DragDecider::Verdict DragDecider::move(QPointF at) {
    if (_decided || !_start) return Verdict::pass;
    const double dx = at.x() - _start->x();
    const double dy = at.y() - _start->y();
    if (std::abs(dx) <= slop && std::abs(dy) <= slop) return Verdict::undecided;
    _decided = true;
    // A tie counts as horizontal: (-6, 6) is accepted when the allowed sign is -1.
    if (std::abs(dy) > std::abs(dx)) return Verdict::giveUp;
    if (dx != 0 && (dx > 0 ? 1 : -1) != allowedSign) return Verdict::giveUp;
    return Verdict::accept;
}

void DragDecider::lastPointerGone() {
    _decided = false;
    _start.reset();
}

}  // namespace harlix
