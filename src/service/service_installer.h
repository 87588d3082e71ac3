#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "service/errors.h"
#include "service/service_log.h"
#include "service/service_manager.h"
#include "service/service_paths.h"

namespace harlix::service {

inline constexpr const char* kServiceName = "HarlixTunnel";
inline constexpr const char* kUnitName = "HarlixTunnel.service";
inline constexpr const char* kDisplayName = "Harlix Tunnel Helper";
inline constexpr const char* kServiceDescription =
    "Creates and manages the Harlix tunnel adapter. Without it the Harlix app cannot connect.";

struct InstallerOptions {
    std::filesystem::path root = "/";  // the system's root; tests use a folder
    std::chrono::milliseconds stopWait{20000};
    std::chrono::milliseconds stopPoll{300};
};

// Installs and removes the systemd unit of the service and the polkit rule that lets local active
// users start it (but not stop it).
class ServiceInstaller {
public:
    ServiceInstaller(ServiceManager& manager, ServiceLog& log, std::string executable,
                     InstallerOptions options = {});

    Error install();
    Error uninstall();

    std::filesystem::path unitPath() const;
    std::filesystem::path polkitRulePath() const;

    // The unit text for a program path; ExecStart holds the path as one argument.
    static std::string unitText(const std::string& execStartLine);
    static std::string execStartFor(const std::string& executable);
    static std::string polkitRuleText();

private:
    Error configureService();
    Error writeUnit(const std::string& execStartLine);
    ToolResult ctl(std::vector<std::string> args);

    ServiceManager& manager_;
    ServiceLog& log_;
    std::string executable_;
    InstallerOptions options_;
};

// Appends "<RFC 3339 time> <command> <program> ok|FAILED: <error>\r\n" to logs/install.log and
// returns err unchanged.
Error logged(const ServicePaths& paths, const std::string& command, const std::string& executable, Error err);

}  // namespace harlix::service
