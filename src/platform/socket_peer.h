#pragma once

#include <sys/types.h>

#include <QString>

#include <optional>

namespace harlix {

// The process at the other end of a connected local socket, as the kernel recorded it at connect.
struct SocketPeerInfo {
    pid_t pid = 0;
    uid_t uid = 0;
};

class SocketPeer {
public:
    virtual ~SocketPeer() = default;
    // None with the reason in `why` when the kernel would not say.
    virtual std::optional<SocketPeerInfo> peerOf(int socketFd, QString& why) const = 0;
};

// SO_PEERCRED.
const SocketPeer& systemSocketPeer();

}  // namespace harlix
