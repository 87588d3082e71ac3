#pragma once

#include <filesystem>
#include <optional>

#include "service/peer_check.h"

namespace harlix::service {

// The rules folder of the app process at the other end: <roaming app data>/Harlix/rules, where the
// roaming folder is APPDATA, else $XDG_DATA_HOME, else ~/.local/share, read from that process's
// environment (its home from the user database when HOME is not set).
std::optional<std::filesystem::path> userRulesFolder(const PeerInfo& peer);

}  // namespace harlix::service
