/*
 * Checks how per-host legs are read from the subscriptions' documents, cached, and added to an
 * OpenVPN probe's delay. Tests put JSON files on a local nginx, hand the subscription URLs to
 * OvpnLegs and then ask for legs by host and port. The cache is shared by the whole process, so a
 * test has to set its own URLs before its first lookup. Request counts on the nginx tell a cached
 * answer from a fetched one.
 */
#include "vpn_core/measure/ovpn_legs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/udp_responder.h"
#include "vpn_core/measure/openvpn_probe_texts.h"
#include "vpn_core/measure/tcping.h"

namespace harlix {
namespace {

using namespace std::chrono_literals;

// Each test runs its own nginx, so its URLs are new to the process-wide cache and clear it.
class OvpnLegsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        if (!nginx_.ok()) GTEST_SKIP() << nginx_.error();
    }

    QString url(const std::string& path) const { return QString::fromStdString(nginx_.origin() + path); }
    // Matches the whole request line, so a fetch that kept a query string or a doubled slash would
    // not be counted under the plain path.
    long requestsOf(const std::string& path) const {
        const std::vector<std::string> r = nginx_.requests();
        return std::count(r.begin(), r.end(), "GET " + path);
    }

    // The body served with the 503 is a well-formed legs document, so the missing leg for
    // status.example can come from the status alone.
    test::NginxServer nginx_{
        {test::NginxServer::Site{false,
                                 {},
                                 {},
                                 "location = /api/sub/status/legs { return 503 "
                                 "'{\"legs\":[{\"host\":\"status.example\",\"port\":1,\"ms\":1}]}'; }\n"}}};
};

std::optional<int> legOf(const char* host, int port) { return test::await(OvpnLegs::legFor(host, port)); }

TEST_F(OvpnLegsTest, ReadsTheLegsOfEverySubscription) {
    // Good and bad elements are mixed in one array to show that a bad one is passed over without
    // losing the rest: both.example stands last, and twice.example has its second entry after
    // several unusable ones.
    nginx_.put("api/sub/a/legs", R"({"legs":[
        {"host":"VPN.Example.COM","port":1194,"ms":41.6},
        {"host":"half.example","port":443.9,"ms":10.5},
        {"host":"twice.example","port":1,"ms":1},
        "not an object", {"host":5,"port":1,"ms":1}, {"host":"no-ms.example","port":1},
        {"host":"text-ms.example","port":1,"ms":"7"}, {"host":"huge.example","port":1,"ms":1e300},
        {"host":"twice.example","port":1,"ms":2},
        {"host":"both.example","port":1,"ms":1}]})");
    nginx_.put("api/sub/b/legs", R"({"legs":[{"host":"both.example","port":1,"ms":9}]})");
    nginx_.put("api/sub/bad/legs", "{\"legs\":[{\"host\":\"bad.example\",\"port\":1,\"ms\":1}");
    nginx_.put("api/sub/object/legs", R"({"legs":{"host":"object.example","port":1,"ms":1}})");
    nginx_.put("other/sub/legs", R"({"legs":[{"host":"other.example","port":1,"ms":1}]})");
    // The query, the fragment, the trailing slash and the surrounding spaces must all be gone
    // before "/legs" is appended. The two spellings of subscription a therefore give one document
    // address and one request.
    OvpnLegs::setSubscriptionUrls({url("/api/sub/a?format=clash"), url("/api/sub/b/"), url("/api/sub/status"),
                                   url("/api/sub/bad#x"), url("/api/sub/object"),
                                   "  " + url("/api/sub/a") + "  ", url("/other/sub")});
    // Port and ms are treated differently: 443.9 is cut to 443, while 41.6 rounds to 42 and 10.5
    // to 11. For both.example the order of the URLs decides, so b's 9 replaces a's 1.
    struct Case {
        const char* name;
        const char* host;
        int port;
        std::optional<int> leg;
    } cases[] = {
        {"a host written in mixed case, its ms rounded", "vpn.example.com", 1194, 42},
        {"the port's fraction dropped, a half ms rounded up", "half.example", 443, 11},
        {"a later element replaces an earlier one", "twice.example", 1, 2},
        {"a later document replaces an earlier one", "both.example", 1, 9},
        {"an element without ms", "no-ms.example", 1, std::nullopt},
        {"ms as text", "text-ms.example", 1, std::nullopt},
        {"ms beyond any whole number of milliseconds", "huge.example", 1, std::nullopt},
        {"a document with another status", "status.example", 1, std::nullopt},
        {"a document that is not JSON", "bad.example", 1, std::nullopt},
        {"legs that are not an array", "object.example", 1, std::nullopt},
        {"a URL without /api/sub/", "other.example", 1, std::nullopt},
        {"another port of a known host", "vpn.example.com", 1195, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(legOf(c.host, c.port), c.leg);
    }
    // Five requests are due, one each for a, b, status, bad and object. Waiting for them keeps the
    // counts below from being taken too early.
    ASSERT_TRUE(test::pollUntil([&] { return nginx_.requests().size() >= 5; }, 2s));
    EXPECT_EQ(requestsOf("/api/sub/a/legs"), 1) << "a subscription listed twice is read once";
    EXPECT_EQ(requestsOf("/api/sub/b/legs"), 1);
    EXPECT_EQ(requestsOf("/other/sub/legs"), 0);
}

