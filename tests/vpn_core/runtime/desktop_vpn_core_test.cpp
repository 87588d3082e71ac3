#include "vpn_core/runtime/desktop_vpn_core.h"

#include "data/models/json.h"
#include "platform/elevation.h"
#include "platform/fake_unix_server.h"
#include "platform/pipe_connector.h"
#include "platform/service_control.h"
#include "support/control_ports.h"
#include "support/openvpn_auth_server.h"
#include "support/qt_app.h"
#include "support/standin_engine.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/no_platform.h"
#include "vpn_core/runtime/start_diagnosis.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harlix {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::await;
using test::Events;
using test::spinFor;
using test::spinUntil;

QString ovpnFixture(const std::string& name) {
    return QString::fromStdString(test::readText(test::fixture("openvpn/" + name)));
}

// Builds the real service client with only its surroundings exchanged: a Unix socket stands for
// the pipe, and service control and elevation are test doubles. Two hello tries 50 ms apart keep
// the tests without a service short.
std::shared_ptr<WindowsTunnelService> serviceClient(const std::string& pipePath, const QString& appFolder) {
    WindowsTunnelService::Platform platform{
        std::make_shared<UnixPipeConnector>(QString::fromStdString(pipePath)),
        std::make_shared<test::NoServiceControl>(), std::make_shared<test::NoElevation>(), appFolder,
        QProcessEnvironment()};
    TunnelServiceLimits limits;
    limits.otherReply = 5000ms;
    limits.helloPause = 50ms;
    limits.helloTries = 2;
    return std::make_shared<WindowsTunnelService>(std::move(platform), limits);
}

// The IPv6 retry test searches the engine's configuration for this address without its prefix
// length, so the two have to change together.
const char* kV6Address = "fdfe:dcba:9876::1/126";
// The wording matters: the core chooses its reaction from this text. This line leads to a retry
// without IPv6, the next constant to a retry after a pause.
const std::string kV6Fatal =
    "+0000 2024-05-01 10:00:00 FATAL[0000] start service: start inbound/tun[tun-in]: configure tun "
    "interface: set "
    "ipv6 address: The object already exists.";
const std::string kTunExists =
    "+0000 2024-05-01 10:00:00 FATAL[0000] start service: start inbound/tun[tun-in]: configure tun "
    "interface: "
    "Cannot create a file when that file already exists.";

// A full-tunnel document for the stand-in.
Json plainTunDocument() {
    Json doc = {
        {"log", {{"level", "info"}}},
        {"inbounds", Json::array({{{"type", "tun"},
                                   {"tag", "tun-in"},
                                   {"address", Json::array({"172.19.0.1/30", kV6Address})},
                                   {"auto_route", true}}})},
        {"outbounds", Json::array({{{"type", "direct"}, {"tag", "direct"}},
                                   {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"direct"}}}})}};
    return doc;
}

// The core over the real harlix-service (under `debug`, in temporary folders) with shortened waits.
class DesktopVpnCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        // The service has to run before the client and the core are made for it. If it does not
        // start, the fatal failure leaves SetUp with core still null, which TearDown allows for.
        ASSERT_TRUE(folders.startService()) << test::readText(folders.serviceOutput());
        // Points the user's data folder into the temporary tree, so the note that IPv6 was refused
        // does not carry over from one test to another or touch the real user's folder.
        environment.insert(QStringLiteral("LOCALAPPDATA"),
                           QString::fromStdString((folders.root() / "local").string()));
        client = serviceClient(folders.pipePath(), QString::fromStdString(folders.root().string()));
        // Shortened so that tests of failing starts and stops end within seconds. Several tests
        // compare event times with these same fields, so a change here moves their bounds too.
        periods.connectLimit = 3000ms;
        periods.transientWait = 700ms;
        periods.stopLimit = 5000ms;
        remakeCore();
    }

    // Makes a new core from the current periods; a test that changes them calls this again before
    // it starts anything. The old Events goes first because it is subscribed to the old core.
    void remakeCore() {
        events.reset();
        core = std::make_unique<DesktopVpnCore>(client, environment, periods);
        events = std::make_unique<Events>(*core);
    }

    void TearDown() override {
        // GoogleTest also calls TearDown after a SetUp that failed or was skipped, and then there
        // is no core to stop.
        if (core) {
            await(core->stop());
            // Lets events that the stop left in the queue run while the core and its listener
            // still exist.
            spinFor(100ms);
        }
        events.reset();
        core.reset();
    }

    // The engine in the install folder becomes a script that may fail like sing-box does and
    // otherwise runs the stand-in.
    void engineScript(const std::string& body) {
        const fs::path standin = folders.installDir() / "standin-engine";
        if (!fs::exists(standin)) fs::copy_file(test::standinProgram(), standin);
        test::makeExecutable(standin);
        const fs::path engine = folders.installDir() / "sing-box";
        fs::remove(engine);
        test::writeScript(engine, body + "exec '" + standin.string() + "' \"$@\"\n");
    }

    void startSingbox(const Json& doc) { await(core->start(dumpJson(doc))); }
    // The full-tunnel document, with the stand-in's controls for the engine it starts.
    Json tunDocument(const Json& standin = Json::object()) {
        folders.setStandinControls(standin.dump());
        return plainTunDocument();
    }

    std::optional<ServiceStatus> serviceStatus() { return await(client->status()); }
    // Reads the configuration the engine was started with, not the document the test passed in.
    // The two differ by the controller settings and, after an IPv6 refusal, by the addresses.
    std::string runConfig() const {
        return test::readText(folders.stateDir() / "Harlix" / "run" / "config.json");
    }
    // The controller port the service gave the engine (19090 unless another program holds it).
    int controllerPort() const {
        const std::string controller =
            Json::parse(runConfig())["experimental"]["clash_api"]["external_controller"];
        // Takes what follows the last colon, so a controller ending in ":19090" gives 19090.
        return std::stoi(controller.substr(controller.rfind(':') + 1));
    }
    // What to print when a wait fails: the events, the service's log and the engine's output.
    std::string trace() const {
        return ::testing::PrintToString(events->states()) + "\n--- service:\n" +
               test::readText(folders.serviceOutput()) + "--- engine:\n" +
               test::readText(folders.stateDir() / "Harlix" / "logs" / "core.log");
    }
    // The file in which the core remembers that the TUN refused IPv6. It lies under the data
    // folder set in SetUp.
    fs::path marker() const { return folders.root() / "local" / "Harlix" / "tun_no_v6"; }

    // The first member, so the ports are held before the service folders are made and given up
    // after everything else is gone.
    test::ControlPortsHold ports;
    test::TunnelServiceFolders folders;
    QProcessEnvironment environment;
    std::shared_ptr<WindowsTunnelService> client;
    DesktopVpnCorePeriods periods;
    std::unique_ptr<DesktopVpnCore> core;
    std::unique_ptr<Events> events;
};

