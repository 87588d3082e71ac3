#include "service/pipe_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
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

// Construction starts nothing. Each test calls serve itself, so it can choose the trust mode and
// the limits first, and a skipped test never opens a socket.
class PipeServerTest : public ::testing::Test {
public:
    // With debug the service's own uid is trusted, which is the uid of the test process. The clock
    // in opts is replaced below, so a caller cannot bring its own.
    void serve(bool debug = true, PipeServerOptions opts = {}) {
        options.gracefulWait = 1000ms;
        options.forcedWait = 1000ms;
        // Kept in options because the start test expects this very port in the reply.
        options.singboxPort = pickPort(0);
        log.openFile((f.root / "service.log").string());
        engine = std::make_unique<EngineSupervisor>(f.paths, launcher, log, options);
        trust = std::make_unique<TrustCheck>(f.paths.installDir, debug);
        // The server's time stands still until nextMinute moves it, so a slow run cannot slip into
        // a new minute by itself. clockAt is atomic because other threads read it while the test
        // writes it.
        opts.clock = [this] { return std::chrono::steady_clock::time_point{} + clockAt.load(); };
        server = std::make_unique<PipeServer>(path(), peers, *trust, *engine, f.paths, log, opts);
        serving = std::thread([this] { server->servePipe(quit); });
        // Ready once a request is answered: the socket file appears before the listening starts.
        // Without debug this is a refusal of our uid, logged by the time the answer is here.
        ASSERT_TRUE(pollUntil(
            [&] {
                SocketClient probe(path(), 1);
                return probe.connected() && probe.request(R"({"op":"hello"})");
            },
            10s));
    }
    // Past the minute in which a uid's refusals are merged into one line.
    void nextMinute() { clockAt = clockAt.load() + RefusalLog::kWindow + std::chrono::seconds(1); }
    // The quit signal is closed before the wake-up, so that the serving thread finds it closed
    // when it looks. The other way round it could go back to waiting and the join would hang. The
    // thread is not joinable when a test was skipped before serve.
    void TearDown() override {
        if (serving.joinable()) {
            quit.close();
            PipeServer::wakePipe(path());
            serving.join();
        }
        // The server was built on the engine, so it goes first, and neither goes before the thread
        // that uses them has ended.
        server.reset();
        engine.reset();
    }
    std::string path() const { return (f.root / "pipe").string(); }
    std::string serviceLog() { return readText(f.root / "service.log"); }
    // The pid goes in without quotes, as a JSON number. It is passed as text so that a test can
    // give "$PID", which the client program replaces with its own pid. 0 is also what a missing
    // clientPid is read as.
    std::string startLine(const std::string& config = kTunDoc, const std::string& pid = "0") {
        return R"({"op":"start","engine":"singbox","config":")" + encodeBase64(config) +
               R"(","secret":"k","clientPid":)" + pid + "}";
    }

    ServiceFolders f;
    SupervisorOptions options;
    ServiceLog log;
    PosixProcessLauncher launcher;
    SocketPeerCheck peers;
    std::unique_ptr<EngineSupervisor> engine;
    std::unique_ptr<TrustCheck> trust;
    std::unique_ptr<PipeServer> server;
    QuitSignal quit;
    std::thread serving;
    std::atomic<std::chrono::steady_clock::duration> clockAt{};
};

