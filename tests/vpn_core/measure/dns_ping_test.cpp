#include "vpn_core/measure/dns_ping.h"
#include "vpn_core/measure/tcping.h"

#include "support/dnsmasq_server.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

constexpr std::chrono::milliseconds kShortBudget{600};

// A UDP socket on a loopback address; what the probe sent to it can be read back.
class UdpPeer {
public:
    explicit UdpPeer(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        socklen_t len = sizeof sa;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    int fd() const { return fd_; }
    int port() const { return port_; }

    // The next datagram within the wait, with where it came from.
    std::optional<std::string> receive(int waitMs, sockaddr_in* from = nullptr) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return std::nullopt;
        char buffer[1500];
        sockaddr_in sender{};
        socklen_t len = sizeof sender;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &len);
        if (n < 0) return std::nullopt;
        if (from) *from = sender;
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    void sendTo(const sockaddr_in& to, const std::string& bytes) const {
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

std::string withId(std::string datagram, int delta) {
    const int id =
        ((static_cast<unsigned char>(datagram[0]) << 8) | static_cast<unsigned char>(datagram[1])) + delta;
    datagram[0] = static_cast<char>((id >> 8) & 0xff);
    datagram[1] = static_cast<char>(id & 0xff);
    return datagram;
}

TEST(DnsPing, TheQueryIsOneRecursiveQuestionForTheARecordOfTheProbeName) {
    const QByteArray q = DnsPing::_dnsQuery(0xBEEF);
    ASSERT_GT(q.size(), 17);
    EXPECT_EQ(q.left(12), QByteArray("\xBE\xEF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(q.right(5), QByteArray("\x00\x00\x01\x00\x01", 5));
    // The labels between spell a host name: each length byte, then that many bytes.
    QStringList labels;
    for (qsizetype at = 12; at < q.size() - 5;) {
        const int length = static_cast<unsigned char>(q[at]);
        ASSERT_GT(length, 0);
        labels << QString::fromUtf8(q.mid(at + 1, length));
        at += 1 + length;
    }
    EXPECT_GE(labels.size(), 2) << labels.join(u'.').toStdString();
}

TEST(DnsPing, DnsmasqAnswersOverUdpAndItsTcpPortIsTimedByConnect) {
    test::qtApp();
    test::DnsmasqServer dns(
        std::vector<test::DnsmasqServer::Record>{{"connectivitycheck.gstatic.com", "192.0.2.1"}});
    ASSERT_TRUE(dns.ok()) << dns.error();
    const QString host = QString::fromStdString(dns.address());

    const PingResult udp = test::await(DnsPing::udp(host, dns.port()));
    ASSERT_TRUE(udp.delay) << udp.error.value_or(QString()).toStdString();
    EXPECT_GE(*udp.delay, 1);

    ProxyProfile entry;
    entry.type = ProxyType::dns;
    entry.server = host;
    entry.port = dns.port();
    for (const char* scheme : {"udp", "tcp"}) {
        entry.dnsServer = QStringLiteral("%1://%2:%3").arg(QLatin1String(scheme), host).arg(dns.port());
        const PingResult viaEntry = test::await(Tcping::pingDnsResult(entry));
        EXPECT_TRUE(viaEntry.delay) << scheme << ": " << viaEntry.error.value_or(QString()).toStdString();
    }
}

TEST(DnsPing, AnIpv6LiteralIsQueriedAsWritten) {
    test::qtApp();
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    std::thread echo([fd] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1) return;
        char buffer[512];
        sockaddr_in6 from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n > 0)
            ::sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    });
    const PingResult got =
        test::await(DnsPing::udp(QStringLiteral("::1"), ntohs(sa.sin6_port), kShortBudget));
    echo.join();
    ::close(fd);
    EXPECT_TRUE(got.delay) << got.error.value_or(QString()).toStdString();
}

TEST(DnsPing, ASilentServerGetsTheSameQueryTwiceThenIoTimeout) {
    test::qtApp();
    UdpPeer silent("127.0.0.1");
    const PingResult got =
        test::await(DnsPing::udp(QStringLiteral("127.0.0.1"), silent.port(), kShortBudget));
    EXPECT_EQ(got.error, QStringLiteral("i/o timeout"));
    EXPECT_FALSE(got.delay);
    std::vector<std::string> queries;
    while (auto d = silent.receive(0)) queries.push_back(*d);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0], queries[1]);
}

