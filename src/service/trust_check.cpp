#include "service/trust_check.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace harlix::service {

std::string cleanPath(const std::string& path) {
    if (path.empty()) return ".";
    std::string s = std::filesystem::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "." : s;
}

TrustCheck::TrustCheck(std::filesystem::path installDir, bool debugMode, uid_t ownUid)
    : installDir_(std::move(installDir)), debugMode_(debugMode), ownUid_(ownUid) {}

std::filesystem::path TrustCheck::expectedImage() const { return installDir_ / "Harlix"; }

TrustDecision TrustCheck::judge(const std::optional<PeerInfo>& peer, const std::string& peerError) const {
    if (!peer) return {false, peerError};
    if (debugMode_) {
        if (peer->uid == ownUid_) return {true, {}};
        return {false, "uid " + std::to_string(peer->uid) + " of pid " + std::to_string(peer->pid) +
                           " is not the service's uid " + std::to_string(ownUid_)};
    }
    std::string pid = "pid " + std::to_string(peer->pid);
    // What was read may be another process's by now.
    if (peer->ended) return {false, pid + " ended while it was being checked"};
    if (peer->image.empty()) return {false, peer->imageError};
    std::string image = cleanPath(peer->image);
    std::string expected = cleanPath(expectedImage().string());
    if (image != expected) {
        // %q: quoted with escapes, as the JSON string form gives.
        return {false, pid + " is " + nlohmann::json(peer->image).dump() + ", not " +
                           nlohmann::json(expected).dump()};
    }
    if (!peer->processError.empty()) return {false, peer->processError};
    if (!peer->loaderVariables.empty()) {
        std::string names;
        for (const auto& n : peer->loaderVariables) names += (names.empty() ? "" : ", ") + n;
        return {false, pid + " runs with " + names + " set"};
    }
    if (peer->tracerPid != 0) return {false, pid + " is traced by pid " + std::to_string(peer->tracerPid)};
    return {true, {}};
}

}  // namespace harlix::service
