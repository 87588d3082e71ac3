#include "vpn_core/measure/real_ping.h"

#include "support/fake_vpn_core.h"
#include "support/nginx_server.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "support/v2ray_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace harlix {
namespace {

const char kId[] = "b831381d-6324-4d53-ad4f-8cda48b30811";

// A TCP server on 127.0.0.1 for one connection, whose script runs on a thread of its own with the
// accepted socket and the request it read.
class OneShotServer {
public:
    using Script = std::function<void(int fd, const std::string& request)>;
    explicit OneShotServer(Script script) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listen_, 4);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1) return;
            const int fd = ::accept(listen_, nullptr, nullptr);
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd r{fd, POLLIN, 0};
                if (::poll(&r, 1, 5000) != 1) break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            script(fd, request);
            ::close(fd);
        });
    }
    ~OneShotServer() {
        thread_.join();
        ::close(listen_);
    }
    int port() const { return port_; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

void sendText(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Holds the connection until the probe has gone.
void waitForClose(int fd) {
    char buffer[256];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 5000) == 1 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

ProxyProfile wsEntry(int port, const QString& path) {
    ProxyProfile p;
    p.type = ProxyType::vmess;
    p.server = QStringLiteral("127.0.0.1");
    p.port = port;
    p.network = QStringLiteral("ws");
    p.path = path;
    return p;
}

class RealPingTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    test::ScopedFakeCore core_{VpnState::disconnected};
};

struct RawCase {
    std::string name;
    OneShotServer::Script script;
    QString expected;  // empty: a delay
};

TEST_F(RealPingTest, JudgesTheUpgradeAnswerOnItsHead) {
    const RawCase cases[] = {
        {"switching protocols",
         [](int fd, const std::string&) {
             sendText(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n");
             waitForClose(fd);
         },
         {}},
        {"a 101 of another HTTP version",
         [](int fd, const std::string&) {
             sendText(fd, "HTTP/1.0 101 Switching\r\n\r\n");
             waitForClose(fd);
         },
         {}},
        {"forbidden",
         [](int fd, const std::string&) {
             sendText(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
             waitForClose(fd);
         },
         "HTTP/1.1 403 Forbidden"},
        {"600 bytes without a blank line are judged on those bytes",
         [](int fd, const std::string&) {
             sendText(fd, "HTTP/1.1 502 Bad Gateway\r\nX-Filler: " + std::string(600, 'x'));
             waitForClose(fd);
         },
         "HTTP/1.1 502 Bad Gateway"},
        {"an empty first line",
         [](int fd, const std::string&) {
             sendText(fd, "\r\n\r\n");
             waitForClose(fd);
         },
         "handshake rejected"},
        {"the server closes at once", [](int, const std::string&) {}, "connection closed (EOF)"},
        {"the server says half a head, then closes",
         [](int fd, const std::string&) { sendText(fd, "HTTP/1.1 101 Switching"); },
         "connection closed (EOF)"},
        {"the server stays silent", [](int fd, const std::string&) { waitForClose(fd); }, "i/o timeout"},
    };
    for (const RawCase& c : cases) {
        OneShotServer server(c.script);
        const PingResult got = test::await(
            RealPing::_wsHandshake(wsEntry(server.port(), QString()), std::chrono::milliseconds(800)));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(got.delay) << c.name << ": " << got.error.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(got.error, c.expected) << c.name;
        }
    }
}

TEST_F(RealPingTest, TheRequestIsAnUpgradeWithTheEntrysHostAndPath) {
    std::string seen;
    {
        OneShotServer server([&](int fd, const std::string& request) {
            seen = request;
            sendText(fd, "HTTP/1.1 101 Switching Protocols\r\n\r\n");
            waitForClose(fd);
        });
        ProxyProfile entry = wsEntry(server.port(), QStringLiteral("/tunnel?ed=2048"));
        entry.host = QStringLiteral("cdn.example.com");
        entry.sni = QStringLiteral("sni.example.com");
        EXPECT_TRUE(test::await(RealPing::_wsHandshake(entry, std::chrono::seconds(2))).delay);
    }
    EXPECT_EQ(seen.rfind("GET /tunnel?ed=2048 HTTP/1.1\r\nHost: cdn.example.com\r\n"
                         "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ",
                         0),
              0u)
        << seen;
    const std::size_t key = seen.find("Sec-WebSocket-Key: ") + 19;
    const std::string keyText = seen.substr(key, seen.find("\r\n", key) - key);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(keyText)).size(), 16) << keyText;
    EXPECT_NE(seen.find("\r\nSec-WebSocket-Version: 13\r\n\r\n"), std::string::npos) << seen;

    // Without a path the request asks for "/", and the Host falls back to the SNI, then the server.
    std::string bare;
    {
        OneShotServer server([&](int fd, const std::string& request) {
            bare = request;
            sendText(fd, "HTTP/1.1 101 Switching Protocols\r\n\r\n");
            waitForClose(fd);
        });
        ProxyProfile entry = wsEntry(server.port(), QString());
        entry.sni = QStringLiteral("sni.example.com");
        EXPECT_TRUE(test::await(RealPing::_wsHandshake(entry, std::chrono::seconds(2))).delay);
    }
    EXPECT_EQ(bare.rfind("GET / HTTP/1.1\r\nHost: sni.example.com\r\n", 0), 0u) << bare;
}

