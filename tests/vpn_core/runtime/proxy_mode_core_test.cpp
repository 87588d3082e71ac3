#include "vpn_core/runtime/proxy_mode_core.h"

#include "core/system_proxy/system_proxy.h"
#include "data/models/json.h"
#include "support/qt_app.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/proxy_mode_child.h"
#include "vpn_core/runtime/proxy_mode_files.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QCoro/QCoroTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace harlix {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::await;
using test::Events;
using test::spinUntil;

// Records what the core does to the desktop's proxy settings.
class RecordingSystemProxy final : public SystemProxy {
public:
    // What capture() hands out. An empty optional plays settings that cannot be read; otherwise
    // the same value is expected in the session record and in the restore.
    std::optional<Json> captured = Json{{"backend", "gnome"}, {"flags", 1}};
    // The answer of apply(). The port is noted in applied even when this is false, so a refused
    // attempt still shows up there.
    bool applyWorks = true;
    bool holdCapture = false;  // capture() waits until released
    bool released = false;
    std::vector<int> applied;
    std::vector<Json> restored;

    // Polls with a 10 ms timer instead of blocking, so the event loop and the test body keep
    // running while the capture is held.
    QCoro::Task<std::optional<Json>> capture() override {
        ++captureCalls;
        while (holdCapture && !released) {
            auto pause = QCoro::sleepFor(10ms);
            co_await pause;
        }
        ++captures;
        std::optional<Json> copy = captured;
        co_return copy;
    }
    QCoro::Task<bool> apply(QString host, int port) override {
        EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
        applied.push_back(port);
        co_return applyWorks;
    }
    QCoro::Task<void> restore(Json snapshot) override {
        restored.push_back(std::move(snapshot));
        co_return;
    }
    int captures = 0;
    // Goes up on entry, while captures goes up only once the hold is over. A test waiting for the
    // core to be inside a held capture() therefore has to watch this one.
    int captureCalls = 0;
};

// A sing-box-like program: the stand-in behind a script that counts launches and can hold the
// first one back before the engine starts.
struct EngineScript {
    fs::path program;
    // Holds the number of launches as decimal text; it does not exist until the script has run
    // once.
    fs::path counter;
};

Json engineDocument(const Json& standin = Json::object()) {
    Json doc = {
        {"log", {{"level", "info"}}},
        {"inbounds",
         Json::array({{{"type", "tun"}, {"tag", "tun-in"}, {"address", Json::array({"172.19.0.1/30"})}}})},
        {"outbounds", Json::array({{{"type", "direct"}, {"tag", "direct"}},
                                   {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"direct"}}}})},
        {"route", {{"final", "proxy"}}}};
    if (!standin.empty()) doc["standin"] = standin;
    return doc;
}

class ProxyModeCoreTest : public ::testing::Test {
protected:
    // The shortened periods fit the waits in the tests: config.json lives 300 ms against a 3 s
    // wait for its removal, and the log is read each 100 ms against a 300 ms check for repeated
    // lines.
    void SetUp() override {
        test::qtApp();
        engine = test::installStandin(dir.path() / "bin");
        proxy = std::make_shared<RecordingSystemProxy>();
        periods.apiLimit = 5s;
        periods.apiStep = 50ms;
        periods.configLifetime = 300ms;
        periods.killGrace = 2s;
        periods.tick = 200ms;
        periods.logTick = 100ms;
    }
    void TearDown() override {
        if (core) await(core->stop());
        // Events was built on *core, so it is released before the core it refers to.
        events.reset();
        core.reset();
    }

