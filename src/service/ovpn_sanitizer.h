#pragma once

#include <string>
#include <string_view>

namespace harlix::service {

// Removes scripts, plug-ins, files the profile would name, credential prompts, daemon modes,
// nested configurations and every management directive from an OpenVPN profile.
std::string SanitizeOvpn(std::string_view profile);

// True when some line names a server ("remote" with an argument), inline blocks included.
bool OvpnHasRemote(std::string_view profile);

}  // namespace harlix::service
