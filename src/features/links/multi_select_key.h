#pragma once

#include "platform/key_state.h"

namespace harlix {

// Whether Ctrl (either side) is down at this moment: the desktop list's Ctrl-click.
bool multiSelectKeyDown(const KeyState& keys = systemKeyState());

}  // namespace harlix