    // Takes the fake that proxy points to at this moment. A test that swaps the fake has to do so
    // before makeCore(), or the core keeps talking to the old one.
    ProxyModePlatform platform(std::optional<fs::path> program = std::nullopt) {
        ProxyModePlatform p;
        p.systemProxy = proxy;
        const QString path = QString::fromStdString((program ? *program : engine).string());
        // The path is captured by value because the core calls this after the function has
        // returned.
        p.resolveSingbox = [path]() -> std::optional<QString> { return path; };
        p.appDataFolder = QString::fromStdString((dir.path() / "appdata" / "Harlix").string());
        p.tempFolder = QString::fromStdString((dir.path() / "tmp").string());
        return p;
    }
    // Writes a free port only when no port file exists, so a test that wrote its own beforehand
    // keeps it. Waiting for recovered() means a session record left in the folder has been dealt
    // with before the test goes on.
    void makeCore(std::optional<fs::path> program = std::nullopt) {
        // Tests side by side would all prefer 10808.
        if (!fs::exists(dir.path() / "appdata" / "Harlix" / "proxy-mode-port"))
            files().writePort(test::freeLoopbackPort());
        core = std::make_unique<ProxyModeCore>(platform(program), periods);
        events = std::make_unique<Events>(*core);
        await(core->recovered());
    }
    // Opens the same folder that platform() gives the core, so the tests and the core see one port
    // file and one session record.
    ProxyModeFiles files() const {
        return ProxyModeFiles(QString::fromStdString((dir.path() / "appdata" / "Harlix").string()));
    }
    std::vector<fs::path> runFolders() const {
        std::vector<fs::path> found;
        // Before the first run the folder may be missing, and directory_iterator throws on a
        // missing path.
        if (!fs::exists(dir.path() / "tmp")) return found;
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test.
        for (const auto& entry : fs::directory_iterator(dir.path() / "tmp"))
            if (entry.path().filename().string().rfind("tolmar-proxy-", 0) == 0)
                found.push_back(entry.path());
        return found;
    }
    // A script that counts its launches in a file and sleeps `firstDelay` seconds on the first.
    EngineScript countingEngine(const std::string& firstDelay = "0") {
        EngineScript script{dir.path() / "bin" / "counting-engine", dir.path() / "launches"};
        const std::string counter = script.counter.string();
        // n is the count before this launch: the first run finds no file, reads 0, writes 1 and
        // sleeps; the second reads 1, writes 2 and skips the sleep. The count is written before
        // the sleep, so a test sees the launch while the engine is still held back. exec keeps the
        // pid, so a signal sent to the child reaches the engine itself.
        test::writeScript(script.program, "n=$(cat '" + counter + "' 2>/dev/null || echo 0)\n" +
                                              "echo $((n+1)) > '" + counter + "'\n" +
                                              "[ \"$n\" = 0 ] && sleep " + firstDelay + "\n" + "exec '" +
                                              engine.string() + "' \"$@\"\n");
        return script;
    }
    // Empty text means no launch yet; std::stoi would throw on it.
    int launches(const EngineScript& script) const {
        const std::string text = test::readText(script.counter);
        return text.empty() ? 0 : std::stoi(text);
    }
    std::string trace() const {
        return ::testing::PrintToString(events ? events->states() : std::vector<VpnState>{});
    }

    // Declared first and so destroyed last, after the core and the events that work inside it.
    test::TempDir dir{"harlix-proxy-mode"};
    fs::path engine;
    std::shared_ptr<RecordingSystemProxy> proxy;
    ProxyModePeriods periods;
    std::unique_ptr<ProxyModeCore> core;
    std::unique_ptr<Events> events;
};