TEST_F(PipeServerTest, TrustsOnlyTheAppsOwnProgram) {
    serve(false);
    fs::create_directories(f.root / "elsewhere");
    // All four are copies of the same client, so only the path can make the difference. Harlix and
    // harlix are two files here, which takes a file system that tells letter case apart.
    copyProgram(pipeClientProgram(), f.install("Harlix"));
    copyProgram(pipeClientProgram(), f.install("harlix"));
    copyProgram(pipeClientProgram(), f.install("Other"));
    copyProgram(pipeClientProgram(), f.root / "elsewhere/Harlix");
    struct Case {
        const char* name;
        fs::path program;
        bool trusted;
    } cases[] = {
        {"app", f.install("Harlix"), true},
        {"letter_case", f.install("harlix"), false},
        {"other_name", f.install("Other"), false},
        {"other_folder", f.root / "elsewhere/Harlix", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused clients share one uid, and a second refusal within the minute would only be
        // counted, leaving no line to compare with the reason.
        nextMinute();
        Child client(c.program, {path(), R"({"op":"hello"})"});
        json reply = json::parse(client.reply);
        EXPECT_EQ(reply["ok"], c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(
                client.reply,
                R"({"ok":false,"error":"errCoreLaunchFailed","detail":"caller not trusted","running":false})");
            std::string reason = "refused pipe client: pid " + std::to_string(client.pid) + " is \"" +
                                 c.program.string() + "\", not \"" + f.install("Harlix").string() + "\"";
            EXPECT_NE(serviceLog().find(reason), std::string::npos) << serviceLog();
        }
    }
    // The test program itself is no app either.
    SocketClient self(path());
    EXPECT_EQ(self.request(R"({"op":"hello"})").value_or(""),
              R"({"ok":false,"error":"errCoreLaunchFailed","detail":"caller not trusted","running":false})");
    EXPECT_TRUE(self.closedByServer());

    // A client that writes only after the refusal is already there still gets to read it.
    SocketClient late(path());
    ASSERT_TRUE(late.readableWithin(5s));
    std::this_thread::sleep_for(100ms);  // long enough for a server that closed at once
    // If the server had closed right after its refusal, this write would fail with EPIPE.
    EXPECT_TRUE(late.send("{\"op\":\"hello\"}\n"));
    EXPECT_EQ(json::parse(late.readLine().value_or("null")).value("detail", ""), "caller not trusted");
    EXPECT_TRUE(late.closedByServer());
}

// The C library this test runs with: a real library to preload that changes nothing.
std::string loadedLibc() {
    // In /proc/self/maps the columns before the path hold no slash, so the text from the first
    // slash on is the path of the mapped file. The result is empty when no libc.so.6 is mapped,
    // and the caller's assertion stops the test there.
    std::istringstream maps(readText("/proc/self/maps"));
    for (std::string line; std::getline(maps, line);) {
        size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libc.so.6", at) != std::string::npos)
            return line.substr(at);
    }
    return {};
}

// The start of a command that gives up root for uid and gid 65534, without supplementary groups,
// and then runs the words that follow. The program comes first because Child takes it apart from
// its arguments.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

TEST_F(PipeServerTest, RefusesTheAppWhenTheLoaderIsToldToBringInCode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    std::string libc = loadedLibc();
    ASSERT_FALSE(libc.empty());
    serve(false);
    // The client running as uid 65534 must be able to enter this folder, both to run the program
    // and to reach the socket.
    fs::permissions(f.root.path(), fs::perms(0755));
    copyProgram(pipeClientProgram(), f.install("Harlix"));
    // A variable counts as soon as it is set, even to nothing: "LD_PRELOAD=" is refused. When two
    // are set, the reason names LD_PRELOAD first although the command gives LD_AUDIT first, so the
    // order is the check's own.
    struct Case {
        const char* name;
        bool asNobody;
        std::vector<std::string> env;
        const char* refusedFor;  // the variables named in the reason; nullptr: trusted
    } cases[] = {
        {"plain", false, {}, nullptr},
        // A sanitizer build would refuse to start with a library ahead of its runtime.
        {"preload", false, {"LD_PRELOAD=" + libc, "ASAN_OPTIONS=verify_asan_link_order=0"}, "LD_PRELOAD"},
        {"empty_preload", false, {"LD_PRELOAD="}, "LD_PRELOAD"},
        {"library_path", false, {"LD_LIBRARY_PATH=" + f.root.path().string()}, "LD_LIBRARY_PATH"},
        {"audit_and_preload", false, {"LD_AUDIT=", "LD_PRELOAD="}, "LD_PRELOAD, LD_AUDIT"},
        {"other_user_plain", true, {}, nullptr},
        {"other_user_library_path", true, {"LD_LIBRARY_PATH=" + f.root.path().string()}, "LD_LIBRARY_PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nextMinute();
        std::vector<std::string> command = c.asNobody ? kAsNobody : std::vector<std::string>{};
        // Both setpriv and env replace themselves with the next program, so client.pid is still
        // the app's pid when the server sees it. With the variables given to env, the tools in
        // front of the app run without them.
        command.push_back("/usr/bin/env");
        command.insert(command.end(), c.env.begin(), c.env.end());
        command.insert(command.end(), {f.install("Harlix").string(), path(), R"({"op":"hello"})"});
        Child client(command[0], {command.begin() + 1, command.end()});
        ASSERT_FALSE(client.reply.empty());
        json reply = json::parse(client.reply);
        EXPECT_EQ(reply["ok"], c.refusedFor == nullptr) << client.reply;
        if (c.refusedFor != nullptr) {
            EXPECT_EQ(reply["detail"], "caller not trusted");
            // The line feed at the end makes the list of variables exact: a reason that named one
            // more after the expected ones would not match.
            std::string reason = "refused pipe client: pid " + std::to_string(client.pid) + " runs with " +
                                 c.refusedFor + " set\n";
            EXPECT_NE(serviceLog().find(reason), std::string::npos) << serviceLog();
        }
    }
}

TEST_F(PipeServerTest, RefusesTheAppWhileItIsTraced) {
    serve(false);
    // The readiness probe has already used this minute's line for our uid; without the step, the
    // refusal below would only be counted.
    nextMinute();
    copyProgram(pipeClientProgram(), f.install("Harlix"));
    // One pipe holds the child back until it is traced, the other brings back the app's reply.
    int go[2], out[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Made before the fork because the serving thread is running: the child of a process with
    // threads must not allocate, as another thread may have held the allocator's lock at the fork.
    std::string program = f.install("Harlix").string(), socket = path(), request = R"({"op":"hello"})";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(go[1]);
        char c;
        // The child has closed its own copy of the writing end. If the parent gives up, this read
        // meets the end of the pipe and the child exits instead of running untraced.
        if (::read(go[0], &c, 1) != 1) ::_exit(1);  // traced from here on
        char* argv[] = {program.data(), socket.data(), request.data(), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(go[0]);
    // Seized, the tracee runs on (and execs) without stopping.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_EXITKILL), 0) << std::strerror(errno);
    // Sent only after the seize, so the app has its tracer from the moment it is executed.
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    std::string reply;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') reply += c;
    ::close(out[0]);
    // A signal to a tracee stops it and shows up here as a stop, not an end. It is resumed with
    // that same signal until it has really ended; left stopped, it would never finish.
    for (int st = 0; ::waitpid(pid, &st, 0) == pid && WIFSTOPPED(st);)
        ::ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(st));
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(json::parse(reply)["detail"], "caller not trusted");
    // A tracer is a single thread to the kernel, so its id is the thread id; the process id is the
    // same number only on the main thread.
    std::string reason = "refused pipe client: pid " + std::to_string(pid) + " is traced by pid " +
                         std::to_string(::gettid()) + "\n";
    EXPECT_NE(serviceLog().find(reason), std::string::npos) << serviceLog();
}

TEST_F(PipeServerTest, RefusalsAreMergedIntoOneLinePerUserAndMinute) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    serve(false);  // no client here is the app; the readiness probe was this uid's first refusal
    fs::permissions(f.root.path(), fs::perms(0755));
    copyProgram(pipeClientProgram(), f.root / "client");
    // Returns the refusal lines alone, without the 20 characters that stand in front of the
    // message, so they can be compared as whole strings from "refused" on.
    auto refusals = [&] {
        std::vector<std::string> lines;
        std::istringstream in(serviceLog());
        for (std::string line; std::getline(in, line);)
            if (line.find(" refused pipe client: ") != std::string::npos) lines.push_back(line.substr(20));
        return lines;
    };
    // The log quotes paths as JSON strings, so dump gives the same quotes and escapes.
    std::string expected = nlohmann::json(f.install("Harlix").string()).dump();
    std::string ours = "pid " + std::to_string(::getpid()) + " is " +
                       json(fs::read_symlink("/proc/self/exe").string()).dump() + ", not " + expected;
    auto theirs = [&](pid_t pid) {
        return "pid " + std::to_string(pid) + " is " + json((f.root / "client").string()).dump() + ", not " +
               expected;
    };
    // The probe in serve got the line for our uid; these four are held back and only counted.
    for (int i = 0; i < 4; ++i) {
        SocketClient client(path());
        ASSERT_TRUE(client.request(R"({"op":"hello"})"));
    }
    std::vector<pid_t> nobody;
    // The first of these three gets a line, being the first of its uid, and the other two are held
    // back.
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> args(kAsNobody.begin() + 1, kAsNobody.end());
        args.insert(args.end(), {(f.root / "client").string(), path(), R"({"op":"hello"})"});
        Child client(kAsNobody[0], args);
        ASSERT_FALSE(client.reply.empty());
        nobody.push_back(client.pid);
    }
    // Eight refusals so far, 1 + 4 for our uid and 3 for the other, but only two lines.
    std::vector<std::string> lines = {"refused pipe client: " + ours,
                                      "refused pipe client: " + theirs(nobody[0])};
    EXPECT_EQ(refusals(), lines);

    // The next refusal of our uid carries its count; the other uid's count is summed up beside it.
    nextMinute();
    SocketClient client(path());
    ASSERT_TRUE(client.request(R"({"op":"hello"})"));
    // The count leaves out the refusal that carries it, so it is 4 and not 5. Uid 65534 was not
    // refused again, so its 2 get a line of their own that describes the last of them.
    lines.push_back("refused pipe client: " + ours + " (4 more refusals of uid 0 since the last such line)");
    lines.push_back("refused pipe client: 2 more refusals of uid 65534 since the last such line, the last: " +
                    theirs(nobody[2]));
    EXPECT_EQ(refusals(), lines);
}

TEST(TrustCheck, ComparesCleanedPathsExactly) {
    // Both sides are cleaned before they are compared: "/opt/harlix/./" and
    // "/opt//harlix/bin/../Harlix" lead to the same program. Letter case still counts. Linux adds
    // " (deleted)" to the exe link when the running file was removed, and that is a different path
    // too.
    struct Case {
        const char* installDir;
        const char* image;
        bool debug;
        uid_t uid;
        bool trusted;
    } cases[] = {
        {"/opt/harlix", "/opt/harlix/Harlix", false, 0, true},
        {"/opt/harlix/./", "/opt//harlix/bin/../Harlix", false, 0, true},
        {"/opt/harlix", "/opt/Harlix/Harlix", false, 0, false},
        {"/opt/harlix", "/opt/harlix/Harlix (deleted)", false, 0, false},
        {"/opt/harlix", "/usr/bin/python3", true, 4242, true},  // debug: the service's own uid
        {"/opt/harlix", "/opt/harlix/Harlix", true, 1000, false},
    };
    for (const auto& c : cases) {
        // 4242 is given as the service's own uid, so the outcome does not depend on who runs the
        // test.
        TrustCheck check(c.installDir, c.debug, 4242);
        PeerInfo peer;
        peer.pid = 7;
        // The table's uid is used under debug only. The other cases get the service's own uid,
        // which shows that without debug it earns no trust.
        peer.uid = c.debug ? c.uid : 4242;
        peer.image = c.image;
        EXPECT_EQ(check.judge(peer, "").trusted, c.trusted) << c.installDir << " " << c.image;
    }
    TrustCheck check("/opt/harlix", false);
    // With no peer to judge, the error text of the lookup becomes the reason.
    EXPECT_EQ(check.judge(std::nullopt, "SO_PEERCRED: Bad file descriptor").reason,
              "SO_PEERCRED: Bad file descriptor");
}

TEST(TrustCheck, RefusesTheAppWhenItsProcessCouldNotBeSeenWhole) {
    struct Case {
        const char* name;
        bool debug;
        // Is applied to a peer that would be trusted as it stands, so a refusal can only come from
        // what is changed here.
        std::function<void(PeerInfo&)> change;
        const char* reason;  // nullptr: trusted
    } cases[] = {
        {"clean", false, [](PeerInfo&) {}, nullptr},
        {"ended", false, [](PeerInfo& p) { p.ended = true; }, "pid 7 ended while it was being checked"},
        {"ended_before_its_image_was_read", false,
         [](PeerInfo& p) {
             // An ended process has no exe link left to read, so both problems appear together.
             // The ending must be the reason given, since the read error merely follows from it.
             p.ended = true;
             p.image.clear();
             p.imageError = "readlink /proc/7/exe: No such file or directory";
         },
         "pid 7 ended while it was being checked"},
        {"unreadable_environment", false,
         [](PeerInfo& p) { p.processError = "open /proc/7/environ: Permission denied"; },
         "open /proc/7/environ: Permission denied"},
        {"preload", false, [](PeerInfo& p) { p.loaderVariables = {"LD_PRELOAD"}; },
         "pid 7 runs with LD_PRELOAD set"},
        {"traced", false, [](PeerInfo& p) { p.tracerPid = 9; }, "pid 7 is traced by pid 9"},
        {"other_image_is_told_first", false,
         [](PeerInfo& p) {
             // Two grounds at once: the reason tells of the wrong image and leaves out the tracer.
             p.image = "/usr/bin/python3";
             p.tracerPid = 9;
         },
         R"(pid 7 is "/usr/bin/python3", not "/opt/harlix/Harlix")"},
        // Under debug the uid from the socket is all there is to it.
        {"debug_own_uid_traced_preloaded_ended", true,
         [](PeerInfo& p) {
             p.loaderVariables = {"LD_PRELOAD"};
             p.tracerPid = 9;
             p.ended = true;
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerInfo peer;
        peer.pid = 7;
        peer.uid = 4242;
        peer.image = "/opt/harlix/Harlix";
        c.change(peer);
        TrustDecision d = TrustCheck("/opt/harlix", c.debug, 4242).judge(peer, "");
        EXPECT_EQ(d.trusted, c.reason == nullptr);
        // A trusted decision has an empty reason.
        EXPECT_EQ(d.reason, c.reason == nullptr ? "" : c.reason);
    }
}

TEST_F(PipeServerTest, DebugTrustsTheServicesOwnUserOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    serve(true);
    // This is not the app's path, yet under debug that does not matter. Both children run this
    // same file, so only their uids differ.
    copyProgram(pipeClientProgram(), f.root / "client");
    fs::permissions(f.root.path(), fs::perms(0755));
    ::chmod(path().c_str(), 0666);
    Child own(f.root / "client", {path(), R"({"op":"hello"})"});
    EXPECT_EQ(json::parse(own.reply)["ok"], true);
    Child nobody(f.root / "client", {path(), R"({"op":"hello"})"}, 65534);
    ASSERT_FALSE(nobody.reply.empty());
    EXPECT_EQ(json::parse(nobody.reply)["detail"], "caller not trusted");
    EXPECT_NE(serviceLog().find("refused pipe client: uid 65534 of pid "), std::string::npos);
}

TEST_F(PipeServerTest, SocketIsOpenToEveryoneAndHelloListsEngines) {
    serve();
    struct stat st {};
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Connecting to a Unix socket takes write permission on its file, so everyone needs it; who is
    // served is decided after the connect.
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    // A path that does not exist. Otherwise an OpenVPN installed on the machine would turn up in
    // the first case.
    f.paths.systemOpenvpn = f.root / "no-openvpn";
    // The cases build on each other: each prepare adds to what is installed and nothing is
    // removed, so their order matters.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reply;
    } cases[] = {
        {"nothing", [] {},
         R"({"ok":true,"version":"1.4.5","features":{"openvpn":false,"singbox":false},"running":false})"},
        {"singbox", [&] { writeScript(f.install("sing-box"), "exit 0\n"); },
         R"({"ok":true,"version":"1.4.5","features":{"openvpn":false,"singbox":true},"running":false})"},
        {"both", [&] { writeScript(f.install("openvpn"), "exit 0\n"); },
         R"({"ok":true,"version":"1.4.5","features":{"openvpn":true,"singbox":true},"running":false})"},
    };
    for (const auto& c : cases) {
        c.prepare();
        // Made anew in each case with the paths as they stand, and never set to listen; the
        // request goes straight to dispatch.
        PipeServer probe(path(), peers, *trust, *engine, f.paths, log);
        Request hello;
        hello.Op = "hello";
        EXPECT_EQ(WriteResponse(probe.dispatch(hello, nullptr)), std::string(c.reply) + "\n") << c.name;
    }
    SocketClient client(path());
    EXPECT_EQ(json::parse(client.request(R"({"op":"hello"})").value())["features"].size(), 2u);
}

TEST_F(PipeServerTest, MalformedLinesCloseWithoutAReply) {
    serve();
    // The padding alone is as long as the limit, so the line is over it with the JSON around it.
    // It would be a good request if it were shorter.
    std::string tooLong = R"({"op":"hello","pad":")" + std::string(kMaxRequestLine, 'x') + "\"}";
    const std::string lines[] = {
        R"({"op":""})", "[]", "null", "not json", R"({"op":"start","clientPid":"1"})", tooLong};
    for (const auto& line : lines) {
        SocketClient client(path());
        // The result is not checked, because the server may give up on the long line and close
        // before all of it is sent.
        client.send(line + "\n");
        EXPECT_FALSE(client.readLine()) << line.substr(0, 40);
    }
    std::string text = serviceLog();
    size_t count = 0;
    for (size_t at = 0; (at = text.find("read request: harlix: malformed request", at)) != std::string::npos;
         ++at)
        ++count;
    // One log line for each bad request; the line that is too long is reported in the same words
    // as the others.
    EXPECT_EQ(count, std::size(lines));
}

TEST_F(PipeServerTest, LineOfExactlyTheLimitIsAnswered) {
    serve();
    std::string head = R"({"op":"hello","pad":")", tail = "\"}";
    // The limit includes the line feed, hence the 1; the padding fills what head and tail leave
    // over.
    std::string line = head + std::string(kMaxRequestLine - 1 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(line.size() + 1, kMaxRequestLine);
    SocketClient client(path());
    auto reply = client.request(line);
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply)["ok"], true);
}

