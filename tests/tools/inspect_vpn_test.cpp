// harlix-inspect vpn as a separate app process over the real harlix-service (under `debug`) with
// the stand-in as its sing-box: commands on standard input, one JSON line per event out.
#include "data/models/json.h"
#include "support/control_ports.h"
#include "support/net_namespace.h"
#include "support/njs_speed_endpoint.h"
#include "support/poll.h"
#include "support/speed_host.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The tests expect the part after # as the connection's name. The server address is from a range
// reserved for documentation, so it belongs to no real host.
const std::string kHome =
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home";

// harlix-inspect vpn with pipes for its input and output, ended by pid when the object goes.
class InspectVpn {
public:
    // `front` goes before the program (a namespace's "ip netns exec"); `extraEnv` after the
    // inherited environment.
    InspectVpn(const test::TunnelServiceFolders& folders, const fs::path& home,
               const std::vector<std::string>& front = {}, const std::vector<std::string>& extraEnv = {}) {
        // Close-on-exec keeps the pipe ends out of the started program, apart from the copies dup2
        // makes as its descriptors 0 and 1. Had it inherited in[1], closing the input here would
        // not give it an end of input.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        const std::string program = (test::binaryDir() / "bin" / "harlix-inspect").string();
        const std::string errors = (home / "inspect.err").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("HARLIX_PIPE=" + folders.pipePath());
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            fs::create_directories(home / name);
            env.push_back(std::string(name) + "=" + (home / name).string());
        }
        env.push_back("GSETTINGS_BACKEND=keyfile");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // The pointers lead into the strings of `env`, so `env` must not change between here and
        // the exec.
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers a parent that ends from now on; if it ended before the prctl
            // call, the child has a new parent and leaves by itself.
            if (::getppid() != parent) ::_exit(127);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            std::vector<std::string> args = front;
            args.push_back(program);
            args.push_back("vpn");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends were closed above: while this process held out[1] open, reading the
        // output could not reach its end.
        input_ = in[1];
        output_ = out[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    // Closing the input comes first. The kill is left out once waitExit has collected the process,
    // because its pid may by then belong to another one.
    ~InspectVpn() {
        closeInput();
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    InspectVpn(const InspectVpn&) = delete;
    InspectVpn& operator=(const InspectVpn&) = delete;

    // Later look-ups search the lines that come after this.
    void send(const std::string& line) {
        // The mark is set before the write, so a quick answer cannot land in front of it and be
        // missed.
        read(0ms);
        checked_ = lines_.size();
        // `line` may hold several commands parted by line breaks; they then go out in one write,
        // which the tests use to put a second command right behind the first.
        const std::string text = line + "\n";
        (void)!::write(input_, text.data(), text.size());
    }
    // The end of input is itself a request to quit, so the mark moves here as in send. The -1 lets
    // the destructor call this again without closing twice.
    void closeInput() {
        read(0ms);
        checked_ = lines_.size();
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    void terminate() {
        read(0ms);
        checked_ = lines_.size();
        ::kill(pid_, SIGTERM);
    }

    // The first line since the last send that satisfies `match`, waiting at most `limit`.
    std::optional<Json> waitFor(const std::function<bool(const Json&)>& match,
                                std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Arrived lines are searched before the deadline is checked, so a match that came in
            // with the last read still counts. The mark stays where it is: successive waits after
            // one send search the same lines, whatever order they came in, and `match` may see a
            // line again on a later round.
            for (std::size_t i = checked_; i < lines_.size(); ++i)
                if (match(lines_[i])) return lines_[i];
            if (std::chrono::steady_clock::now() >= end || !read(50ms)) return std::nullopt;
        }
    }
    std::optional<Json> done(const std::string& word, std::chrono::milliseconds limit = 20s) {
        return waitFor([&](const Json& l) { return l.value("done", "") == word; }, limit);
    }
    std::optional<Json> status(const std::string& state, std::chrono::milliseconds limit = 20s) {
        return waitFor([&](const Json& l) { return l.contains("vpn") && l["vpn"]["status"] == state; },
                       limit);
    }
    // Collects the process without blocking and keeps its code. An end by signal is given as 128
    // plus the signal, so SIGKILL reads as 137; nullopt means it was still running at the limit.
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        test::pollUntil(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            limit);
        return exitCode_;
    }
    // Takes in what arrived within `wait`; false once the output has ended.
    bool read(std::chrono::milliseconds wait) {
        pollfd p{output_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(wait.count()));
        char buffer[4096];
        // The descriptor does not block: with nothing there the result is -1, which counts as
        // still open, and 0 alone means the end.
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
        // Bytes after the last line break wait in `pending_`: from {"a":1}, a break and {"b" one
        // line is stored, and {"b" stays until the rest arrives.
        for (std::size_t at; (at = pending_.find('\n')) != std::string::npos;) {
            lines_.push_back(Json::parse(pending_.substr(0, at), nullptr, false));
            pending_.erase(0, at + 1);
        }
        return n != 0;
    }
    std::string all() const {
        std::string out;
        for (const Json& l : lines_) out += l.dump() + "\n";
        return out;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<Json> lines_;
    std::size_t checked_ = 0;
    // Set means that the process has been collected, so its pid must not be signalled any more.
    std::optional<int> exitCode_;
};

// Finds the engine by the target of its /proc exe link, so a sing-box from another folder does not
// count.
bool engineRuns(const test::TunnelServiceFolders& folders) {
    const fs::path engine = folders.installDir() / "sing-box";
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        // With an error code, a process that ended meanwhile or may not be inspected gives an
        // empty path, which matches nothing, instead of throwing.
        std::error_code ec;
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(e.path() / "exe", ec) == engine && !test::processGone(std::stoi(name)))
            return true;
    }
    return false;
}

class InspectVpnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders.startService()) << test::readText(folders.serviceOutput());
        // Gives the engine traffic to report; the first test waits for a downTotal above zero.
        folders.setStandinControls(R"({"traffic":{"up":100,"down":300}})");
    }
    std::string trace(const InspectVpn& vpn) const {
        return vpn.all() + "--- stderr:\n" + test::readText(home.path() / "inspect.err");
    }

    // Declared first, so it is built before the service folders and destroyed after them.
    test::ControlPortsHold ports;
    test::TunnelServiceFolders folders;
    test::TempDir home{"harlix-inspect-vpn"};
};

TEST_F(InspectVpnTest, ConnectsShowsTheSessionRelabelsStopsAndQuitsAtTheEndOfInput) {
    InspectVpn vpn(folders, home.path());
    vpn.send("connect " + kHome);
    const std::optional<Json> connected = vpn.status("connected");
    ASSERT_TRUE(connected) << trace(vpn);
    EXPECT_EQ((*connected)["vpn"]["activeRemark"], "Home");
    EXPECT_EQ((*connected)["vpn"]["activeUri"], kHome);
    EXPECT_TRUE((*connected)["proxy"].is_null());
    ASSERT_TRUE(vpn.done("connect")) << trace(vpn);
    ASSERT_TRUE(vpn.waitFor(
        [](const Json& l) { return l.contains("log") && l["log"]["text"] == "Connected: Home"; }, 5s))
        << trace(vpn);
    ASSERT_TRUE(vpn.waitFor(
        [](const Json& l) {
            return l.contains("vpn") && l["vpn"]["stats"]["downTotal"].get<long long>() > 0;
        },
        10s))
        << trace(vpn);

    vpn.send("show tolmar_live_session");
    const std::optional<Json> stored =
        vpn.waitFor([](const Json& l) { return l.value("stored", "") == "tolmar_live_session"; }, 5s);
    ASSERT_TRUE(stored) << trace(vpn);
    // Ordered JSON compares the order of keys too, so this fixes the order in which the session is
    // stored.
    EXPECT_EQ((*stored)["value"], (Json{{"uri", kHome},
                                        {"remark", "Home"},
                                        {"sessionId", nullptr},
                                        {"dnsOnly", false},
                                        {"best", false},
                                        {"openvpn", false},
                                        {"needsAuth", false}}));

    vpn.send("relabel Renamed " + kHome);
    ASSERT_TRUE(vpn.done("relabel")) << trace(vpn);
    vpn.send("disconnect");
    ASSERT_TRUE(vpn.status("disconnected")) << trace(vpn);
    ASSERT_TRUE(vpn.done("disconnect")) << trace(vpn);
    EXPECT_FALSE(engineRuns(folders));
    vpn.send("retry");
    const std::optional<Json> retried = vpn.done("retry");
    ASSERT_TRUE(retried) << trace(vpn);
    EXPECT_EQ((*retried)["result"], true);
    const std::optional<Json> again = vpn.status("connected");
    ASSERT_TRUE(again) << trace(vpn);
    // The new name given while connected outlives the disconnect: the retry comes back under it.
    EXPECT_EQ((*again)["vpn"]["activeRemark"], "Renamed");

    // An unknown word gives an error line and leaves the program running, since it still quits in
    // order below.
    vpn.send("bogus");
    ASSERT_TRUE(vpn.waitFor([](const Json& l) { return l.contains("error"); }, 5s)) << trace(vpn);

    // The end of input quits: the tunnel goes down with the app.
    vpn.closeInput();
    ASSERT_TRUE(vpn.done("quit")) << trace(vpn);
    EXPECT_EQ(vpn.waitExit(15s), 0) << trace(vpn);
    EXPECT_FALSE(engineRuns(folders));
}

