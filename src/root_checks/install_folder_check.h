#pragma once

#include <sys/types.h>

#include <filesystem>

#include "root_checks/errors.h"

namespace harlix::root_checks {

// A program that runs as root must not be one another user could replace: the file and every
// folder above it must belong to root or to `trustedOwner` and must not be writable by group or
// others (a sticky folder such as /tmp is fine above the program's own folder).
Error writableByOthers(const std::filesystem::path& program, uid_t trustedOwner);

}  // namespace harlix::root_checks
