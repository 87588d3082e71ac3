#pragma once

#include <optional>

namespace harlix {

// What the portrait header's layers are placed by: the hero's animated height, the collapse (the
// active page's offset clamped to the collapse distance), the pull and the pin and bar animations.
struct HeaderInputs {
    double heroHeight = 0;  // animated; 0 on the desktop
    double offset = 0;      // the active page's scroll offset
    double pull = 0;        // overscroll at the top, px
    double pinAnim = 1;     // raw animation values
    double barAnim = 0;
    double topInset = 0;
    bool desktop = false;
    bool tall = false;
};

struct HeaderLayers {
    double distance = 0;   // collapse distance
    double collapse = 0;   // offset clamped to 0..distance
    double collapseT = 0;  // through ease-in-out
    double nudge = 0;      // the pull's push down
    double pinT = 0;
    double barEase = 0;
    double stripTop = 0;
    double stripReserve = 0;
    double cover = 0;    // the scrim's cover
    double fade = 0;     // the status block's opacity as given to the hero
    double orbPull = 0;  // the orb's pull progress
    // Layer tops, with the top inset and the nudge.
    double heroY = 0;
    double stripY = 0;
    double scrimHeight = 0;
    bool stripTakesPointers = false;
    bool barVisible = false;
    double barY = 0;
    double barSlide = 0;  // moved up by
    // The hero block at this collapse.
    double heroPadTop = 0;
    double heroPadBottom = 0;
    double statusHeightFactor = 1;
    double statusOpacity = 1;
    double statusShift = 0;
};

double easeInOut(double t);  // the standard ease-in-out cubic Bézier (0.42, 0, 0.58, 1)
double easeInCubic(double t);

// The laid-out header: pure numbers, so that a view and the tool read the same.
class HeaderCollapse {
public:
    static constexpr double kStripFloor = 52;
    static constexpr double kMinDistance = 108;
    static constexpr double kPullFire = 90;
    static constexpr double kFling = 700;

    static double distance(double heroHeight) { return max(heroHeight - kStripFloor, kMinDistance); }
    static HeaderLayers layers(const HeaderInputs& in);

    // Where a lifted finger settles the header: nothing at either end, else the open or the
    // collapsed end. `velocity`: the finger's, negative upward.
    static std::optional<double> settleTarget(double offset, double distance, double velocity);
    // Where a sibling page jumps to keep the header still while paging; none to leave it.
    static std::optional<double> siblingTarget(double siblingOffset, double siblingMax, double offset,
                                               double distance);
    // Where the page that becomes active is moved to the header's collapse; none to leave it.
    static std::optional<double> alignTarget(double listOffset, double listMax, double offset,
                                             double distance);
    // How far the active page shifts so that its rows keep their place while the hero changes
    // height under a fully collapsed header; none to leave it.
    static std::optional<double> keepRowsShift(std::optional<double> previousHero, double hero,
                                               double activeOffset);

private:
    static double max(double a, double b) { return a > b ? a : b; }
};

// One scroll gesture on the active page: the pull, its haptics and the pull-to-connect.
class PullGesture {
public:
    void scrollStart(double offset);
    void scrollUpdate(double delta) { lastDelta_ = delta; }
    // The velocity the settle takes: the drag's, or the last delta without a drag.
    double scrollEnd(std::optional<double> velocity);
    // The new overscroll (0 when not above the top); true when it crossed the firing distance
    // in a drag, which plays a selection haptic.
    bool setPull(double pull);
    // A pointer lifted: true once per gesture when the pull reached the firing distance.
    bool release(bool desktop, bool disconnecting);
    void reset();

    double pull() const { return pull_; }
    bool active() const { return active_; }
    bool fired() const { return fired_; }
    bool fromTop() const { return fromTop_; }
    bool scrolling() const { return scrolling_; }

private:
    double pull_ = 0;
    bool active_ = false;
    bool fired_ = false;
    bool fromTop_ = false;
    bool scrolling_ = false;
    double lastDelta_ = 0;
};

}  // namespace harlix