// Exit code 0 shows that the program handled the signal; had SIGTERM ended it, waitExit would give
// 128 + 15 = 143.
TEST_F(InspectVpnTest, SigtermWhileConnectedQuitsWithTheTunnelDown) {
    InspectVpn vpn(folders, home.path());
    vpn.send("connect " + kHome);
    ASSERT_TRUE(vpn.status("connected")) << trace(vpn);
    ASSERT_TRUE(engineRuns(folders));
    vpn.terminate();
    ASSERT_TRUE(vpn.done("quit")) << trace(vpn);
    EXPECT_EQ(vpn.waitExit(15s), 0) << trace(vpn);
    EXPECT_FALSE(engineRuns(folders));
}

// The mode command is the selector's one mode change: the stored mode changes nothing, another
// one while disconnected is only stored.
TEST_F(InspectVpnTest, ModeStoresTheChoiceAndLeavesAStoppedTunnelStopped) {
    InspectVpn vpn(folders, home.path());
    // Each call sends a new show, which moves the mark, so it cannot read an older answer. No
    // answer, or a value that is not an object, gives an empty string.
    const auto storedMode = [&]() -> std::string {
        vpn.send("show tolmar_settings");
        const std::optional<Json> stored =
            vpn.waitFor([](const Json& l) { return l.value("stored", "") == "tolmar_settings"; }, 5s);
        return stored && (*stored)["value"].is_object() ? (*stored)["value"].value("connectionMode", "") : "";
    };
    // Whichever mode was stored at the start, going to tun and then to proxy includes a real
    // change.
    vpn.send("mode tun");
    ASSERT_TRUE(vpn.done("mode")) << trace(vpn);
    vpn.send("mode proxy");
    ASSERT_TRUE(vpn.done("mode")) << trace(vpn);
    ASSERT_EQ(storedMode(), "proxy") << trace(vpn);
    // Absence can be shown only by waiting, so a passing run spends the whole 1500 ms here.
    EXPECT_FALSE(vpn.status("connecting", 1500ms)) << trace(vpn);
    EXPECT_FALSE(engineRuns(folders));
    vpn.closeInput();
    ASSERT_TRUE(vpn.done("quit")) << trace(vpn);
    EXPECT_EQ(vpn.waitExit(15s), 0) << trace(vpn);
}

