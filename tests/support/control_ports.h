#pragma once

// The service prefers fixed control ports for the engine, and tests that run the service go side
// by side: each holds both ports while it runs (bound, not listening), so that its service gives
// the engine ports of the system's choosing instead of racing another test's service for them.
// The holds share the ports among themselves (SO_REUSEPORT) and shut out every other bind, the
// service's included; one lock taken in turns had made these tests run one after another.
#include "support/poll.h"
#include "vpn_core/runtime/desktop_vpn_core.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace harlix::test {

class ControlPortsHold {
public:
    ControlPortsHold() {
        for (int port : {DesktopVpnCore::kControllerPort, DesktopVpnCore::kManagementPort}) {
            int fd = -1;
            // Another program's engine may have it for a moment.
            pollUntil([&] { return (fd = bindLoopback(port)) >= 0; }, std::chrono::seconds(5));
            if (fd >= 0) held_.push_back(fd);
        }
    }
    ~ControlPortsHold() {
        for (int fd : held_) ::close(fd);
    }
    ControlPortsHold(const ControlPortsHold&) = delete;
    ControlPortsHold& operator=(const ControlPortsHold&) = delete;

private:
    static int bindLoopback(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        ::close(fd);
        return -1;
    }

    std::vector<int> held_;
};

}  // namespace harlix::test