TEST_F(OvpnLegsTest, KeepsTheLegsUntilANewSubscriptionArrives) {
    nginx_.put("api/sub/a/legs", R"({"legs":[{"host":"vpn.example","port":1194,"ms":40}]})");
    nginx_.put("api/sub/b/legs", R"({"legs":[]})");
    nginx_.put("api/sub/c/legs", R"({"legs":[]})");
    OvpnLegs::setSubscriptionUrls({url("/api/sub/a"), url("/api/sub/b")});
    EXPECT_EQ(legOf("vpn.example", 1194), 40);
    // Lets the fetch of b finish showing up before the documents change, so the first refresh is
    // over when the next step begins.
    ASSERT_TRUE(test::pollUntil([&] { return requestsOf("/api/sub/b/legs") == 1; }, 2s));

    // The document now says 90, so an answer of 40 below can come only from the cache.
    nginx_.put("api/sub/a/legs", R"({"legs":[{"host":"vpn.example","port":1194,"ms":90}]})");
    OvpnLegs::setSubscriptionUrls({url("/api/sub/a")});
    EXPECT_EQ(legOf("vpn.example", 1194), 40) << "removing a subscription keeps the cache";
    EXPECT_EQ(legOf("vpn.example", 1194), 40);
    EXPECT_EQ(requestsOf("/api/sub/a/legs"), 1);

    // Only c is new here, yet a is read again as well: its leg changes to 90 and its request count
    // rises to 2.
    OvpnLegs::setSubscriptionUrls({url("/api/sub/a"), url("/api/sub/c")});
    EXPECT_EQ(legOf("vpn.example", 1194), 90) << "a new subscription refreshes";
    ASSERT_TRUE(test::pollUntil([&] { return requestsOf("/api/sub/a/legs") == 2; }, 2s));
}

TEST_F(OvpnLegsTest, WithoutSubscriptionsFindsNothingAtOnce) {
    // Setting a URL that is new to the process and then none leaves neither legs from an earlier
    // test nor anything to fetch.
    OvpnLegs::setSubscriptionUrls({url("/api/sub/gone")});
    OvpnLegs::setSubscriptionUrls({});
    for (const char* call : {"the refresh", "the cached answer"}) {
        SCOPED_TRACE(call);
        // A QCoro task starts running when it is called, so it can already be finished here
        // without a turn of the event loop.
        QCoro::Task<std::optional<int>> task = OvpnLegs::legFor("vpn.example", 1194);
        ASSERT_TRUE(task.isReady()) << "nothing to fetch, nothing to wait for";
        EXPECT_EQ(test::await(std::move(task)), std::nullopt);
    }
    EXPECT_TRUE(nginx_.requests().empty());
}

