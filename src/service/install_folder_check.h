#pragma once

#include <filesystem>

#include "service/errors.h"

namespace harlix::service {

// The service runs engines as root, so it refuses a program that another user could replace:
// the file and every folder above it must belong to root (or the service's own user) and must
// not be writable by group or others (a sticky folder such as /tmp is fine above the program).
Error writableByOthers(const std::filesystem::path& program);

}  // namespace harlix::service
