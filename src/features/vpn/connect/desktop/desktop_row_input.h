#pragma once

#include "features/vpn/connect/desktop/desktop_list_plan.h"

#include <QHash>
#include <QString>

#include <optional>

namespace harlix {

// What a click on a row does. The list counts double clicks itself, on the time handed in, so a
// test can click on a virtual clock and a click on a rebuilt row still pairs with the one before.
enum class DesktopClick { tap, doubleTap, ctrlTap };

struct DesktopClickEvent {
    QString rowKey;
    qint64 atMs = 0;
    bool pointer = true;
    bool selecting = false;  // a multi-selection is active in the row's tab
    bool ctrl = false;       // from the event's modifiers
    bool ctrlTaps = true;    // the row takes Ctrl-clicks (not on the free tab)
};

class DesktopClicks {
public:
    static constexpr qint64 kDoubleMs = 420;

    DesktopClick click(const DesktopClickEvent& event);
    // Drops the times of rows no longer listed.
    void forget(const QString& rowKey) { last_.remove(rowKey); }

private:
    QHash<QString, qint64> last_;
};

// The keyboard's moves over a tab: rows and headers take the focus, in plan order.
enum class DesktopFocusKey { up, down, home, end, pageUp, pageDown };

bool desktopFocusable(const DesktopBlock& block);
// The block to focus from `from` (-1: none focused), or -1 when the tab has nothing focusable.
// A page is `page` focusable blocks.
int desktopFocusStep(const DesktopPlan& plan, int from, DesktopFocusKey key, int page);

// A reorder as the store takes it: the group, the row's index among its rows and the index it
// takes among them once it has been taken out.
struct DesktopMove {
    QString groupId;
    int from = 0;
    int to = 0;
    bool operator==(const DesktopMove&) const = default;
};

// The move of a drag from model row `fromRow` dropped at model row `toRow` (the row it now sits
// over); none when either is no draggable row of the same group, or nothing moves.
std::optional<DesktopMove> desktopDropMove(const DesktopPlan& plan, int fromRow, int toRow);

}  // namespace harlix