TEST_F(ProxyModeCoreTest, ComesUpPointsTheProxyAtItselfAndGivesEverythingBackOnStop) {
    const int preferred = test::freeLoopbackPort();
    // Has to come before makeCore(), which would otherwise choose a port of its own.
    files().writePort(preferred);
    makeCore();
    await(core->start(dumpJson(engineDocument())));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 5s)) << trace();
    EXPECT_EQ(events->seen().front().state, VpnState::connecting);

    const std::optional<ProxyModeInfo> info = ProxyModeCore::info().value();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->port, preferred);
    EXPECT_TRUE(info->systemProxySet);
    EXPECT_EQ(info->address(), QStringLiteral("127.0.0.1:%1").arg(preferred));
    EXPECT_EQ(proxy->applied, std::vector<int>{preferred});

    // The session record names the child, the port and the settings it replaced.
    const std::optional<Json> session = files().readSession();
    ASSERT_TRUE(session);
    // The ten characters are {"token":" and pin the token as the first key of the record. With
    // keys in sorted order, pid would come first.
    EXPECT_EQ(session->dump().substr(0, 10), "{\"token\":\"");
    EXPECT_EQ((*session)["token"].get<std::string>().size(), 32u);
    EXPECT_EQ((*session)["token"].get<std::string>().find_first_not_of("0123456789abcdef"),
              std::string::npos);
    EXPECT_TRUE((*session)["pid"].is_number());
    EXPECT_EQ((*session)["port"], preferred);
    EXPECT_EQ((*session)["snapshot"], *proxy->captured);
    EXPECT_EQ(files().readPreferredPort(), preferred);

    // The run folder is ours alone; its configuration (with the profile's secrets) goes soon.
    const std::vector<fs::path> folders = runFolders();
    // An ASSERT, because folders[0] is read right after it.
    ASSERT_EQ(folders.size(), 1u);
    // The mask also keeps the set-id and sticky bits, so the mode has to be exactly 0700.
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    // The file goes while the engine is still running; the query and the port check below show
    // that the session outlives it.
    ASSERT_TRUE(spinUntil([&] { return !fs::exists(folders[0] / "config.json"); }, 3s));
    EXPECT_EQ(await(core->query()), VpnState::connected);
    EXPECT_TRUE(test::waitForLoopbackPort(preferred, 1s));

    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 5s)) << trace();
    const std::vector<VpnState> states = events->states();
    // The list ends with disconnecting, disconnected; the earlier connecting and connected make
    // sure the index is in range.
    EXPECT_EQ(states[states.size() - 2], VpnState::disconnecting);
    ASSERT_EQ(proxy->restored.size(), 1u);
    EXPECT_EQ(proxy->restored[0], *proxy->captured);
    EXPECT_FALSE(ProxyModeCore::info().value());
    EXPECT_FALSE(files().sessionExists());
    EXPECT_TRUE(runFolders().empty());
    EXPECT_FALSE(test::waitForLoopbackPort(preferred, 200ms));
}

TEST_F(ProxyModeCoreTest, ABusyPreferredPortGivesASystemChosenOneThatIsRememberedAfterwards) {
    const int preferred = test::freeLoopbackPort();
    files().writePort(preferred);
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(preferred));
    // Binding without listening is enough to make a second bind to the same address and port fail.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    makeCore();
    await(core->start(dumpJson(engineDocument())));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 5s)) << trace();
    const int port = ProxyModeCore::info().value()->port;
    EXPECT_NE(port, preferred);
    // The port chosen instead replaces the busy one in the port file.
    EXPECT_EQ(files().readPreferredPort(), port);
    ::close(holder);
}

// The engine logs the busy address and exits with 1 on each launch, so the core would go on
// forever if it retried without a limit. One retry makes two launches, after which the general
// error key is reported. The port in the message is fixed text, not the one used in the run.
TEST_F(ProxyModeCoreTest, ABusyPortInTheLogGetsExactlyOneMoreAttempt) {
    const EngineScript script = countingEngine();
    makeCore(script.program);
    const Json busy = {{"log_lines", Json::array({{{"level", "fatal"},
                                                   {"message",
                                                    "start service: start inbound/mixed[mixed-in]: listen "
                                                    "tcp4 127.0.0.1:10808: bind: address already in use"}}})},
                       {"exit_after_ms", 0},
                       {"exit_code", 1}};
    await(core->start(dumpJson(engineDocument(busy))));
    ASSERT_TRUE(events->waitForState(VpnState::error, 10s)) << trace();
    EXPECT_EQ(launches(script), 2);
    EXPECT_EQ(events->last().message, QStringLiteral("errCouldNotConnect"));
    EXPECT_TRUE(proxy->applied.empty());
    EXPECT_TRUE(runFolders().empty());
}

// The exit code is the same 1 as for a busy port; the text in the log is what turns the error into
// invalidConfig.
TEST_F(ProxyModeCoreTest, AnEngineThatRefusesItsDocumentIsAnInvalidConfig) {
    makeCore();
    const Json refusing = {
        {"log_lines",
         Json::array({{{"level", "fatal"}, {"message", "decode config at ./config.json: unknown field"}}})},
        {"exit_after_ms", 0},
        {"exit_code", 1}};
    await(core->start(dumpJson(engineDocument(refusing))));
    ASSERT_TRUE(events->waitForState(VpnState::error, 10s)) << trace();
    EXPECT_EQ(events->last().message, QStringLiteral("invalidConfig"));
    EXPECT_FALSE(files().sessionExists());
}

