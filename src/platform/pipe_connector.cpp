#include "platform/pipe_connector.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace harlix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBusyWaitMs = 3000;
constexpr qsizetype kChunk = 65536;
constexpr qsizetype kReplyCap = 8 * 1024 * 1024;

void setSendTimeout(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits until the socket is ready for `events` or the deadline passes; false on the deadline or
// an error.
bool waitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, left > 60000 ? 60000 : static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return false;
        if (rc > 0) return true;  // readiness, or an error/hang-up that the next call reports
    }
}

}  // namespace

UnixPipeConnector::UnixPipeConnector(QString path) : path_(std::move(path)) {}

QString UnixPipeConnector::defaultPath() {
    const char* env = std::getenv("HARLIX_PIPE");
    if (env && *env) return QString::fromLocal8Bit(env);
    return QStringLiteral("/run/harlix/HarlixTunnel");
}

std::optional<QString> UnixPipeConnector::exchange(const QByteArray& line,
                                                   std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    QByteArray path = path_.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));

    Socket sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = sock.fd();
    if (fd < 0) return std::nullopt;
    // A full accept queue is the busy pipe: connect waits for room, for a while only.
    setSendTimeout(fd, kBusyWaitMs);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::nullopt;

    QByteArray out = line + '\n';
    qsizetype sent = 0;
    while (sent < out.size()) {
        if (!waitReady(fd, POLLOUT, deadline)) return std::nullopt;
        ssize_t n = ::send(fd, out.constData() + sent, static_cast<size_t>(out.size() - sent),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return std::nullopt;
        sent += n;
    }

    QByteArray in;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    while (in.size() < kReplyCap) {
        if (!waitReady(fd, POLLIN, deadline)) return std::nullopt;
        ssize_t n = ::recv(fd, chunk.data(), static_cast<size_t>(kChunk), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        QByteArrayView got(chunk.constData(), n);
        in.append(got);
        if (got.contains('\n')) break;
    }

    QString text = QString::fromUtf8(in);
    qsizetype eol = text.indexOf(QLatin1Char('\n'));
    if (eol >= 0) text.truncate(eol);
    return text.trimmed();
}

}  // namespace harlix
