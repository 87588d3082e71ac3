// Sweeps through the measuring engine, for real: the stand-in engine started by the app's own code,
// the speed-test endpoint (nginx with its JavaScript module over TLS), v2ray's SOCKS inbound with a
// password, tinyproxy with Basic credentials, a plain listener for protocols the stand-in cannot
// speak, dnsmasq for DNS entries, and addresses that never answer, all in one network namespace
// that the test's event loop thread has entered.
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/sweep_runner.h"
#include "vpn_core/measure/tcping.h"

#include "vpn_core/runtime/live_wg_keys.h"
#include "vpn_core/runtime/proxy_mode_info.h"

#include "support/closing_listener.h"
#include "support/dnsmasq_server.h"
#include "support/fake_vpn_core.h"
#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/speed_host.h"
#include "support/standin_engine.h"
#include "support/tinyproxy_server.h"
#include "support/v2ray_server.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Everything the sweeps reach, made once for the whole program: the engine's program and the
// namespace its children are forked into stay with the process.
struct World {
    test::TempDir dir{"harlix-sweep"};
    test::NetNamespace ns{"sweep"};
    std::unique_ptr<test::ThreadInNamespace> inside;
    std::unique_ptr<test::NjsSpeedEndpoint> endpoint;
    std::unique_ptr<test::V2rayServer> socks;
    std::unique_ptr<test::TinyproxyServer> proxy;
    std::unique_ptr<test::ClosingListener> plain;
    std::unique_ptr<test::DnsmasqServer> dns;
    // Empty when everything came up. SetUp asserts on it before a test touches the servers, since
    // a failed step leaves the pointers of the servers after it null.
    std::string error;
};

// Set by the first call of world() and never freed. It exists beside the static pointer inside
// world() because the exit handler must reach the World without being able to start making one.
World* madeWorld = nullptr;

// The world stays with the process, but its namespace's name would outlive it.
void forgetWorldsNamespace() {
    if (!madeWorld) return;
    // Runs at exit from the process itself. The directory under /etc/netns is where ip netns looks
    // for a namespace's own files, such as its hosts file, and deleting the namespace does not
    // remove it.
    test::runProgram({"ip", "netns", "del", madeWorld->ns.name()});
    std::filesystem::remove_all("/etc/netns/" + madeWorld->ns.name());
}

// The static's initializer makes the World once, on the first call. It returns early on the first
// failed step of the namespace, with error set and the servers still null, so a caller has to look
// at error before it dereferences one of them.
World& world() {
    static World* w = [] {
        auto* made = new World;
        const auto builtin = made->dir / "builtin.json";
        // The unnamed stream is closed at the end of this statement, so the file is complete on
        // disk before the variable that names it is set.
        std::ofstream(builtin) << json{{"speedTestHost", test::kSpeedHost}}.dump();
        ::setenv("HARLIX_BUILTIN", builtin.c_str(), 1);
        ::setenv("HARLIX_EXTRA_CA", test::fixture("tls/ca.pem").c_str(), 1);
        // The stand-in carries the protocols it cannot speak, so a plain listener stands for a
        // VLESS server.
        std::filesystem::create_directories(made->dir / "engine");
        // The settings file is written next to the installed program, in the same directory. The
        // trace variable set below names the file that traceLines() reads back.
        const auto engine = test::installStandin(made->dir / "engine");
        std::ofstream(made->dir / "engine" / "standin.json") << json{{"carry_unspoken", true}}.dump();
        ::setenv("TOLMAR_SINGBOX", engine.c_str(), 1);
        ::setenv("SINGBOX_STANDIN_TRACE", (made->dir / "trace.jsonl").c_str(), 1);
        test::qtApp();
        if (!made->ns.ok() || !made->ns.ip({"link", "set", "lo", "up"}) ||
            !made->ns.ip({"route", "add", "10.98.0.0/16", "dev", "lo"})) {
            made->error = made->ns.error();
            return made;
        }
        // Connections to 10.98/16 are routed but never answered.
        const test::RunResult drop = made->ns.run(
            {"nft", "-f", "-"},
            "table inet void {\n  chain out {\n    type filter hook output priority 0; policy accept;\n"
            "    ip daddr 10.98.0.0/16 drop\n  }\n}\n");
        // The slow entries depend on this rule: a silent drop makes a connection wait for its
        // time-out, where a reject would end it at once. Without the rule the World counts as
        // failed.
        if (drop.code != 0) {
            made->error = "nft: " + drop.errors;
            return made;
        }
        // The speed-test host's name resolves to loopback inside the namespace, so a request made
        // by name stays there and no outside DNS is asked.
        made->ns.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        // This has to come before the servers. V2rayServer, ClosingListener and freeLoopbackPort()
        // are given no namespace, so they use the one that the calling thread is in.
        made->inside = std::make_unique<test::ThreadInNamespace>(made->ns);
        if (!made->inside->ok()) {
            made->error = made->inside->error();
            return made;
        }
        made->endpoint =
            std::make_unique<test::NjsSpeedEndpoint>(made->ns, test::NjsSpeedEndpoint::Options{});
        // The user and password here must match those in the first link of mixedList(). The
        // outbound of type freedom connects straight to whatever target the client asks for.
        made->socks = std::make_unique<test::V2rayServer>(
            json{{"inbounds",
                  {{{"listen", "127.0.0.1"},
                    {"port", "@PORT0@"},
                    {"protocol", "socks"},
                    {"settings", {{"auth", "password"}, {"accounts", {{{"user", "su"}, {"pass", "sp"}}}}}}}}},
                 {"outbounds", {{{"protocol", "freedom"}}}}},
            "127.0.0.1");
        // The credentials tu and tp are repeated in the second link of mixedList(); change both
        // together.
        made->proxy = std::make_unique<test::TinyproxyServer>(
            made->ns, test::TinyproxyServer::Options{"127.0.0.1", test::freeLoopbackPort(), "tu", "tp"});
        made->plain = std::make_unique<test::ClosingListener>();
        made->dns = std::make_unique<test::DnsmasqServer>(
            std::vector<test::DnsmasqServer::Record>{{"known.test", "10.7.0.1"}}, "127.0.0.1", &made->ns);
        // All four servers exist at this point, so each can be asked. The checks overwrite one
        // another: when several failed, the text of the last one is what the tests show.
        if (!made->endpoint->ok()) made->error = made->endpoint->error();
        if (!made->socks->ok()) made->error = made->socks->error();
        if (!made->proxy->ok()) made->error = made->proxy->error();
        if (!made->dns->ok()) made->error = made->dns->error();
        return made;
    }();
    // The handler is registered once, on the first return, and also for a World that carries an
    // error, so that the name of a half-made namespace goes away too.
    if (!madeWorld) {
        madeWorld = w;
        std::atexit(forgetWorldsNamespace);
    }
    return *w;
}

