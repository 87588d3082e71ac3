#pragma once

#include "core/providers/provider_container.h"
#include "features/speed/speed_controller.h"

namespace harlix {

// The app's one speed-test controller, over the container's store, the connection controller
// and the connect list's sweep runner; kept for the life of the container.
extern ObjectProvider<SpeedController> speedControllerProvider;

}  // namespace harlix