TEST_F(DesktopVpnCoreTest, SingboxConnectsCountsTrafficEachSecondAndStops) {
    startSingbox(tunDocument({{"traffic", {{"up", 1000}, {"down", 3000}}}, {"now", {{"proxy", "direct"}}}}));
    // Four connected events give four samples and so three differences to check below.
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s, 4)) << trace();
    EXPECT_EQ(events->seen().front().state, VpnState::connecting);
    EXPECT_EQ(await(core->query()), VpnState::connected);

    // The engine got our controller on loopback with a secret of 32 letters and digits.
    const Json sent = Json::parse(runConfig());
    const std::string secret = sent["experimental"]["clash_api"].value("secret", "");
    EXPECT_EQ(secret.size(), 32u);
    const int port = controllerPort();
    EXPECT_TRUE(await(ClashTrafficStream::answers(port)));

    std::vector<VpnStats> samples;
    for (const VpnStatus& e : events->seen())
        if (e.state == VpnState::connected) samples.push_back(e.stats);
    // The first sample's deltas are its totals; later ones are the differences, about one
    // second's worth each.
    EXPECT_EQ(samples[0].upDelta, samples[0].upTotal);
    // Before the first sample there is nothing to subtract, so the totals themselves are the
    // deltas.
    EXPECT_EQ(samples[0].downDelta, samples[0].downTotal);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].downDelta, samples[i].downTotal - samples[i - 1].downTotal) << i;
        EXPECT_EQ(samples[i].upDelta, samples[i].upTotal - samples[i - 1].upTotal) << i;
    }
    EXPECT_GT(samples.back().downTotal, samples.front().downTotal);
    EXPECT_EQ(samples.back().downTotal % 3000, 0);
    EXPECT_EQ(samples.back().upTotal * 3, samples.back().downTotal);
    // Once a second on average (events[0] is connecting).
    const qint64 span = events->at(samples.size()) - events->at(1);
    // With n samples the connected events stand at positions 1 to n, which makes n - 1 intervals.
    // Four samples must therefore span more than 2100 ms and less than 4500 ms, which leaves room
    // for a slow machine.
    EXPECT_GT(span, 700 * static_cast<qint64>(samples.size() - 1));
    EXPECT_LT(span, 1500 * static_cast<qint64>(samples.size() - 1));
    EXPECT_EQ(await(core->urltestNow()), QStringLiteral("direct"));

    const std::size_t before = events->seen().size();
    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 5s));
    ASSERT_GE(events->seen().size(), before + 2);
    // The position noted before the stop must hold the disconnecting event, which shows that no
    // further traffic sample slipped in between.
    EXPECT_EQ(events->seen()[before].state, VpnState::disconnecting);
    EXPECT_EQ(events->last().state, VpnState::disconnected);
    EXPECT_EQ(events->last().stats, VpnStats{});
    EXPECT_FALSE(await(ClashTrafficStream::answers(port)));
    const std::optional<ServiceStatus> status = serviceStatus();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->running);

    // A stop when already down says so once more.
    const std::size_t down = events->count(VpnState::disconnected);
    await(core->stop());
    // One disconnected event is already recorded, so the wait asks for one more than the old
    // count; without that it would end at once.
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 2s, down + 1));
}

