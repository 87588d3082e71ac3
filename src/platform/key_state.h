#pragma once

#include <Qt>

namespace harlix {

// Which modifier keys are held at this moment, asked of the windowing system rather than taken
// from the last input event (a list click arrives after the key went down elsewhere).
class KeyState {
public:
    virtual ~KeyState() = default;
    virtual Qt::KeyboardModifiers modifiersNow() const = 0;
};

// The desktop's keyboard through Qt's GUI layer; no modifiers without a GUI application.
const KeyState& systemKeyState();

}  // namespace harlix
