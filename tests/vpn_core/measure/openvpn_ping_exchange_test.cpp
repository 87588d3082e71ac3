#include "vpn_core/measure/openvpn_ping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "support/poll.h"
#include "support/qt_app.h"
#include "support/udp_responder.h"
#include "vpn_core/measure/openvpn_probe_texts.h"

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::block;
using test::countingKey;
using test::udpProfile;
using test::UdpResponder;
using From = UdpResponder::From;

const std::string kServerReset = std::string("\x40", 1) + std::string(8, '\x11') + std::string(5, '\0');
const std::string kForeignTag = std::string("\x40", 1) + std::string(60, '\x5a');
const std::string kControlPacket = std::string("\x20", 1) + std::string(20, '\x01');

const QString kAuthKeyDirectives = QStringLiteral("key-direction 1\n") + block("tls-auth", countingKey());

// Probes start at once, before test::await runs the loop: the application must exist first.
class OpenVpnProbeExchange : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
};

OpenVpnProbePlan planOf(const QString& text) { return OpenVpnPing::planFor(*OpenVpnProfile::parse(text)); }

QString profileFor(const UdpResponder& peer, const QString& extra = QString()) {
    return udpProfile(QString::fromStdString(peer.address()), peer.port(), extra);
}

TEST_F(OpenVpnProbeExchange, CountsOnlyAnswersFromTheServerItself) {
    struct Case {
        const char* name;
        QString extra;  // the profile's control-channel key
        std::vector<UdpResponder::Reply> replies;
        QString error;  // empty: a delay
    } cases[] = {
        {"a server reset from the server", "", {{kServerReset}}, ""},
        {"a server reset from another port", "", {{kServerReset, 0, From::otherPort}}, "i/o timeout"},
        {"a server reset from another address", "", {{kServerReset, 0, From::otherAddress}}, "i/o timeout"},
        {"a control packet before the reset", "", {{kControlPacket}, {kServerReset}}, ""},
        {"a control packet alone", "", {{kControlPacket}}, "i/o timeout"},
        {"a foreign tag from the server",
         kAuthKeyDirectives,
         {{kForeignTag}},
         "openvpn server answered with a tag that does not match this profile key"},
        {"a foreign tag from another port",
         kAuthKeyDirectives,
         {{kForeignTag, 0, From::otherPort}},
         "i/o timeout"},
        {"a foreign tag from another address",
         kAuthKeyDirectives,
         {{kForeignTag, 0, From::otherAddress}},
         "i/o timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpResponder peer([&](const std::string&, int) { return c.replies; });
        ASSERT_TRUE(peer.ok()) << peer.error();
        const PingResult result =
            test::await(OpenVpnPing::_udpProbe(planOf(profileFor(peer, c.extra)), 1200ms));
        if (c.error.isEmpty()) {
            EXPECT_TRUE(result.delay) << result.error.value_or(QString()).toStdString();
        } else {
            EXPECT_FALSE(result.delay);
            EXPECT_EQ(result.error.value_or(QString()), c.error);
        }
    }
}

TEST_F(OpenVpnProbeExchange, ResendsOnceAtHalfTheTimeWithTheNextPacketId) {
    struct Case {
        const char* name;
        std::chrono::milliseconds timeout;
        int datagrams;
    } cases[] = {
        {"2 s: half of it leaves time to send again", 2000ms, 2},
        {"1 s: half of it is too short to send again", 1000ms, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpResponder silent([](const std::string&, int) { return std::vector<UdpResponder::Reply>{}; });
        ASSERT_TRUE(silent.ok()) << silent.error();
        const PingResult result =
            test::await(OpenVpnPing::_udpProbe(planOf(profileFor(silent, kAuthKeyDirectives)), c.timeout));
        EXPECT_EQ(result.error.value_or(QString()), QStringLiteral("i/o timeout"));
        test::pollUntil([&] { return static_cast<int>(silent.received().size()) > c.datagrams; }, 100ms);
        const std::vector<std::string> got = silent.received();
        ASSERT_EQ(static_cast<int>(got.size()), c.datagrams);
        for (int i = 0; i < c.datagrams; ++i) {
            const QByteArray d = QByteArray::fromStdString(got[i]);
            ASSERT_EQ(d.size(), 42);  // SHA-1 tag
            EXPECT_EQ(d.mid(1, 8), QByteArray::fromStdString(got[0]).mid(1, 8)) << "the session stays";
            EXPECT_EQ(d.mid(29, 4).toHex(), QByteArray::number(i + 1).rightJustified(8, '0'));
        }
    }
}

TEST_F(OpenVpnProbeExchange, KeepsTheFasterOfTwoExchanges) {
    struct Case {
        const char* name;
        int firstDelayMs;
        int secondDelayMs;
    } cases[] = {
        {"the second exchange is faster", 250, 0},
        {"the first exchange is faster", 0, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpResponder peer([&](const std::string&, int index) {
            return std::vector<UdpResponder::Reply>{
                {kServerReset, index == 0 ? c.firstDelayMs : c.secondDelayMs}};
        });
        ASSERT_TRUE(peer.ok()) << peer.error();
        const PingResult result =
            test::await(OpenVpnPing::probe(*OpenVpnProfile::parse(profileFor(peer)), 2000ms));
        ASSERT_TRUE(result.delay) << result.error.value_or(QString()).toStdString();
        EXPECT_LT(*result.delay, 250);
        const std::vector<std::string> got = peer.received();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_NE(got[0].substr(1, 8), got[1].substr(1, 8)) << "each exchange has a session of its own";
    }
}

TEST_F(OpenVpnProbeExchange, SendsToEveryAddressOfAName) {
    UdpResponder peer(
        [](const std::string&, int) { return std::vector<UdpResponder::Reply>{{kServerReset}}; },
        "127.0.0.1");
    ASSERT_TRUE(peer.ok()) << peer.error();
    const PingResult result =
        test::await(OpenVpnPing::_udpProbe(planOf(udpProfile("localhost", peer.port())), 2000ms));
    EXPECT_TRUE(result.delay) << result.error.value_or(QString()).toStdString();
}

TEST_F(OpenVpnProbeExchange, NameWithoutAddressFailsTheLookup) {
    const PingResult result =
        test::await(OpenVpnPing::_udpProbe(planOf(udpProfile("no-such-host.invalid", 1194)), 3000ms));
    EXPECT_FALSE(result.delay);
    EXPECT_TRUE(result.error.value_or(QString()).startsWith(QStringLiteral("Failed host lookup")))
        << result.error.value_or(QString()).toStdString();
}

// A listening TCP socket on 127.0.0.1 that nobody accepts from; the kernel completes connects.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    explicit Listener(bool listening) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        if (listening) ::listen(fd, 8);
    }
    ~Listener() { ::close(fd); }
};

TEST_F(OpenVpnProbeExchange, TimesATcpRemoteByItsConnect) {
    struct Case {
        const char* name;
        bool listening;
        QString error;  // a part of it; empty: a delay
    } cases[] = {
        {"a listening server", true, ""},
        {"a closed port", false, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener server(c.listening);
        const QString text = QStringLiteral("client\nremote 127.0.0.1 %1 tcp\n").arg(server.port) +
                             block("tls-crypt-v2", countingKey());
        const PingResult result = test::await(OpenVpnPing::probeConfigText(text, 2000ms));
        if (c.error.isEmpty()) {
            EXPECT_TRUE(result.delay) << result.error.value_or(QString()).toStdString();
        } else {
            EXPECT_FALSE(result.delay);
            EXPECT_TRUE(result.error.value_or(QString()).contains(c.error))
                << result.error.value_or(QString()).toStdString();
        }
    }
}

}  // namespace
}  // namespace harlix
