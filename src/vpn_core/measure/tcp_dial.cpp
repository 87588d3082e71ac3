/*
 * Opens TCP connections without blocking the event loop. A dial looks the host up, then starts a
 * non-blocking connect to one address after another and waits for each to become writable, until
 * one succeeds or the shared deadline passes. The descriptor stays in an owning wrapper
 * throughout, so each early return closes it. Failures travel back as values, and the socket
 * variant wraps the finished descriptor in a QTcpSocket.
 */
#include "vpn_core/measure/tcp_dial.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "vpn_core/measure/host_lookup.h"
#include "vpn_core/measure/signal_wait.h"

namespace harlix {

DialedFd::~DialedFd() {
    if (fd_ >= 0) ::close(fd_);
}

DialedFd& DialedFd::operator=(DialedFd&& other) noexcept {
    // Without the self-check, assigning an object to itself would close the descriptor it is meant
    // to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

QString osText(int code) {
    char buffer[256];
    // GNU strerror_r gives the text, not always in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

// IPv6 addresses get brackets so that their colons stay apart from the port's: ::1 with port 443
// gives [::1]:443.
QString endpointText(const QHostAddress& address, int port) {
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

DialError osError(int code, const QString& where) {
    return DialError{QStringLiteral("%1 (%2)").arg(osText(code), where), code};
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Fills the sockaddr of the address's family, port and IPv4 address in network byte order. The
// length must be that of the family's own struct, not of the larger storage. Port 0 is valid here
// and leaves the choice to the system when binding.
SocketAddress socketAddress(const QHostAddress& address, int port) {
    SocketAddress out;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<quint16>(port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        in6->sin6_scope_id = address.scopeId().toUInt();
        out.length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&out.storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<quint16>(port));
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        out.length = sizeof(sockaddr_in);
    }
    return out;
}

// Opens and sets up the socket and starts the connect; gives the descriptor with the connect in
// progress (or done), or the failure.
DialFdResult startConnect(const QHostAddress& address, int port, const DialOptions& options) {
    const QString where = endpointText(address, port);
    const int family = address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    // Non-blocking from the start, so connect() returns at once; close-on-exec keeps the
    // descriptor out of programs the process starts.
    DialedFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {{}, osError(errno, where)};
    const int raw = fd.get();
    // Device and source are set before connect(), which is when the system picks the route and the
    // local address. An empty string counts as not set.
    if (options.device && !options.device->isEmpty()) {
        const QByteArray name = options.device->toLocal8Bit();
        if (::setsockopt(raw, SOL_SOCKET, SO_BINDTODEVICE, name.constData(),
                         static_cast<socklen_t>(name.size())) != 0)
            return {{}, osError(errno, QStringLiteral("device %1").arg(*options.device))};
    }
    if (options.source && !options.source->isEmpty()) {
        QHostAddress local;
        if (!local.setAddress(*options.source))
            return {{}, DialError{QStringLiteral("invalid source address %1").arg(*options.source), EINVAL}};
        const SocketAddress bindTo = socketAddress(local, 0);
        if (::bind(raw, reinterpret_cast<const sockaddr*>(&bindTo.storage), bindTo.length) != 0)
            return {{}, osError(errno, QStringLiteral("bind %1").arg(*options.source))};
    }
    const int one = 1;
    ::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const SocketAddress target = socketAddress(address, port);
    // EINPROGRESS is the usual answer of a non-blocking connect and counts as started; its outcome
    // is read later from SO_ERROR.
    if (::connect(raw, reinterpret_cast<const sockaddr*>(&target.storage), target.length) != 0 &&
        errno != EINPROGRESS)
        return {{}, osError(errno, where)};
    return {std::move(fd), std::nullopt};
}

QCoro::Task<DialFdResult> connectAddress(QHostAddress address, int port, DialOptions options,
                                         std::chrono::milliseconds left) {
    DialFdResult started = startConnect(address, port, options);
    if (started.error) co_return started;
    DialedFd fd = std::move(started.fd);
    const int raw = fd.get();

    // A connect to a nearby server has often ended by now; a look costs less than a round of the
    // event loop, which a sweep's busy loop may be slow to come to.
    pollfd now{raw, POLLOUT, 0};
    // With a zero time-out poll only looks: 1 means the connect has ended, well or badly, and the
    // wait is skipped.
    if (::poll(&now, 1, 0) != 1) {
        QSocketNotifier writable(raw, QSocketNotifier::Write);
        SignalWake wake;
        wake.on(&writable, &QSocketNotifier::activated);
        const bool ready = co_await wake.wait(left);
        // A connected socket stays writable, so the notifier would go on firing if left enabled.
        writable.setEnabled(false);
        if (!ready) co_return DialFdResult{{}, osError(ETIMEDOUT, endpointText(address, port))};
    }
    const QString where = endpointText(address, port);
    int failure = 0;
    socklen_t length = sizeof failure;
    // Writable only says that the connect has ended. A refused one gets here too, and SO_ERROR
    // then holds ECONNREFUSED, while 0 means connected.
    if (::getsockopt(raw, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
    if (failure != 0) co_return DialFdResult{{}, osError(failure, where)};
    co_return DialFdResult{std::move(fd), std::nullopt};
}

}  // namespace

QCoro::Task<DialFdResult> dialTcpFd(QString host, int port, DialOptions options) {
    if (port < 1 || port > 65535)
        co_return DialFdResult{{}, DialError{QStringLiteral("invalid port %1").arg(port), EINVAL}};
    // One deadline covers the look-up and all attempts: with 6000 ms and a look-up of 1500 ms, the
    // first address may use up to 4500 ms and the next gets what remains.
    const QDeadlineTimer deadline(options.timeout, Qt::PreciseTimer);
    auto looking = lookupHost(host, LookupFamily::any, options.timeout);
    const LookupResult found = co_await looking;
    if (!found.error.isEmpty()) co_return DialFdResult{{}, DialError{found.error, 0}};

    // This is the answer when the look-up gives an empty list; otherwise each attempt overwrites
    // it, so the last failure is what the caller sees.
    DialFdResult last{{}, DialError{QStringLiteral("no address (%1)").arg(host), 0}};
    for (const QHostAddress& address : found.addresses) {
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (left.count() <= 0) {
            last = DialFdResult{{}, osError(ETIMEDOUT, endpointText(address, port))};
            break;
        }
        auto connecting = connectAddress(address, port, options, left);
        last = co_await connecting;
        if (!last.error) break;
    }
    co_return last;
}

QCoro::Task<DialResult> dialTcp(QString host, int port, DialOptions options) {
    auto dialing = dialTcpFd(std::move(host), port, std::move(options));
    DialFdResult dialed = co_await dialing;
    if (dialed.error) co_return DialResult{nullptr, std::move(dialed.error)};
    auto socket = std::make_unique<QTcpSocket>();
    // take() ends the wrapper's ownership first, since the QTcpSocket closes the descriptor once
    // it has accepted it; both owning it would close it twice.
    const int raw = dialed.fd.take();
    if (!socket->setSocketDescriptor(raw)) {
        ::close(raw);
        co_return DialResult{nullptr, DialError{socket->errorString(), 0}};
    }
    co_return DialResult{std::move(socket), std::nullopt};
}

}  // namespace harlix
