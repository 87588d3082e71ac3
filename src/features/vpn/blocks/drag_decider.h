#pragma once

#include <QPointF>

#include <optional>

namespace harlix {

// Whether a pointer's drag belongs to a sideways row: it keeps the pointer only when the first
// clear move (beyond 4 in either axis) is horizontal and in the allowed direction, so a list's
// vertical scrolling and drags the other way are left to whoever wants them.
class DragDecider {
public:
    enum class Verdict {
        undecided,  // still within 4 of the press in both axes
        accept,     // the deciding move: the drag is the row's from here
        giveUp,     // the deciding move went elsewhere: let the pointer go
        pass,       // a move after the decision, or one with no press seen
    };

    explicit DragDecider(int sign = -1) : allowedSign(sign) {}

    void down(QPointF at);
    Verdict move(QPointF at);
    void lastPointerGone();

    int allowedSign;  // +1 keeps rightward drags, -1 leftward
    bool _decided = false;
    std::optional<QPointF> _start;

    static constexpr double slop = 4.0;
};

}  // namespace harlix