TEST_F(PipeServerTest, UnknownOpIsAnsweredAndTheConnectionStillServes) {
    serve();
    SocketClient client(path());
    // The value of op is matched with its letter case, unlike the keys of a request.
    EXPECT_EQ(client.request(R"({"op":"Hello"})").value_or(""),
              R"({"ok":false,"error":"errCoreLaunchFailed","detail":"unknown op Hello","running":false})");
    EXPECT_EQ(json::parse(client.request(R"({"op":"hello"})").value())["version"], "1.4.5");
    // Two requests at once come back in order.
    client.send("{\"op\":\"status\"}\n{\"op\":\"bogus\"}\n");
    // Both lines may arrive in a single read, so the server has to keep the second one while it
    // answers the first.
    EXPECT_EQ(client.readLine().value_or(""), R"({"ok":true,"running":false})");
    EXPECT_EQ(json::parse(client.readLine().value())["detail"], "unknown op bogus");
}

TEST_F(PipeServerTest, ClientsBeyondTheInstanceLimitWaitForAFreeOne) {
    PipeServerOptions opts;
    opts.maxClients = 2;
    serve(true, opts);
    auto first = std::make_unique<SocketClient>(path());
    SocketClient second(path());
    // An answer proves that a place is taken. A connect alone would not, as the kernel completes
    // it before the server accepts.
    ASSERT_TRUE(first->request(R"({"op":"hello"})"));
    ASSERT_TRUE(second.request(R"({"op":"hello"})"));
    SocketClient third(path());  // connected, but not taken up yet
    ASSERT_TRUE(third.connected());
    ASSERT_TRUE(third.send("{\"op\":\"status\"}\n"));
    // The kernel holds the connection and the request bytes, but no one reads them while both
    // places are taken.
    EXPECT_FALSE(third.readableWithin(300ms));
    // Closing one client frees its place, and the request already sent is answered without being
    // repeated.
    first.reset();
    EXPECT_TRUE(third.readableWithin(5s));
    EXPECT_EQ(third.readLine().value_or(""), R"({"ok":true,"running":false})");
}

