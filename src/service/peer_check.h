#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "service/unique_fd.h"

namespace harlix::service {

// Who is at the other end of a socket connection.
struct PeerInfo {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string image;                // resolved path of its executable; empty when it could not be read
    std::string imageError;           // why image is empty
    std::shared_ptr<UniqueFd> pidfd;  // a handle on the process itself, so a reused pid cannot fool a watcher
};

class PeerCheck {
public:
    virtual ~PeerCheck() = default;
    // The peer of a connected socket, or none with the reason in error.
    virtual std::optional<PeerInfo> peerOf(int socketFd, std::string& error) const = 0;
};

// SO_PEERCRED for pid and uid, /proc/<pid>/exe for the image, SO_PEERPIDFD (or pidfd_open) for the handle.
class SocketPeerCheck : public PeerCheck {
public:
    std::optional<PeerInfo> peerOf(int socketFd, std::string& error) const override;
};

// A pidfd for pid, or an invalid one.
UniqueFd openPidfd(pid_t pid);

}  // namespace harlix::service