TEST_F(DesktopVpnCoreTest, FollowsTheEngineLogThroughTheService) {
    // The first line carries colour codes and trailing spaces, the second is only spaces. The
    // listener must get the first without either and must not get the second.
    startSingbox(
        tunDocument({{"log_lines", {"\x1b[36mINFO\x1b[0m[0000] outbound/direct[direct]: ready   ", "   "}}}));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s)) << trace();
    QObject listener;
    QStringList lines;
    std::unique_ptr<CoreLogListening> listening =
        core->coreLogs(&listener, [&lines](const QString& line) { lines << line; });
    ASSERT_TRUE(spinUntil(
        [&] { return lines.contains(QStringLiteral("INFO[0000] outbound/direct[direct]: ready")); }, 5s))
        << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.trimmed().isEmpty());
        EXPECT_FALSE(line.contains(QChar(0x1b))) << line.toStdString();
    }
    // Each line is handed on once, however often the window is read.
    spinFor(2500ms);
    EXPECT_EQ(lines.count(QStringLiteral("INFO[0000] outbound/direct[direct]: ready")), 1);
    listening.reset();
}

TEST_F(DesktopVpnCoreTest, CountsFromConnectionsWhenTheEngineHasNoTrafficStream) {
    startSingbox(tunDocument({{"traffic_404", true}, {"traffic", {{"up", 10}, {"down", 20}}}}));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s, 3)) << trace();
    const VpnStats last = events->last().stats;
    EXPECT_GT(last.downTotal, 0);
    EXPECT_EQ(last.downTotal, last.upTotal * 2);
    EXPECT_EQ(last.downTotal % 20, 0);
}

TEST_F(DesktopVpnCoreTest, AnEngineThatGoesAwayWhileConnectedEndsTheConnectionAfterFourMisses) {
    startSingbox(tunDocument({{"exit_after_ms", 2500}}));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s));
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 15s)) << trace();
    // Four ticks of a second each without an answer, counted from the engine's exit.
    const std::size_t lastConnected = events->seen().size() - 2;
    // The last two events must be the final sample and the disconnected event. A disconnecting
    // event or an error in between would break this.
    EXPECT_EQ(events->seen()[lastConnected].state, VpnState::connected);
    // The bound stays below the nominal time of the missed ticks to allow for timer drift, yet a
    // core that gave up after one or two misses would fall short of it.
    EXPECT_GE(events->at(lastConnected + 1) - events->at(lastConnected), 2500);
    EXPECT_EQ(events->count(VpnState::error), 0u);
}

TEST_F(DesktopVpnCoreTest, RetriesWithoutIpv6WhenTheTunRefusesItsIpv6Address) {
    // Like sing-box on a system whose TUN takes no IPv6 address: it fails while the document has one.
    engineScript("if grep -q 'fdfe:dcba:9876::1' \"$3\"; then echo '" + kV6Fatal + "' >&2; exit 1; fi\n");
    test::ConsoleLines console;
    startSingbox(tunDocument());
    ASSERT_TRUE(events->waitForState(VpnState::connected, 15s)) << trace();
    EXPECT_EQ(events->states()[0], VpnState::connecting);
    // Each try reports its own connecting event, so two of them and no error mean one silent
    // retry.
    EXPECT_EQ(events->states()[1], VpnState::connecting);
    EXPECT_EQ(events->count(VpnState::error), 0u);
    EXPECT_TRUE(console.contains(QStringLiteral("[desktop] tun v6 address refused; retrying IPv4-only")));

    QFile file(QString::fromStdString(marker().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1"));
    const Json sent = Json::parse(runConfig());
    // Only the IPv6 entry is taken out; the IPv4 address of the tunnel stays.
    EXPECT_EQ(sent["inbounds"][0]["address"], Json::array({"172.19.0.1/30"}));

    // Later starts of this user leave IPv6 out from the first try.
    await(core->stop());
    const std::size_t connecting = events->count(VpnState::connecting);
    startSingbox(tunDocument());
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s, 2));
    // The script still refuses any configuration with the IPv6 address. One connecting event more,
    // not two, shows that the first try of this start already left it out.
    EXPECT_EQ(events->count(VpnState::connecting), connecting + 1);
}

