#pragma once

#include "vpn_core/runtime/vpn_status.h"

namespace harlix {

class ProviderContainer;

// The one change of the connection mode, for the selector, onboarding and the landscape column:
// nothing when the mode is the stored one; else the settings store it (the switching core's
// preference follows at once) and a tunnel that is up or coming up restarts in the new mode.
// Neither step is waited for.
void changeConnectionMode(ProviderContainer& container, ConnectionMode mode);

}  // namespace harlix
