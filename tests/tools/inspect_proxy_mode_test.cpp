// Proxy mode as the user sees it, through harlix-inspect proxy-mode as a separate app process:
// the real GNOME settings (keyfile backend), the stand-in engine as sing-box, and a socks://
// profile whose server is Debian's v2ray; the web server sits in a network namespace at an
// address that only v2ray can reach, so a page that arrives came through the profile.
#include "data/models/json.h"
#include "support/nginx_server.h"
#include "support/openvpn_server.h"
#include "support/poll.h"
#include "support/socket_probe.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"
#include "support/v2ray_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::pollUntil;
using test::TempDir;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command line; its standard output, and the exit code in `code`.
std::string shell(const std::string& command, int* code = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    const int status = ::pclose(pipe);
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// A web server in a network namespace at 198.18.0.2, reachable from here only from one source
// address (the far end's policy rule), which v2ray is told to send from.
class FarHost {
public:
    FarHost() {
        const std::string id = std::to_string(::getpid());
        const int n = static_cast<int>(::getpid() % 200) + 20;
        ns_ = "hxpm" + id;
        vethRoot_ = "hxp" + id + "a";
        const std::string vethNs = "hxp" + id + "b";
        table_ = std::to_string(3000 + n);
        source_ = "10.231." + std::to_string(n) + ".1";
        const std::string far = "10.231." + std::to_string(n) + ".2";
        const bool ok =
            run("ip netns add " + ns_) &&
            run("ip link add " + vethRoot_ + " type veth peer name " + vethNs) &&
            run("ip link set " + vethNs + " netns " + ns_) &&
            run("ip addr add " + source_ + "/30 dev " + vethRoot_) &&
            run("ip link set " + vethRoot_ + " up") &&
            run("ip -n " + ns_ + " addr add " + far + "/30 dev " + vethNs) &&
            run("ip -n " + ns_ + " link set " + vethNs + " up") && run("ip -n " + ns_ + " link set lo up") &&
            run("ip -n " + ns_ + " addr add 198.18.0.2/32 dev lo") &&
            run("ip -n " + ns_ + " route add default via " + source_) &&
            run("ip route add 198.18.0.2/32 via " + far + " dev " + vethRoot_ + " table " + table_) &&
            run("ip rule add from " + source_ + " lookup " + table_);
        if (!ok) {
            error_ = "network namespace set-up failed";
            return;
        }
        // nginx inherits the namespace of the thread that starts it.
        const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there = ::open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
        if (home < 0 || there < 0 || ::setns(there, CLONE_NEWNET) != 0) {
            error_ = "cannot enter the namespace";
        } else {
            nginx_ =
                std::make_unique<test::NginxServer>(std::vector<test::NginxServer::Site>{{}}, "198.18.0.2");
            ::setns(home, CLONE_NEWNET);
            if (!nginx_->ok()) error_ = nginx_->error();
        }
        if (home >= 0) ::close(home);
        if (there >= 0) ::close(there);
    }
    ~FarHost() {
        // nginx's own namespace must still exist while it is stopped.
        nginx_.reset();
        run("ip rule del from " + source_ + " lookup " + table_);
        run("ip link del " + vethRoot_);
        run("ip netns del " + ns_);
    }
    FarHost(const FarHost&) = delete;
    FarHost& operator=(const FarHost&) = delete;

    const std::string& error() const { return error_; }
    test::NginxServer& nginx() { return *nginx_; }
    const std::string& source() const { return source_; }

private:
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string ns_, vethRoot_, table_, source_, error_;
    std::unique_ptr<test::NginxServer> nginx_;
};

// Debian's v2ray as the profile's SOCKS server, with a password, sending from `source`.
Json socksWithPassword(const std::string& source) {
    return Json{
        {"log", {{"loglevel", "warning"}}},
        {"inbounds",
         {{{"listen", "127.0.0.1"},
           {"port", "@PORT0@"},
           {"protocol", "socks"},
           {"settings", {{"auth", "password"}, {"accounts", {{{"user", "pm"}, {"pass", "s3cret"}}}}}}}}},
        {"outbounds", {{{"protocol", "freedom"}, {"sendThrough", source}}}}};
}

// One harlix-inspect proxy-mode process with its own settings, data and temp folders.
class ProxyModeApp {
public:
    ProxyModeApp(const fs::path& home, const fs::path& engine) : home_(home), engine_(engine) {}
    ~ProxyModeApp() { kill(SIGKILL); }

    void start(const std::string& link, const std::vector<std::string>& arguments = {}) {
        const std::string in = (home_ / "profile.txt").string();
        std::ofstream(in) << link << "\n";
        out_ = home_ / ("app-" + std::to_string(++runs_) + ".log");
        pid_ = ::fork();
        if (pid_ == 0) {
            environment();
            std::freopen(in.c_str(), "r", stdin);
            std::freopen(out_.c_str(), "w", stdout);
            std::freopen((out_.string() + ".err").c_str(), "w", stderr);
            std::vector<char*> argv;
            const std::string program = (test::binaryDir() / "bin" / "harlix-inspect").string();
            argv.push_back(const_cast<char*>(program.c_str()));
            argv.push_back(const_cast<char*>("proxy-mode"));
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // The status lines printed so far.
    std::vector<Json> lines() const {
        std::vector<Json> found;
        std::istringstream text(readFile(out_));
        for (std::string line; std::getline(text, line);)
            if (auto parsed = parseJson(QByteArray::fromStdString(line))) found.push_back(*parsed);
        return found;
    }
    std::optional<Json> waitFor(const std::string& state, std::chrono::milliseconds limit = 10s) const {
        std::optional<Json> seen;
        pollUntil(
            [&] {
                for (const Json& line : lines())
                    if (line["state"] == state) seen = line;
                return seen.has_value();
            },
            limit, 20ms);
        return seen;
    }
    void kill(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        int status = 0;
        if (pid_ <= 0 || !pollUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit, 20ms))
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string errors() const { return readFile(out_.string() + ".err"); }
    // gsettings with the app's own settings backend.
    std::string gsettings(const std::string& arguments) const {
        return shell(prefix() + "gsettings " + arguments + " 2>&1");
    }
    fs::path session() const { return home_ / "roaming" / "Harlix" / "proxy-mode-session.json"; }

private:
    std::string prefix() const {
        return "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME='" + (home_ / "config").string() + "' ";
    }
    void environment() const {
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        ::setenv("APPDATA", (home_ / "roaming").c_str(), 1);
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("TOLMAR_SINGBOX", engine_.c_str(), 1);
        ::setenv("HARLIX_PIPE", (home_ / "no-service").c_str(), 1);
    }

    fs::path home_;
    fs::path engine_;
    fs::path out_;
    pid_t pid_ = -1;
    int runs_ = 0;
};

bool processAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 &&
           readFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

class InspectProxyMode : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!test::canUseNetns(why)) GTEST_SKIP() << why;
        fs::create_directories(dir.path() / "config");
        fs::create_directories(dir.path() / "tmp");
        engine = test::installStandin(dir.path() / "bin");
        app = std::make_unique<ProxyModeApp>(dir.path(), engine);
        // Tests side by side would all prefer 10808, and another test's proxy could take it the
        // moment this one lets it go.
        fs::create_directories(app->session().parent_path());
        std::ofstream(app->session().parent_path() / "proxy-mode-port") << test::freeLoopbackPort();
        // A user whose desktop uses a proxy script.
        app->gsettings("set org.gnome.system.proxy mode auto");
        app->gsettings("set org.gnome.system.proxy autoconfig-url 'http://wpad.example/proxy.pac'");
        before = app->gsettings("list-recursively org.gnome.system.proxy");
    }
    std::string link(const test::V2rayServer& v2ray) const {
        return "socks://pm:s3cret@127.0.0.1:" + std::to_string(v2ray.port()) + "#far";
    }
    int curl(const std::string& proxy, const std::string& url) const {
        int code = -1;
        const std::string status = shell(
            "curl -s -o /dev/null -w '%{http_code}' --max-time 10 -x '" + proxy + "' '" + url + "'", &code);
        return code == 0 ? std::atoi(status.c_str()) : -code;
    }

    TempDir dir{"harlix-inspect-proxy-mode"};
    fs::path engine;
    std::unique_ptr<ProxyModeApp> app;
    std::string before;
};