TEST_F(DesktopVpnCoreTest, RetriesOnceMoreAfterTheIpv6RetryAndThenReportsTheLogLine) {
    // The line is printed on every try, whatever the document holds. The core first drops IPv6,
    // then treats the same "already exists" text as a lost race and tries once more after the
    // pause, and after the third failure it reports.
    startSingbox(tunDocument({{"log_lines", {kV6Fatal}}, {"exit_after_ms", 0}, {"exit_code", 1}}));
    ASSERT_TRUE(events->waitForState(VpnState::error, 20s)) << trace();
    // Time for a fourth try to show itself if there were one.
    spinFor(500ms);
    EXPECT_EQ(events->states(), (std::vector<VpnState>{VpnState::connecting, VpnState::connecting,
                                                       VpnState::connecting, VpnState::error}));
    // The log line without its colours is the message.
    EXPECT_EQ(events->last().message, QString::fromStdString(kV6Fatal));
    // The pause lies between the second and the third connecting event. The first retry, without
    // IPv6, has no such wait.
    EXPECT_GE(events->at(2) - events->at(1), periods.transientWait.count());
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(DesktopVpnCoreTest, RetriesATunSetUpThatLostARaceAfterAPause) {
    const fs::path once = folders.root() / "failed-once";
    engineScript("if [ ! -e '" + once.string() + "' ]; then touch '" + once.string() + "'; echo '" +
                 kTunExists + "' >&2; exit 1; fi\n");
    test::ConsoleLines console;
    startSingbox(tunDocument());
    ASSERT_TRUE(events->waitForState(VpnState::connected, 15s)) << trace();
    EXPECT_EQ(events->states()[1], VpnState::connecting);
    EXPECT_GE(events->at(1) - events->at(0), periods.transientWait.count());
    EXPECT_TRUE(console.contains(QStringLiteral("[desktop] tun start lost a race; retrying once")));
    // This failure says nothing about IPv6, so no note may be left that would drop it from later
    // starts.
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(DesktopVpnCoreTest, AStopDuringTheTransientPauseStartsNothing) {
    // Lengthened so that a stop can be placed well inside the pause, and taken over by making a
    // new core.
    periods.transientWait = 4000ms;
    remakeCore();
    startSingbox(tunDocument({{"log_lines", {kTunExists}}, {"exit_after_ms", 0}, {"exit_code", 1}}));
    // The engine fails at once and the first tick gives the start up, so the pause runs from
    // about one second on; stop inside it.
    spinFor(2500ms);
    // Confirms that the core is still in the pause: an error or a second connecting event would
    // mean the stop below tests something else.
    ASSERT_EQ(events->states(), std::vector<VpnState>{VpnState::connecting});
    await(core->stop());
    // The pause would end about five seconds after the start, and this wait reaches past six. A
    // retry that outlived the stop would add a connecting event by then.
    spinFor(4000ms);
    EXPECT_EQ(events->states(),
              (std::vector<VpnState>{VpnState::connecting, VpnState::disconnecting, VpnState::disconnected}));
}

TEST_F(DesktopVpnCoreTest, AStopWhileTheStartWaitsForTheServiceHasTheLastWord) {
    // The task is kept without awaiting it, so the stop is issued while the start is still under
    // way. It is awaited afterwards, so that no part of it outlives the test.
    auto starting = core->start(dumpJson(tunDocument()));
    await(core->stop());
    await(std::move(starting));
    // Longer than two of the one-second ticks, enough for a start that ignored the stop to report
    // a connection.
    spinFor(2500ms);
    EXPECT_EQ(events->last().state, VpnState::disconnected) << trace();
    EXPECT_EQ(events->count(VpnState::connected), 0u);
}

TEST_F(DesktopVpnCoreTest, ASecondStartWinsOverTheFirst) {
    // Each document names itself in an outbound; the stand-in takes the controls under that name.
    auto named = [](const char* tag) {
        Json doc = plainTunDocument();
        doc["outbounds"].push_back({{"type", "direct"}, {"tag", tag}});
        return doc;
    };
    const Json controls = {{"by_outbound",
                            {{"first", {{"traffic", {{"up", 1}, {"down", 1}}}}},
                             {"second", {{"traffic", {{"up", 7}, {"down", 7}}}}}}}};
    folders.setStandinControls(controls.dump());
    // Both starts are in flight together: the second is issued before the first one has been
    // awaited.
    auto first = core->start(dumpJson(named("first")));
    await(core->start(dumpJson(named("second"))));
    await(std::move(first));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s, 2)) << trace();
    // Only the second engine runs, and only its counters are reported.
    EXPECT_EQ(events->last().stats.downTotal % 7, 0);
    // The first engine counts in steps of 1 and the second in steps of 7, so a reported total such
    // as 1 or 2 would come from the wrong one. The configuration on disk must name the second as
    // well.
    EXPECT_NE(runConfig().find("\"second\""), std::string::npos);
}

struct DiagnosisCase {
    const char* name;
    Json logLines;
    QString message;
};

TEST_F(DesktopVpnCoreTest, ReportsWhatTheEngineLogSays) {
    const DiagnosisCase cases[] = {
        {"denied names the adapter and is not retried",
         Json::array(
             {"INFO[0000] network: updated default interface",
              "FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: Access is "
              "denied."}),
         QStringLiteral("errTunAdapterFailed")},
        {"a configuration failure gives the log's last line",
         Json::array(
             {"FATAL[0000] decode config at run/config.json: json: cannot unmarshal number into Go struct "
              "field",
              "INFO[0000] exiting"}),
         QStringLiteral("INFO[0000] exiting")},
        {"nothing recognised", Json::array({"INFO[0000] sing-box started", "WARN[0000] closed"}),
         QStringLiteral("errCouldNotConnect")},
    };
    for (const DiagnosisCase& c : cases) {
        // One core runs through all the cases, so the event list keeps growing and each case looks
        // only at what comes after this mark.
        const std::size_t seen = events->seen().size();
        startSingbox(tunDocument({{"log_lines", c.logLines}, {"exit_after_ms", 0}, {"exit_code", 1}}));
        // Both conditions are needed. From the second case on the last event is already an error
        // when the case begins, so the state alone would end the wait before the new start has
        // reported.
        ASSERT_TRUE(events->waitFor(
            [&](const Events& e) { return e.seen().size() > seen + 1 && e.last().state == VpnState::error; },
            15s))
            << c.name;
        EXPECT_EQ(events->last().message, c.message) << c.name;
        // The distance from the start of the array is the case's index. Each case may add exactly
        // one connecting event, for example 3 in total after the case with index 2, so a retry in
        // any of them fails the check.
        EXPECT_EQ(events->count(VpnState::connecting), static_cast<std::size_t>(&c - cases) + 1) << c.name;
    }
}

