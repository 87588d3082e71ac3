#pragma once

#include <string>
#include <vector>

#include "service/tool_runner.h"

namespace harlix::service {

// The system's service manager, reached through its control tool.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    virtual ToolResult systemctl(const std::vector<std::string>& args) = 0;
};

class SystemctlManager : public ServiceManager {
public:
    ToolResult systemctl(const std::vector<std::string>& args) override { return runTool("systemctl", args); }
};

}  // namespace harlix::service
