#pragma once

namespace harlix {

// The haptic cue a swipe step asks for.
enum class SwipeHaptic { none, selection, medium };

// What one input did to the row.
struct SwipeStep {
    SwipeHaptic haptic = SwipeHaptic::none;
    bool ping = false;        // the row's ping is to run
    bool springBack = false;  // the spring-back is to start from 0
    bool moved = false;       // the pull changed
};

// The swipe-to-ping row's state: a pull toward the start edge of the reading direction, up to
// maxPull; past trigger it arms (a selection tick), and a release while armed pings (a medium
// tick); every release springs back. Movements are screen deltas; `rtl` mirrors them.
class SwipeState {
public:
    static constexpr double trigger = 56.0;
    static constexpr double maxPull = 72.0;

    // The allowed sign of a drag's horizontal movement: leftward in left-to-right text.
    static int allowedSign(bool rtl) { return rtl ? 1 : -1; }

    SwipeStep update(double screenDx, bool rtl);
    SwipeStep end();  // release or cancel
    // The spring-back's value 0..1 (ease-out over its run); nothing before a release.
    bool springTick(double t);
    // A drag taken up again stops a spring-back in flight from pulling the row.
    void grab() { _from = 0.0; }
    SwipeStep setEnabled(bool on);

    // Drawing.
    double markOpacity() const;
    bool markArmed() const { return _pull >= trigger; }
    double markSize() const { return markArmed() ? 22.0 : 20.0; }
    double contentShift(bool rtl) const { return rtl ? _pull : -_pull; }

    bool pinging = false;
    bool enabled = true;
    double _pull = 0.0;
    bool _armed = false;
    double _from = 0.0;  // the pull when the spring-back began
};

}  // namespace harlix
