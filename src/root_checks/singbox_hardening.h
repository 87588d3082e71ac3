#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "root_checks/errors.h"

namespace harlix::root_checks {

struct HardenedConfig {
    std::string document;  // compact JSON, keys sorted
    Error error;           // set when the document is refused
};

// The calling user's own rules folder, where local rule-set files may be named.
struct UserRules {
    std::filesystem::path folder;
    uid_t owner = 0;  // the caller's uid: a rule-set file must be that user's own
};

// Rewrites a sing-box document so that its log, cache file and controller API are those of the
// program that runs it as root, and refuses members that would make the engine read or run outside
// files or listen beside its tun, two members the engine would take for one field, members it does
// not know, and nesting deeper than 64 levels. Member names are compared as the engine folds them.
// Without the caller's rules no local rule-set file is accepted.
HardenedConfig HardenSingbox(std::string_view document, const std::string& cachePath, int port,
                             const std::string& secret, const std::optional<UserRules>& rules = std::nullopt);

}  // namespace harlix::root_checks