// Reads the whole file from its start on each call, and gives an empty list when there is no file
// yet. Sweeps share the one trace, so a test notes the number of lines before its sweep and looks
// only at those past it.
std::vector<json> traceLines() {
    std::vector<json> lines;
    std::ifstream in(world().dir / "trace.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

// Trace lines of connections the engine carried for user u<index>.
int forwardsFor(const std::vector<json>& lines, int index) {
    // The index is the link's position in the list given to that sweep, which need not be its
    // position in mixedList(). The user is compared whole, so index 3 matches u3 and not u30, and
    // a line without one of the two keys counts as no match.
    int n = 0;
    for (const json& l : lines)
        if (l.value("kind", "") == "forward" && l.value("user", "") == "u" + std::to_string(index)) ++n;
    return n;
}

// One link of the mixed list. The flag reachable says whether a sweep has to give a delay for it,
// with or without an engine.
struct Entry {
    std::string name;
    QString link;
    bool reachable;
};

QString port(int p) { return QString::number(p); }

// The order is part of the contract: tests pick entries by number, and expect users u0 to u2 and
// the outbound dns_6 from the positions here. Add new entries at the end.
std::vector<Entry> mixedList() {
    World& w = world();
    // A port that was free a moment ago and that nobody listens on, so connecting to it is refused
    // at once instead of timing out. It is picked anew on each call, so the two closed links can
    // differ between calls.
    const QString closed = port(test::freeLoopbackPort());
    const QString uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    return {
        {"socks with a password", "socks5://su:sp@127.0.0.1:" + port(w.socks->port()) + "#s", true},
        {"http proxy with Basic credentials",
         "http://tu:tp@127.0.0.1:" + port(w.proxy->options().port) + "#h", true},
        {"vless to a plain listener",
         "vless://" + uuid + "@127.0.0.1:" + port(w.plain->port()) + "?security=none&type=tcp#v", true},
        {"vless to a closed port", "vless://" + uuid + "@127.0.0.1:" + closed + "?security=none&type=tcp#c",
         false},
        {"trojan to a closed port", "trojan://pw@127.0.0.1:" + closed + "?security=none#t", false},
        {"DNS over UDP, measured directly", "dns://127.0.0.1:" + port(w.dns->port()), true},
        {"DNS over TCP, through the engine", "dns://127.0.0.1:" + port(w.dns->port()) + "?type=tcp", true},
    };
}

class PingSweepTest : public ::testing::Test {
protected:
    // These settings are static and outlast a test, so each test starts by putting them back, even
    // after one that stopped halfway. Stored stall verdicts are not cleared here; a test that
    // counts stall checks calls forgetStallChecks() itself.
    void SetUp() override {
        ASSERT_TRUE(world().error.empty()) << world().error;
        PingService::setTimeout(3s);
        PingService::setEnginePeriods(PingEnginePeriods{});
        RealPing::setFailBackoff(120s);
        RealPing::setStallTtl(300s);
    }
};

// What the callbacks of one batch delivered, in order of arrival. The pairs start with the link's
// index; vectors rather than maps keep a second report for the same index visible. The counter
// pinged is raised by the batch's announcement that its first pass is over.
struct Reports {
    std::vector<std::pair<int, std::optional<int>>> results;
    std::vector<std::pair<int, QString>> stalls;
    int pinged = 0;
};

// Runs the event loop until the batch is done. The callbacks can hold r by reference only because
// this call does not return before then; sweepInto() is for batches that run on beside other work.
RealPing::Delays sweep(const QStringList& links, Reports& r, PingCancelToken token = {}) {
    return test::await(RealPing::pingBatch(
        links, token, [&r](int i, std::optional<int> ms) { r.results.emplace_back(i, ms); },
        [&r](int i, QString v) { r.stalls.emplace_back(i, v); }, [&r] { ++r.pinged; }));
}

TEST_F(PingSweepTest, ReachableEntriesGetDelaysAndRefusingOnesNeverReachTheEngine) {
    const std::vector<Entry> entries = mixedList();
    QStringList links;
    for (const Entry& e : entries) links.append(e.link);
    // The number of trace lines before the sweep. Everything past it belongs to this sweep, which
    // is what lets the u<index> users of earlier sweeps be told apart from these.
    const std::size_t traced = traceLines().size();
    Reports r;
    const RealPing::Delays delays = sweep(links, r);
    const std::vector<json> all = traceLines();
    const std::vector<json> lines(all.begin() + static_cast<long>(traced), all.end());

    ASSERT_EQ(delays.size(), entries.size());
    EXPECT_EQ(r.pinged, 1);
    // This count and the search by index below work together: seven reports with each of the seven
    // indexes found among them leave no room for a duplicate or a missing one.
    EXPECT_EQ(r.results.size(), entries.size()) << "each entry is reported once";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(delays[i].has_value(), e.reachable);
        // A round trip over loopback can take less than a millisecond, yet a delay that was
        // measured must not come out as 0.
        if (delays[i]) {
            EXPECT_GE(*delays[i], 1);
        }
        const int index = static_cast<int>(i);
        const auto reported = std::find_if(r.results.begin(), r.results.end(),
                                           [index](const auto& p) { return p.first == index; });
        ASSERT_NE(reported, r.results.end());
        EXPECT_EQ(reported->second, delays[i]);
        // Holds for entries 3 and 4, whose port refuses. Had the engine been asked to carry them,
        // the trace would have a forward line for u3 or u4.
        if (!e.reachable) {
            EXPECT_EQ(forwardsFor(lines, index), 0) << "the TCP pre-check spared the engine";
        }
    }
    // At least one and not exactly one, because an entry can be carried more than once in a sweep,
    // for instance by the stall check that follows its measurement.
    for (int proxied : {0, 1, 2}) {
        EXPECT_GE(forwardsFor(lines, proxied), 1) << "index " << proxied;
    }
    bool tcpQuery = false;
    for (const json& l : lines)
        tcpQuery = tcpQuery || (l.value("kind", "") == "dns" && l.value("outbound", "") == "dns_6");
    EXPECT_TRUE(tcpQuery) << "the TCP DNS entry went through /dns/query to its own server";
    EXPECT_FALSE(PingService::controllerPort()) << "the sweep stops its engine run";
}

// An engine program that waits before it runs the stand-in, or that never runs it, so that the
// sweep's pre-checks go on while its engine is starting.
std::filesystem::path lateEngine(const std::string& name, bool comesUp) {
    const std::filesystem::path path = world().dir / name;
    const std::string standin = std::getenv("TOLMAR_SINGBOX");
    std::ofstream(path) << "#!/bin/sh\nsleep 0.5\n"
                        << (comesUp ? "exec '" + standin + "' \"$@\"\n" : "exec sleep 30\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Both cases expect the same delays, whether they come from the late engine or from the direct
// batch after a failed start. What differs is the announcement of the first pass and, for the
// engine that came up, its trace.
TEST_F(PingSweepTest, PreChecksMadeWhileTheEngineStartsKeepRefusingServersFromIt) {
    struct Case {
        std::string name;
        bool comesUp;
        int pinged;  // the direct batch that follows a failed start announces no first pass
    };
    const Case cases[] = {{"an engine late to come up", true, 1}, {"an engine that never answers", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path program = lateEngine("late-" + std::to_string(c.pinged), c.comesUp);
        const test::ScopedEnv engine("TOLMAR_SINGBOX", program.string());
        PingEnginePeriods periods;
        periods.apiLimit = 1500ms;
        periods.retryPause = 10ms;
        periods.exitGrace = 200ms;
        PingService::setEnginePeriods(periods);
        const std::vector<Entry> entries = mixedList();
        QStringList links;
        for (const Entry& e : entries) links.append(e.link);
        const std::size_t traced = traceLines().size();
        Reports r;
        const RealPing::Delays delays = sweep(links, r);
        const std::vector<json> all = traceLines();
        const std::vector<json> lines(all.begin() + static_cast<long>(traced), all.end());

        EXPECT_EQ(r.pinged, c.pinged);
        EXPECT_EQ(r.results.size(), entries.size()) << "each entry is reported once, after the start";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(entries[i].name);
            EXPECT_EQ(delays[i].has_value(), entries[i].reachable);
            if (!entries[i].reachable) {
                EXPECT_EQ(forwardsFor(lines, static_cast<int>(i)), 0);
            }
        }
        if (c.comesUp) {
            EXPECT_GE(forwardsFor(lines, 0), 1) << "the engine measured what the pre-check let through";
        }
        EXPECT_FALSE(PingService::controllerPort());
    }
    PingService::setEnginePeriods(PingEnginePeriods{});
}

// Stall-check downloads the endpoint has answered so far.
int stallDownloads() {
    // Counts over the endpoint's whole life, so only the difference between two calls says
    // something about one sweep. The address is compared whole, and downloads of another size are
    // left out.
    int n = 0;
    for (const test::NjsSpeedEndpoint::Request& r : world().endpoint->requests())
        if (r.uri == "/__down?bytes=262144") ++n;
    return n;
}

TEST_F(PingSweepTest, AStallCheckThatFoundNoStallIsKeptUntilItIsForgotten) {
    const std::vector<Entry> entries = mixedList();
    // Three entries with an outbound and one, the DNS entry over UDP, without. All four get a
    // delay but only the first three can be checked for stalls, hence 3 downloads in the first
    // case.
    const QStringList links = {entries[0].link, entries[1].link, entries[2].link, entries[5].link};
    // Earlier tests in the same process may have swept these very links. A verdict kept from them
    // would make the first case see fewer than 3 downloads.
    RealPing::forgetStallChecks(links);
    struct Case {
        std::string name;
        QStringList forget;
        int downloads;  // new stall checks
    };
    // The order matters: the second case lives on the verdicts of the first, and the third forgets
    // one of them and keeps the other two.
    const Case cases[] = {
        {"every measured entry with an outbound is checked", {}, 3},
        {"a second sweep reuses the verdicts", {}, 0},
        {"a forgotten link is checked afresh", {links[1]}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealPing::forgetStallChecks(c.forget);
        const int before = stallDownloads();
        Reports r;
        const RealPing::Delays delays = sweep(links, r);
        for (const std::optional<int>& d : delays) EXPECT_TRUE(d.has_value());
        EXPECT_TRUE(r.stalls.empty()) << "the endpoint does not stall";
        // Gives the endpoint's record up to 3 s to show the expected requests. With 0 expected
        // this passes at once, and the exact comparison after it is what catches a download too
        // many.
        EXPECT_TRUE(test::pollUntil([&] { return stallDownloads() - before >= c.downloads; }, 3s));
        EXPECT_EQ(stallDownloads() - before, c.downloads);
    }
}

TEST_F(PingSweepTest, AServerThatFailedLessThanTheBackoffAgoGetsOneAttempt) {
    // No route answers inside the namespace for this address, and a private address skips the
    // pre-check, so every attempt reaches the engine and leaves a trace line.
    const QString dead = QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@10.97.0.1:443?security=none&type=tcp#dead");
    // Goes first in the list, which makes the dead link index 1 and its trace user u1.
    const QString good = mixedList()[0].link;
    struct Case {
        std::string name;
        std::chrono::milliseconds backoff;
        int attempts;
    };
    // The cases build on each other. The first leaves a fresh failure behind, the second finds it
    // within the 120 s, and with a backoff of 0 ms in the third that same kind of failure already
    // counts as old.
    const Case cases[] = {
        {"a first sweep tries three times", 120s, 3},
        {"a sweep right after tries once", 120s, 1},
        {"once the backoff has passed, three times again", 0ms, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealPing::setFailBackoff(c.backoff);
        const std::size_t traced = traceLines().size();
        Reports r;
        const RealPing::Delays delays = sweep({good, dead}, r);
        const std::vector<json> all = traceLines();
        const std::vector<json> lines(all.begin() + static_cast<long>(traced), all.end());
        EXPECT_TRUE(delays[0].has_value());
        EXPECT_FALSE(delays[1].has_value());
        EXPECT_EQ(forwardsFor(lines, 1), c.attempts);
        EXPECT_EQ(r.results.size(), 2u);
    }
}

// Slow entries: the engine's connection to them waits until its own time-out.
QStringList slowLinks(int count) {
    QStringList links;
    for (int i = 0; i < count; ++i)
        links.append(
            QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.98.0.%1:443?security=none#s%1")
                .arg(i + 1));
    return links;
}

QCoro::Task<void> sweepInto(QStringList links, PingCancelToken token, std::shared_ptr<Reports> r,
                            std::shared_ptr<std::optional<RealPing::Delays>> out) {
    // The caller goes on while this is suspended, so the links are held by value and the callbacks
    // share ownership of the reports. The optional stays empty until the batch has returned, which
    // lets a test tell an unfinished batch from one without delays.
    auto sweeping = RealPing::pingBatch(
        links, token, [r](int i, std::optional<int> ms) { r->results.emplace_back(i, ms); },
        [r](int i, QString v) { r->stalls.emplace_back(i, v); }, [r] { ++r->pinged; });
    *out = co_await sweeping;
}

QCoro::Task<PingResult> pingOneLater(std::chrono::milliseconds after, QString link) {
    // The link is taken by value because it is used only after this pause, when a reference to a
    // caller's temporary could be gone.
    co_await QCoro::sleepFor(after);
    auto pinging = RealPing::pingOne(link);
    co_return co_await pinging;
}

TEST_F(PingSweepTest, APingOfOneLinkSupersedesTheRunningSweep) {
    PingEnginePeriods periods;
    periods.takeOverLimit = 300ms;
    PingService::setEnginePeriods(periods);
    auto reports = std::make_shared<Reports>();
    auto batch = std::make_shared<std::optional<RealPing::Delays>>();
    const QStringList links = slowLinks(25);
    // A QCoro task starts running when it is called, not when it is awaited, so the sweep is
    // already under way when the single ping's 200 ms begin.
    auto sweeping = sweepInto(links, PingCancelToken{}, reports, batch);
    const PingResult one = test::await(pingOneLater(200ms, mixedList()[0].link));
    // The superseded batch must have ended as well, its own stop included, before the checks;
    // otherwise they could not show that this stop spared the other run.
    test::await(std::move(sweeping));

    ASSERT_TRUE(batch->has_value());
    EXPECT_TRUE(one.delay.has_value()) << "the batch's late stop left the single ping's engine alone: "
                                       << one.error.value_or(QString()).toStdString();
    EXPECT_EQ(reports->pinged, 0) << "the batch stopped in its first pass";
    EXPECT_TRUE(reports->results.empty()) << "a superseded batch reports nothing more";
    // A superseded batch still returns a list, in which no entry has a delay.
    for (const std::optional<int>& d : **batch) {
        EXPECT_FALSE(d.has_value());
    }
    EXPECT_FALSE(PingService::controllerPort()) << "the single ping stops its own run";
}

TEST_F(PingSweepTest, ACancelThroughTheRunnerEndsTheSweepEarly) {
    int busy = 0, idle = 0, stops = 0;
    SweepRunner runner([&](bool b) { (b ? busy : idle)++; }, [&] { ++stops; });
    const QStringList links = slowLinks(30);
    auto reports = std::make_shared<Reports>();
    auto batch = std::make_shared<std::optional<RealPing::Delays>>();
    // Cancels at 1.5 s, half of the 3 s time-out from SetUp. No slow link can have timed out by
    // then, which is why not a single result is expected.
    QTimer::singleShot(1500, [&runner] { runner.cancel(); });
    const bool ran = test::await(
        runner.run([&](PingCancelToken token) { return sweepInto(links, token, reports, batch); }));
    EXPECT_TRUE(ran) << "the body ran to its (early) end";
    ASSERT_TRUE(batch->has_value());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(reports->pinged, 0);
    EXPECT_TRUE(reports->results.empty()) << "no slow entry had ended within the time-out";
    EXPECT_FALSE(PingService::controllerPort());
    // A body that ends at once is enough to show that the cancelled run no longer occupies the
    // runner.
    EXPECT_TRUE(test::await(runner.run([](PingCancelToken) -> QCoro::Task<void> { co_return; })))
        << "the runner takes the next sweep";
}

TEST_F(PingSweepTest, TheEngineRunsBehindItsSecretFromAFileForTheUserAlone) {
    test::TempDir temp("harlix-ping-tmp");
    // Qt takes its temporary directory from TMPDIR, so the listing below sees the file of this
    // engine run and none from elsewhere.
    test::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    // The DNS entry is put first on purpose: the tag out_1 then shows that tags follow the
    // position in the list, not a count of the outbounds.
    const QStringList links = {mixedList()[5].link, mixedList()[2].link};
    ASSERT_TRUE(test::await(PingService::start(links)));
    const int run = PingService::runNumber();

    EXPECT_EQ(PingService::tagFor(0), std::nullopt) << "a DNS entry has no outbound";
    EXPECT_EQ(PingService::tagFor(1), QStringLiteral("out_1"));
    // Having no outbound does not rule out a probe, since DNS over UDP is measured directly. It
    // does rule out the stall check, which needs an outbound. Index 2 lies past the list and is
    // refused.
    EXPECT_TRUE(PingService::canProbe(0));
    EXPECT_TRUE(PingService::canProbe(1));
    EXPECT_FALSE(PingService::canStallCheck(0));
    EXPECT_TRUE(PingService::canStallCheck(1));
    EXPECT_FALSE(PingService::canProbe(2));

    const QStringList files = QDir(QString::fromStdString(temp.path().string()))
                                  .entryList({QStringLiteral("tolmar-ping-*.json")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    struct stat st {};
    ASSERT_EQ(::stat((temp.path() / files.front().toStdString()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const int controller = *PingService::controllerPort();
    const QString secret = PingService::controllerSecret();
    EXPECT_EQ(secret.size(), 32);
    // Speaks HTTP over a plain socket and blocks this thread meanwhile, which works because the
    // engine is a process of its own. An empty bearer leaves the header out altogether, so a
    // missing secret and a wrong one are separate cases.
    const auto status = [controller](const std::string& bearer) {
        const int fd = test::connectLoopback(controller);
        std::string req = "GET /proxies HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!bearer.empty()) req += "Authorization: Bearer " + bearer + "\r\n";
        req += "\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[64] = {};
        const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
        ::close(fd);
        // In "HTTP/1.1 401" the status starts after nine characters and is three long. A shorter
        // answer, or an error from recv, gives an empty string, which equals none of the expected
        // codes.
        return n > 12 ? std::string(buf + 9, 3) : std::string();
    };
    EXPECT_EQ(status(""), "401") << "another local process cannot use the engine";
    EXPECT_EQ(status("wrong"), "401");
    EXPECT_EQ(status(secret.toStdString()), "200");

    // Stops carry the number of the run they mean. One less than the current number stands for a
    // late stop from an earlier sweep, which must not end the engine of a newer one.
    test::await(PingService::stop(run - 1));
    EXPECT_TRUE(PingService::controllerPort()) << "an older run's stop leaves the engine";
    test::await(PingService::stop(run));
    EXPECT_FALSE(PingService::controllerPort());
    EXPECT_TRUE(QDir(QString::fromStdString(temp.path().string()))
                    .entryList({QStringLiteral("tolmar-ping-*.json")}, QDir::Files)
                    .isEmpty())
        << "the file goes with the engine";
}

// A sweep's answer does not wait for its engine's exit, yet the engine ends all the same: one
// that outlives the request to end is killed after the grace, with nobody waiting, and the app's
// final stop waits for it.
TEST_F(PingSweepTest, ASweepAnswersBeforeItsEngineHasEndedAndTheEngineEndsAllTheSame) {
    const std::filesystem::path pidFile = world().dir / "deaf-engine.pid";
    const std::filesystem::path program = world().dir / "deaf-engine";
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\ntrap '' TERM\n'"
                           << std::getenv("TOLMAR_SINGBOX") << "' \"$@\" &\nwait\nsleep 30\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const test::ScopedEnv engine("TOLMAR_SINGBOX", program.string());
    test::TempDir temp("harlix-ping-tmp");
    const test::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    PingEnginePeriods periods;
    // Long enough that the check right after the sweep still finds the engine within its grace,
    // and short enough for the kill to come well before the 10 s limit below.
    periods.exitGrace = 2s;
    PingService::setEnginePeriods(periods);
    const auto files = [&temp] {
        return QDir(QString::fromStdString(temp.path().string()))
            .entryList({QStringLiteral("tolmar-ping-*.json")}, QDir::Files);
    };
    // Running, and neither ended nor reaped.
    const auto alive = [](int pid) {
        // The file starts with the pid, the name in parentheses and the state. Splitting at spaces
        // works because the script's name has none. A process that is gone has no such file, the
        // read fails and the answer is false.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidField, name, state;
        return static_cast<bool>(stat >> pidField >> name >> state) && state != "Z";
    };
    const QStringList links = {mixedList()[2].link};

    for (const bool finalStop : {false, true}) {
        SCOPED_TRACE(finalStop ? "the app's final stop" : "nobody waiting");
        // Removes the pid of the previous pass, so that the number read below can only come from
        // the engine of this one. Without a file pid stays 0 and the assertion stops the test.
        std::filesystem::remove(pidFile);
        const RealPing::Delays delays = sweep(links, *std::make_unique<Reports>());
        int pid = 0;
        std::ifstream(pidFile) >> pid;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(delays.size(), 1u);
        EXPECT_TRUE(delays[0]);
        EXPECT_FALSE(PingService::controllerPort()) << "the run is over";
        EXPECT_TRUE(files().isEmpty()) << "the file with the credentials goes at once";
        EXPECT_TRUE(alive(pid)) << "the sweep did not wait for the engine's exit";
        if (finalStop) {
            // Called without a run number, this waits for engines that are still on their way out,
            // even though the sweep's own run is already over.
            test::await(PingService::stop());
            EXPECT_FALSE(alive(pid)) << "the final stop waited for the kill";
        } else {
            QElapsedTimer waited;  // the loop runs meanwhile: the engine's kill is its timer's
            waited.start();
            while (alive(pid) && waited.elapsed() < 10000) test::await(QCoro::sleepFor(20ms));
            EXPECT_FALSE(alive(pid)) << "the engine that outlived the request was killed";
        }
    }
    PingService::setEnginePeriods(PingEnginePeriods{});
}

TEST_F(PingSweepTest, OneLinkIsMeasuredThroughTheEngineOrDirectlyByItsKind) {
    const std::vector<Entry> entries = mixedList();
    struct Case {
        std::string name;
        QString link;
        bool delay;
        std::string error;  // part of the error text when there is no delay
    };
    // The text is compared only where no delay is expected, and only in part, so the wording
    // around it may change.
    const Case cases[] = {
        {"socks through the engine", entries[0].link, true, ""},
        {"DNS over TCP through the engine", entries[6].link, true, ""},
        {"a refusing server", entries[3].link, false, "proxy refused"},
        {"an unparsable link", "not a link", false, "invalid config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PingResult r = test::await(RealPing::pingOne(c.link));
        EXPECT_EQ(r.delay.has_value(), c.delay) << r.error.value_or(QString()).toStdString();
        if (!c.delay) {
            EXPECT_TRUE(r.error.value_or(QString()).contains(QString::fromStdString(c.error)))
                << r.error.value_or(QString()).toStdString();
        }
    }
}

TEST_F(PingSweepTest, AWireGuardKeyOfTheLiveTunnelStaysOutOfTheEngine) {
    const QString key = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hdF6+pS2Z5cmtWJHI=");
    // The link holds the same key as above, percent-encoded: %2B is a plus sign and %3D an equals
    // sign. The two must stay equal once decoded, because the test is about recognising the key as
    // the live one.
    const QString wg = QStringLiteral(
        "wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2BhdF6%2BpS2Z5cmtWJHI%3D@127.0.0.1:51820"
        "?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2%2F32#WG");
    test::ScopedFakeCore core(VpnState::connected);
    const json live = {
        {"endpoints", {{{"type", "wireguard"}, {"tag", "wg"}, {"private_key", key.toStdString()}}}}};
    test::await(LiveWgKeys::record(QString::fromStdString(live.dump())));

    struct Case {
        std::string name;
        bool proxyMode;
        bool delay;  // the direct warm probe measures it, or the delay stored before
    };
    // The second case needs the first to have run, as its delay is the one stored there.
    const Case cases[] = {
        {"the full tunnel runs over this very key: a direct warm probe", false, true},
        {"with proxy mode up: the delay stored by the last measurement", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.proxyMode) proxyModeInfo().set(ProxyModeInfo{QStringLiteral("127.0.0.1"), 10808, false});
        // The SOCKS entry gives the engine an outbound to run with, since the WireGuard link gets
        // none.
        ASSERT_TRUE(test::await(PingService::start({wg, mixedList()[0].link})));
        const int run = PingService::runNumber();
        EXPECT_EQ(PingService::tagFor(0), std::nullopt) << "its key is in use by the live tunnel";
        EXPECT_TRUE(PingService::canProbe(0));
        EXPECT_FALSE(PingService::canStallCheck(0));
        const PingResult r = test::await(PingService::delayResult(0));
        EXPECT_EQ(r.delay.has_value(), c.delay) << r.error.value_or(QString()).toStdString();
        test::await(PingService::stop(run));
        // Proxy mode is global to the process and would otherwise still be up in the tests that
        // follow.
        proxyModeInfo().set(std::nullopt);
    }
    test::await(LiveWgKeys::record(QString()));
}

// A measurement that takes `spent` and gives `value`, counting its calls.
QCoro::Task<PingResult> measured(std::chrono::milliseconds spent, int value, std::shared_ptr<int> calls) {
    // Counted at the start, not after the pause, so the number covers measurements begun.
    ++*calls;
    co_await QCoro::sleepFor(spent);
    co_return PingResult::ok(value);
}

TEST_F(PingSweepTest, BestOfTwoMeasuresAgainOnlyWithTimeForIt) {
    struct Case {
        std::string name;
        std::chrono::milliseconds timeout;
        std::vector<int> values;  // of the first and second measurement
        int calls;
        int delay;
    };
    // Each measurement takes about 60 ms. Of 2000 ms that is far less than half, so a second one
    // follows; of 100 ms it is more than half, so the first value, 50, stands although the second
    // would have been 30.
    const Case cases[] = {
        {"time for a second: the smaller of the two", 2000ms, {50, 30}, 2, 30},
        {"a second that is worse keeps the first", 2000ms, {30, 50}, 2, 30},
        {"more than half the time spent: once", 100ms, {50, 30}, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<int>(0);
        const std::vector<int> values = c.values;
        const PingService::Measure measure = [calls, values](std::chrono::milliseconds) {
            // The argument is worked out before measured() raises the counter, so the first call
            // takes values[0] and the second values[1]. The min keeps a call too many inside the
            // vector, where the count then reports it.
            return measured(60ms, values[static_cast<std::size_t>(std::min(*calls, 1))], calls);
        };
        const PingResult r = test::await(PingService::bestOfTwo(measure, c.timeout));
        EXPECT_EQ(*calls, c.calls);
        EXPECT_EQ(r.delay, c.delay);
    }
    auto calls = std::make_shared<int>(0);
    const PingResult failed = test::await(PingService::bestOfTwo(
        [calls](std::chrono::milliseconds) -> QCoro::Task<PingResult> {
            // The inner lambda captures nothing and gets the counter as a parameter, which the
            // coroutine keeps in its own frame. A capture would live in the lambda object, and
            // that is gone once this statement ends.
            return [](std::shared_ptr<int> n) -> QCoro::Task<PingResult> {
                ++*n;
                co_return PingResult::failed(QStringLiteral("unreachable"));
            }(calls);
        },
        2000ms));
    EXPECT_EQ(*calls, 1) << "a failure is not measured again";
    EXPECT_EQ(failed.error, QStringLiteral("unreachable"));
    // Goes on with the counter of the failed case, so one more call makes 2. With 1 ms of 2000 ms
    // spent there is ample time for a second measurement, which leaves the cancel check as the
    // only thing to prevent it; the value already measured is still returned.
    const PingResult cancelled = test::await(PingService::bestOfTwo(
        [calls](std::chrono::milliseconds) { return measured(1ms, 9, calls); }, 2000ms, [] { return true; }));
    EXPECT_EQ(*calls, 2) << "a cancelled test is not measured again";
    EXPECT_EQ(cancelled.delay, 9);
}

// With no program at the path the sweep falls back to the direct batch, which has to agree with
// the engine on which entries are reachable, the DNS entry over TCP included.
TEST_F(PingSweepTest, WithoutAnEngineEveryEntryIsProbedDirectlyOnce) {
    test::ScopedEnv none("TOLMAR_SINGBOX", (world().dir / "no-such-engine").string());
    test::ScopedEnv home("HOME", world().dir.path().string());
    const std::vector<Entry> entries = mixedList();
    QStringList links;
    for (const Entry& e : entries) links.append(e.link);
    Reports r;
    const RealPing::Delays delays = sweep(links, r);
    EXPECT_EQ(r.pinged, 0) << "the direct batch has no first pass to announce";
    EXPECT_EQ(r.results.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(delays[i].has_value(), entries[i].reachable) << entries[i].name;
}

}  // namespace
}  // namespace harlix
