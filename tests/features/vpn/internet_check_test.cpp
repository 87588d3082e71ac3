// The connectivity probe against a real nginx with the test CA, directly and through a real local
// HTTP proxy (v2ray), and the check's sequence of probes, publications and its one recheck.
#include "features/vpn/internet_check.h"

#include "core/builtin_values.h"
#include "features/logs/log_buffer.h"

#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/tcp_listener.h"
#include "support/test_paths.h"
#include "support/v2ray_server.h"

#include <QCoro/QCoroTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;
using std::chrono::milliseconds;

// The Probe204 tests send real requests with _probe204 to an nginx server, a silent listener and a
// v2ray proxy, while the InternetCheckRun tests use no network and drive InternetCheck through a
// ScriptedHost. The scripted host hands out prepared answers, counts the probes and keeps what was
// published, so a whole run can be compared with a table row. Warnings are read from the shared
// log buffer, which has to be cleared before each counted run. One more test looks at the URL
// shipped with the application.
QString q(const std::string& s) { return QString::fromStdString(s); }

// googletest builds a new fixture object for every test, so each test has its own servers and its
// own nginx request log. The servers start as members, before SetUp, which only checks that they
// came up.
class Probe204 : public ::testing::Test {
protected:
    // Runs once, before the first fixture object and so before any probe of this suite. The
    // variable stays set for the rest of the process.
    static void SetUpTestSuite() { ::setenv("HARLIX_EXTRA_CA", t::fixture("tls/ca.pem").c_str(), 1); }

    // A failed ASSERT here makes googletest skip the test body, so no probe runs against a server
    // that did not start.
    void SetUp() override {
        t::qtApp();
        ASSERT_TRUE(nginx_.ok()) << nginx_.error();
        ASSERT_TRUE(silent_.ok()) << silent_.error();
        ASSERT_TRUE(proxy_.ok()) << proxy_.error();
    }

    // The certificate's name that only the proxy knows how to reach.
    std::string byName(const std::string& path) const {
        return "https://pinned.example.com:" + std::to_string(nginx_.port()) + path;
    }

