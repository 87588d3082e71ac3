#pragma once

#include <string>

namespace harlix::service {

inline constexpr const char* kServiceVersion = "1.4.5";

// The text printed when the program is started by hand.
std::string usageText();

}  // namespace harlix::service
