#include "service/user_rules_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace harlix::service {

std::optional<std::filesystem::path> userRulesFolder(const PeerInfo& peer) {
    std::ifstream in("/proc/" + std::to_string(peer.pid) + "/environ", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> env;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(pos, end - pos);
        size_t eq = item.find('=');
        if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
        pos = end + 1;
    }
    auto get = [&](const char* name) -> std::string {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    std::filesystem::path roaming;
    if (!get("APPDATA").empty()) {
        roaming = get("APPDATA");
    } else if (!get("XDG_DATA_HOME").empty()) {
        roaming = get("XDG_DATA_HOME");
    } else {
        std::string home = get("HOME");
        if (home.empty()) {
            std::vector<char> buf(16384);
            passwd pw{};
            passwd* found = nullptr;
            if (::getpwuid_r(peer.uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr)
                home = found->pw_dir;
        }
        if (home.empty()) return std::nullopt;
        roaming = std::filesystem::path(home) / ".local/share";
    }
    if (!roaming.is_absolute()) return std::nullopt;
    return roaming / "Harlix" / "rules";
}

}  // namespace harlix::service
