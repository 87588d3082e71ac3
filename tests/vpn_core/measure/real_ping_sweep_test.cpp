// The sweep's passes with scripted probes, and the TCP pre-check against real sockets.
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/parse/config_parser.h"

#include "support/qt_app.h"
#include "support/standin_engine.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

// Per index, the value of each attempt in turn (none: a failure); the calls and reports seen.
struct Script {
    std::map<int, std::vector<std::optional<int>>> attempts;
    std::map<int, int> allowed;              // attempts of an index; 3 when not listed
    std::vector<std::pair<int, int>> calls;  // (index, attempt number)
    std::vector<std::pair<int, std::optional<int>>> reports;
    std::vector<std::string> order;  // "probe i", "report i", "pinged"
    int inFlight = 0;
    int mostInFlight = 0;
    int stopAfterReports = -1;  // the sweep is stopped once this many reports came
};

QCoro::Task<std::optional<int>> scriptedProbe(std::shared_ptr<Script> s, int index) {
    int attempt = 0;
    for (const auto& [i, n] : s->calls)
        if (i == index) ++attempt;
    s->calls.emplace_back(index, attempt + 1);
    s->order.push_back("probe " + std::to_string(index));
    ++s->inFlight;
    s->mostInFlight = std::max(s->mostInFlight, s->inFlight);
    co_await QCoro::sleepFor(2ms);
    --s->inFlight;
    const auto& values = s->attempts[index];
    co_return static_cast<std::size_t>(attempt) < values.size() ? values[static_cast<std::size_t>(attempt)]
                                                                : std::nullopt;
}

void sweep(const std::shared_ptr<Script>& s, int count, bool withPinged = true) {
    auto attemptsFor = [s](int i) { return s->allowed.count(i) ? s->allowed[i] : 3; };
    auto pinged = [s] { s->order.push_back("pinged"); };
    auto report = [s](int i, std::optional<int> v) {
        s->reports.emplace_back(i, v);
        s->order.push_back("report " + std::to_string(i));
    };
    auto probe = [s](int i) { return scriptedProbe(s, i); };
    auto stopped = [s] {
        return s->stopAfterReports >= 0 && static_cast<int>(s->reports.size()) >= s->stopAfterReports;
    };
    test::await(RealPing::sweepWithRetry(
        count, attemptsFor, withPinged ? std::function<void()>(pinged) : nullptr, report, probe, stopped));
}

// A probe that has its value without waiting, as a connect to a nearby server can.
QCoro::Task<std::optional<int>> probeAtOnce(int index) { co_return index + 1; }

class RealPingSweepTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
};

TEST_F(RealPingSweepTest, EachIndexIsReportedOnceAfterItsLastAttempt) {
    auto s = std::make_shared<Script>();
    s->attempts = {
        {0, {40}}, {1, {std::nullopt, 55}}, {2, {}}, {3, {std::nullopt, std::nullopt, 70}}, {4, {}}};
    s->allowed[4] = 1;  // failed recently
    sweep(s, 5);

    struct Expected {
        const char* name;
        int index;
        std::optional<int> value;
        int attempts;
    };
    const Expected expected[] = {
        {"success at once", 0, 40, 1},
        {"success on the second pass", 1, 55, 2},
        {"failure on all three passes", 2, std::nullopt, 3},
        {"success on the third pass", 3, 70, 3},
        {"one attempt after a recent failure", 4, std::nullopt, 1},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        int reported = 0;
        for (const auto& [i, v] : s->reports)
            if (i == e.index) {
                ++reported;
                EXPECT_EQ(v, e.value);
            }
        EXPECT_EQ(reported, 1);
        int calls = 0;
        for (const auto& [i, n] : s->calls)
            if (i == e.index) ++calls;
        EXPECT_EQ(calls, e.attempts);
    }
    // The second pass takes the failures in ascending order, after onPinged.
    const auto pinged = std::find(s->order.begin(), s->order.end(), "pinged");
    ASSERT_NE(pinged, s->order.end());
    EXPECT_EQ(std::count(s->order.begin(), s->order.end(), "pinged"), 1);
    std::vector<std::string> afterPinged(pinged + 1, s->order.end());
    EXPECT_EQ(afterPinged, (std::vector<std::string>{"probe 1", "probe 2", "probe 3", "report 1", "probe 2",
                                                     "probe 3", "report 2", "report 3"}));
}