TEST_F(InspectProxyMode, CarriesTrafficThroughTheProfileAndPutsTheDesktopBackOnQuit) {
    FarHost far;
    ASSERT_EQ(far.error(), "");
    far.nginx().put("hello.txt", "far away\n");
    test::V2rayServer v2ray(socksWithPassword(far.source()), "127.0.0.1");
    ASSERT_TRUE(v2ray.ok()) << v2ray.error();

    app->start(link(v2ray));
    const std::optional<Json> up = app->waitFor("connected");
    ASSERT_TRUE(up) << app->errors();
    EXPECT_EQ((*up)["systemProxySet"], true);
    const std::string address = (*up)["address"];
    const std::string port = address.substr(address.rfind(':') + 1);
    EXPECT_EQ(app->gsettings("get org.gnome.system.proxy mode"), "'manual'\n");
    EXPECT_EQ(app->gsettings("get org.gnome.system.proxy.http port"), port + "\n");
    EXPECT_EQ(app->gsettings("get org.gnome.system.proxy.socks host"), "'127.0.0.1'\n");

    const std::string url = "http://198.18.0.2:" + std::to_string(far.nginx().port()) + "/hello.txt";
    EXPECT_EQ(curl("http://" + address, url), 200);
    EXPECT_EQ(curl("socks5h://" + address, url), 200);
    // Not reachable without the profile.
    EXPECT_NE(curl("", url), 200);

    app->kill(SIGTERM);
    EXPECT_EQ(app->waitExit(10s), 0) << app->errors();
    EXPECT_EQ(app->gsettings("list-recursively org.gnome.system.proxy"), before);
    EXPECT_FALSE(fs::exists(app->session()));
    EXPECT_FALSE(test::tcpPortAnswers("127.0.0.1", std::stoi(port)));
}

