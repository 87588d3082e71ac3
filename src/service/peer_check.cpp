#include "service/peer_check.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "service/errors.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace harlix::service {

UniqueFd openPidfd(pid_t pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

std::optional<PeerInfo> SocketPeerCheck::peerOf(int socketFd, std::string& error) const {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        error = "SO_PEERCRED: " + lastErrnoText();
        return std::nullopt;
    }
    PeerInfo info;
    info.pid = cred.pid;
    info.uid = cred.uid;
    int pidfd = -1;
    socklen_t plen = sizeof pidfd;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &plen) == 0 && pidfd >= 0)
        info.pidfd = std::make_shared<UniqueFd>(pidfd);
    else
        info.pidfd = std::make_shared<UniqueFd>(openPidfd(cred.pid));
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(cred.pid) + "/exe", ec);
    if (ec)
        info.imageError = "readlink /proc/" + std::to_string(cred.pid) + "/exe: " + ec.message();
    else
        info.image = exe.string();
    return info;
}

}  // namespace harlix::service