TEST_F(DesktopVpnCoreTest, GivesUpAStartThatDoesNotConnectInTime) {
    // An engine that keeps running but never opens its controller.
    engineScript("echo 'INFO[0000] inbound/tun[tun-in]: waiting for the interface'\nexec sleep 60\n");
    startSingbox(tunDocument());
    ASSERT_TRUE(events->waitForState(VpnState::error, 15s)) << trace();
    EXPECT_EQ(events->last().message, QStringLiteral("errCouldNotConnect"));
    // The second event is the error. It may not come before the limit of 3000 ms and must come
    // before 9000 ms; the margin covers the service calls made on the way.
    EXPECT_GE(events->at(1) - events->at(0), periods.connectLimit.count());
    EXPECT_LT(events->at(1) - events->at(0), periods.connectLimit.count() + 6000);
    EXPECT_EQ(events->count(VpnState::connecting), 1u);
    // The engine was stopped on the way.
    ASSERT_TRUE(spinUntil(
        [&] {
            // The error can be reported before the engine has ended, so the service is asked again
            // until it says that nothing runs.
            const std::optional<ServiceStatus> status = serviceStatus();
            return status && !status->running;
        },
        10s));
}

// The stand-in's controller when it is told to outlive the engine (in a session of its own, so
// the service's stop of the engine's process group misses it); killed when the test ends.
class OutlivingController {
public:
    explicit OutlivingController(fs::path noted) : noted_(std::move(noted)) {}
    // SIGKILL, so that a failed assertion in the middle of a test leaves no process holding the
    // controller port.
    ~OutlivingController() { end(SIGKILL); }
    OutlivingController(const OutlivingController&) = delete;
    OutlivingController& operator=(const OutlivingController&) = delete;

    const fs::path& noted() const { return noted_; }
    // The pid the controller noted once it listened.
    pid_t pid() {
        // The pid is read once and then remembered. Until a pid is known, each call waits up to
        // five seconds for the note to appear; zero or less means there was none.
        if (pid_ <= 0 && test::pollUntil([&] { return fs::exists(noted_); }, 5s))
            std::ifstream(noted_) >> pid_;
        return pid_;
    }
    // Ends it and waits until it is gone (or a zombie nobody reaps).
    bool end(int signal = SIGTERM) {
        // No known process counts as gone already.
        if (pid() <= 0) return true;
        ::kill(pid_, signal);
        const bool gone = test::pollUntil([&] { return test::processGone(pid_); }, 5s);
        // Pid and note are both forgotten, so a later call cannot signal an unrelated process that
        // was given the same number.
        pid_ = -1;
        fs::remove(noted_);
        return gone;
    }

private:
    fs::path noted_;
    pid_t pid_ = -1;
};

TEST_F(DesktopVpnCoreTest, AStopIsNotDoneWhileTheEnginesControllerStillAnswers) {
    // How long the stop waits for the controller to fall silent. It cannot succeed in this test,
    // so the wait is kept short.
    periods.stopLimit = 1500ms;
    remakeCore();
    OutlivingController controller(folders.root() / "controller.pid");
    startSingbox(tunDocument({{"controller_outlives", controller.noted().string()}}));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 10s)) << trace();
    // Makes sure there really is a separate controller process; without one the stop would simply
    // succeed.
    ASSERT_GT(controller.pid(), 0) << trace();
    const int port = controllerPort();

    const std::size_t before = events->seen().size();
    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::error, 5s)) << trace();
    const std::vector<VpnState> states = events->states();
    // Compares only the events after the mark. The stop must end in an error with no disconnected
    // event, because something still answers on the controller's port.
    EXPECT_EQ(std::vector<VpnState>(states.begin() + static_cast<std::ptrdiff_t>(before), states.end()),
              (std::vector<VpnState>{VpnState::disconnecting, VpnState::error}));
    EXPECT_EQ(events->last().message, QStringLiteral("errCoreLaunchFailed"));
    EXPECT_EQ(events->count(VpnState::disconnected), 0u);
    // The service stopped what it started and says so; what carries on is the controller.
    const std::optional<ServiceStatus> status = serviceStatus();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->running);
    EXPECT_TRUE(await(ClashTrafficStream::answers(port)));

    // Once it is gone too, the next stop is done.
    ASSERT_TRUE(controller.end());
    // The core must not stay stuck in the failed stop: with the port silent, the same call now
    // ends in disconnected.
    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 5s)) << trace();
    EXPECT_EQ(events->last().state, VpnState::disconnected);
}

TEST_F(DesktopVpnCoreTest, PassesTheServiceRefusalOn) {
    // The engine is removed while the service stays up, so the refusal comes from the service. The
    // core passes its message key on without a retry.
    fs::remove(folders.installDir() / "sing-box");
    startSingbox(tunDocument());
    ASSERT_TRUE(events->waitForState(VpnState::error, 5s));
    EXPECT_EQ(events->states(), (std::vector<VpnState>{VpnState::connecting, VpnState::error}));
    EXPECT_EQ(events->last().message, QStringLiteral("errSingboxNotFound"));
}

