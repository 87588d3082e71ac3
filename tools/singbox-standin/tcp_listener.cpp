/*
 * Runs an accept thread that starts one thread per connection and keeps each in a list until it is
 * reaped. Finished connections are joined and closed at the next accept or in stop(), so a
 * descriptor stays reserved while its thread may still use it. stop() wakes everything first, then
 * joins, then closes. It must not run on a connection's own thread, which it would try to join.
 */
#include "tcp_listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace standin {

std::string errorText(int code) {
    std::string text = std::strerror(code);
    // Turns "Connection refused" into "connection refused".
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

TcpListener::TcpListener(Serve serve) : serve_(std::move(serve)) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

TcpListener::~TcpListener() {
    stop();
    for (int fd : stopPipe_)
        if (fd >= 0) ::close(fd);
}

std::optional<std::string> TcpListener::listen(const std::string& host, int port,
                                               const std::string& network) {
    const std::string shown =
        (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    const std::string where = "listen " + network + " " + shown + ": ";
    if (stopPipe_[0] < 0) return where + "pipe: " + errorText(errno);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // A null host together with AI_PASSIVE gives the wildcard address.
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) return where + gai_strerror(rc);
    std::string error;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The first address that both binds and listens is used; the rest are ignored.
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
            listenFd_ = fd;
            break;
        }
        error = "bind: " + errorText(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0) return where + (error.empty() ? "no address" : error);
    // Started last, because the loop reads listenFd_ without a lock.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return std::nullopt;
}

void TcpListener::stop() {
    // Only the first call does the work, so the destructor may follow an explicit stop().
    if (stopping_.exchange(true)) return;
    if (stopPipe_[1] >= 0) {
        ::close(stopPipe_[1]);
        // No byte is ever written to the pipe: closing this end hangs up the read end, which wakes
        // all pollers at once and stays visible to later ones.
        stopPipe_[1] = -1;
    }
    // Shutdown makes a blocked accept return. The descriptor is closed only after the join, or its
    // number could be reused while the loop still holds it.
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard lock(mu_);
        for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    }
    // The accept thread has ended, so the list can no longer change and needs no lock here.
    for (auto& c : connections_) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
    connections_.clear();
}

void TcpListener::reapFinished() {
    std::lock_guard lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        // done is the last thing a connection thread sets, so this join hardly waits.
        if ((*it)->done) {
            (*it)->thread.join();
            ::close((*it)->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpListener::acceptLoop() {
    while (!stopping_) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // As the engine does on every TCP connection: a relay's small writes go out at once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Must come before the lock below, as it takes the same non-recursive mutex.
        reapFinished();
        std::lock_guard lock(mu_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        // The list owns the Connection through a pointer, so this address holds while other
        // entries come and go.
        Connection* raw = conn.get();
        connections_.push_back(std::move(conn));
        raw->thread = std::thread([this, raw] {
            serve_(raw->fd);
            // The peer sees the end now; the descriptor is closed when the thread is reaped.
            ::shutdown(raw->fd, SHUT_RDWR);
            raw->done = true;
        });
    }
}

}  // namespace standin
