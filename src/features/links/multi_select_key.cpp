/*
 * Tells from the given key state whether Ctrl is held.
 */
#include "features/links/multi_select_key.h"

namespace harlix {

bool multiSelectKeyDown(const KeyState& keys) { return keys.modifiersNow().testFlag(Qt::ControlModifier); }

}  // namespace harlix