// The same core with nothing listening on the socket.
class DesktopVpnCoreWithoutServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        // Nothing listens at this path, so each attempt to reach the service fails.
        client = serviceClient((dir / "no-service").string(), QString::fromStdString(dir.path().string()));
        // Not installed and not root: it would run the engine itself, but its folder has none.
        const QString folder = QString::fromStdString(dir.path().string());
        core = std::make_unique<DesktopVpnCore>(
            client, QProcessEnvironment(), DesktopVpnCorePeriods{}, DesktopVpnCoreTimings{},
            FallbackRunPlatform{folder, QCoreApplication::applicationPid(), folder});
        events = std::make_unique<Events>(*core);
    }

    // This fixture has no TearDown and relies on the order of its members: events goes before the
    // core it is subscribed to, and the folder goes last.
    test::TempDir dir;
    std::shared_ptr<WindowsTunnelService> client;
    std::unique_ptr<DesktopVpnCore> core;
    std::unique_ptr<Events> events;
};

TEST_F(DesktopVpnCoreWithoutServiceTest, ReportsTheMissingEngineOfTheRunWithoutTheService) {
    await(core->start(dumpJson(plainTunDocument())));
    ASSERT_TRUE(events->waitForState(VpnState::error, 5s));
    EXPECT_EQ(events->states(), (std::vector<VpnState>{VpnState::connecting, VpnState::error}));
    EXPECT_EQ(events->last().message, QStringLiteral("errSingboxNotFound"));

    await(core->start(ovpnFixture("cert_udp.ovpn"), VpnEngine::openvpn));
    // The error of the first start is still in the list, so the wait asks for the second one.
    ASSERT_TRUE(events->waitForState(VpnState::error, 5s, 2));
    EXPECT_EQ(events->last().message, QStringLiteral("openVpnNeedsInstaller"));
}

TEST_F(DesktopVpnCoreWithoutServiceTest, RefusesWhatNeverReachesTheService) {
    struct Case {
        const char* name;
        QString config;
        VpnEngine engine;
        std::optional<OpenVpnCredentials> auth;
        QString message;
    };
    // Each of these is turned down from its text or its credentials alone, with no service
    // present. A line break in the password would spoil the two-line form in which credentials are
    // embedded, so it is refused with the same key as missing ones.
    const Case cases[] = {
        {"xhttp nested in a transport",
         R"({"outbounds":[{"type":"vless","tag":"proxy","transport":{"type":"xhttp","path":"/x"}}]})",
         VpnEngine::singbox, std::nullopt, QStringLiteral("xhttpUnsupported")},
        {"not OpenVPN text", QStringLiteral("hello world"), VpnEngine::openvpn, std::nullopt,
         QStringLiteral("openVpnBadProfile")},
        {"credentials needed", ovpnFixture("userpass_tcp.ovpn"), VpnEngine::openvpn, std::nullopt,
         QStringLiteral("openVpnNeedsCredentials")},
        {"credentials on two lines", ovpnFixture("userpass_tcp.ovpn"), VpnEngine::openvpn,
         OpenVpnCredentials(QStringLiteral("user"), QStringLiteral("pass\nword")),
         QStringLiteral("openVpnNeedsCredentials")},
    };
    for (const Case& c : cases) {
        const std::size_t seen = events->seen().size();
        await(core->start(c.config, c.engine, c.auth));
        // A refusal is still reported as a start, connecting and then an error, so each case adds
        // two events.
        ASSERT_TRUE(events->waitFor([&](const Events& e) { return e.seen().size() >= seen + 2; }, 5s))
            << c.name;
        EXPECT_EQ(events->seen()[seen].state, VpnState::connecting) << c.name;
        EXPECT_EQ(events->last().state, VpnState::error) << c.name;
        EXPECT_EQ(events->last().message, c.message) << c.name;
    }
}