TEST_F(InspectProxyMode, AfterAKillTheChildLivesOnUntilTheNextStartEndsItAndRestores) {
    test::V2rayServer v2ray(socksWithPassword("127.0.0.1"), "127.0.0.1");
    ASSERT_TRUE(v2ray.ok()) << v2ray.error();
    app->start(link(v2ray));
    ASSERT_TRUE(app->waitFor("connected")) << app->errors();
    app->kill(SIGKILL);
    ASSERT_TRUE(app->waitExit(5s));

    const std::optional<Json> session = parseJson(QByteArray::fromStdString(readFile(app->session())));
    ASSERT_TRUE(session);
    const pid_t child = (*session)["pid"].get<pid_t>();
    EXPECT_TRUE(processAlive(child));
    EXPECT_EQ(app->gsettings("get org.gnome.system.proxy mode"), "'manual'\n");

    app->start("", {"--recover-only"});
    EXPECT_EQ(app->waitExit(10s), 0) << app->errors();
    EXPECT_TRUE(pollUntil([&] { return !processAlive(child); }, 5s, 20ms));
    EXPECT_EQ(app->gsettings("list-recursively org.gnome.system.proxy"), before);
    EXPECT_FALSE(fs::exists(app->session()));
}

TEST_F(InspectProxyMode, ARecordedPidThatIsNowAnotherProgramIsLeftAlone) {
    test::V2rayServer v2ray(socksWithPassword("127.0.0.1"), "127.0.0.1");
    ASSERT_TRUE(v2ray.ok()) << v2ray.error();
    app->start(link(v2ray));
    ASSERT_TRUE(app->waitFor("connected")) << app->errors();
    app->kill(SIGKILL);
    ASSERT_TRUE(app->waitExit(5s));
    // The recorded child is gone and its pid now belongs to another program.
    std::optional<Json> session = parseJson(QByteArray::fromStdString(readFile(app->session())));
    ASSERT_TRUE(session);
    const pid_t child = (*session)["pid"].get<pid_t>();
    ::kill(child, SIGKILL);
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    (*session)["pid"] = sleeper;
    std::ofstream(app->session()) << session->dump();

    app->start("", {"--recover-only"});
    EXPECT_EQ(app->waitExit(10s), 0) << app->errors();
    EXPECT_TRUE(processAlive(sleeper));
    EXPECT_EQ(app->gsettings("list-recursively org.gnome.system.proxy"), before);
    EXPECT_FALSE(fs::exists(app->session()));
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST_F(InspectProxyMode, ABusyPreferredPortMovesToAnotherAndIsRemembered) {
    test::V2rayServer v2ray(socksWithPassword("127.0.0.1"), "127.0.0.1");
    ASSERT_TRUE(v2ray.ok()) << v2ray.error();
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const int busy = ntohs(address.sin_port);
    fs::create_directories(app->session().parent_path());
    std::ofstream(app->session().parent_path() / "proxy-mode-port") << busy;

    app->start(link(v2ray));
    const std::optional<Json> up = app->waitFor("connected");
    ASSERT_TRUE(up) << app->errors();
    const std::string shown = (*up)["address"];
    const int port = std::stoi(shown.substr(shown.rfind(':') + 1));
    EXPECT_NE(port, busy);
    app->kill(SIGTERM);
    EXPECT_EQ(app->waitExit(10s), 0);
    EXPECT_EQ(std::stoi(readFile(app->session().parent_path() / "proxy-mode-port")), port);
    ::close(holder);
}

}  // namespace
}  // namespace harlix
