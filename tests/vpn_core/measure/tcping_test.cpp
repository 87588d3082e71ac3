/*
 * Checks how a TCP ping picks its way past a running tunnel and what it reports. The tests swap in
 * a fake VPN state and a fake list of interfaces, then ask bypassTarget which host, source and
 * device a probe would use; nothing is dialled there, so the made-up addresses do no harm. The
 * last test does dial, against a real listener and a closed port on loopback. The list of
 * interfaces is shared state in PingService and is put back after each test.
 */
#include "vpn_core/measure/tcping.h"
#include "vpn_core/measure/ping_service.h"

#include "support/fake_vpn_core.h"
#include "support/nginx_server.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace harlix {
namespace {

// The machine seen through a full tunnel: one physical interface beside the TUN interface.
class TunnelInterfaces : public NetworkInterfaces {
public:
    std::vector<ListedInterface> list() const override {
        // The TUN interface comes first, so code that simply took the first entry would give the
        // wrong source. Neither address has to exist on the machine.
        return {{"tun0", {"172.19.0.1"}}, {"eth9", {"10.20.30.40"}}};
    }
};

class TcpingTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    // The installed interfaces outlive a test object, so without this a later test in the process
    // would still see eth9.
    void TearDown() override { PingService::installInterfaces(NetworkInterfaces::system()); }
};

struct TargetCase {
    std::string name;
    QString host;
    // The fields stand in the order error, host, source, device.
    BypassTarget expected;
};

TEST_F(TcpingTest, WhileATunnelIsUpProbesDialAddressesFromThePhysicalInterface) {
    test::ScopedFakeCore core(VpnState::connected);
    PingService::installInterfaces(std::make_shared<TunnelInterfaces>());
    const std::optional<QString> source = QStringLiteral("10.20.30.40");
    const std::optional<QString> device = QStringLiteral("eth9");
    const TargetCase cases[] = {
        {"a loopback server is dialled by its own text", "127.0.0.1", {std::nullopt, "127.0.0.1", {}, {}}},
        {"another loopback address", "127.9.9.9", {std::nullopt, "127.9.9.9", {}, {}}},
        {"the IPv6 loopback", "::1", {std::nullopt, "::1", {}, {}}},
        {"an IPv4 literal", "203.0.113.7", {std::nullopt, "203.0.113.7", source, device}},
        {"an IPv6 literal is dialled without a bind address",
         "2001:db8::7",
         {std::nullopt, "2001:db8::7", {}, {}}},
        {"a name is resolved to its IPv4 address", "localhost", {std::nullopt, "127.0.0.1", source, device}},
        {"a name that does not resolve gives the look-up's failure",
         "no-such-host.invalid",
         {QStringLiteral("Host not found (no-such-host.invalid)"), "no-such-host.invalid", {}, {}}},
    };
    for (const TargetCase& c : cases) {
        const BypassTarget got = test::await(Tcping::bypassTarget(c.host));
        EXPECT_EQ(got.host, c.expected.host) << c.name;
        EXPECT_EQ(got.source, c.expected.source) << c.name;
        EXPECT_EQ(got.device, c.expected.device) << c.name;
        // For a failed look-up it is enough that an error is there and names the host; the
        // resolver's own wording isn't pinned down.
        if (c.expected.error)
            EXPECT_TRUE(got.error && got.error->contains(QLatin1String("no-such-host.invalid")))
                << c.name << ": " << got.error.value_or(QStringLiteral("none")).toStdString();
        else
            EXPECT_EQ(got.error, std::nullopt) << c.name;
    }
}

TEST_F(TcpingTest, WithoutATunnelEveryHostIsDialledAsWritten) {
    // Connecting counts as no tunnel yet. The same interfaces are installed as in the test above,
    // so the state alone makes the difference.
    for (const VpnState state : {VpnState::disconnected, VpnState::connecting}) {
        test::ScopedFakeCore core(state);
        PingService::installInterfaces(std::make_shared<TunnelInterfaces>());
        // The name that doesn't resolve comes back without an error, which shows that no look-up
        // is made in this state.
        for (const char* host : {"203.0.113.7", "localhost", "no-such-host.invalid"}) {
            const BypassTarget got = test::await(Tcping::bypassTarget(QString::fromLatin1(host)));
            EXPECT_EQ(got,
                      (BypassTarget{std::nullopt, QString::fromLatin1(host), std::nullopt, std::nullopt}))
                << host;
        }
    }
}

TEST_F(TcpingTest, TimesAConnectOrGivesTheOsErrorWithTheAddress) {
    test::ScopedFakeCore core(VpnState::disconnected);
    // A static setting, so it holds for the calls below without being passed to them.
    Tcping::setTimeout(std::chrono::seconds(3));
    // Nothing accepts on this socket; the kernel completes each connect from the backlog of 8,
    // which is all a timed connect needs.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listening, 8), 0);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&sa), &len);
    const int open = ntohs(sa.sin_port);
    const int closed = test::freePort("127.0.0.1");

    const PingResult up = test::await(Tcping::pingResult(QStringLiteral("127.0.0.1"), open));
    ASSERT_TRUE(up.delay) << up.error.value_or(QString()).toStdString();
    // Zero is a good answer: a connect over loopback can take less than a millisecond.
    EXPECT_GE(*up.delay, 0);
    EXPECT_EQ(test::await(Tcping::ping(QStringLiteral("127.0.0.1"), open)).has_value(), true);

    const PingResult down = test::await(Tcping::pingResult(QStringLiteral("127.0.0.1"), closed));
    EXPECT_EQ(down.error, QStringLiteral("Connection refused (127.0.0.1:%1)").arg(closed));
    // ping gives the delay or nothing, so the reason that pingResult tells is lost here.
    EXPECT_EQ(test::await(Tcping::ping(QStringLiteral("127.0.0.1"), closed)), std::nullopt);

    struct ConfigCase {
        std::string name;
        QString link;
        bool measured;
    };
    const QString openText = QString::number(open);
    // Since the listener never sends a byte, the WebSocket entry can only be measured if its time
    // is that of the connect, without an upgrade. Text that is no link, a closed port and port
    // zero must each give no value.
    const ConfigCase cases[] = {
        {"not a link", "hello", false},
        {"a listening server", "socks5://u:p@127.0.0.1:" + openText + "#s", true},
        {"a WebSocket entry is timed by connect inside a sweep",
         "trojan://pw@127.0.0.1:" + openText + "?type=ws&path=%2Fnot-upgraded#t", true},
        {"a closed server", "socks5://u:p@127.0.0.1:" + QString::number(closed) + "#c", false},
        {"port zero", "socks5://u:p@127.0.0.1:0#z", false},
    };
    for (const ConfigCase& c : cases)
        EXPECT_EQ(test::await(Tcping::pingConfig(c.link)).has_value(), c.measured) << c.name;
    ::close(listening);
}

}  // namespace
}  // namespace harlix