// The speed test inside a namespace whose hosts file sends the speed host to the nginx endpoint
// on its loopback; the service (and so the engine) runs in there too, so that the session reaches
// the engine's API on the same loopback.
class InspectVpnSpeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ns.ok()) << ns.error();
        ASSERT_TRUE(ns.ip({"link", "set", "lo", "up"})) << ns.error();
        ns.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        std::ofstream(home / "builtin.json") << "{\"speedTestHost\": \"" << test::kSpeedHost << "\"}\n";
        ASSERT_TRUE(endpoint.ok()) << endpoint.error();
        folders.setStandinControls(R"({"traffic":{"up":100,"down":300}})");
        // The shell returns once the service is in the background, which may be before it is
        // ready; hence the wait below.
        const test::RunResult started = ns.run({"sh", "-c", folders.backgroundStartLine()});
        ASSERT_EQ(started.code, 0) << started.errors;
        ASSERT_TRUE(folders.waitForService()) << test::readText(folders.serviceOutput());
    }
    std::vector<std::string> env() const {
        return {"HARLIX_BUILTIN=" + (home / "builtin.json").string(),
                "HARLIX_EXTRA_CA=" + test::fixture("tls/ca.pem").string()};
    }
    std::string trace(const InspectVpn& vpn) const {
        return vpn.all() + "--- stderr:\n" + test::readText(home.path() / "inspect.err") + "--- service:\n" +
               test::readText(folders.serviceOutput());
    }

    // Must stay above `endpoint`, whose initialiser uses it.
    test::NetNamespace ns{"ivspeed"};
    test::TempDir home{"harlix-inspect-vpn-speed"};
    test::NjsSpeedEndpoint endpoint{ns, {}};
    test::TunnelServiceFolders folders;
};

// A speed command's own "done" line and the last speed state published before it.
struct SpeedRun {
    Json done;
    Json last;  // null when nothing was published
};
std::optional<SpeedRun> speedRun(InspectVpn& vpn, std::chrono::milliseconds limit) {
    Json last;
    const std::optional<Json> done = vpn.waitFor(
        [&](const Json& l) {
            // waitFor may run this over the same lines again; as it overwrites `last` in order and
            // stops at the done line, the outcome is the same.
            if (l.contains("speed")) last = l["speed"];
            return l.value("done", "") == "speed";
        },
        limit);
    if (!done) return std::nullopt;
    return SpeedRun{*done, last};
}

// A finished test. The connect list is built by the first speed command and starts with a sweep,
// which a test under way gives way to ("speedPingAborted") and which refuses a start while it runs
// ("speedWaitPing"); such a run is started again once the sweep is over.
std::optional<SpeedRun> measured(InspectVpn& vpn) {
    std::optional<SpeedRun> run;
    // The pauses add up to at most 50 * 200 ms = 10 s. If the sweep still blocks after that, the
    // last run is returned as it is for the caller to check.
    for (int attempt = 0; attempt < 50; ++attempt) {
        vpn.send("speed");
        run = speedRun(vpn, 60s);
        if (!run) break;
        const bool waitPing = run->done["blocker"] == "speedWaitPing";
        // `last` is null after a refused start, so its type is checked before it is indexed.
        const bool aborted = run->last.is_object() && run->last["errorKey"] == "speedPingAborted";
        if (!waitPing && !aborted) break;
        std::this_thread::sleep_for(200ms);
    }
    return run;
}