TEST_F(RealPingSweepTest, AtMostTenProbesRunAtOnceAndPingedComesAlsoWhenNothingFailed) {
    auto s = std::make_shared<Script>();
    for (int i = 0; i < 37; ++i) s->attempts[i] = {i + 1};
    sweep(s, 37);
    EXPECT_EQ(s->mostInFlight, RealPing::kWorkers);
    EXPECT_EQ(s->reports.size(), 37u);
    EXPECT_EQ(s->order.back(), "pinged");

    auto few = std::make_shared<Script>();
    for (int i = 0; i < 3; ++i) few->attempts[i] = {std::nullopt};
    sweep(few, 3);
    EXPECT_EQ(few->mostInFlight, 3) << "a pass starts no more workers than it has indices";
}

// Probes that end at once still leave the loop its turns: a timer due now fires while the sweep
// goes on, not after its last report.
TEST_F(RealPingSweepTest, ProbesThatEndAtOnceLeaveTheLoopItsTurns) {
    constexpr int kCount = 200;
    int reports = 0;
    int reportsWhenTheTimerFired = -1;
    QObject context;
    QTimer::singleShot(0, &context, [&] { reportsWhenTheTimerFired = reports; });
    test::await(RealPing::sweepWithRetry(
        kCount, [](int) { return 3; }, nullptr, [&reports](int, std::optional<int>) { ++reports; },
        probeAtOnce, [] { return false; }));
    EXPECT_EQ(reports, kCount);
    EXPECT_GE(reportsWhenTheTimerFired, 0);
    EXPECT_LT(reportsWhenTheTimerFired, RealPing::kWorkers * 2);
}

TEST_F(RealPingSweepTest, AStoppedSweepReportsNothingMoreAndSkipsPinged) {
    auto s = std::make_shared<Script>();
    for (int i = 0; i < 30; ++i) s->attempts[i] = {5};
    s->stopAfterReports = 12;
    sweep(s, 30);
    // The workers that were measuring when it stopped drop their values.
    EXPECT_EQ(s->reports.size(), 12u);
    EXPECT_EQ(std::count(s->order.begin(), s->order.end(), "pinged"), 0);
    EXPECT_LT(s->calls.size(), 30u) << "indices nobody took are never probed";

    auto none = std::make_shared<Script>();
    sweep(none, 0);
    EXPECT_TRUE(none->order.empty()) << "an empty sweep does nothing, not even onPinged";
}

QCoro::Task<std::optional<int>> slowValue(std::chrono::milliseconds after, int value) {
    co_await QCoro::sleepFor(after);
    co_return value;
}

TEST_F(RealPingSweepTest, ARaceAgainstTheTokenGivesNoneTheMomentItIsCancelled) {
    PingCancelToken quick;
    EXPECT_EQ(test::await(RealPing::_raceCancel(slowValue(1ms, 7), quick)), 7);

    PingCancelToken token;
    QTimer::singleShot(10, [token]() mutable { token.cancel(); });
    EXPECT_EQ(test::await(RealPing::_raceCancel(slowValue(10s, 7), token)), std::nullopt);
    EXPECT_EQ(test::await(RealPing::_raceCancel(slowValue(1ms, 8), token)), std::nullopt)
        << "a cancelled token gives none even for a value that comes";
}

struct PrecheckCase {
    std::string name;
    QString link;
    bool applies;
};