// A service that starts whatever it is asked to and answers the stop as the case says, with no
// engine behind it: the controller port it hands out has no one listening.
TEST(DesktopVpnCoreStopReply, TheServiceSayingTheEngineStillRunsIsAFailedStop) {
    using Reply = test::FakeUnixServer::Reply;
    struct Case {
        const char* name;
        std::optional<Reply> stopReply;  // none closes without a reply
        VpnState last;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"the engine still runs",
         Reply{
             R"({"ok":false,"running":true,"error":"errCoreLaunchFailed","detail":"core pid 7 did not end"})"
             "\n"},
         VpnState::error, QStringLiteral("errCoreLaunchFailed")},
        {"still runs, without a key", Reply{"{\"ok\":false,\"running\":true}\n"}, VpnState::error,
         QStringLiteral("errCoreLaunchFailed")},
        {"stopped", Reply{"{\"ok\":true,\"running\":false}\n"}, VpnState::disconnected, std::nullopt},
        {"no reply leaves it to the controller, which is gone", std::nullopt, VpnState::disconnected,
         std::nullopt},
    };
    test::qtApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and so its own socket path, and cannot meet the server of
        // the case before.
        test::TempDir dir("harlix-stop-reply");
        const std::string path = (dir / "pipe").string();
        // The port was free when it was picked, so the core finds no controller there. Whether the
        // stop succeeded then depends on the service's reply or, without one, on that silent port.
        const std::string started =
            "{\"ok\":true,\"port\":" + std::to_string(test::freeLoopbackPort()) + "}\n";
        test::FakeUnixServer server(path, [&](const std::string& line) -> std::optional<Reply> {
            // Parsing without exceptions yields a value that is no object when the line is not
            // JSON. Such a line gets an empty operation and falls through to the general reply.
            const Json request = Json::parse(line, nullptr, false);
            const std::string op = request.is_object() ? request.value("op", "") : "";
            if (op == "hello") return Reply{"{\"ok\":true,\"features\":{}}\n"};
            if (op == "start") return Reply{started};
            if (op == "stop") return c.stopReply;
            // Answers everything else, such as a status request, as if the engine were running, so
            // only the stop reply differs between the cases.
            return Reply{"{\"ok\":true,\"running\":true,\"log\":\"\"}\n"};
        });
        ASSERT_TRUE(server.listen());
        DesktopVpnCorePeriods periods;
        periods.stopLimit = 1000ms;
        DesktopVpnCore core(serviceClient(path, QString::fromStdString(dir.path().string())),
                            QProcessEnvironment(), periods);
        Events events(core);
        await(core.start(dumpJson(plainTunDocument())));
        // Issued directly after the start, so no connected event is expected between connecting
        // and disconnecting.
        await(core.stop());
        ASSERT_TRUE(events.waitFor([&](const Events& e) { return e.seen().size() >= 3; }, 5s))
            << ::testing::PrintToString(events.states());
        EXPECT_EQ(events.states(),
                  (std::vector<VpnState>{VpnState::connecting, VpnState::disconnecting, c.last}));
        // A refusal without a key still has to produce one, so the second case expects the same
        // message as the first. A stop that succeeded carries no message.
        EXPECT_EQ(events.last().message, c.message);
    }
}

// The elevation prompt of an installed app, answered by bringing the service up (as the
// reinstall would).
class ServiceStartingElevation final : public Elevation {
public:
    explicit ServiceStartingElevation(test::TunnelServiceFolders& folders) : folders_(folders) {}
    bool isElevated() const override { return false; }
    // Must be called from a thread other than the main one: it waits until the main thread's event
    // loop has run the lambda, so a call from the main thread itself would block for good. The
    // main thread has to be running its loop meanwhile, as the test's waits do.
    ElevationOutcome runElevated(const QString& program, const QStringList& arguments,
                                 const QString&) const override {
        ++calls;
        lastProgram = program;
        lastArguments = arguments;
        // Started from the test's main thread: the service dies with the thread that made it.
        bool started = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { started = folders_.startService(); },
            Qt::BlockingQueuedConnection);
        return {started, QString()};
    }
    // Mutable because runElevated is const in the interface. The counter is atomic because it is
    // raised on the calling thread and read by the test on the main thread.
    mutable std::atomic<int> calls{0};
    mutable QString lastProgram;
    mutable QStringList lastArguments;

private:
    test::TunnelServiceFolders& folders_;
};

TEST(DesktopVpnCoreRepair, RepairsTheServiceOnceInTheCoresLife) {
    test::qtApp();
    test::ControlPortsHold ports;
    test::TunnelServiceFolders folders;
    // The app runs from under Program Files, beside its service program.
    const fs::path appFolder = folders.root() / "pf" / "Harlix";
    fs::create_directories(appFolder);
    // The program only has to exist at this place. The elevation double notes its path and does
    // not run it.
    test::writeScript(appFolder / "harlix-service", "exit 0\n");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ProgramFiles"),
                       QString::fromStdString((folders.root() / "pf").string()));
    auto elevation = std::make_shared<ServiceStartingElevation>(folders);
    WindowsTunnelService::Platform platform{
        std::make_shared<UnixPipeConnector>(QString::fromStdString(folders.pipePath())),
        std::make_shared<test::NoServiceControl>(), elevation, QString::fromStdString(appFolder.string()),
        environment};
    TunnelServiceLimits limits;
    limits.helloPause = 50ms;
    auto client = std::make_shared<WindowsTunnelService>(std::move(platform), limits);
    // The service has not been started at this point, so the first start finds no one at the
    // socket and has to go through the repair.
    DesktopVpnCore core(client, QProcessEnvironment());
    Events events(core);

    await(core.start(dumpJson(plainTunDocument())));
    ASSERT_TRUE(events.waitForState(VpnState::connected, 15s))
        << ::testing::PrintToString(events.states()) << " "
        << events.last().message.value_or(QString()).toStdString() << " calls " << elevation->calls;
    // One prompt, for the program beside the app and with "install" as its only argument, was
    // enough to connect.
    EXPECT_EQ(elevation->calls, 1);
    EXPECT_EQ(elevation->lastProgram, QString::fromStdString((appFolder / "harlix-service").string()));
    EXPECT_EQ(elevation->lastArguments, QStringList{QStringLiteral("install")});
    await(core.stop());
    ASSERT_TRUE(events.waitForState(VpnState::disconnected, 10s));

    // Gone again: no second repair, and as it is installed the core does not fall back.
    folders.stopService();
    await(core.start(dumpJson(plainTunDocument())));
    ASSERT_TRUE(events.waitForState(VpnState::error, 10s));
    // The count below stays at 1, so this start gave up without a second prompt. The error differs
    // from the missing engine reported by the fixture without a service, which is how the absent
    // fallback shows.
    EXPECT_EQ(events.last().message, QStringLiteral("errServiceUnavailable"));
    EXPECT_EQ(elevation->calls, 1);
}

