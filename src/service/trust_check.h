#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "service/peer_check.h"

namespace harlix::service {

struct TrustDecision {
    bool trusted = false;
    std::string reason;  // why not, for the log
};

// Admits the app's own executable (installDir/Harlix, compared exactly after lexical cleaning).
// Under debug the image check gives way to the uid: only the service's own user is trusted.
class TrustCheck {
public:
    TrustCheck(std::filesystem::path installDir, bool debugMode, uid_t ownUid = ::geteuid());

    TrustDecision judge(const std::optional<PeerInfo>& peer, const std::string& peerError) const;
    std::filesystem::path expectedImage() const;

private:
    std::filesystem::path installDir_;
    bool debugMode_;
    uid_t ownUid_;
};

// Lexical cleaning of a path: "." and ".." parts and repeated or trailing separators.
std::string cleanPath(const std::string& path);

}  // namespace harlix::service
