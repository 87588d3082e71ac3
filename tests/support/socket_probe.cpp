/*
 * Tells whether a Unix socket or an IPv4 TCP port accepts a connection, by one blocking connect
 * whose descriptor is closed before the answer is returned; no data is sent or read.
 */
#include "support/socket_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace harlix::test {

namespace {

bool connects(int family, const sockaddr* addr, socklen_t size) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, addr, size) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool unixSocketAnswers(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the field holds is copied into a zeroed address, so the path keeps its
    // terminating null.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

bool tcpPortAnswers(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Only dotted IPv4 text parses; a host name such as localhost gives false before a socket is
    // made.
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return false;
    return connects(AF_INET, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

}  // namespace harlix::test
