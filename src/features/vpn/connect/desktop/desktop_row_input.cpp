#include "features/vpn/connect/desktop/desktop_row_input.h"

#include <algorithm>

namespace harlix {

DesktopClick DesktopClicks::click(const DesktopClickEvent& e) {
    if (e.pointer && e.ctrlTaps && e.ctrl) return DesktopClick::ctrlTap;
    const auto previous = last_.find(e.rowKey);
    const bool paired =
        e.pointer && !e.selecting && previous != last_.end() && e.atMs - *previous < kDoubleMs;
    if (paired) {
        // A third quick click starts a new pair.
        last_.erase(previous);
        return DesktopClick::doubleTap;
    }
    last_.insert(e.rowKey, e.atMs);
    return DesktopClick::tap;
}

bool desktopFocusable(const DesktopBlock& block) {
    return block.kind == DesktopBlock::Kind::row || block.kind == DesktopBlock::Kind::header;
}

int desktopFocusStep(const DesktopPlan& plan, int from, DesktopFocusKey key, int page) {
    std::vector<int> stops;
    for (size_t i = 0; i < plan.size(); ++i)
        if (desktopFocusable(plan[i])) stops.push_back(int(i));
    if (stops.empty()) return -1;
    // Where `from` sits among the stops; a block that cannot take the focus counts as the one before.
    const auto at = std::upper_bound(stops.begin(), stops.end(), from);
    const int here = int(at - stops.begin()) - 1;  // -1: above the first stop
    const bool on = here >= 0 && stops[size_t(here)] == from;
    const int last = int(stops.size()) - 1;
    int to = 0;
    switch (key) {
        case DesktopFocusKey::home:
            to = 0;
            break;
        case DesktopFocusKey::end:
            to = last;
            break;
        case DesktopFocusKey::down:
            to = here + 1;
            break;
        case DesktopFocusKey::up:
            to = from < 0 ? 0 : (on ? here - 1 : here);
            break;
        case DesktopFocusKey::pageDown:
            to = here + std::max(1, page);
            break;
        case DesktopFocusKey::pageUp:
            to = from < 0 ? 0 : here - std::max(1, page) + (on ? 0 : 1);
            break;
    }
    return stops[size_t(std::clamp(to, 0, last))];
}

std::optional<DesktopMove> desktopDropMove(const DesktopPlan& plan, int fromRow, int toRow) {
    const auto inRange = [&](int r) { return r >= 0 && r < int(plan.size()); };
    if (!inRange(fromRow) || !inRange(toRow)) return std::nullopt;
    const DesktopBlock& a = plan[size_t(fromRow)];
    const DesktopBlock& b = plan[size_t(toRow)];
    if (!a.drag || !b.drag || a.groupId != b.groupId || a.section != b.section) return std::nullopt;
    // The rows of a reorderable group are numbered in order; the target's number, once the
    // dragged row is out, is its own number whichever way the row travels.
    if (*a.drag == *b.drag) return std::nullopt;
    return DesktopMove{a.groupId, *a.drag, *b.drag};
}

}  // namespace harlix
