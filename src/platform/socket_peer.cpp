#include "platform/socket_peer.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace harlix {

namespace {
class KernelSocketPeer final : public SocketPeer {
public:
    std::optional<SocketPeerInfo> peerOf(int socketFd, QString& why) const override {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
            why = QStringLiteral("SO_PEERCRED: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
        return SocketPeerInfo{cred.pid, cred.uid};
    }
};
}  // namespace

const SocketPeer& systemSocketPeer() {
    static const KernelSocketPeer peer;
    return peer;
}

}  // namespace harlix