TEST_F(PipeServerTest, RequestWithoutFinalLineFeedIsAnswered) {
    serve();
    SocketClient client(path());
    client.send(R"({"op":"status"})");
    // Ends the client's sending side only: the server sees the end of the input, and the reply can
    // still come back.
    client.endWriting();
    EXPECT_EQ(client.readLine().value_or(""), R"({"ok":true,"running":false})");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(PipeServerTest, SilentClientIsCutAfterTheIdleTime) {
    PipeServerOptions opts;
    opts.idle = 300ms;
    serve(true, opts);
    struct Case {
        const char* name;
        bool firstRequest;
    } cases[] = {{"before_any_request", false}, {"between_requests", true}};
    for (const auto& c : cases) {
        SocketClient client(path());
        if (c.firstRequest) {
            ASSERT_TRUE(client.request(R"({"op":"hello"})"));
        }
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(client.closedByServer()) << c.name;
        auto waited = std::chrono::steady_clock::now() - t0;
        // The bound lies below the 300 ms because the server may start counting a little before t0
        // is taken. The upper bound leaves room for a slow machine.
        EXPECT_GE(waited, 200ms) << c.name;
        EXPECT_LT(waited, 5s) << c.name;
    }
}

TEST_F(PipeServerTest, StandinStartReplyAndStatusAfterTheCoreEnds) {
    if (!fs::exists(standinProgram())) GTEST_SKIP() << "the stand-in engine is not built";
    serve();
    copyProgram(standinProgram(), f.install("sing-box"));
    SocketClient client(path());
    EXPECT_EQ(client.request(startLine()).value_or(""), R"({"ok":true,"port":)" +
                                                            std::to_string(options.singboxPort) +
                                                            R"(,"running":true,"engine":"singbox"})");
    json status = json::parse(client.request(R"({"op":"status"})").value());
    EXPECT_EQ(status["running"], true);
    EXPECT_EQ(status["engine"], "singbox");
    // After a requested stop, the reply names no engine and no exit code, unlike the status of a
    // core that ended by itself, below.
    EXPECT_EQ(client.request(R"({"op":"stop"})").value_or(""), R"({"ok":true,"running":false})");

    // A core that fails at once: its exit code and last lines are there for the diagnosis.
    writeText(f.install("standin.json"), R"({"log_lines":["boom"],"exit_after_ms":0,"exit_code":7})");
    std::string failing = R"({"outbounds":[{"type":"direct"}]})";
    // The start is answered with ok although the core exits with code 7; the failure shows only in
    // a later status.
    ASSERT_EQ(json::parse(client.request(startLine(failing)).value())["ok"], true);
    ASSERT_TRUE(pollUntil(
        [&] { return json::parse(client.request(R"({"op":"status"})").value()).contains("exitCode"); }, 10s));
    // Asked once more after the poll: what is known of the ended core stays and is not used up by
    // the first status that reports it.
    json ended = json::parse(client.request(R"({"op":"status"})").value());
    EXPECT_EQ(ended["running"], false);
    EXPECT_EQ(ended["engine"], "singbox");
    EXPECT_EQ(ended["exitCode"], 7);
    EXPECT_NE(ended["log"].get<std::string>().find("boom"), std::string::npos);
}

TEST_F(PipeServerTest, FailedStartIsLoggedAndAnswered) {
    serve();
    SocketClient client(path());
    EXPECT_EQ(
        client.request(startLine()).value_or(""),
        R"({"ok":false,"error":"errSingboxNotFound","detail":"sing-box is not in the install directory","running":false})");
    EXPECT_NE(serviceLog().find(
                  "start singbox failed: errSingboxNotFound (sing-box is not in the install directory)"),
              std::string::npos);
    // A clientPid that is not the caller's own is refused.
    writeScript(f.install("sing-box"), "exec sleep 30\n");
    // The engine is installed now, so only the pid can be the ground. The caller here is the test
    // process, whose pid the detail names.
    json reply = json::parse(client.request(startLine(kTunDoc, "1")).value());
    EXPECT_EQ(reply["error"], "errCoreLaunchFailed");
    EXPECT_EQ(reply["detail"], "clientPid 1 is not the caller's pid " + std::to_string(::getpid()));
}

TEST_F(PipeServerTest, StopSentDuringAStartIsAnsweredAfterIt) {
    serve();
    // The first core notes SIGTERM and goes on, so the next start spends the grace time stopping it.
    fs::path termed = f.root / "termed", ready = f.root / "ready";
    // The script writes ready after it has set the trap. Waiting for that file makes sure SIGTERM
    // cannot reach the shell while it would still die from it.
    writeScript(f.install("sing-box"), "trap 'echo >> " + termed.string() + "' TERM\necho > " +
                                           ready.string() + "\nwhile :; do sleep 1; done\n");
    SocketClient first(path());
    ASSERT_EQ(json::parse(first.request(startLine()).value())["ok"], true);
    ASSERT_TRUE(pollUntil([&] { return fs::exists(ready); }, 10s));

    std::thread starter([&] {
        SocketClient c(path());
        EXPECT_EQ(json::parse(c.request(startLine()).value())["ok"], true);
    });
    // The first core got SIGTERM: the start is stopping it and holds the operation lock.
    EXPECT_TRUE(pollUntil([&] { return fs::exists(termed); }, 10s));
    SocketClient stopper(path());
    EXPECT_EQ(stopper.request(R"({"op":"stop"})").value_or(""), R"({"ok":true,"running":false})");
    starter.join();
    // The order is the service's, not the clients' clocks (a loaded machine may note the start's
    // answer late): a stop handled before the start would leave the start's core running.
    EXPECT_FALSE(engine->Status().running);
}

TEST(PipeServerReplies, StopOfACoreThatOutlivesBothKillsSaysItStillRuns) {
    // Signals go nowhere, so the core survives both kills.
    struct Deaf : PosixProcessLauncher {
        // Kept so that the test can expect this pid in the reply and kill the core itself at the
        // end.
        pid_t last = 0;
        LaunchResult launch(const LaunchSpec& spec) override {
            LaunchResult r = PosixProcessLauncher::launch(spec);
            if (r.process) last = r.process->pid;
            return r;
        }
        // Claims success and sends nothing, so only waiting can show that the core has not ended.
        bool signalGroup(pid_t, int) override { return true; }
    } deaf;
    ServiceFolders f;
    writeScript(f.install("sing-box"), "exec sleep 30\n");
    ServiceLog log;
    log.openFile((f.root / "service.log").string());
    SupervisorOptions options;
    // The core outlives both waits, so they are run out in full; short ones keep the test quick.
    options.gracefulWait = options.forcedWait = 200ms;
    options.singboxPort = pickPort(0);
    EngineSupervisor engine(f.paths, deaf, log, options);
    SocketPeerCheck peers;
    TrustCheck trust(f.paths.installDir, true);
    // servePipe is never called, so there is no socket and no thread; requests go to dispatch
    // without a caller.
    PipeServer server((f.root / "pipe").string(), peers, trust, engine, f.paths, log);
    Request start;
    start.Op = "start";
    start.Engine = "singbox";
    start.Config = encodeBase64(kTunDoc);
    ASSERT_TRUE(server.dispatch(start, nullptr).OK);
    Request stop;
    stop.Op = "stop";
    EXPECT_EQ(WriteResponse(server.dispatch(stop, nullptr)),
              R"({"ok":false,"error":"errCoreLaunchFailed","detail":"core pid )" + std::to_string(deaf.last) +
                  R"( did not end","running":true})" + "\n");
    EXPECT_TRUE(fs::exists(f.paths.runDir() / "config.json"));  // still in use
    ::kill(deaf.last, SIGKILL);
    // The core was killed past the launcher, whose signals still go nowhere. The repeated stop now
    // finds it ended, answers ok and removes the config.
    EXPECT_EQ(WriteResponse(server.dispatch(stop, nullptr)), "{\"ok\":true,\"running\":false}\n");
    EXPECT_FALSE(fs::exists(f.paths.runDir() / "config.json"));
}

