#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace harlix::service {

// "An error or none": the failure text a caller reports, with its context already in it.
using Error = std::optional<std::string>;

inline std::string errnoText(int code) { return std::generic_category().message(code); }
inline std::string lastErrnoText() { return errnoText(errno); }

}  // namespace harlix::service
