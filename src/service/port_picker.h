#pragma once

namespace harlix::service {

// The preferred loopback port when it can be listened on, else one the system chooses; the
// preferred one when both fail.
int pickPort(int preferred);

}  // namespace harlix::service
