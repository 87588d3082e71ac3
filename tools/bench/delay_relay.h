// A TCP relay that hands on every byte a fixed time after it came, each way: a server that far
// away, where the kernel has no qdisc to delay loopback traffic with. One thread, epoll; what is
// read waits in a queue until it is due, so the delay does not add up over a connection's flights.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class DelayRelay {
public:
    using Clock = std::chrono::steady_clock;

    // Listens on every address given (IPv4 or IPv6 text) at `port`, relays to 127.0.0.1:`upstream`.
    DelayRelay(const std::vector<std::string>& addresses, int port, int upstream,
               std::chrono::milliseconds delay)
        : upstream_(upstream), delay_(delay) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        watch(wake_);
        for (const std::string& a : addresses) {
            const int fd = listenOn(a, port);
            if (fd < 0) return;
            listeners_.push_back(fd);
            watch(fd);
        }
        ok_ = true;
        thread_ = std::thread([this] { loop(); });
    }
    ~DelayRelay() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        for (auto& [fd, side] : sides_) ::close(fd);
        for (int fd : listeners_) ::close(fd);
        ::close(wake_);
        ::close(epoll_);
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    bool ok() const { return ok_; }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    // One direction of a connection: what came in on `fd`, waiting to go out on `peer`.
    struct Side {
        int peer = -1;
        std::deque<Chunk> waiting;
        bool ended = false;     // `fd` said end of file
        bool shutDown = false;  // and `peer` was told, once all had gone
    };

    static int listenOn(const std::string& address, int port) {
        const bool v6 = address.find(':') != std::string::npos;
        const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        int bound;
        if (v6) {
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET6, address.c_str(), &sa.sin6_addr);
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        }
        if (bound != 0 || ::listen(fd, 1024) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void watch(int fd) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }

    void accept(int listener) {
        for (;;) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(upstream_));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The connect to the server is local and immediate; the delay is the relay's own.
            if (::connect(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sides_[client].peer = server;
            sides_[server].peer = client;
            watch(client);
            watch(server);
        }
    }

    void read(int fd) {
        Side& side = sides_[fd];
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                side.waiting.push_back(
                    {Clock::now() + delay_, std::string(buf, static_cast<std::size_t>(n))});
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                side.ended = true;
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
            }
            return;
        }
    }

    // Sends what is due; closes the connections both of whose sides have ended and gone out.
    void flush() {
        const Clock::time_point now = Clock::now();
        retrySoon_ = false;
        for (auto& [fd, side] : sides_) {
            while (!side.waiting.empty() && side.waiting.front().due <= now) {
                std::string& bytes = side.waiting.front().bytes;
                const ssize_t n = ::send(side.peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n < 0 && errno == EAGAIN) {
                    retrySoon_ = true;
                    break;
                }
                if (n < 0 || static_cast<std::size_t>(n) == bytes.size()) {
                    side.waiting.pop_front();
                } else {
                    bytes.erase(0, static_cast<std::size_t>(n));
                    break;
                }
            }
            if (side.ended && side.waiting.empty() && !side.shutDown) {
                ::shutdown(side.peer, SHUT_WR);
                side.shutDown = true;
            }
        }
        for (auto it = sides_.begin(); it != sides_.end();) {
            const auto peer = sides_.find(it->second.peer);
            if (it->second.shutDown && peer != sides_.end() && peer->second.shutDown) {
                const int a = it->first;
                const int b = peer->first;
                ::close(a);
                ::close(b);
                sides_.erase(b);
                it = sides_.erase(sides_.find(a));
            } else {
                ++it;
            }
        }
    }

    int timeoutMs() const {
        Clock::time_point next = Clock::time_point::max();
        for (const auto& [fd, side] : sides_)
            if (!side.waiting.empty()) next = std::min(next, side.waiting.front().due);
        if (next == Clock::time_point::max()) return 1000;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        // A peer that took nothing is tried again a moment later, not at once.
        return static_cast<int>(std::clamp<long long>(left, retrySoon_ ? 1 : 0, 1000));
    }

    void loop() {
        epoll_event events[64];
        for (;;) {
            const int n = ::epoll_wait(epoll_, events, 64, timeoutMs());
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake_) return;
                if (std::find(listeners_.begin(), listeners_.end(), fd) != listeners_.end())
                    accept(fd);
                else
                    read(fd);
            }
            flush();
        }
    }

    int upstream_;
    std::chrono::milliseconds delay_;
    int epoll_ = -1;
    int wake_ = -1;
    bool ok_ = false;
    bool retrySoon_ = false;
    std::vector<int> listeners_;
    std::map<int, Side> sides_;
    std::thread thread_;
};

}  // namespace bench
