#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "service/errors.h"

namespace harlix::service {

struct ToolResult {
    std::string output;  // standard output and error together
    Error error;         // a non-zero exit code counts as an error
};

// Runs a program without a shell and collects its output; a program that does not end within the
// time-out is killed and reported as "<name> timed out".
ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout = std::chrono::seconds(90));

}  // namespace harlix::service
