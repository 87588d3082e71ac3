/*
 * Answers the busy and running state with the icon's next spin action.
 */
#include "features/vpn/blocks/group_button_spin.h"

namespace harlix {

SpinAction GroupPingSpin::update(bool busy, bool animating) {
    if (busy) {
        if (animating && !_finishing) return SpinAction::none;
        // Busy came back during the finishing run; with the flag cleared, the next end of busy can
        // start a finishing run again.
        _finishing = false;
        return SpinAction::repeat;
    }
    if (animating && !_finishing) {
        _finishing = true;
        return SpinAction::runToEnd;
    }
    return SpinAction::none;
}

SpinAction GroupPingSpin::runEnded() {
    if (!_finishing) return SpinAction::none;
    _finishing = false;
    return SpinAction::reset;
}

SpinAction updateButtonSpin(bool busy, bool motionAllowed, bool animating) {
    if (busy && motionAllowed) return animating ? SpinAction::none : SpinAction::repeat;
    return SpinAction::reset;
}

}  // namespace harlix
