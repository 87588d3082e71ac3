#pragma once

namespace harlix {

// What a group button's turning icon is to do next.
enum class SpinAction {
    none,
    repeat,    // turn forever, a turn per run
    runToEnd,  // finish the current turn at the same speed
    reset,     // stop and stand upright
};

// The round ping button's turn: it spins while busy and, when busy ends, completes the turn it
// is in before it rests upright, so the icon never stops askew.
class GroupPingSpin {
public:
    SpinAction start(bool busy) const { return busy ? SpinAction::repeat : SpinAction::none; }
    SpinAction update(bool busy, bool animating);
    // The finishing run completed or was cancelled.
    SpinAction runEnded();

    bool _finishing = false;
};

// The update pill's turn: it spins only while busy and motion is allowed, and stops at once.
SpinAction updateButtonSpin(bool busy, bool motionAllowed, bool animating);

}  // namespace harlix