struct ReplyCase {
    std::string name;
    // What the peer does with the probe's first query: the replies it sends back.
    std::function<void(const UdpPeer& peer, const UdpPeer& other, const std::string& query,
                       const sockaddr_in& prober)>
        answer;
    bool measured;
};

TEST(DnsPing, OnlyAReplyWithTheQuerysIdFromTheTargetCounts) {
    test::qtApp();
    const ReplyCase cases[] = {
        {"the same id",
         [](const UdpPeer& p, const UdpPeer&, const std::string& q, const sockaddr_in& to) {
             p.sendTo(to, q);
         },
         true},
        {"another id",
         [](const UdpPeer& p, const UdpPeer&, const std::string& q, const sockaddr_in& to) {
             p.sendTo(to, withId(q, 1));
         },
         false},
        {"one byte",
         [](const UdpPeer& p, const UdpPeer&, const std::string& q, const sockaddr_in& to) {
             p.sendTo(to, q.substr(0, 1));
         },
         false},
        {"the right id from another address",
         [](const UdpPeer&, const UdpPeer& o, const std::string& q, const sockaddr_in& to) {
             o.sendTo(to, q);
         },
         false},
        {"another id first, then the right one",
         [](const UdpPeer& p, const UdpPeer&, const std::string& q, const sockaddr_in& to) {
             p.sendTo(to, withId(q, 7));
             p.sendTo(to, q);
         },
         true},
    };
    for (const ReplyCase& c : cases) {
        UdpPeer peer("127.0.0.2");
        UdpPeer other("127.0.0.3");
        std::thread responder([&] {
            sockaddr_in from{};
            if (auto q = peer.receive(2000, &from)) c.answer(peer, other, *q, from);
        });
        const PingResult got =
            test::await(DnsPing::udp(QStringLiteral("127.0.0.2"), peer.port(), kShortBudget));
        responder.join();
        if (c.measured) {
            ASSERT_TRUE(got.delay) << c.name << ": " << got.error.value_or(QString()).toStdString();
            EXPECT_GE(*got.delay, 1) << c.name;
        } else {
            EXPECT_EQ(got.error, QStringLiteral("i/o timeout")) << c.name;
        }
    }
}

TEST(DnsPing, ADnsEntryOverQuicOrHttp3IsNotProbedAndPortZeroMeansFiftyThree) {
    test::qtApp();
    ProxyProfile entry;
    entry.type = ProxyType::dns;
    entry.server = QStringLiteral("127.0.0.4");
    for (const char* address : {"quic://127.0.0.4", "h3://127.0.0.4/dns-query"}) {
        entry.dnsServer = QString::fromLatin1(address);
        EXPECT_EQ(test::await(Tcping::pingDnsResult(entry)).error, QStringLiteral("dns probe unavailable"))
            << address;
    }

    // A plain address (and one that does not split at all) goes out over UDP, to port 53 for port 0.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(53);
    ::inet_pton(AF_INET, "127.0.0.5", &sa.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << "port 53 on 127.0.0.5 is taken";
    entry.server = QStringLiteral("127.0.0.5");
    entry.port = 0;
    for (const char* address : {"127.0.0.5", "not a dns address ::"}) {
        entry.dnsServer = QString::fromLatin1(address);
        // The second query of the run before, unanswered, is no query of this run.
        char stale[512];
        while (::recv(fd, stale, sizeof stale, MSG_DONTWAIT) > 0) {
        }
        std::thread echo([fd] {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) return;
            char buffer[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0)
                ::sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        });
        const PingResult got = test::await(Tcping::pingDnsResult(entry));
        echo.join();
        EXPECT_TRUE(got.delay) << address << ": " << got.error.value_or(QString()).toStdString();
    }
    ::close(fd);
}

}  // namespace
}  // namespace harlix
