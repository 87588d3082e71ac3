#pragma once

#include <filesystem>
#include <string_view>

#include "service/errors.h"
#include "service/service_paths.h"

namespace harlix::service {

// Creates the state folder with run/ and logs/ below it, owner-only, and protects it.
Error ensureStateDirs(const ServicePaths& paths);
// Makes a folder the service user's own with mode 0700, so nobody else can open anything below it.
Error secureDir(const std::filesystem::path& path);
// Writes bytes to a file that only the service user can read (0600), replacing its content.
Error writeSecret(const std::filesystem::path& path, std::string_view bytes);

}  // namespace harlix::service
