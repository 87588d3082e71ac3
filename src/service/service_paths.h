#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace harlix::service {

// Where the service finds its programs and keeps its state. Recomputed from the environment and
// the executable's location by fromEnvironment(); tests build one around temporary folders.
struct ServicePaths {
    std::filesystem::path installDir;
    std::filesystem::path stateRoot;
    std::filesystem::path systemOpenvpn = "/usr/sbin/openvpn";

    std::filesystem::path runDir() const { return stateRoot / "run"; }
    std::filesystem::path logsDir() const { return stateRoot / "logs"; }
    std::filesystem::path cachePath() const { return stateRoot / "cache.db"; }

    // installDir joined with name when that exists and is not a folder.
    std::optional<std::filesystem::path> binPath(const std::string& name) const;
    // openvpn from the install folder, else the system's program.
    std::optional<std::filesystem::path> openvpnPath() const;

    static ServicePaths fromEnvironment();
};

// Full path of the running executable; empty when it cannot be read.
std::string ownExecutable();
// $ProgramData/Harlix when ProgramData is set and not empty, else /var/lib/harlix.
std::filesystem::path defaultStateRoot();

}  // namespace harlix::service
