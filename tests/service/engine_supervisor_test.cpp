/*
 * Runs EngineSupervisor against real processes: a test installs a program or shell script as the
 * engine, starts it, and watches the outcome through Status, the run folder, the logs and /proc.
 * The fixture owns the folders, options, log and launcher that the supervisor is built from. It
 * creates the supervisor on first use, so a test that wants another launcher must pass it to
 * engine before it calls start. Output and exits reach the supervisor some time after a start
 * returns, which is why such checks poll and do not look once.
 */
#include "service/engine_supervisor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "service/base64.h"
#include "service/port_picker.h"
#include "service_test_support.h"

namespace harlix::service {
namespace {

using namespace testing;
using nlohmann::json;
using namespace std::chrono_literals;

// Reads the state letter from /proc. The program name stands in parentheses and may itself contain
// spaces or a closing parenthesis, so the search is for the last one: in "12 (a) b) S 1" the
// letter two places after it is S. A process that has ended but is not yet reaped has state Z and
// counts as dead, as does one with no stat text.
bool alive(pid_t pid) {
    std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return false;
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// One HTTP GET on loopback; the status line, or empty when nothing answers.
std::string httpGet(int port, const std::string& path, const std::string& secret) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection is an answer the tests use: after a stop the empty result proves that
    // the port no longer listens.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret +
                      "\r\nConnection: close\r\n\r\n";
    (void)!::write(fd.get(), req.data(), req.size());
    char buf[512];
    // One read is enough because only the first line of the answer is wanted.
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n <= 0) return {};
    std::string s(buf, static_cast<size_t>(n));
    // Cuts "HTTP/1.1 200 OK\r\n..." down to "HTTP/1.1 200 OK". Without a line end, find gives npos
    // and the whole piece is returned.
    return s.substr(0, s.find("\r\n"));
}

// Delivers no signal: a core that nothing can end.
class DeafLauncher : public ProcessLauncher {
public:
    // Launches for real and remembers the pid, because the test itself has to end the process that
    // the supervisor cannot.
    LaunchResult launch(const LaunchSpec& spec) override {
        LaunchResult r = real.launch(spec);
        if (r.process) last = r.process->pid;
        return r;
    }
    // Claims success without sending anything, so the supervisor sees no failure and has to find
    // out by waiting that the core lives on.
    bool signalGroup(pid_t, int) override { return true; }
    PosixProcessLauncher real;
    pid_t last = 0;
};

class SupervisorTest : public ::testing::Test {
public:
    // Shortens the waits so that the stop tests take about a second each, and takes the preferred
    // ports from pickPort. This happens before engine hands the options to the supervisor.
    SupervisorTest() {
        options.gracefulWait = 1000ms;
        options.forcedWait = 1000ms;
        options.drainWait = 500ms;
        options.strayPause = 100ms;
        options.singboxPort = pickPort(0);
        options.openvpnPort = pickPort(0);
        log.openFile((f.root / "service.log").string());
    }
    // Builds the supervisor at the first call and returns the same one afterwards. The launcher
    // argument counts only in that first call and is ignored later.
    EngineSupervisor& engine(ProcessLauncher* with = nullptr) {
        if (!engine_)
            engine_ = std::make_unique<EngineSupervisor>(f.paths, with ? *with : launcher, log, options);
        return *engine_;
    }
    void useStandin() {
        if (!fs::exists(standinProgram())) GTEST_SKIP() << "the stand-in engine is not built";
        copyProgram(standinProgram(), f.install("sing-box"));
    }
    // A sing-box that is a shell script; it records its pid beside the state folder.
    void useScript(const std::string& body) {
        // $$ is the shell's own pid. A body ending in exec sleep keeps that pid, so the recorded
        // number also names the sleep that replaced the shell.
        writeScript(f.install("sing-box"), "echo $$ > " + pidFile().string() + "\n" + body);
    }
    fs::path pidFile() const { return f.root / "core.pid"; }
    // Waits until the file holds a positive number; atoi makes 0 of an empty one. A result of 0
    // means that nothing was recorded in time. A test that starts twice must remove the file in
    // between, or it would read the first pid again.
    pid_t scriptPid() {
        pid_t pid = 0;
        pollUntil([&] { return (pid = std::atoi(readText(pidFile()).c_str())) > 0; }, 10s);
        return pid;
    }
    // Encodes the config as Start expects it and always uses the secret sekret. By default there
    // is no client, so nothing watches for one to end.
    StartResult start(const std::string& kind, const std::string& config, std::uint32_t clientPid = 0,
                      const PeerInfo* peer = nullptr, const std::string& mgmt = "") {
        return engine().Start(kind, encodeBase64(config), mgmt, "sekret", clientPid, peer);
    }
    std::string serviceLog() { return readText(f.root / "service.log"); }