TEST_F(ProxyModeCoreTest, StartsThatCannotLaunchSayWhy) {
    makeCore();
    // Valid JSON, but an array and not an object, so it is refused and leaves no run folder.
    await(core->start(QStringLiteral("[1, 2]")));
    ASSERT_TRUE(events->waitForState(VpnState::error, 2s));
    EXPECT_EQ(events->last().message, QStringLiteral("invalidConfig"));
    EXPECT_TRUE(runFolders().empty());

    auto none = platform();
    none.resolveSingbox = [] { return std::optional<QString>(); };
    ProxyModeCore missing(none, periods);
    // Declared after the core it listens to, so it is destroyed before it.
    Events missingEvents(missing);
    await(missing.start(dumpJson(engineDocument())));
    ASSERT_TRUE(missingEvents.waitForState(VpnState::error, 2s));
    EXPECT_EQ(missingEvents.last().message, QStringLiteral("errSingboxNotFound"));
}

// Trouble with the desktop settings lowers the result to systemProxySet = false and does not fail
// the start. With nothing captured, apply() is not tried and the record holds a null snapshot.
// With a refused apply, the snapshot is written back at once and the later stop must not write it
// a second time.
TEST_F(ProxyModeCoreTest, UnreadableOrUnwritableProxySettingsStillConnect) {
    struct Row {
        const char* name;
        bool readable;
        bool writable;
        std::size_t restores;  // written back at once after a failed apply
    };
    for (const Row& row : {Row{"unreadable", false, true, 0}, Row{"unwritable", true, false, 1}}) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh fake, so the call lists start empty and the counts belong to that
        // row alone.
        proxy = std::make_shared<RecordingSystemProxy>();
        if (!row.readable) proxy->captured.reset();
        proxy->applyWorks = row.writable;
        makeCore();
        await(core->start(dumpJson(engineDocument())));
        ASSERT_TRUE(events->waitForState(VpnState::connected, 5s)) << trace();
        ASSERT_TRUE(ProxyModeCore::info().value());
        EXPECT_FALSE(ProxyModeCore::info().value()->systemProxySet);
        EXPECT_EQ(proxy->applied.size(), row.readable ? 1u : 0u);
        EXPECT_EQ(proxy->restored.size(), row.restores);
        const std::optional<Json> session = files().readSession();
        ASSERT_TRUE(session);
        EXPECT_EQ((*session)["snapshot"].is_null(), !row.readable);
        await(core->stop());
        // Nothing more to give back on the stop.
        EXPECT_EQ(proxy->restored.size(), row.restores);
        core.reset();
    }
}

TEST_F(ProxyModeCoreTest, TheNewerOfTwoStartsWinsAndTheOlderChildIsEnded) {
    const EngineScript script = countingEngine("1");
    makeCore(script.program);
    // Not awaited, so that the second start overlaps this one.
    core->start(dumpJson(engineDocument()));
    // Waits until the older start really has a process running; otherwise there might be no child
    // for the newer start to end.
    ASSERT_TRUE(spinUntil([&] { return launches(script) == 1; }, 3s));
    await(core->start(dumpJson(engineDocument())));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 8s)) << trace();
    // Outlasts the one-second sleep of the first launch. An older engine that had survived would
    // be up by now and show as a second run folder or a second apply.
    test::spinFor(1500ms);
    EXPECT_EQ(events->count(VpnState::connected) > 0, true);
    // Two, or three when the newer start's first port was taken meanwhile by a test beside it.
    EXPECT_GE(launches(script), 2);
    // One engine runs: the older one's folder is gone.
    EXPECT_EQ(runFolders().size(), 1u);
    EXPECT_EQ(proxy->applied.size(), 1u);
}

// No stop() is called here: the engine exits by itself after 1.5 s, and the core alone has to
// restore the settings and remove the session record and the run folder.
TEST_F(ProxyModeCoreTest, AChildThatDiesWhileConnectedEndsTheSession) {
    makeCore();
    await(core->start(dumpJson(engineDocument({{"exit_after_ms", 1500}}))));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 5s)) << trace();
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 5s)) << trace();
    EXPECT_NE(events->last().state, VpnState::disconnecting);
    EXPECT_EQ(proxy->restored.size(), 1u);
    EXPECT_FALSE(ProxyModeCore::info().value());
    EXPECT_FALSE(files().sessionExists());
    EXPECT_TRUE(runFolders().empty());
}