    // /portal points to /generate_204 on purpose: a probe that followed the redirect would end at
    // a 204 and take the portal for internet.
    t::NginxServer nginx_{{t::NginxServer::tlsSite(R"(
        location = /generate_204 { return 204; }
        location = /ok { return 200 "fine\n"; }
        location = /portal { return 302 /generate_204; }
        location = /missing { return 404; }
    )")}};
    t::TcpListener silent_{"127.0.0.2"};  // takes the connection and stays silent
    // A local HTTP proxy that knows the certificate's name, as proxy mode's inbound would reach it.
    t::V2rayServer proxy_{nlohmann::json{
        {"log", {{"loglevel", "warning"}}},
        {"dns", {{"hosts", {{"pinned.example.com", "127.0.0.2"}}}}},
        {"inbounds", {{{"listen", "127.0.0.2"}, {"port", "@PORT0@"}, {"protocol", "http"}}}},
        {"outbounds", {{{"protocol", "freedom"}, {"settings", {{"domainStrategy", "UseIP"}}}}}}}};
};

TEST_F(Probe204, AnswersByStatusDirectAndThroughTheLocalProxy) {
    struct Case {
        const char* name;
        std::string url;
        bool viaProxy;
        bool expected;
    };
    // The cases run one after another, which gives the request log compared at the end a fixed
    // order.
    const std::string origin = nginx_.origin();
    const Case cases[] = {
        {"204 is internet", origin + "/generate_204", false, true},
        {"200 is internet too", origin + "/ok", false, true},
        {"a captive portal's 302 is not, and is not followed", origin + "/portal", false, false},
        {"any other code is not", origin + "/missing", false, false},
        {"a server that never answers the handshake is not",
         "https://127.0.0.2:" + std::to_string(silent_.port()) + "/generate_204", false, false},
        {"a name only the proxy can reach fails directly", byName("/generate_204"), false, false},
        {"through the local proxy the same name answers", byName("/generate_204"), true, true},
        {"through the local proxy 200 counts", byName("/ok"), true, true},
        {"through the local proxy a redirect still fails", byName("/portal"), true, false},
    };
    // Bounds the case of the silent server, which ends only when a limit runs out.
    const Probe204Limits shortLimits{milliseconds(2000), milliseconds(2000)};
    const QString proxyAddress = q(proxy_.address() + ":" + std::to_string(proxy_.port()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool got = t::await(
            _probe204(q(c.url), c.viaProxy ? std::optional(proxyAddress) : std::nullopt, shortLimits));
        EXPECT_EQ(got, c.expected);
    }
    // Followed redirects would show a second GET of /generate_204 after each /portal.
    const std::vector<std::string> expected{"GET /generate_204", "GET /ok", "GET /portal", "GET /missing",
                                            "GET /generate_204", "GET /ok", "GET /portal"};
    auto answered = [&] { return nginx_.requests(); };
    // The log may lag behind the answers, so it is polled until it is long enough; the full
    // comparison follows and also catches extra requests.
    t::pollUntil([&] { return answered().size() >= expected.size(); }, milliseconds(3000));
    // Nine cases leave seven requests: the silent listener is not nginx, and the direct probe by
    // name never reaches it.
    EXPECT_EQ(answered(), expected);
}

TEST_F(Probe204, LeavesNoConnectionOpen) {
    ASSERT_TRUE(t::await(_probe204(q(nginx_.origin() + "/generate_204"), std::nullopt)));
    const std::string port = std::to_string(nginx_.port());
    // Counts the established TCP sockets whose destination is nginx's port, which means the client
    // ends only; -H drops the heading, so each line is one socket. If nothing can be read the
    // result is -1 and not 0, so a failed command cannot pass for a closed connection.
    auto established = [&] {
        const std::string command = "ss -Htn state established '( dport = :" + port + " )' | wc -l";
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[32] = {};
        const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
        ::pclose(pipe);
        return read ? std::atoi(buffer) : -1;
    };
    // Polled, since a socket may take a moment to leave the established state after the probe has
    // returned.
    EXPECT_TRUE(t::pollUntil([&] { return established() == 0; }, milliseconds(2000)))
        << established() << " connections still open to nginx";
}

TEST(InternetCheckUrl, TheShippedValueIsAnHttpsUrl) {
    t::ScopedEnv none("HARLIX_BUILTIN", "");
    const auto url = BuiltinValues::fromFile(BuiltinValues::defaultPath()).text("internetCheckUrl");
    ASSERT_TRUE(url.has_value());
    const QUrl parsed(*url);
    EXPECT_EQ(parsed.scheme(), u"https");
    EXPECT_FALSE(parsed.host().isEmpty());
}

// A host whose probe answers from a script and which counts what the check did.
struct ScriptedHost {
    // Taken from the front, one per probe; once the script runs out, a probe answers false.
    std::deque<bool> answers;
    bool connected = true;
    bool dnsOnly = false;
    bool dropDuringProbe = false;  // the connection goes while the first probe runs
    int probes = 0;
    std::vector<bool> published;

    // The callbacks hold this, so the ScriptedHost must outlive the check made from it and must
    // not be moved in between. The tests declare it before the check for that reason.
    InternetCheck::Host host() {
        return InternetCheck::Host{[this] { return connected; }, [this] { return dnsOnly; },
                                   [this]() -> QCoro::Task<bool> {
                                       // Counted on entry, so a probe whose result is later thrown
                                       // away still counts.
                                       ++probes;
                                       auto pause = QCoro::sleepFor(milliseconds(5));
                                       co_await pause;
                                       // Drops the connection after the probe began but before its
                                       // answer arrives, so the check can notice only once the
                                       // probe is back.
                                       if (dropDuringProbe) connected = false;
                                       bool answer = false;
                                       if (!answers.empty()) {
                                           answer = answers.front();
                                           answers.pop_front();
                                       }
                                       co_return answer;
                                   },
                                   [this](bool ok) { published.push_back(ok); }};
    }
};

// Short enough to keep the runs quick, yet real waits, during which another run can overtake.
const InternetCheckWaits kQuick{milliseconds(20), milliseconds(20), milliseconds(20)};

// Counts every matching line in the buffer, so the caller clears it before the run it wants to
// measure.
int warningsLogged() {
    LogBuffer::current()->flushNow();
    int n = 0;
    for (const LogEntry& e : *LogBuffer::current()->state())
        if (e.level == LogLevel::warn &&
            e.text == QStringLiteral("Connected, but no internet passes the tunnel"))
            ++n;
    return n;
}

TEST(InternetCheckRun, ProbesPublishesAndRechecksOnce) {
    struct Case {
        const char* name;
        std::deque<bool> answers;
        bool dnsOnly;
        std::vector<bool> published;
        int probes;
        int warnings;
    };
    // A round publishes true at its first good probe, or false with one warning after two bad
    // ones; a failed round is followed by a single further round. With false, false, true the
    // first two probes publish false and warn once, and the third publishes true without a fourth
    // probe. Four bad answers give two rounds, two warnings and then an end.
    const Case cases[] = {
        {"a first good probe publishes true after one probe", {true}, false, {true}, 1, 0},
        {"a failed first and a good second publish true", {false, true}, false, {true}, 2, 0},
        {"two failures publish false, then one recheck fails again",
         {false, false, false, false},
         false,
         {false, false},
         4,
         2},
        {"a recheck that passes publishes true after the false",
         {false, false, true},
         false,
         {false, true},
         3,
         1},
        {"a DNS-only connection is never probed", {true}, true, {}, 0, 0},
    };
    t::qtApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogBuffer::current()->clear();
        ScriptedHost scripted;
        scripted.answers = c.answers;
        scripted.dnsOnly = c.dnsOnly;
        auto check = InternetCheck::create(scripted.host(), kQuick);
        // The run's task covers the recheck too, so the counts can be compared as soon as it
        // finishes.
        t::await(check->run());
        EXPECT_EQ(scripted.published, c.published);
        EXPECT_EQ(scripted.probes, c.probes);
        EXPECT_EQ(warningsLogged(), c.warnings);
    }
}

TEST(InternetCheckRun, PublishesNothingOnceNoLongerCurrent) {
    t::qtApp();
    {
        SCOPED_TRACE("the connection drops while the probe runs");
        ScriptedHost scripted;
        scripted.answers = {true};
        // The probe answers true, so an empty list shows that the result was dropped because the
        // connection had gone.
        scripted.dropDuringProbe = true;
        auto check = InternetCheck::create(scripted.host(), kQuick);
        t::await(check->run());
        EXPECT_EQ(scripted.probes, 1);
        EXPECT_TRUE(scripted.published.empty());
    }
    {
        SCOPED_TRACE("a newer check overtakes an older one waiting to probe");
        ScriptedHost scripted;
        scripted.answers = {true, true};
        auto check = InternetCheck::create(scripted.host(), kQuick);
        // Both runs start before either is awaited. The older is still in its first wait when the
        // newer begins, and it ends without a probe.
        auto older = check->run();
        auto newer = check->run();
        t::await(std::move(newer));
        t::await(std::move(older));
        EXPECT_EQ(scripted.probes, 1);
        // The script holds a second true, so a probe by the older run would show up here as a
        // second entry.
        EXPECT_EQ(scripted.published, std::vector<bool>{true});
        // Each run raises the generation by one, and this is how an older run can tell that it is
        // no longer current.
        EXPECT_EQ(check->generation(), 2);
    }
    {
        SCOPED_TRACE("overtaking stops a pending recheck");
        ScriptedHost scripted;
        scripted.answers = {false, false, true};
        // The long third wait keeps the recheck pending while the test overtakes it.
        auto check = InternetCheck::create(
            scripted.host(), InternetCheckWaits{milliseconds(10), milliseconds(10), milliseconds(300)});
        auto running = check->run();
        // The closure is a temporary that lives until this whole statement ends, so its captures
        // stay valid while the coroutine is suspended.
        ASSERT_TRUE(t::await([&]() -> QCoro::Task<bool> {
            while (scripted.published.empty()) {
                auto pause = QCoro::sleepFor(milliseconds(5));
                co_await pause;
            }
            co_return true;
        }()));
        // Called after false was published and within the 300 ms before the recheck. The third
        // answer, true, stays in the script: two probes, one publication.
        check->overtake();
        t::await(std::move(running));
        EXPECT_EQ(scripted.published, std::vector<bool>{false});
        EXPECT_EQ(scripted.probes, 2);
    }
}

}  // namespace
}  // namespace harlix