    ServiceFolders f;
    SupervisorOptions options;
    ServiceLog log;
    PosixProcessLauncher launcher;
    // Declared last so that it is destroyed first, while the launcher and log it was given still
    // exist. A launcher local to a test body is gone before that, so such tests reset this pointer
    // themselves.
    std::unique_ptr<EngineSupervisor> engine_;
};

TEST_F(SupervisorTest, StandinStartsWithTheHardenedDocumentAndStops) {
    useStandin();
    StartResult r = start("singbox", kTunDoc);
    ASSERT_EQ(r.code, "") << r.detail;
    EXPECT_EQ(r.port, options.singboxPort);
    // Start returns before the engine answers on its port, so the first request is repeated until
    // it succeeds.
    ASSERT_TRUE(pollUntil(
        [&] { return httpGet(r.port, "/version", "sekret").find("200") != std::string::npos; }, 10s));
    // The 401 for another secret shows that the one given to Start reached the engine through the
    // config.
    EXPECT_NE(httpGet(r.port, "/version", "wrong").find("401"), std::string::npos);

    fs::path config = f.paths.runDir() / "config.json";
    json doc = json::parse(readText(config));
    EXPECT_EQ(doc["experimental"]["clash_api"]["external_controller"], "127.0.0.1:" + std::to_string(r.port));
    // Readable and writable for the owner only, since the document contains the API secret.
    EXPECT_EQ(fs::status(config).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EngineStatus s = engine().Status();
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.kind, "singbox");
    EXPECT_FALSE(s.exitCode);
    EXPECT_TRUE(
        pollUntil([&] { return engine().Status().log.find("sing-box started") != std::string::npos; }, 10s));
    // The log file ends its lines with \r\n.
    EXPECT_NE(readText(f.paths.logsDir() / "core.log").find("sing-box started (0.00s)\r\n"),
              std::string::npos);

    StopResult stopped = engine().Stop();
    EXPECT_FALSE(stopped.running);
    EXPECT_FALSE(fs::exists(config));
    s = engine().Status();
    EXPECT_FALSE(s.running);
    // A stop clears the kind but keeps the exit code, so the two together tell a stopped core from
    // one that crashed.
    EXPECT_EQ(s.kind, "");
    EXPECT_EQ(s.exitCode, 0);  // the stand-in ends cleanly on SIGTERM
    EXPECT_EQ(httpGet(r.port, "/version", "sekret"), "");
}

TEST_F(SupervisorTest, CrashKeepsTheLastLinesExitCodeAndRunFilesUntilTheStop) {
    // The C++ escape puts a real carriage return into the script, so the last line arrives as
    // "last words\r\n" and the tail must show it without the \r.
    useScript(
        "i=0; while [ $i -lt 3000 ]; do echo \"line $i\"; i=$((i+1)); done\necho 'last words\r'\nexit 3\n");
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    ASSERT_TRUE(pollUntil([&] { return engine().Status().exitCode.has_value(); }, 10s));
    EngineStatus s = engine().Status();
    EXPECT_FALSE(s.running);
    // After a crash the kind and the run files stay until Stop is called, and only running turns
    // false.
    EXPECT_EQ(s.kind, "singbox");
    EXPECT_EQ(s.exitCode, 3);
    EXPECT_NE(s.log.find("line 2999\nlast words\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(f.paths.runDir() / "config.json"));
    EXPECT_FALSE(engine().Stop().running);
    EXPECT_FALSE(fs::exists(f.paths.runDir() / "config.json"));
    EXPECT_EQ(engine().Status().exitCode, 3);  // kept for the diagnosis after the stop
}

TEST_F(SupervisorTest, NewStartStopsTheOldCoreAndBeginsAFreshTail) {
    // The script prints its arguments after the word run, and the first argument is run as well,
    // hence the doubled word in the expected tail.
    useScript("echo \"run $*\"\nexec sleep 30\n");
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    pid_t first = scriptPid();
    ASSERT_TRUE(pollUntil([&] { return !engine().Status().log.empty(); }, 10s));
    std::uint64_t gen = engine().generation();
    // Makes scriptPid wait for the second script and not return the first one's number.
    fs::remove(pidFile());
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    pid_t second = scriptPid();
    // Checked without polling: the old core has to be gone by the time the new start has returned.
    EXPECT_FALSE(alive(first));
    EXPECT_TRUE(alive(second));
    EXPECT_EQ(engine().generation(), gen + 1);
    ASSERT_TRUE(pollUntil([&] { return !engine().Status().log.empty(); }, 10s));
    // An exact match, so a line left from the first run would fail it.
    EXPECT_EQ(engine().Status().log, "run run -c " + (f.paths.runDir() / "config.json").string() + "\n");
}

TEST_F(SupervisorTest, FailedStartsBeforeAndAfterTheStop) {
    useScript("exec sleep 30\n");
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    pid_t pid = scriptPid();
    std::uint64_t gen = engine().generation();

    // Calls Start directly, because the helper would encode the text and make it valid.
    StartResult notBase64 = engine().Start("singbox", "%%%", "", "", 0, nullptr);
    EXPECT_EQ(notBase64.code, "errCoreLaunchFailed");
    EXPECT_EQ(notBase64.detail.rfind("config is not base64: ", 0), 0u);
    EXPECT_TRUE(alive(pid));  // untouched
    EXPECT_EQ(engine().generation(), gen);

    // A client pid without a peer to confirm it is refused, and this too happens before the
    // running core is touched.
    StartResult otherPid = start("singbox", kTunDoc, 4242, nullptr);
    EXPECT_EQ(otherPid.code, "errCoreLaunchFailed");
    EXPECT_TRUE(alive(pid));

    // Here the config decodes, so the old core is stopped first and the kind is refused after
    // that. A caller that names an unknown engine therefore loses its tunnel.
    StartResult unknown = start("wireguard", kTunDoc);
    EXPECT_EQ(unknown.code, "errCoreLaunchFailed");
    EXPECT_EQ(unknown.detail, "unknown engine wireguard");
    EXPECT_TRUE(pollUntil([&] { return !alive(pid); }, 10s));
    EXPECT_FALSE(engine().Status().running);
}

TEST(SupervisorStart, FailuresAndTheirCodes) {
    auto script = [](const fs::path& p, const std::string& body) { writeScript(p, body); };
    struct Case {
        const char* name;
        // Changes the row's own folders and options, and so has to run before the supervisor is
        // built from them.
        std::function<void(ServiceFolders&, SupervisorOptions&)> prepare;
        std::string kind;
        std::string config;
        std::string mgmt;
        std::string code;
        // Only the start of the detail is compared, as some messages end in a path or a system
        // error.
        std::string detailStart;
    } cases[] = {
        {"no_singbox", [](ServiceFolders&, SupervisorOptions&) {}, "singbox", kTunDoc, "",
         "errSingboxNotFound", "sing-box is not in the install directory"},
        {"hardening",
         [&](ServiceFolders& f, SupervisorOptions&) { script(f.install("sing-box"), "exit 0\n"); }, "singbox",
         "[1]", "", "errCoreLaunchFailed", "config is not JSON: "},
        {"empty_document",
         [&](ServiceFolders& f, SupervisorOptions&) { script(f.install("sing-box"), "exit 0\n"); }, "singbox",
         "{}", "", "errCoreLaunchFailed", "config is empty"},
        {"refused_member",
         [&](ServiceFolders& f, SupervisorOptions&) { script(f.install("sing-box"), "exit 0\n"); }, "singbox",
         R"({"outbounds":[{"type":"tor","executable_path":"/bin/sh"}]})", "", "errCoreLaunchFailed",
         "outbounds[0]"},
        {"no_openvpn", [](ServiceFolders& f, SupervisorOptions&) { f.paths.systemOpenvpn = f.root / "none"; },
         "openvpn", "remote 192.0.2.1\n", "", "errCoreLaunchFailed",
         "openvpn is not in the install directory"},
        {"no_server",
         [&](ServiceFolders& f, SupervisorOptions&) { script(f.install("openvpn"), "exit 0\n"); }, "openvpn",
         "remote\nup /bin/x\n", "", "openVpnBadProfile", "the profile names no server (`remote`)"},
        {"no_tun",
         [&](ServiceFolders& f, SupervisorOptions& o) {
             // The program is present, so the start gets as far as the tun device, whose path
             // leads to nothing.
             script(f.install("openvpn"), "exit 0\n");
             o.tunDevice = (f.root / "no-tun").string();
         },
         "openvpn", "remote 192.0.2.1\n", "pw", "errTunAdapterFailed", "open "},
        {"not_executable",
         [&](ServiceFolders& f, SupervisorOptions&) {
             script(f.install("sing-box"), "exit 0\n");
             // Mode 0644 has no execute bit, which stops even root from running the file. The
             // program is found but cannot be launched, so the code is errCoreLaunchFailed and not
             // errSingboxNotFound.
             fs::permissions(f.install("sing-box"), fs::perms(0644));
         },
         "singbox", kTunDoc, "", "errCoreLaunchFailed", "start sing-box: "},
    };
    PosixProcessLauncher launcher;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each row, so a run file found afterwards can only come from this
        // start.
        ServiceFolders f;
        SupervisorOptions options;
        ServiceLog log;
        log.openFile((f.root / "service.log").string());
        c.prepare(f, options);
        EngineSupervisor engine(f.paths, launcher, log, options);
        StartResult r = engine.Start(c.kind, encodeBase64(c.config), c.mgmt, "", 0, nullptr);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.detail.rfind(c.detailStart, 0), 0u) << r.detail;
        // The run files of a start that failed hold secrets: none stays behind.
        for (const char* name : {"config.json", "config.ovpn", "mgmt.pw"})
            EXPECT_FALSE(fs::exists(f.paths.runDir() / name)) << name;
        EXPECT_FALSE(engine.Status().running);
    }
}

TEST_F(SupervisorTest, OpenVpnGetsTheSanitisedProfileAndLinuxArguments) {
    fs::path args = f.root / "args";
    // Writes one argument per line, which keeps the boundaries between them visible, and then
    // stays alive as sleep.
    writeScript(f.install("openvpn"), "printf '%s\\n' \"$@\" > " + args.string() + "\nexec sleep 30\n");
    StartResult r =
        start("openvpn", "remote 192.0.2.1 1194\nup /bin/evil\nmanagement 0.0.0.0 1\n", 0, nullptr, "pw");
    ASSERT_EQ(r.code, "") << r.detail;
    EXPECT_EQ(r.port, options.openvpnPort);
    // The shell creates the file before printf fills it, so existence alone would be too early.
    ASSERT_TRUE(pollUntil([&] { return fs::exists(args) && !readText(args).empty(); }, 10s));
    fs::path profile = f.paths.runDir() / "config.ovpn", pw = f.paths.runDir() / "mgmt.pw";
    EXPECT_EQ(readText(args), "--config\n" + profile.string() +
                                  "\n--script-security\n1\n--verb\n3\n--management\n127.0.0.1\n" +
                                  std::to_string(r.port) + "\n" + pw.string() + "\n--management-hold\n");
    // The up and management lines are dropped from the profile; only the remote line is left.
    EXPECT_EQ(readText(profile), "remote 192.0.2.1 1194\n");
    EXPECT_EQ(readText(pw), "pw\n");
    EXPECT_EQ(fs::status(pw).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Without a management password no port is chosen, and none of the earlier start is reported.
    fs::remove(args);
    StartResult plain = start("openvpn", "remote 192.0.2.1\n");
    ASSERT_EQ(plain.code, "");
    EXPECT_EQ(plain.port, 0);
    EXPECT_EQ(engine().port(), 0);
    ASSERT_TRUE(pollUntil([&] { return fs::exists(args) && !readText(args).empty(); }, 10s));
    // This prefix also covers --management-hold, so neither option may appear.
    EXPECT_EQ(readText(args).find("--management"), std::string::npos);
    EXPECT_FALSE(fs::exists(pw));
    EXPECT_FALSE(engine().Stop().running);
    EXPECT_FALSE(fs::exists(profile));
}

TEST_F(SupervisorTest, HeldPreferredPortGivesAnotherOne) {
    useScript("exec sleep 30\n");
    // Kept open until the test ends, so the preferred port is occupied while Start chooses one.
    UniqueFd held(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(options.singboxPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(held.get(), 1), 0);
    StartResult r = start("singbox", kTunDoc);
    ASSERT_EQ(r.code, "");
    EXPECT_NE(r.port, options.singboxPort);
    EXPECT_GT(r.port, 0);
    // The config has to carry the port that was really chosen, or client and engine would disagree
    // about it.
    json doc = json::parse(readText(f.paths.runDir() / "config.json"));
    EXPECT_EQ(doc["experimental"]["clash_api"]["external_controller"], "127.0.0.1:" + std::to_string(r.port));
}

TEST_F(SupervisorTest, CoreIgnoringSigtermIsKilledAfterTheGrace) {
    // An ignored signal stays ignored in child processes, so the sleeps started by the loop do not
    // end on SIGTERM either.
    useScript("trap '' TERM\nwhile :; do sleep 1; done\n");
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    pid_t pid = scriptPid();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine().Stop().running);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(alive(pid));
    // Reaching the full graceful wait shows that the core was given its time before the forced
    // kill.
    EXPECT_GE(took, options.gracefulWait);
    EXPECT_FALSE(fs::exists(f.paths.runDir() / "config.json"));
}

TEST_F(SupervisorTest, StopOfACoreThatSurvivesBothKillsSaysItStillRuns) {
    useScript("exec sleep 30\n");
    DeafLauncher deaf;
    // Has to come before the first start, which would otherwise build the supervisor with the
    // normal launcher.
    engine(&deaf);
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    StopResult r = engine().Stop();
    // The stop reports the truth after both waits have passed: the core is still there, and Status
    // agrees.
    EXPECT_TRUE(r.running);
    EXPECT_EQ(r.code, "errCoreLaunchFailed");
    EXPECT_TRUE(engine().Status().running);
    // A new start does not put a second core beside it.
    StartResult again = start("singbox", kTunDoc);
    EXPECT_EQ(again.code, "errCoreLaunchFailed");
    ::kill(deaf.last, SIGKILL);
    // Once the process has really ended, the same supervisor recovers and reports it as stopped.
    EXPECT_FALSE(engine().Stop().running);
    // The supervisor refers to the local launcher, so it must go before that does.
    engine_.reset();
}

TEST_F(SupervisorTest, StopOfACoreThatEndedSignalsNothing) {
    useScript("exit 0\n");
    // Passes each call on to the real launcher and counts the signals on the way.
    struct Counting : ProcessLauncher {
        ProcessLauncher& inner;
        int signals = 0;
        explicit Counting(ProcessLauncher& i) : inner(i) {}
        LaunchResult launch(const LaunchSpec& s) override { return inner.launch(s); }
        bool signalGroup(pid_t p, int sig) override {
            ++signals;
            return inner.signalGroup(p, sig);
        }
    } probe(launcher);
    engine(&probe);
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    ASSERT_TRUE(pollUntil([&] { return engine().Status().exitCode.has_value(); }, 10s));
    EXPECT_FALSE(engine().Stop().running);
    // After a process is reaped its number may be given to another one, so a signal sent then
    // could hit a stranger.
    EXPECT_EQ(probe.signals, 0);
    EXPECT_FALSE(engine().Stop().running);  // nothing current: answered at once
    engine_.reset();
}

TEST_F(SupervisorTest, TailStaysBoundedAndStartsAtALine) {
    // Each line with a four-digit number is 38 bytes long and the whole output is 150,890 bytes,
    // more than twice the bound of 65,536.
    useScript(
        "i=0; while [ $i -lt 4000 ]; do echo \"output line number $i of the engine\"; i=$((i+1)); done\nexit "
        "0\n");
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    ASSERT_TRUE(pollUntil([&] { return engine().Status().exitCode.has_value(); }, 10s));
    std::string tail = engine().Status().log;
    EXPECT_LE(tail.size(), 65536u);
    // Cutting at a line start gives up less than one line of 38 bytes, so the tail stays well
    // above this figure.
    EXPECT_GT(tail.size(), 60000u);
    EXPECT_EQ(tail.rfind("output line number ", 0), 0u);
    EXPECT_NE(tail.find("number 3999 of the engine\n"), std::string::npos);
}

TEST_F(SupervisorTest, ExitIsRecordedWhileSomethingLeftBehindHoldsTheOutput) {
    // The background sleep inherits the output and keeps it open long after the core exits.
    useScript("echo \"last words of the engine\"\nsleep 30 &\nexit 3\n");
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    // The 10 seconds are shorter than the 30 of the leftover sleep, so a supervisor that waited
    // for the output to close would fail here.
    ASSERT_TRUE(pollUntil([&] { return engine().Status().exitCode.has_value(); }, 10s));
    EXPECT_EQ(engine().Status().exitCode, 3);
    EXPECT_NE(engine().Status().log.find("last words of the engine\n"), std::string::npos);
}

// A client process the test can end, with the handle the socket peer check would give.
struct ClientProcess {
    // The fork happens in the member initialiser, so both processes go on into the constructor
    // body, where the child turns into sleep.
    pid_t pid = ::fork();
    PeerInfo peer;
    ClientProcess() {
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "60", nullptr);
            ::_exit(127);
        }
        peer.pid = pid;
        peer.uid = ::geteuid();
        // A pidfd refers to the process itself and not to its number. It is opened while the child
        // is not yet reaped, so the number cannot have passed to another process.
        peer.pidfd = std::make_shared<UniqueFd>(openPidfd(pid));
    }
    void end() {
        // Guards a second call, such as the one from the destructor, and a failed fork: kill with
        // 0 or -1 would reach whole groups of processes.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
    ~ClientProcess() { end(); }
};

TEST_F(SupervisorTest, CoreStopsWhenItsClientEnds) {
    useStandin();
    ClientProcess client;
    // Saved now because end sets pid to 0, and the log line is checked afterwards.
    auto peerPid = static_cast<std::uint32_t>(client.pid);
    ASSERT_EQ(start("singbox", kTunDoc, peerPid, &client.peer).code, "");
    ASSERT_TRUE(engine().Status().running);
    auto t0 = std::chrono::steady_clock::now();
    client.end();
    // The kind becomes empty only through a stop, so this tells the watcher's stop from a crash of
    // the engine.
    ASSERT_TRUE(pollUntil([&] { return engine().Status().kind.empty(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    EXPECT_NE(
        serviceLog().find("client pid " + std::to_string(peerPid) + " exited with a tunnel up; stopping"),
        std::string::npos);
    EXPECT_FALSE(fs::exists(f.paths.runDir() / "config.json"));
}

TEST_F(SupervisorTest, OldClientDoesNotStopANewerStartAndPidZeroHasNoWatcher) {
    useScript("exec sleep 30\n");
    ClientProcess oldClient, newClient;
    ASSERT_EQ(start("singbox", kTunDoc, static_cast<std::uint32_t>(oldClient.pid), &oldClient.peer).code, "");
    // The second start replaces the first core and must also drop the watch on its client.
    ASSERT_EQ(start("singbox", kTunDoc, static_cast<std::uint32_t>(newClient.pid), &newClient.peer).code, "");
    oldClient.end();
    std::this_thread::sleep_for(300ms);  // a watcher that wrongly fired would stop the core by now
    EXPECT_TRUE(engine().Status().running);

    ClientProcess unwatched;
    // Pid 0 means no watching even though a peer is passed. Neither this peer nor the client of
    // the replaced start may end the core.
    ASSERT_EQ(start("singbox", kTunDoc, 0, &unwatched.peer).code, "");
    newClient.end();
    unwatched.end();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(engine().Status().running);
}

TEST_F(SupervisorTest, StrayCoreOfTheSameProgramIsKilledBeforeAStart) {
    // A real program under the engine's name, so /proc shows its image as the engine's path.
    copyProgram("/bin/sleep", f.install("sing-box"));
    // Starts the engine program from the test, outside the supervisor, which therefore has no
    // record of this process.
    auto launchSleep = [&] {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string program = f.install("sing-box").string();
            ::execl(program.c_str(), program.c_str(), "30", nullptr);
            ::_exit(127);
        }
        return pid;
    };
    pid_t stray = launchSleep();
    // Until the exec has happened the link still shows the test program, and the process would not
    // be recognised as a stray core.
    ASSERT_TRUE(pollUntil(
        [&] {
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(stray) + "/exe", ec) == f.install("sing-box");
        },
        10s));
    // An empty code says that the program was launched; what the copied sleep makes of the
    // engine's arguments has no bearing on this test.
    ASSERT_EQ(start("singbox", kTunDoc).code, "");
    int st = 0;
    // The stray is a child of the test, so only the test can reap it. WNOHANG lets the poll go on
    // while it still runs.
    EXPECT_TRUE(pollUntil([&] { return ::waitpid(stray, &st, WNOHANG) == stray; }, 3s));
    // SIGKILL must be the signal that ended it: a stray gets no graceful wait.
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
    EXPECT_NE(serviceLog().find("killing stray core pid " + std::to_string(stray)), std::string::npos);
}

TEST_F(SupervisorTest, RefusesAnInstallFolderOthersCanWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the check trusts root and the service's own user";
    useScript("exec sleep 30\n");
    fs::permissions(f.paths.installDir, fs::perms(0777));
    StartResult r = start("singbox", kTunDoc);
    EXPECT_EQ(r.code, "errCoreLaunchFailed");
    EXPECT_NE(r.detail.find("can be written by users other than root"), std::string::npos) << r.detail;
    // The script writes this file as its first step, so its absence proves that the program was
    // never run.
    EXPECT_FALSE(fs::exists(pidFile()));
}

}  // namespace
}  // namespace harlix::service
