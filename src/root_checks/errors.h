#pragma once

#include <optional>
#include <string>

namespace harlix::root_checks {

// "An error or none": the failure text a caller reports, with its context already in it.
using Error = std::optional<std::string>;

}  // namespace harlix::root_checks