TEST_F(InspectVpnSpeedTest, MeasuresDirectlyAndThroughTheTunnelKeepsTheHistoryAndTellsWhatBlocks) {
    InspectVpn vpn(folders, home.path(), ns.inside({}), env());

    // Disconnected: the direct line.
    const std::optional<SpeedRun> direct = measured(vpn);
    ASSERT_TRUE(direct) << trace(vpn);
    EXPECT_TRUE(direct->done["blocker"].is_null());
    const Json& d = direct->last;
    EXPECT_EQ(d["phase"], "done") << d.dump();
    EXPECT_EQ(d["path"], "direct");
    EXPECT_TRUE(d["server"].is_null());
    EXPECT_TRUE(d["errorKey"].is_null()) << d.dump();
    ASSERT_TRUE(d["downMbps"].is_number()) << d.dump();
    EXPECT_GT(d["downMbps"].get<double>(), 0);
    EXPECT_TRUE(d["upMbps"].is_number()) << d.dump();
    ASSERT_TRUE(d["pingMs"].is_number()) << d.dump();
    // Retries that were aborted must leave no record, or there would be more than one.
    ASSERT_EQ(d["history"].size(), 1u) << d.dump();
    EXPECT_EQ(d["history"][0]["ping"], d["pingMs"]);
    EXPECT_FALSE(endpoint.requests().empty());

    // A start while the connection is on its way up is refused with its reason, publishing nothing.
    vpn.send("connect " + kHome + "\nspeed");
    // Both commands went out in one write, so the speed command is taken up while the connect is
    // under way.
    const std::optional<SpeedRun> refused = speedRun(vpn, 10s);
    ASSERT_TRUE(refused) << trace(vpn);
    EXPECT_EQ(refused->done["blocker"], "speedWaitConnect");
    EXPECT_TRUE(refused->last.is_null()) << refused->last.dump();
    // Still searches from the combined send, so it finds the state even if speedRun has read past
    // it.
    ASSERT_TRUE(vpn.status("connected")) << trace(vpn);

    // Connected: the tunnel's line, named after the connection, and kept first.
    const std::optional<SpeedRun> tunnel = measured(vpn);
    ASSERT_TRUE(tunnel) << trace(vpn);
    const Json& t = tunnel->last;
    EXPECT_EQ(t["phase"], "done") << t.dump();
    EXPECT_EQ(t["path"], "tunnel");
    EXPECT_EQ(t["server"], "Home");
    // New records go in front: the direct run, first before, is now at index 1 with its ping
    // unchanged.
    ASSERT_EQ(t["history"].size(), 2u) << t.dump();
    EXPECT_EQ(t["history"][0]["server"], "Home");
    EXPECT_EQ(t["history"][1]["ping"], d["pingMs"]);

    // A cancelled test goes back to idle without an error and keeps no record.
    vpn.send("speed\nspeed-cancel");
    // The wait is for the done line of "speed", not of "speed-cancel", so `last` is the final
    // state published before the test itself ended.
    const std::optional<SpeedRun> cancelled = speedRun(vpn, 10s);
    ASSERT_TRUE(cancelled) << trace(vpn);
    EXPECT_EQ(cancelled->last["phase"], "idle") << cancelled->last.dump();
    EXPECT_TRUE(cancelled->last["errorKey"].is_null());
    EXPECT_EQ(cancelled->last["history"].size(), 2u);

    vpn.send("show tolmar_speed_history");
    const std::optional<Json> stored =
        vpn.waitFor([](const Json& l) { return l.value("stored", "") == "tolmar_speed_history"; }, 5s);
    ASSERT_TRUE(stored) << trace(vpn);
    // The stored history has the same two records in the same order as the published one.
    const Json& items = (*stored)["value"]["items"];
    ASSERT_EQ(items.size(), 2u) << stored->dump();
    EXPECT_EQ(items[0]["path"], "tunnel");
    EXPECT_EQ(items[0]["server"], "Home");
    EXPECT_EQ(items[1]["path"], "direct");

    vpn.closeInput();
    ASSERT_TRUE(vpn.done("quit")) << trace(vpn);
    EXPECT_EQ(vpn.waitExit(15s), 0) << trace(vpn);
}

}  // namespace
}  // namespace harlix