// OpenVPN through the service against a real server that checks a user name and password.
class DesktopVpnCoreOpenVpnTest : public DesktopVpnCoreTest {
protected:
    void SetUp() override {
        server = std::make_unique<test::OpenVpnAuthServer>("alice", "correct horse");
        // The skip returns from SetUp before the service is started. TearDown still runs and finds
        // no core, which the base class allows for.
        if (!server->available()) GTEST_SKIP() << "no OpenVPN server: " << server->whyNot();
        DesktopVpnCoreTest::SetUp();
    }
    void TearDown() override {
        // The core is stopped while its server is still there; only then does the server go.
        DesktopVpnCoreTest::TearDown();
        server.reset();
    }

    void startOpenVpn(const QString& user, const QString& password) {
        await(core->start(QString::fromStdString(server->clientProfile()), VpnEngine::openvpn,
                          OpenVpnCredentials(user, password)));
    }

    std::unique_ptr<test::OpenVpnAuthServer> server;
};

// Reads everything a TCP server at address:port sends, then the number of bytes.
std::size_t download(const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    // Limits each wait for data to five seconds, so a tunnel that stalls ends the test with a
    // short count and does not hang it.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::size_t total = 0;
    // A failed connection is not reported separately; it gives 0 bytes, which the caller's
    // comparison catches.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        char buf[65536];
        // Ends when the server closes the connection, and also on an error or a timeout. The bytes
        // read until then are returned in each case.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

TEST_F(DesktopVpnCoreOpenVpnTest, ConnectsCountsBytesAndStops) {
    ASSERT_TRUE(server->serveDownload(8080, 400000));
    startOpenVpn(QStringLiteral("alice"), QStringLiteral("correct horse"));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 30s)) << trace();
    EXPECT_EQ(events->seen().front().state, VpnState::connecting);
    // The handshake may already have been counted, so the download is measured against this value
    // and not against zero.
    const std::int64_t before = events->last().stats.downTotal;

    EXPECT_EQ(download(server->tunnelAddress(), 8080), 400000u);
    // The total has to grow by more than the payload, for example from 5000 to above 405000, as
    // the bytes counted include more than the file itself. The download blocks the main thread, so
    // the new samples are only gathered during this wait.
    ASSERT_TRUE(
        events->waitFor([&](const Events& e) { return e.last().stats.downTotal > before + 400000; }, 10s))
        << events->last().stats.downTotal;
    const VpnStats last = events->last().stats;
    // Receiving a file over TCP also sends acknowledgements, so the upload total cannot stay at
    // zero.
    EXPECT_GT(last.upTotal, 0);

    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 10s));
    EXPECT_EQ(events->last().state, VpnState::disconnected);
    const std::optional<ServiceStatus> status = serviceStatus();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->running);
}

TEST_F(DesktopVpnCoreOpenVpnTest, AWrongPasswordIsReportedAsRefusedCredentials) {
    startOpenVpn(QStringLiteral("alice"), QStringLiteral("wrong"));
    ASSERT_TRUE(events->waitForState(VpnState::error, 30s)) << trace();
    // The server's refusal must come out as its own message key, not as the general failure to
    // connect, and no connected event may precede it.
    EXPECT_EQ(events->last().message, QStringLiteral("openVpnAuthFailed"));
    EXPECT_EQ(events->count(VpnState::connected), 0u);
}

TEST_F(DesktopVpnCoreOpenVpnTest, GivesUpWhenTheServerNeverAnswers) {
    // A port where nothing listens: OpenVPN keeps trying and never reaches "CONNECTED".
    std::string profile = server->clientProfile();
    const std::string remote = "remote " + server->address() + " 1194";
    // Checked first because replace() throws when given the position of a text that was not found.
    ASSERT_NE(profile.find(remote), std::string::npos);
    profile.replace(profile.find(remote), remote.size(), "remote " + server->address() + " 1195");
    await(core->start(QString::fromStdString(profile), VpnEngine::openvpn,
                      OpenVpnCredentials(QStringLiteral("alice"), QStringLiteral("correct horse"))));
    ASSERT_TRUE(events->waitForState(VpnState::error, 20s)) << trace();
    // The wait lasts the full connect limit and there is only one connecting event: a server that
    // stays silent is no reason for a retry.
    EXPECT_GE(events->at(1) - events->at(0), periods.connectLimit.count());
    EXPECT_EQ(events->count(VpnState::connected), 0u);
    EXPECT_EQ(events->count(VpnState::connecting), 1u);
    // The error alone does not show that OpenVPN has ended, so the service is polled until it
    // reports that nothing runs.
    ASSERT_TRUE(spinUntil(
        [&] {
            const std::optional<ServiceStatus> status = serviceStatus();
            return status && !status->running;
        },
        10s));
}

}  // namespace
}  // namespace harlix