TEST_F(ProxyModeCoreTest, AStopWhileDownSaysSoOnceAndUrltestHasNoAnswer) {
    makeCore();
    EXPECT_FALSE(await(core->urltestNow()));
    await(core->stop());
    ASSERT_TRUE(events->waitForState(VpnState::disconnected, 1s));
    // Leaves time for a second disconnected event to arrive, which the exact comparison below
    // would catch.
    test::spinFor(200ms);
    EXPECT_EQ(events->states(), std::vector<VpnState>{VpnState::disconnected});
    core.reset();
}

TEST_F(ProxyModeCoreTest, AQuitDuringTheStartLeavesTheProxySettingsAlone) {
    proxy->holdCapture = true;
    makeCore();
    core->start(dumpJson(engineDocument()));
    // The start is now waiting for the capture, with its child up.
    ASSERT_TRUE(spinUntil([&] { return proxy->captureCalls == 1; }, 5s)) << trace();
    // Has to finish while the capture is still held, so the quit may not depend on the start
    // coming to an end.
    await(ProxyModeCore::shutdownForQuit());
    // Released only after the quit, so the suspended start resumes late. It has to notice that it
    // is out of date and neither apply the proxy nor write a session record.
    proxy->released = true;
    test::spinFor(500ms);
    EXPECT_TRUE(proxy->applied.empty());
    EXPECT_FALSE(files().sessionExists());
    EXPECT_FALSE(ProxyModeCore::info().value());
    EXPECT_TRUE(runFolders().empty());
    EXPECT_EQ(events->count(VpnState::connected), 0u);
}

TEST_F(ProxyModeCoreTest, TheLogStreamGivesNewLinesWithoutColoursOrBlanks) {
    makeCore();
    // The first line carries colour codes and trailing blanks that must be stripped. The second is
    // blank throughout and must be dropped, so the second line waited for below has to be another
    // one from the log.
    await(core->start(dumpJson(engineDocument(
        {{"log_lines",
          Json::array({"\x1b[36mINFO\x1b[0m[0000] outbound/direct[direct]: ready   ", "   "})}}))));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 5s)) << trace();
    QObject listener;
    std::vector<QString> lines;
    auto listening = core->coreLogs(&listener, [&](const QString& line) { lines.push_back(line); });
    ASSERT_TRUE(spinUntil([&] { return lines.size() >= 2; }, 3s));
    EXPECT_EQ(lines[0], QStringLiteral("INFO[0000] outbound/direct[direct]: ready"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.trimmed().isEmpty());
        EXPECT_FALSE(line.contains(QChar(0x1b)));
    }
    // The same tail again gives nothing new.
    const std::size_t seen = lines.size();
    // About three log periods of 100 ms, so the unchanged log is read again several times.
    test::spinFor(300ms);
    EXPECT_EQ(lines.size(), seen);
}

// A real child process is recorded as the engine of an earlier session, and makeCore() then runs
// the recovery. Both rows must give the settings back and remove the record; only the row whose
// pid is a sing-box program may see its process ended.
TEST_F(ProxyModeCoreTest, RecoveryEndsARecordedEngineButNoOtherProgramAndGivesTheSettingsBack) {
    struct Row {
        const char* name;
        bool engine;  // the recorded pid is a sing-box program
    };
    for (const Row& row : {Row{"engine", true}, Row{"sleep", false}}) {
        SCOPED_TRACE(row.name);
        proxy = std::make_shared<RecordingSystemProxy>();
        // The stand-in waits on a signal when its document is a plain one.
        const fs::path doc = dir.path() / "stray.json";
        std::ofstream(doc) << Json{{"log", {{"level", "info"}}}, {"outbounds", Json::array()}}.dump();
        pid_t pid = ::fork();
        if (pid == 0) {
            if (row.engine)
                ::execl(engine.c_str(), "sing-box", "run", "-c", doc.c_str(), static_cast<char*>(nullptr));
            else
                ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Gives the child time to reach exec. Until then its pid still shows a copy of the test
        // program, not the one the row is about.
        test::spinFor(300ms);
        const Json snapshot = {{"backend", "gnome"}, {"flags", 3}, {"server", "127.0.0.1:10808"}};
        files().writeSession(QStringLiteral("0123456789abcdef0123456789abcdef"), pid, 10808, snapshot);

        makeCore();
        int status = 0;
        // The process is a child of this test, so it has to be reaped here: waitpid with WNOHANG
        // gives 0 while it runs and its pid once it has ended. In the sleep row the whole second
        // passes without that.
        const bool ended = spinUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 1s);
        EXPECT_EQ(ended, row.engine);
        ASSERT_EQ(proxy->restored.size(), 1u);
        EXPECT_EQ(proxy->restored[0], snapshot);
        EXPECT_FALSE(files().sessionExists());
        // The spared sleeper is ended and reaped here, so it does not outlive its row.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        core.reset();
    }
}

