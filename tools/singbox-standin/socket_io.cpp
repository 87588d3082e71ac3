/*
 * Blocking-style socket helpers built on poll: buffered reads, complete writes, dialing and a
 * two-way relay. They wait on their socket together with a stop descriptor, and any event on that
 * descriptor ends the wait. Transfers use MSG_DONTWAIT, so they work on blocking and non-blocking
 * sockets alike, and waiting happens only in poll. A SocketReader may hold bytes beyond its last
 * answer; relay reads the socket directly, so those must be fetched with takeBuffered first.
 */
#include "socket_io.h"

#include "tcp_listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace standin {
namespace {

// Waits until fd is ready for `events`; false on the stop, a time-out or a poll failure.
bool waitFor(int fd, short events, int stopFd, int timeoutMs) {
    // Any event on the stop descriptor counts, hang-up included, so closing the write end of a
    // pipe is enough. The stop wins even when fd is ready too.
    pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        int n = ::poll(p, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || p[1].revents) return false;
        return true;
    }
}

int millis(std::chrono::milliseconds d) { return static_cast<int>(d.count()); }

}  // namespace

std::string joinHostPort(const std::string& host, int port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

SocketReader::SocketReader(int fd, int stopFd, std::chrono::milliseconds idle)
    : fd_(fd), stopFd_(stopFd), idle_(idle) {}

bool SocketReader::fill() {
    char chunk[16384];
    for (;;) {
        if (!waitFor(fd_, POLLIN, stopFd_, millis(idle_))) return false;
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        // Readiness can prove stale; the loop then waits again with a fresh idle period.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero is the peer's orderly end. Bytes already buffered stay there.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
}

std::optional<uint8_t> SocketReader::peek() {
    if (buffer_.empty() && !fill()) return std::nullopt;
    return static_cast<uint8_t>(buffer_.front());
}

std::optional<uint8_t> SocketReader::byte() {
    auto b = peek();
    if (b) buffer_.erase(0, 1);
    return b;
}

std::optional<std::string> SocketReader::read(size_t n) {
    // On failure the partial bytes remain in the buffer, since nothing is removed until all n have
    // arrived.
    while (buffer_.size() < n)
        if (!fill()) return std::nullopt;
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
}

std::optional<std::string> SocketReader::until(const std::string& end, size_t limit) {
    size_t searched = 0;
    for (;;) {
        auto at = buffer_.find(end, searched);
        // The limit includes the terminator: with a limit of 100 and a 4-byte end, the match may
        // start at 96 at the latest.
        if (at != std::string::npos && at + end.size() <= limit) return read(at + end.size());
        if (buffer_.size() >= limit) return std::nullopt;
        // Resumes just early enough to catch a terminator split between two reads: with 10 bytes
        // buffered and a 4-byte end, the search restarts at 7, because bytes 7 to 9 may be its
        // first three.
        searched = buffer_.size() >= end.size() ? buffer_.size() - end.size() + 1 : 0;
        if (!fill()) return std::nullopt;
    }
}

std::string SocketReader::takeBuffered() { return std::exchange(buffer_, std::string()); }

bool sendAll(int fd, std::string_view data, int stopFd) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The 30 seconds restart whenever the kernel accepts some bytes, so they limit a stall
            // and not the whole transfer.
            if (!waitFor(fd, POLLOUT, stopFd, 30000)) return false;
            continue;
        }
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

Dialed dialTcp(const std::string& host, int port, int stopFd, std::chrono::milliseconds timeout) {
    const std::string where = "dial tcp " + joinHostPort(host, port) + ": ";
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0)
        return {-1, "lookup " + host + ": " + (rc == EAI_NONAME ? "no such host" : gai_strerror(rc))};
    // The clock starts after the name lookup, and all addresses share this one deadline.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Dialed result{-1, where + "no address"};
    // Addresses are tried in turn until one connects; if none does, the error of the last one
    // tried is returned.
    for (addrinfo* ai = found; ai && result.fd < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            result.error = where + "socket: " + errorText(errno);
            continue;
        }
        int code = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        if (code == EINPROGRESS) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() > 0 && waitFor(fd, POLLOUT, stopFd, millis(left))) {
                // Writable only means that the attempt has ended; SO_ERROR tells whether it
                // succeeded, with 0 for a connection.
                socklen_t len = sizeof code;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len);
            } else {
                // A stop lands here as well and is reported as a time-out.
                code = ETIMEDOUT;
            }
        }
        if (code == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            result = {fd, ""};
        } else {
            result.error = where + (code == ETIMEDOUT ? "i/o timeout" : "connect: " + errorText(code));
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return result;
}

void relay(int client, int server, int stopFd, TrafficMeter& meter) {
    struct Direction {
        int from;
        int to;
        std::atomic<int64_t>& count;
        bool open = true;
    };
    Direction ways[2] = {{client, server, meter.up}, {server, client, meter.down}};
    char chunk[65536];
    while (ways[0].open || ways[1].open) {
        // A direction that has ended asks for no events, but poll reports hang-ups and errors
        // regardless, hence the check of open below.
        pollfd p[3] = {{client, static_cast<short>(ways[0].open ? POLLIN : 0), 0},
                       {server, static_cast<short>(ways[1].open ? POLLIN : 0), 0},
                       {stopFd, POLLIN, 0}};
        int n = ::poll(p, 3, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || p[2].revents) return;
        for (int i = 0; i < 2; ++i) {
            Direction& way = ways[i];
            if (!way.open || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::recv(way.from, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                // This side said all it will say: tell the other, and keep listening to it.
                way.open = false;
                ::shutdown(way.to, SHUT_WR);
                // After a receive error the other direction is abandoned too; only an orderly end
                // leaves it running.
                if (got < 0) return;
                continue;
            }
            // One thread serves both directions, so a slow receiver holds up reading from either
            // side until its bytes are taken.
            if (!sendAll(way.to, std::string_view(chunk, static_cast<size_t>(got)), stopFd)) return;
            // Counted only once the whole chunk has been handed to the kernel.
            way.count += got;
        }
    }
}

}  // namespace standin
