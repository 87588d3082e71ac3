// The warm probe against a real speed-test endpoint (nginx with its JavaScript module, over TLS
// with the test CA) inside a network namespace that the test's own thread enters, directly and
// through Debian's tinyproxy asking for Basic credentials.
#include "vpn_core/measure/warm_probe.h"
#include "vpn_core/measure/probe_link.h"
#include "vpn_core/measure/tcp_dial.h"
#include "vpn_core/measure/tls_stream.h"
#include "vpn_core/measure/warm_probe_conn.h"

#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/speed_host.h"
#include "support/tinyproxy_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harlix {
namespace {

using std::chrono::milliseconds;
using Conn = WarmProbe::_Conn;

std::string s(const QString& text) { return text.toStdString(); }

// Serves downloads that halt once `after` bytes have gone out, leaving the other options at their
// defaults. The limit has to be smaller than the download under test, or the pause is not reached.
test::NjsSpeedEndpoint::Options pausing(long after) {
    test::NjsSpeedEndpoint::Options options;
    options.pauseAfter = after;
    return options;
}

// A null result stands for DIRECT and for text that does not parse, so the result alone does not
// tell a direct route from a malformed one. In a parsed proxy, a missing password (null) differs
// from an empty one.
TEST(WarmProbeParts, ProxyText) {
    struct Case {
        std::string name;
        QString text;
        std::optional<Conn::Proxy> expected;
    };
    const Case cases[] = {
        {"direct", "DIRECT", std::nullopt},
        {"host and port", "PROXY 127.0.0.1:8080", Conn::Proxy{"127.0.0.1", 8080, {}, {}}},
        {"keyword in any case, blanks around", "  proxy example.org:3128 ",
         Conn::Proxy{"example.org", 3128, {}, {}}},
        {"user and password", "PROXY u7:s3cr:et@127.0.0.1:1080",
         Conn::Proxy{"127.0.0.1", 1080, "u7", "s3cr:et"}},
        {"last @ splits", "PROXY a@b:c@host:1", Conn::Proxy{"host", 1, "a@b", "c"}},
        {"user without password", "PROXY alice@host:2", Conn::Proxy{"host", 2, "alice", std::nullopt}},
        {"empty password", "PROXY alice:@host:2", Conn::Proxy{"host", 2, "alice", ""}},
        {"bracketed IPv6", "PROXY [::1]:8080", Conn::Proxy{"::1", 8080, {}, {}}},
        {"port not a number", "PROXY host:http", std::nullopt},
        {"no port", "PROXY host", std::nullopt},
        {"keyword without blank", "PROXYhost:1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Conn::_parseProxy(c.text), c.expected) << c.name;
}

// Expected heads are written as length, then status. A length of -1 means that no usable
// Content-Length was found, which keeps it apart from a real length of 0; a status that cannot be
// read becomes 0.
TEST(WarmProbeParts, ResponseHead) {
    struct Case {
        std::string name;
        QByteArray head;
        Conn::Head expected;
    };
    // Later lengths replace earlier ones even when they are unreadable: 5 followed by "many" gives
    // -1 and does not fall back to 5.
    const Case cases[] = {
        {"status and length", "HTTP/1.1 200 OK\r\nContent-Length: 42", {42, 200}},
        {"no length", "HTTP/1.1 204 No Content\r\nServer: x", {-1, 204}},
        {"name in any case, blanks", "HTTP/1.1 200 OK\r\n  content-LENGTH :  7 ", {7, 200}},
        {"last length wins", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 9", {9, 200}},
        {"length no number", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: many", {-1, 200}},
        {"colon first is no header", "HTTP/1.1 200 OK\r\n:Content-Length: 5", {-1, 200}},
        {"status no number", "HTTP/1.1 OK", {-1, 0}},
        {"empty", "", {-1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Conn::_parseHead(c.head), c.expected) << c.name;
}

// The warm-up time is the answer only when there are no samples; otherwise it must stay out of the
// calculation. The row of five shows it: sorted, the samples are 40, 45, 50, 60, 90 with median
// 50, while mixing in the warm-up of 70 would give 55.
TEST(WarmProbeParts, ValueOfSamples) {
    struct Case {
        std::string name;
        std::vector<int> samples;
        int warmup;
        int expected;
    };
    // The row of six sorts to 40, 41, 45, 50, 60, 90; the middle pair averages 47.5, which rounds
    // up to 48. Small sets take the minimum, so one slow request among them does not raise the
    // result.
    const Case cases[] = {
        {"no sample: the warm-up", {}, 33, 33},
        {"two: the smallest", {40, 55}, 70, 40},
        {"four: the smallest", {61, 44, 90, 47}, 70, 44},
        {"five: the median", {40, 90, 50, 45, 60}, 70, 50},
        {"six: mean of the middle, rounded", {40, 90, 50, 45, 60, 41}, 70, 48},
    };
    for (const Case& c : cases) EXPECT_EQ(WarmProbe::_value(c.samples, c.warmup), c.expected) << c.name;
}

// The text says KB, but the divisor is 1024: 102400 bytes give 100. Halves round up, so 1536 is
// the smallest count reported as 2, and 1535 still gives 1.
TEST(WarmProbeParts, StallVerdict) {
    EXPECT_EQ(s(WarmProbe::_stalled(102400)), "stalled after 100 KB");
    EXPECT_EQ(s(WarmProbe::_stalled(0)), "stalled after 0 KB");
    EXPECT_EQ(s(WarmProbe::_stalled(1536)), "stalled after 2 KB");  // 1.5 KiB to the nearest
    EXPECT_EQ(s(WarmProbe::_stalled(1535)), "stalled after 1 KB");
}

// A namespace with only loopback, where the speed-test host is 127.0.0.1, entered by this thread.
class WarmProbeTest : public ::testing::Test {
protected:
    // Loopback in a new network namespace starts down, so it is brought up before anything can
    // connect to 127.0.0.1. The hosts entry makes the speed-test name resolve to that address. The
    // thread enters the namespace before a test opens its sockets, since a socket belongs to the
    // namespace its thread is in when it is created. A failed ASSERT here makes gtest skip the
    // test body.
    void SetUp() override {
        test::useSpeedHost();
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        ASSERT_TRUE(ns_.ip({"link", "set", "lo", "up"})) << ns_.error();
        ns_.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        inside_ = std::make_unique<test::ThreadInNamespace>(ns_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        test::qtApp();
    }
    // Runs even when SetUp failed early and inside_ is still null; reset() then does nothing.
    void TearDown() override { inside_.reset(); }

    // Starts the server in the test's namespace. The caller must hold the returned pointer for as
    // long as it needs the endpoint or its log. EXPECT is used because gtest's ASSERT macros
    // return without a value and do not compile in a function that returns one.
    std::unique_ptr<test::NjsSpeedEndpoint> endpoint(test::NjsSpeedEndpoint::Options options = {}) {
        auto e = std::make_unique<test::NjsSpeedEndpoint>(ns_, std::move(options));
        EXPECT_TRUE(e->ok()) << e->error();
        return e;
    }

    // Requests of the endpoint once `count` of them are logged.
    std::vector<test::NjsSpeedEndpoint::Request> logged(const test::NjsSpeedEndpoint& e, std::size_t count) {
        // nginx logs a request after it has finished with it, so the probe can have its answer
        // before the line is there. The poll's result is ignored on purpose: after three seconds
        // the shorter list is returned and the caller's size check reports it.
        test::pollUntil([&] { return e.requests().size() >= count; }, std::chrono::seconds(3));
        return e.requests();
    }

    // Declared before inside_, which refers to it: members are destroyed in reverse order, so the
    // namespace outlives the thread's stay in it.
    test::NetNamespace ns_{"warm"};
    std::unique_ptr<test::ThreadInNamespace> inside_;
};

// Runs with the default sample count and bulk check, and with an empty cancel test, which counts
// as never cancelled. One connection for the whole run means that the samples time requests
// without a new TCP or TLS handshake.
TEST_F(WarmProbeTest, DirectRunTimesRequestsOnOneConnectionWithTheHostsName) {
    auto e = endpoint();
    const PingResult r = test::await(WarmProbe::run(milliseconds(8000), {}, "DIRECT"));
    ASSERT_TRUE(r.delay) << s(r.error.value_or(""));
    EXPECT_GE(*r.delay, 1);
    // The count of running bulk checks must be back at zero by the time the result is delivered.
    EXPECT_EQ(WarmProbe::bulkInFlight(), 0);
    const auto requests = logged(*e, 7);
    ASSERT_EQ(requests.size(), 7u);  // warm-up, five samples, the bulk check
    std::set<std::string> connections;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        connections.insert(requests[i].connection);
        EXPECT_EQ(requests[i].serverName, test::kSpeedHost);
        EXPECT_EQ(requests[i].status, 200);
        EXPECT_EQ(requests[i].uri, i < 6 ? "/cdn-cgi/trace" : "/__down?bytes=131072");
    }
    EXPECT_EQ(connections.size(), 1u);
}

// The last two arguments switch the bulk check off and set the number of samples, so the log holds
// one warm-up and two samples: three requests, all for the small trace page.
TEST_F(WarmProbeTest, EngineShapedRunTakesTwoSamplesAndNoBulk) {
    auto e = endpoint();
    const PingResult r = test::await(WarmProbe::run(milliseconds(8000), {}, "DIRECT", false, 2));
    ASSERT_TRUE(r.delay) << s(r.error.value_or(""));
    const auto requests = logged(*e, 3);
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& q : requests) EXPECT_EQ(q.uri, "/cdn-cgi/trace");
}

// Cancelling is not an error: the run still returns a delay. With no samples taken, the warm-up
// time is the value, as in the first row of ValueOfSamples.
TEST_F(WarmProbeTest, CancelledRunStopsAfterTheWarmUp) {
    auto e = endpoint();
    const PingResult r = test::await(WarmProbe::run(
        milliseconds(8000), [] { return true; }, "DIRECT"));
    ASSERT_TRUE(r.delay) << s(r.error.value_or(""));
    const auto requests = logged(*e, 1);
    test::pollUntil([] { return false; }, milliseconds(200));  // a late line would show here
    EXPECT_EQ(e->requests().size(), 1u);
}

TEST_F(WarmProbeTest, CancelTestIsAskedOnTheCallersThreadBeforeEachSampleAndTheBulkCheck) {
    struct Case {
        std::string name;
        std::vector<bool> answers;  // the test's answers in turn; the last one repeats
        std::size_t requests;
    };
    // The test is asked six times in a full run: before each of five samples and before the bulk
    // check. With answers false, false, true, the warm-up and two samples go out and the third
    // sample does not, giving three requests. Five times false, then true, gives the warm-up and
    // five samples: six.
    const Case cases[] = {
        {"cancelled before the first sample", {true}, 1},
        {"cancelled before the third sample", {false, false, true}, 3},
        {"cancelled at the bulk check", {false, false, false, false, false, true}, 6},
        {"never cancelled", {false}, 7},
    };
    // One endpoint serves all the cases and its log keeps growing, so each case is judged by the
    // requests added since this count.
    std::size_t before = 0;
    auto e = endpoint();
    for (const Case& c : cases) {
        std::size_t calls = 0;
        bool elsewhere = false;
        QThread* const caller = QThread::currentThread();
        // Captures locals of this loop turn by reference, which holds because the run is awaited
        // before the turn ends. A call from another thread sets a flag that stays set and is
        // checked after the run.
        const auto cancelled = [&] {
            elsewhere = elsewhere || QThread::currentThread() != caller;
            // The index stops at the last answer: with {true} it remains 0, so further calls also
            // get true.
            return c.answers[std::min(calls++, c.answers.size() - 1)];
        };
        const PingResult r = test::await(WarmProbe::run(milliseconds(8000), cancelled, "DIRECT"));
        EXPECT_TRUE(r.delay) << c.name << ": " << s(r.error.value_or(""));
        EXPECT_FALSE(elsewhere) << c.name;
        const auto requests = logged(*e, before + c.requests);
        test::pollUntil([] { return false; }, milliseconds(100));  // a late line would show here
        EXPECT_EQ(e->requests().size() - before, c.requests) << c.name;
        // Read again after the pause, so that the next case starts from the full log.
        before = e->requests().size();
    }
}

TEST_F(WarmProbeTest, RunsAtOnceEachKeepTheirConnectionAndTakeTurnsForTheBulkCheck) {
    auto e = endpoint();
    std::vector<QCoro::Task<PingResult>> runs;
    // A QCoro task starts running when it is created, so all three runs are under way before the
    // first is awaited. Awaiting inside this loop would run them one after another.
    for (int i = 0; i < 3; ++i) runs.push_back(WarmProbe::run(milliseconds(8000), {}, "DIRECT"));
    for (auto& run : runs) {
        const PingResult r = test::await(std::move(run));
        EXPECT_TRUE(r.delay) << s(r.error.value_or(""));
    }
    EXPECT_EQ(WarmProbe::bulkInFlight(), 0);
    const auto requests = logged(*e, 21);
    // Lines of the three runs may be interleaved in the log, so they are sorted by connection
    // first. Within one connection the order is that of the run: six trace requests, then the bulk
    // download. Three runs of seven requests make the 21 waited for above.
    std::map<std::string, std::vector<std::string>> byConnection;
    for (const auto& q : requests) byConnection[q.connection].push_back(q.uri);
    ASSERT_EQ(byConnection.size(), 3u);
    for (const auto& [connection, uris] : byConnection) {
        ASSERT_EQ(uris.size(), 7u) << connection;
        EXPECT_EQ(uris.back(), "/__down?bytes=131072") << connection;
    }
}

// The certificate comes from the test CA but names another host, so only the name check can reject
// it. It must do so during the handshake: the empty log shows that no request was sent to a server
// with the wrong name.
TEST_F(WarmProbeTest, CertificateForAnotherNameFails) {
    test::NjsSpeedEndpoint::Options other;
    other.certNames = {"other.harlix.test"};
    auto e = endpoint(other);
    const PingResult r = test::await(WarmProbe::run(milliseconds(8000), {}, "DIRECT"));
    EXPECT_FALSE(r.delay);
    ASSERT_TRUE(r.error);
    EXPECT_NE(s(*r.error).find("host name"), std::string::npos) << s(*r.error);
    EXPECT_TRUE(e->requests().empty());
}

// Chains verified a moment ago are remembered by the name they were verified for: the endpoint's
// chain, just verified for its own name on a probe's thread, still fails for a name it does not
// hold, on another thread.
TEST_F(WarmProbeTest, AChainVerifiedForItsNameStillFailsForAnother) {
    auto e = endpoint();
    // This run leaves a freshly verified chain behind. Without it, the loop below would not show
    // whether a remembered result is applied to the wrong name.
    const PingResult warmed = test::await(WarmProbe::run(milliseconds(8000), {}, "DIRECT", false, 2));
    ASSERT_TRUE(warmed.delay) << s(warmed.error.value_or(""));
    struct Case {
        std::string name;
        bool accepted;
    };
    for (const Case& c : {Case{test::kSpeedHost, true}, Case{"elsewhere.harlix.test", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases dial the same address, and only the name given to startTls differs.
        // "elsewhere.harlix.test" therefore needs no hosts entry, and a failure cannot come from
        // name lookup.
        DialFdResult dialed = test::await(
            dialTcpFd("127.0.0.1", 443, DialOptions{std::nullopt, std::nullopt, milliseconds(3000)}));
        ASSERT_FALSE(dialed.error) << s(dialed.error->text);
        TlsStream stream(dialed.fd.take());
        stream.startTls(QString::fromStdString(c.name));
        // The handshake advances through this thread's events, so the loop has to keep processing
        // them. If five seconds pass without an outcome, the stream is neither encrypted nor
        // failed; the ASSERT on its error then tells a stalled handshake from a rejected
        // certificate.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stream.isEncrypted() && !stream.error() && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_EQ(stream.isEncrypted(), c.accepted);
        if (!c.accepted) {
            ASSERT_TRUE(stream.error());
            EXPECT_NE(s(*stream.error()).find("host name"), std::string::npos) << s(*stream.error());
        }
    }
}

// No endpoint is started, and the namespace has ports of its own, so nothing listens on 9 or 443.
// The first half reaches the refusal through a proxy route and checks the text; the second dials
// directly and checks that the system's error code survives in the link's error.
TEST_F(WarmProbeTest, ClosedPortGivesTheRefusalWithItsAddressAndCode) {
    const PingResult r = test::await(WarmProbe::run(milliseconds(3000), {}, "PROXY u1:pw@127.0.0.1:9"));
    ASSERT_TRUE(r.error);
    const std::string text = QString(*r.error).toLower().toStdString();
    EXPECT_NE(text.find("connection refused"), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
    const ProbeLinkResult link = test::await(WarmProbe::link("DIRECT"));
    ASSERT_TRUE(link.error);
    EXPECT_FALSE(link.link);
    EXPECT_EQ(link.error->code, ECONNREFUSED) << s(link.error->text);
}

// The endpoint is up and able to answer, so what ends this run is the 1 ms budget and not a
// refusal.
TEST_F(WarmProbeTest, BudgetShorterThanTheWarmUpTimesOut) {
    auto e = endpoint();
    const PingResult r = test::await(WarmProbe::run(milliseconds(1), {}, "DIRECT"));
    EXPECT_EQ(s(r.error.value_or("")), "i/o timeout");
}

TEST_F(WarmProbeTest, ThroughTinyproxyWithCredentials) {
    auto e = endpoint();
    test::TinyproxyServer::Options asking;
    asking.user = "probe7";
    asking.password = "pa55";
    test::TinyproxyServer proxy(ns_, asking);
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    const std::string at = "127.0.0.1:" + std::to_string(proxy.options().port);
    struct Case {
        std::string name;
        std::string route;
        std::string error;  // the whole text; empty: a delay
    };
    // A refusal passes on the proxy's own status line after "proxy refused: ". tinyproxy answers
    // 407 when credentials are missing and 401 when they are wrong, so the two mistakes stay
    // distinguishable.
    const Case cases[] = {
        {"right credentials", "PROXY probe7:pa55@" + at, ""},
        {"no credentials", "PROXY " + at, "proxy refused: HTTP/1.0 407 Proxy Authentication Required"},
        {"wrong password", "PROXY probe7:nope@" + at, "proxy refused: HTTP/1.0 401 Unauthorized"},
    };
    for (const Case& c : cases) {
        const PingResult r =
            test::await(WarmProbe::run(milliseconds(8000), {}, QString::fromStdString(c.route), false, 2));
        if (c.error.empty()) {
            EXPECT_TRUE(r.delay) << c.name << ": " << s(r.error.value_or(""));
        } else {
            EXPECT_FALSE(r.delay) << c.name;
            EXPECT_EQ(s(r.error.value_or("")), c.error) << c.name;
        }
    }
    const auto requests = logged(*e, 3);
    ASSERT_EQ(requests.size(), 3u);  // only the run with the right credentials reached it
    // The TLS name is still the speed-test host's, not the proxy's address: the handshake runs
    // through the tunnel to the endpoint.
    EXPECT_EQ(requests[0].serverName, test::kSpeedHost);
}

// The trace replies are too small to reach the pause, so the warm-up and samples succeed and the
// stall shows in the 131072-byte bulk download. The run then reports the stall as its error, and
// the bulk count must return to zero on this path too. stallCheck reaches the same verdict without
// a full run.
TEST_F(WarmProbeTest, DownloadPausingAfter100KiBStalls) {
    auto e = endpoint(pausing(102400));
    const PingResult r = test::await(WarmProbe::run(milliseconds(8000), {}, "DIRECT"));
    EXPECT_EQ(s(r.error.value_or("")), "stalled after 100 KB");
    EXPECT_EQ(WarmProbe::bulkInFlight(), 0);
    const std::optional<QString> verdict = test::await(WarmProbe::stallCheck("DIRECT"));
    EXPECT_EQ(s(verdict.value_or("none")), "stalled after 100 KB");
}

// An empty verdict means that the download flowed. The single logged request shows that stallCheck
// sends no warm-up; it asks for 256 KiB, twice the bulk check of a run.
TEST_F(WarmProbeTest, StallCheckOfAFlowingDownloadGivesNone) {
    auto e = endpoint();
    const std::optional<QString> verdict = test::await(WarmProbe::stallCheck("DIRECT"));
    EXPECT_FALSE(verdict) << s(*verdict);
    const auto requests = logged(*e, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].uri, "/__down?bytes=262144");
}

// The callbacks receive the bytes of each step, not a running total, so the test adds them up.
// Opening the link sends no request of its own: the four logged are rtt, drain, post, rtt, which
// puts the POST at index 2.
TEST_F(WarmProbeTest, LinkDrainsAndPostsWholeBodies) {
    auto e = endpoint();
    const ProbeLinkResult opened = test::await(WarmProbe::link("DIRECT"));
    ASSERT_TRUE(opened.link) << s(opened.error ? opened.error->text : "");
    ProbeLink& link = *opened.link;
    EXPECT_TRUE(test::await(link.rtt()));

    qint64 received = 0;
    EXPECT_TRUE(test::await(link.conn().drain(
        "/__down?bytes=1000000", [&](qint64 n) { received += n; }, [] { return false; })));
    EXPECT_EQ(received, 1000000);
    qint64 sent = 0;
    EXPECT_TRUE(test::await(link.conn().post(
        300000, [&](qint64 n) { sent += n; }, [] { return false; })));
    EXPECT_EQ(sent, 300000);
    EXPECT_TRUE(test::await(link.rtt()));  // the connection is still in step

    const auto requests = logged(*e, 4);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_GE(requests[2].bodyBytes, 300000);
    // The last rtt uses the connection of the first, so drain and post must read their replies to
    // the end; leftover bytes would be taken for the next reply.
    EXPECT_EQ(requests[0].connection, requests[3].connection);
    link.close();
    EXPECT_FALSE(test::await(link.rtt()));
}

TEST_F(WarmProbeTest, StopTestEndsAnUploadAndADownload) {
    auto e = endpoint();
    const ProbeLinkResult opened = test::await(WarmProbe::link("DIRECT"));
    ASSERT_TRUE(opened.link);
    qint64 sent = 0;
    // The stop test reads the same counter that the progress callback raises, so it turns true
    // once 100000 bytes are counted. post then returns false with part of the body unsent, and the
    // connection is closed, not reused.
    EXPECT_FALSE(test::await(opened.link->conn().post(
        5000000, [&](qint64 n) { sent += n; }, [&] { return sent >= 100000; })));
    EXPECT_LT(sent, 5000000);
    opened.link->close();
}

TEST_F(WarmProbeTest, AbortEndsAWaitAndLaterRequestsFailAtOnce) {
    auto e = endpoint(pausing(65536));
    const ProbeLinkResult opened = test::await(WarmProbe::link("DIRECT"));
    ASSERT_TRUE(opened.link);
    Conn& conn = opened.link->conn();
    qint64 received = 0;
    // The timer fires on this thread while await processes events. By then the endpoint has paused
    // after 65536 of 1000000 bytes, so abort() has to wake a wait that no further data would end.
    QTimer::singleShot(300, [&] { conn.abort(); });  // while the download waits for the rest
    EXPECT_FALSE(test::await(conn.drain(
        "/__down?bytes=1000000", [&](qint64 n) { received += n; }, [] { return false; })));
    EXPECT_GE(received, 65536);  // with the chunks' framing
    // The error is "closed" and not a timeout, although the request was allowed four seconds: an
    // aborted connection refuses new requests and does not wait.
    const Conn::Got got = test::await(conn.get(milliseconds(4000)));
    EXPECT_EQ(s(got.error.value_or("")), "closed");
    EXPECT_FALSE(test::await(conn.post(10, {}, {})));
    EXPECT_FALSE(test::await(conn.drain("/__down?bytes=10", {}, {})));
}

}  // namespace
}  // namespace harlix