TEST_F(RealPingSweepTest, ThePrecheckIsForTcpKindsWithoutChainsOrQuic) {
    const PrecheckCase cases[] = {
        {"vless", "vless://11111111-2222-3333-4444-555555555555@198.51.100.7:443?security=none#a", true},
        {"trojan", "trojan://pw@198.51.100.7:443#t", true},
        {"shadowsocks", "ss://YWVzLTI1Ni1nY206cHc=@198.51.100.7:8388#s", true},
        {"socks", "socks5://u:p@198.51.100.7:1080#s", true},
        {"http", "http://u:p@198.51.100.7:8080#h", true},
        {"vless over h3 alpn",
         "vless://11111111-2222-3333-4444-555555555555@198.51.100.7:443?security=tls&alpn=h3#q", false},
        {"hysteria2 is UDP", "hysteria2://pw@198.51.100.7:443#h", false},
        {"tuic is UDP", "tuic://11111111-2222-3333-4444-555555555555:pw@198.51.100.7:443#t", false},
        {"wireguard is UDP",
         "wireguard://aGVsbG8taGVsbG8taGVsbG8taGVsbG8taGVsbG8tMTI=@198.51.100.7:51820?publickey="
         "aGVsbG8taGVsbG8taGVsbG8taGVsbG8taGVsbG8tMTI%3D&address=10.0.0.2%2F32#w",
         false},
        {"no link at all", "not a link", false},
    };
    for (const PrecheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RealPing::tcpPrecheckApplies(ConfigParser::parse(c.link)), c.applies);
    }
    ProxyProfile chained = *ConfigParser::parse(cases[0].link);
    chained.supportOutbounds.push_back(Json::object());
    EXPECT_FALSE(RealPing::tcpPrecheckApplies(chained)) << "a detour chain";
    ProxyProfile raw = *ConfigParser::parse(cases[0].link);
    raw.rawOutbound = Json::object();
    EXPECT_FALSE(RealPing::tcpPrecheckApplies(raw)) << "a raw engine outbound";
}

TEST_F(RealPingSweepTest, OnlyRefusedAndTimedOutConnectionsAreDefinitive) {
    struct Case {
        std::string name;
        DialError error;
        bool definitive;
    };
    const Case cases[] = {
        {"refused on Linux", {"whatever", 111}, true},
        {"refused on macOS", {"whatever", 61}, true},
        {"refused on Windows", {"whatever", 10061}, true},
        {"timed out on Linux", {"whatever", 110}, true},
        {"timed out on macOS", {"whatever", 60}, true},
        {"timed out on Windows", {"whatever", 10060}, true},
        {"refused in the text alone", {"Connection REFUSED by peer", 0}, true},
        {"timed out in the text alone", {"connect Timed Out", 0}, true},
        {"unreachable network", {"Network is unreachable (203.0.113.9:443)", 101}, false},
        {"a failed look-up", {"Host not found (x.invalid)", 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RealPing::isDefinitiveTcpFailure(c.error), c.definitive) << c.name;
    }
}

TEST_F(RealPingSweepTest, PrivateAddressesAreNeverPrechecked) {
    struct Case {
        std::string address;
        bool looksPrivate;
    };
    const Case cases[] = {
        {"127.0.0.1", false},   {"::1", false},         {"169.254.1.1", true},   {"fe80::1", true},
        {"172.19.0.2", true},   {"198.18.0.5", true},   {"fc00::1", true},       {"fdff::1", true},
        {"fe00::1", false},     {"0.1.2.3", true},      {"10.9.9.9", true},      {"172.16.0.1", true},
        {"172.31.255.1", true}, {"172.32.0.1", false},  {"172.15.0.1", false},   {"192.168.3.3", true},
        {"192.169.0.1", false}, {"100.64.0.1", true},   {"100.127.255.1", true}, {"100.128.0.1", false},
        {"8.8.8.8", false},     {"203.0.113.7", false}, {"2001:db8::1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealPing::_looksPrivate(QHostAddress(QString::fromStdString(c.address))), c.looksPrivate)
            << c.address;
}

TEST_F(RealPingSweepTest, TheTcpPrecheckFailsOnlyServersThatRefuse) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int open = ntohs(addr.sin_port);
    const int closed = test::freeLoopbackPort();

    struct Case {
        std::string name;
        QString server;
        int port;
        bool reachable;
    };
    const Case cases[] = {
        {"a listening server", "127.0.0.1", open, true},
        {"a refusing server", "127.0.0.1", closed, false},
        {"a name that does not resolve is a doubt", "no-such-host.invalid", closed, true},
        {"a private address is never dialled", "10.255.255.1", closed, true},
        {"a name resolving to loopback is dialled", "localhost", closed, false},
    };
    for (const Case& c : cases) {
        ProxyProfile p;
        p.type = ProxyType::trojan;
        p.server = c.server;
        p.port = c.port;
        EXPECT_EQ(test::await(RealPing::tcpReachable(p)), c.reachable) << c.name;
    }
    ::close(listener);
}

}  // namespace
}  // namespace harlix
