#pragma once

#include "root_checks/singbox_hardening.h"

namespace harlix::service {

// The app holds its own run of the engine to the same refusals, so they live in a room both link.
using root_checks::HardenedConfig;
using root_checks::HardenSingbox;
using root_checks::UserRules;

}  // namespace harlix::service