// A usable port is a number from the unprivileged range with surrounding whitespace allowed: "
// 20000\n" gives 20000 and 65535 still counts. 1023, 70000, words and empty text fall back to
// 10808.
TEST(ProxyModeCorePorts, PortFileTextsAndFreePorts) {
    struct Row {
        const char* text;
        int port;
    };
    for (const Row& row : {Row{"70000", 10808}, Row{"word", 10808}, Row{"80", 10808}, Row{"20000", 20000},
                           Row{" 20000\n", 20000}, Row{"1023", 10808}, Row{"65535", 65535}, Row{"", 10808}}) {
        EXPECT_EQ(ProxyModeCore::_portFromText(QString::fromLatin1(row.text)), row.port) << row.text;
    }
    // With 0 there is no preference, and any free port will do.
    const int mixed = ProxyModeCore::pickFreePort(0);
    ASSERT_GT(mixed, 0);
    // A port on the exclusion list is passed over even when it is both preferred and free.
    EXPECT_NE(ProxyModeCore::pickFreePort(mixed, {mixed}), mixed);
    // Getting the same port again also shows that the earlier call did not keep it bound.
    EXPECT_EQ(ProxyModeCore::pickFreePort(mixed), mixed);
}

// The match ignores case, as the UNKNOWN FIELD row shows. An empty log or a network failure falls
// to the general key, so a user is not told that a good document is bad.
TEST(ProxyModeCoreDiagnosis, NamesABadDocumentAndNothingElse) {
    struct Row {
        const char* log;
        const char* key;
    };
    for (const Row& row :
         {Row{"FATAL[0000] decode config at x: EOF", "invalidConfig"},
          Row{"json: cannot unmarshal string", "invalidConfig"},
          Row{"outbounds[0]: UNKNOWN FIELD \"x\"", "invalidConfig"}, Row{"", "errCouldNotConnect"},
          Row{"dial tcp: connection refused", "errCouldNotConnect"}}) {
        EXPECT_EQ(ProxyModeCore::diagnose(QString::fromLatin1(row.log)), QString::fromLatin1(row.key))
            << row.log;
    }
}

TEST(ProxyModeChildLog, KeepsItsLastHalfPastTheLimitAndShowsASmallTail) {
    ProxyModeChild child({});
    child._append(QString(20000, QLatin1Char('a')));
    EXPECT_EQ(child._log().size(), 20000);
    child._append(QString(5000, QLatin1Char('b')));
    // 20000 + 5000 = 25000 characters pass the limit, and the log is cut to its last 12000: 7000
    // of a, then all 5000 of b. The cut goes well below the limit, so not every later append has
    // to trim again.
    EXPECT_EQ(child._log().size(), 12000);
    EXPECT_TRUE(child._log().endsWith(QString(5000, QLatin1Char('b'))));
    // The tail is shorter than the kept log: 6000 of the 12000 characters.
    EXPECT_EQ(child.logTail().size(), 6000);
    EXPECT_EQ(ProxyModeCore::_randomToken().size(), 32);
    // Two draws must differ, since the token tells one session from another.
    EXPECT_NE(ProxyModeCore::_randomToken(), ProxyModeCore::_randomToken());
}

}  // namespace
}  // namespace harlix
