/*
 * Answers UDP datagrams as a script says, from one of three bound sockets. The constructor binds
 * all three before it starts the thread, so run() uses descriptors that no longer change. After
 * that the threads share only received_, guarded by the mutex, and the atomic stop_. The
 * destructor sets stop_, joins, and closes the sockets last.
 */
#include "support/udp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace harlix::test {

namespace {

sockaddr_in ipv4(const std::string& address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// A bound UDP socket, or -1 with the reason in why.
int boundSocket(const std::string& address, int port, std::string& why) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = ipv4(address, port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        why = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// Tells which port the kernel chose when the socket was bound to port 0.
int portOf(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

}  // namespace

UdpResponder::UdpResponder(Script script, std::string address, std::string otherAddress)
    : script_(std::move(script)), address_(std::move(address)) {
    fd_ = boundSocket(address_, 0, error_);
    if (fd_ < 0) return;
    port_ = portOf(fd_);
    // The first socket is still bound, so port 0 gives a different port here. The third socket
    // needs port_, which is why the first one comes before it; if that port is taken on the other
    // address, error_ says so.
    otherPortFd_ = boundSocket(address_, 0, error_);
    otherAddressFd_ = boundSocket(otherAddress, port_, error_);
    if (otherPortFd_ < 0 || otherAddressFd_ < 0) return;
    thread_ = std::thread([this] { run(); });
}

UdpResponder::~UdpResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : {fd_, otherPortFd_, otherAddressFd_})
        if (fd >= 0) ::close(fd);
}

std::vector<std::string> UdpResponder::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void UdpResponder::run() {
    char buffer[65536];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms limit is what lets the loop notice stop_ while no datagram comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) continue;
        // Built with the length, so zero bytes are kept and an empty datagram counts as one.
        const std::string datagram(buffer, static_cast<std::size_t>(n));
        int index = 0;
        {
            std::lock_guard lock(mutex_);
            // The size before the push is the index: 0 for the first datagram.
            index = static_cast<int>(received_.size());
            received_.push_back(datagram);
        }
        // Runs without the lock, so received() does not wait for delays and the datagram is
        // already recorded when a reply goes out. Delays add up: replies with 10 and 20 ms leave
        // after about 10 and 30 ms.
        for (const Reply& reply : script_(datagram, index)) {
            if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            const int via = reply.from == From::same        ? fd_
                            : reply.from == From::otherPort ? otherPortFd_
                                                            : otherAddressFd_;
            ::sendto(via, reply.bytes.data(), reply.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     length);
        }
    }
}

}  // namespace harlix::test
