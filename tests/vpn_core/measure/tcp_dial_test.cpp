/*
 * Checks that a TCP dial either hands over a connected socket or tells in words and in errno why
 * not. A table of cases goes through one loop against a listener on loopback, covering the source
 * address, the device, a refused port and a port out of range. Two further tests cover a failed
 * name look-up, which has no errno, and the ownership of the bare descriptor. The listener needs
 * no thread, because the kernel completes the handshakes by itself.
 */
#include "vpn_core/measure/tcp_dial.h"

#include "support/nginx_server.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace harlix {
namespace {

// A listening socket on 127.0.0.1 that never accepts: the kernel completes connects anyway.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, which asks the kernel for a free one at bind. getsockname then
        // reads back which it chose, so parallel runs don't collide on a fixed number.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Text and code are checked together: a case that connects has no error and a code of 0, a failing
// one names the address, source or device at fault and carries the errno.
struct DialCase {
    std::string name;
    QString host;
    int port;
    DialOptions options;
    std::optional<QString> error;  // none: the dial connects
    int code;
};

TEST(TcpDial, ConnectsOrTellsTheOsErrorWithTheAddress) {
    test::qtApp();
    Listener open;
    // A port of this machine with no listener, so that the connect is refused at once and doesn't
    // run into the timeout.
    const int closed = test::freePort("127.0.0.1");
    const QString closedAt = QStringLiteral("127.0.0.1:%1").arg(closed);
    // The options are given in the order source, device, timeout. The timeout is left empty here
    // because the loop sets it for each case.
    const DialCase cases[] = {
        {"a listening port", "127.0.0.1", open.port(), {}, std::nullopt, 0},
        {"a listening port by name", "localhost", open.port(), {}, std::nullopt, 0},
        {"bound to a loopback source",
         "127.0.0.1",
         open.port(),
         {QStringLiteral("127.0.0.1"), {}, {}},
         std::nullopt,
         0},
        {"tied to the loopback device",
         "127.0.0.1",
         open.port(),
         {{}, QStringLiteral("lo"), {}},
         std::nullopt,
         0},
        {"a closed port",
         "127.0.0.1",
         closed,
         {},
         QStringLiteral("Connection refused (%1)").arg(closedAt),
         ECONNREFUSED},
        {"a source address the machine does not have",
         "127.0.0.1",
         open.port(),
         {QStringLiteral("192.0.2.55"), {}, {}},
         QStringLiteral("Cannot assign requested address (bind 192.0.2.55)"),
         EADDRNOTAVAIL},
        {"a device the machine does not have",
         "127.0.0.1",
         open.port(),
         {{}, QStringLiteral("nosuchdev0"), {}},
         QStringLiteral("No such device (device nosuchdev0)"),
         ENODEV},
        {"a port outside the range", "127.0.0.1", 70000, {}, QStringLiteral("invalid port 70000"), EINVAL},
    };
    for (const DialCase& c : cases) {
        // The cases are const, so the timeout goes into a copy. Three seconds bound a dial that
        // hangs.
        DialOptions options = c.options;
        options.timeout = std::chrono::seconds(3);
        DialResult got = test::await(dialTcp(c.host, c.port, options));
        if (!c.error) {
            ASSERT_FALSE(got.error) << c.name << ": " << got.error->text.toStdString();
            ASSERT_TRUE(got.socket) << c.name;
            EXPECT_EQ(got.socket->state(), QAbstractSocket::ConnectedState) << c.name;
            EXPECT_EQ(got.socket->peerPort(), c.port) << c.name;
            continue;
        }
        ASSERT_TRUE(got.error) << c.name;
        // A failed dial must not hand out a socket beside its error.
        EXPECT_FALSE(got.socket) << c.name;
        EXPECT_EQ(got.error->text, *c.error) << c.name;
        EXPECT_EQ(got.error->code, c.code) << c.name;
    }
}

// The resolver's failures are not errno values, so the code stays 0 and the text has to name the
// host. The .invalid domain is reserved and never resolves.
TEST(TcpDial, AFailedLookUpIsNoOsError) {
    test::qtApp();
    const DialResult got = test::await(dialTcp(QStringLiteral("no-such-host.invalid"), 80, {}));
    ASSERT_TRUE(got.error);
    EXPECT_EQ(got.error->code, 0);
    EXPECT_TRUE(got.error->text.contains(QLatin1String("no-such-host.invalid")))
        << got.error->text.toStdString();
}

TEST(TcpDial, TheBareDescriptorIsClosedUnlessTaken) {
    test::qtApp();
    Listener open;
    int fd = -1;
    {
        DialFdResult got = test::await(dialTcpFd(QStringLiteral("127.0.0.1"), open.port(), {}));
        ASSERT_FALSE(got.error);
        // get() leaves the descriptor with the result, which closes it at the end of this block.
        // Only the number is kept for the check afterwards.
        fd = got.fd.get();
        EXPECT_GE(fd, 0);
    }
    // F_GETFD fails with EBADF on a closed descriptor. The number is checked right after the
    // block, because the kernel gives the lowest free one to whatever is opened next.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace harlix
