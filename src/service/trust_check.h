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

// Admits the app's own executable (installDir/Harlix, compared exactly after lexical cleaning),
// unless the loader was told to bring in other code (kLoaderVariables) or it is being traced, or
// the process was gone before its check ended. On Linux none of this is a boundary against a local
// user, who can inject code in ways /proc does not show (or connect first and exec after): it only
// makes the plain ways fail. Under debug the image check gives way to the uid: only the service's
// own user is trusted, and what that user runs with adds nothing, as it could do anything anyway.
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