// Accepts connections (the kernel does) and never answers.
struct SilentTcpServer {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    SilentTcpServer() {
        // The port stays zero, which makes the kernel choose a free one; getsockname then reports
        // which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        ::listen(fd, 8);
    }
    ~SilentTcpServer() { ::close(fd); }
};

// One subscription answers and the other hangs. The leg from a does not reach the first caller,
// because the hanging fetch outlasts the caller's wait, but the second call finds it.
TEST_F(OvpnLegsTest, ASilentDocumentServerLeavesTheFirstCallWithoutALeg) {
    SilentTcpServer silent;
    nginx_.put("api/sub/a/legs", R"({"legs":[{"host":"vpn.example","port":1194,"ms":40}]})");
    OvpnLegs::setSubscriptionUrls(
        {url("/api/sub/a"), QStringLiteral("http://127.0.0.1:%1/api/sub/silent").arg(silent.port)});
    EXPECT_EQ(legOf("vpn.example", 1194), std::nullopt) << "the caller waits 4 s at most";
    EXPECT_EQ(legOf("vpn.example", 1194), 40) << "the refresh went on for later calls";
}

TEST_F(OvpnLegsTest, AddsTheLegToTheOpenVpnProbesDelay) {
    const std::string reset = std::string("\x40", 1) + std::string(13, '\x11');
    // Replies with the same 14 bytes to whatever datagram arrives, so the probe is answered
    // without a real OpenVPN server.
    test::UdpResponder server(
        [&](const std::string&, int) { return std::vector<test::UdpResponder::Reply>{{reset}}; });
    ASSERT_TRUE(server.ok()) << server.error();
    const int port = server.port();
    // Legs exist for port and port + 1 but not for port + 2. At 5000 ms a leg is far above any
    // delay the 2000 ms timeout allows, so the result shows whether it was added.
    nginx_.put("api/sub/a/legs", "{\"legs\":[{\"host\":\"127.0.0.2\",\"port\":" + std::to_string(port) +
                                     ",\"ms\":5000},{\"host\":\"127.0.0.2\",\"port\":" +
                                     std::to_string(port + 1) + ",\"ms\":5000}]}");
    OvpnLegs::setSubscriptionUrls({url("/api/sub/a")});
    Tcping::setTimeout(2000ms);
    // The probe takes its remote from the profile text, while the leg is looked up by the entry's
    // port. That lets the second row reach the responder through port and still find no leg for
    // port + 2. With a leg the bounds are 5000 and 5000 + 2000; without one, 0 and 2000.
    struct Case {
        const char* name;
        int entryPort;  // the entry's own port names its leg
        QString text;
        int atLeast;  // -1: the probe's error unchanged
        int below;
    } cases[] = {
        {"an answered probe with a leg", port, test::udpProfile("127.0.0.2", port), 5000, 7000},
        {"an answered probe without a leg", port + 2, test::udpProfile("127.0.0.2", port), 0, 2000},
        {"an unmeasurable profile with a leg", port + 1,
         test::udpProfile("127.0.0.2", port + 1) + test::block("tls-crypt-v2", test::countingKey()), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyProfile entry;
        entry.type = ProxyType::openvpn;
        entry.server = QStringLiteral("127.0.0.2");
        entry.port = c.entryPort;
        entry.ovpnConfig = c.text;
        const PingResult result = test::await(Tcping::pingOpenVpnResult(entry));
        // The leg known for port + 1 must not turn a failed probe into a delay, so the error has
        // to come through without one.
        if (c.atLeast < 0) {
            EXPECT_FALSE(result.delay);
            EXPECT_TRUE(result.error.value_or(QString()).startsWith(
                QStringLiteral("openvpn probe not measurable: ")));
        } else {
            ASSERT_TRUE(result.delay) << result.error.value_or(QString()).toStdString();
            EXPECT_GE(*result.delay, c.atLeast);
            EXPECT_LT(*result.delay, c.below);
        }
    }
}

}  // namespace
}  // namespace harlix
