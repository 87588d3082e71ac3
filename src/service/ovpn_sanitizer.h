#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harlix::service {

// A profile as the service hands it to OpenVPN, and what was taken out of it.
struct SanitizedOvpn {
    std::string profile;
    std::vector<std::string> notes;  // one per dropped or changed directive, each named once
};

// Reads the profile as OpenVPN reads it and writes back, from the fields, only the directives
// and inline blocks of the allow-list (ovpn_allow_list.h); no line of the input is copied.
SanitizedOvpn FilterOvpn(std::string_view profile);

// FilterOvpn's profile.
std::string SanitizeOvpn(std::string_view profile);

// True when the profile, read as OpenVPN reads it, names a server: a "remote" with an argument,
// also inside a <connection> block.
bool OvpnHasRemote(std::string_view profile);

}  // namespace harlix::service