TEST_F(RealPingTest, V2rayUpgradesItsPathAndRefusesAnotherWithItsStatusLine) {
    test::V2rayServer v2ray(test::V2rayServer::vmessWs("127.0.0.2", kId, "/ws"));
    ASSERT_TRUE(v2ray.ok()) << v2ray.error();
    const QString port = QString::number(v2ray.port());
    ProxyProfile entry = wsEntry(v2ray.port(), QStringLiteral("/ws"));
    entry.server = QStringLiteral("127.0.0.2");
    const PingResult right = test::await(RealPing::_wsHandshake(entry, std::chrono::seconds(3)));
    ASSERT_TRUE(right.delay) << right.error.value_or(QString()).toStdString();

    entry.path = QStringLiteral("/elsewhere");
    const PingResult wrong = test::await(RealPing::_wsHandshake(entry, std::chrono::seconds(3)));
    ASSERT_TRUE(wrong.error);
    EXPECT_TRUE(wrong.error->startsWith(QLatin1String("HTTP/1.1 4"))) << wrong.error->toStdString();

    // The same through the entry point, from the link.
    const QString link =
        QStringLiteral("vless://%1@127.0.0.2:%2?type=ws&path=%3#v").arg(QLatin1String(kId), port);
    EXPECT_TRUE(test::await(RealPing::pingConfigResult(link.arg(QStringLiteral("%2Fws")))).delay);
    EXPECT_EQ(test::await(RealPing::pingConfigResult(link.arg(QStringLiteral("%2Fother")))).error,
              wrong.error);
    EXPECT_TRUE(test::await(RealPing::pingConfig(link.arg(QStringLiteral("%2Fws")))).has_value());
    EXPECT_FALSE(test::await(RealPing::pingConfig(link.arg(QStringLiteral("%2Fother")))).has_value());
}

TEST_F(RealPingTest, OverTlsTheServerIsVerifiedAgainstTheEntrysName) {
    test::ScopedEnv ca("HARLIX_EXTRA_CA", test::fixture("tls/ca.pem").string());
    test::V2rayServer v2ray(test::V2rayServer::vmessWs(
        "127.0.0.2", kId, "/ws", test::fixture("tls/server.pem"), test::fixture("tls/server-key.pem")));
    ASSERT_TRUE(v2ray.ok()) << v2ray.error();
    ProxyProfile entry = wsEntry(v2ray.port(), QStringLiteral("/ws"));
    entry.server = QStringLiteral("127.0.0.2");
    entry.tls = true;

    struct TlsCase {
        std::string name;
        QString sni;
        QString host;
        bool insecure;
        bool measured;
    };
    const TlsCase cases[] = {
        {"the server's own address", {}, {}, false, true},
        {"an SNI the certificate names", "localhost", {}, false, true},
        {"the transport host when there is no SNI", {}, "pinned.example.com", false, true},
        {"an SNI the certificate does not name", "other.example.com", {}, false, false},
        {"the SNI before the transport host", "other.example.com", "localhost", false, false},
        {"insecure takes any certificate", "other.example.com", {}, true, true},
    };
    for (const TlsCase& c : cases) {
        ProxyProfile p = entry;
        if (!c.sni.isEmpty()) p.sni = c.sni;
        if (!c.host.isEmpty()) p.host = c.host;
        p.insecure = c.insecure;
        const PingResult got = test::await(RealPing::_wsHandshake(p, std::chrono::seconds(3)));
        EXPECT_EQ(got.delay.has_value(), c.measured)
            << c.name << ": " << got.error.value_or(QString()).toStdString();
    }
}

TEST_F(RealPingTest, TheDirectProbeIsChosenByTheKindOfEntry) {
    const int closed = test::freePort("127.0.0.1");
    const QString at = QStringLiteral("127.0.0.1:%1").arg(closed);
    struct KindCase {
        std::string name;
        QString link;
        QString error;
    };
    const KindCase cases[] = {
        {"not a link", "hello there", "invalid config"},
        {"port zero", "socks5://u:p@127.0.0.1:0#z", "invalid config"},
        {"a DNS-tunnel entry",
         "dnst://t.example.com/dnstt/socks?pubkey=" + QString(64, u'a') + "&user=a&password=b#d",
         "not measurable without the core"},
        {"a DNS entry over QUIC", "dns://127.0.0.1?type=quic#q", "dns probe unavailable"},
        {"a WebSocket entry to a closed port", "vless://" + QLatin1String(kId) + "@" + at + "?type=ws#w",
         "Connection refused (" + at + ")"},
        {"an HTTP-upgrade entry to a closed port",
         "vless://" + QLatin1String(kId) + "@" + at + "?type=httpupgrade#h",
         "Connection refused (" + at + ")"},
        {"any other entry is timed by connect", "trojan://pw@" + at + "#t",
         "Connection refused (" + at + ")"},
    };
    for (const KindCase& c : cases) {
        const PingResult got = test::await(RealPing::pingConfigResult(c.link));
        EXPECT_EQ(got.error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace harlix