TEST_F(PipeServerTest, CoreIsGoneSoonAfterTheAppExits) {
    if (!fs::exists(standinProgram())) GTEST_SKIP() << "the stand-in engine is not built";
    serve(false);
    copyProgram(standinProgram(), f.install("sing-box"));
    copyProgram(pipeClientProgram(), f.install("Harlix"));
    // "$PID" becomes the client's own pid, as a clientPid other than the caller's is refused. With
    // --stay the app lives on after its reply, so the test decides when it exits.
    Child app(f.install("Harlix"), {path(), startLine(kTunDoc, "$PID"), "--stay"});
    ASSERT_EQ(json::parse(app.reply)["ok"], true) << app.reply;
    ASSERT_TRUE(engine->Status().running);
    auto t0 = std::chrono::steady_clock::now();
    app.end();
    // Waits for the kind to be cleared, not just for the core to end. No client asks for a stop
    // here: the app's exit alone has to bring it about.
    ASSERT_TRUE(pollUntil([&] { return engine->Status().kind.empty(); }, 5s));
    // This is the actual demand; the 5 seconds above only limit how long the test waits before it
    // fails.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    EXPECT_FALSE(fs::exists(f.paths.runDir() / "config.json"));
}

TEST_F(PipeServerTest, FirstInstanceRule) {
    serve();
    // A live server keeps the path: a second one only logs and retries.
    {
        ServiceLog otherLog;
        otherLog.openFile((f.root / "second.log").string());
        PipeServerOptions opts;
        opts.retryPause = 100ms;
        PipeServer second(path(), peers, *trust, *engine, f.paths, otherLog, opts);
        QuitSignal stop;
        std::thread t([&] { second.servePipe(stop); });
        EXPECT_TRUE(pollUntil(
            [&] {
                return readText(f.root / "second.log")
                           .find("create pipe: another server is listening on " + path()) !=
                       std::string::npos;
            },
            10s));
        // No wake-up here: this server never got to listen, so the quit signal alone must end its
        // pause between tries. A wake-up at this path would reach the first server.
        stop.close();
        t.join();
    }
    // The first server must still answer after the other's attempts on its path.
    SocketClient still(path());
    EXPECT_TRUE(still.request(R"({"op":"hello"})"));

    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool serves;
    } cases[] = {
        {"stale_socket",
         [](const std::string& p) {
             // The descriptor is closed when this function returns, but the file stays: a socket
             // no one listens on, as a killed server leaves behind.
             UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
             ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         },
         true},
        {"regular_file", [](const std::string& p) { writeText(p, "keep me"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = (f.root / (std::string(c.name) + ".sock")).string();
        c.make(p);
        ServiceLog otherLog;
        otherLog.openFile((f.root / (std::string(c.name) + ".log")).string());
        PipeServerOptions opts;
        opts.retryPause = 100ms;
        PipeServer other(p, peers, *trust, *engine, f.paths, otherLog, opts);
        QuitSignal stop;
        std::thread t([&] { other.servePipe(stop); });
        if (c.serves) {
            SocketClient client(p);
            EXPECT_TRUE(client.request(R"({"op":"hello"})"));
        } else {
            EXPECT_TRUE(pollUntil(
                [&] {
                    return readText(f.root / (std::string(c.name) + ".log"))
                               .find("exists and is not a socket") != std::string::npos;
                },
                10s));
            // A file that is not a socket must be left alone, content included.
            EXPECT_EQ(readText(p), "keep me");
        }
        stop.close();
        // For the server that did get to listen; at the regular file there is none to wake.
        PipeServer::wakePipe(p);
        t.join();
    }
}

}  // namespace
}  // namespace harlix::service
