#include "service/service_paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace harlix::service {

namespace fs = std::filesystem;

namespace {

bool isNonFolder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<fs::path> ServicePaths::binPath(const std::string& name) const {
    fs::path p = installDir / name;
    if (isNonFolder(p)) return p;
    return std::nullopt;
}

std::optional<fs::path> ServicePaths::openvpnPath() const {
    if (auto p = binPath("openvpn")) return p;
    if (!systemOpenvpn.empty() && isNonFolder(systemOpenvpn)) return systemOpenvpn;
    return std::nullopt;
}

std::string ownExecutable() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

fs::path defaultStateRoot() {
    const char* pd = std::getenv("ProgramData");
    if (pd != nullptr && *pd != '\0') return fs::path(pd) / "Harlix";
    return "/var/lib/harlix";
}

ServicePaths ServicePaths::fromEnvironment() {
    ServicePaths paths;
    std::string exe = ownExecutable();
    if (exe.empty()) {
        paths.installDir = ".";
    } else {
        std::error_code ec;
        fs::path resolved = fs::canonical(exe, ec);
        paths.installDir = (ec ? fs::path(exe) : resolved).parent_path();
    }
    paths.stateRoot = defaultStateRoot();
    return paths;
}

}  // namespace harlix::service
