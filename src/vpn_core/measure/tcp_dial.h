#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace harlix {

// How a probe's TCP connection leaves the machine.
struct DialOptions {
    std::optional<QString> source;            // local address to bind (any port)
    std::optional<QString> device;            // interface the socket is tied to (SO_BINDTODEVICE)
    std::chrono::milliseconds timeout{6000};  // the whole dial, name look-up included
};

// Why a dial failed: the OS's text with the address ("Connection refused (127.0.0.1:28267)"),
// and the OS error number (0 when the failure is not the OS's, as a failed look-up).
struct DialError {
    QString text;
    int code = 0;
};

// A connected, non-blocking descriptor that is closed unless it is taken.
class DialedFd {
public:
    DialedFd() = default;
    explicit DialedFd(int fd) : fd_(fd) {}
    ~DialedFd();
    DialedFd(DialedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    DialedFd& operator=(DialedFd&& other) noexcept;
    DialedFd(const DialedFd&) = delete;
    DialedFd& operator=(const DialedFd&) = delete;

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int take() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct DialFdResult {
    DialedFd fd;  // valid exactly when error is absent
    std::optional<DialError> error;
};

struct DialResult {
    std::unique_ptr<QTcpSocket> socket;  // connected, set exactly when error is absent
    std::optional<DialError> error;
};

// Connects by TCP to host (an IP literal, or a name looked up within the time-out, each address
// tried in turn) and port, with TCP_NODELAY. Fails only as a value. A socket resumed from its own
// signal must be deleted later, not at once.
QCoro::Task<DialResult> dialTcp(QString host, int port, DialOptions options);

// The same, giving the bare descriptor, for a caller that wraps it in a socket of its own kind
// (QSslSocket::setSocketDescriptor).
QCoro::Task<DialFdResult> dialTcpFd(QString host, int port, DialOptions options);

}  // namespace harlix
