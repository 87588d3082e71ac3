#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/errors.h"

namespace harlix::service {

struct HardenedConfig {
    std::string document;  // compact JSON, keys sorted
    Error error;           // set when the document is refused
};

// Rewrites a sing-box document so that its log, cache file and controller API are the service's
// own, and refuses members that would make the engine (running as root) read or run outside files.
// rulesDir is the caller's own rules folder; without one no local rule-set file is accepted.
HardenedConfig HardenSingbox(std::string_view document, const std::string& cachePath, int port,
                             const std::string& secret,
                             const std::optional<std::filesystem::path>& rulesDir = std::nullopt);

// Removes scripts, plug-ins, files the profile would name, credential prompts, daemon modes,
// nested configurations and every management directive from an OpenVPN profile.
std::string SanitizeOvpn(std::string_view profile);

// True when some line names a server ("remote" with an argument), inline blocks included.
bool OvpnHasRemote(std::string_view profile);

}  // namespace harlix::service
