#pragma once

#include "core/providers/provider_container.h"
#include "features/connect/ad_gate_controller.h"

namespace harlix {

// The app's one connect gate, over the connection controller, the connect list's free rows, the
// desktop's proxy settings and the root view's notices. Built on first use, kept for the process.
extern ObjectProvider<AdGateController> adGateProvider;

}  // namespace harlix
