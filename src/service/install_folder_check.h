#pragma once

#include <unistd.h>

#include <filesystem>

#include "root_checks/install_folder_check.h"
#include "service/errors.h"

namespace harlix::service {

// The service runs engines as root, so it refuses a program that another user could replace;
// its own user (root when installed) may own the folders too.
inline Error writableByOthers(const std::filesystem::path& program) {
    return root_checks::writableByOthers(program, ::geteuid());
}

}  // namespace harlix::service
