#pragma once

#include <optional>

namespace harlix {

// A row's slide after its group was re-sorted: note where the row was seen, lay the list out
// anew, draw the row back at the old place for one frame, then let the difference decay to
// nothing. It moves the row only where it is drawn and hit, never where it is laid out.
class FlipPlan {
public:
    // A new epoch (the group's reorder count). `seenLayoutTop` is the row's laid-out top in window
    // coordinates, absent while it is not in a window or not laid out yet; the place recorded is
    // that plus the shift still applied at `animationValue`, so a second reorder during a slide
    // starts from where the row is seen. True when a place was recorded.
    bool setEpoch(int epoch, std::optional<double> layoutTop, double animationValue);

    // After the new layout, with the row's new top and height in window coordinates: true when
    // the row holds at its old place this frame and its slide is to be played after the frame.
    // Rows that moved 0.5 or less, or that are off the band 0..viewportHeight at both places, jump.
    bool place(double newTop, double height, double viewportHeight);

    // The frame that showed the old place is out: the shift now follows the animation.
    void endHold() { _holding = false; }

    // The vertical paint and hit offset at the animation's value (1 = complete).
    double shift(double animationValue) const;

    bool pending() const { return _from.has_value(); }

    int _epoch = 0;
    std::optional<double> _from;
    double _offset = 0.0;
    bool _holding = false;

    static constexpr double minMove = 0.5;
};

}  // namespace harlix
