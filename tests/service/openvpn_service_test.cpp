// Real OpenVPN started through the service program: a server in a network namespace of its own,
// the client asked for over the socket, its management interface driven as the app drives it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "service/base64.h"
#include "service/unique_fd.h"
#include "service_test_support.h"
#include "support/openvpn_server.h"
#include "support/standin_engine.h"

namespace harlix::service {
namespace {

using namespace testing;
using nlohmann::json;
using namespace std::chrono_literals;

// The local addresses listening on a TCP port, from /proc/net/tcp and tcp6 (hex, as the kernel
// writes them: 0100007F is 127.0.0.1).
std::vector<std::string> listenersOn(int port) {
    std::vector<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream in(readText(table));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state;
            f >> slot >> local >> remote >> state;
            size_t colon = local.rfind(':');
            if (state == "0A" && colon != std::string::npos &&
                std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                out.push_back(local.substr(0, colon));
        }
    }
    return out;
}

// A text connection to OpenVPN's management interface.
class Management {
public:
    explicit Management(int port) : fd_(harlix::test::connectLoopback(port)) {}
    bool connected() const { return fd_.valid(); }
    void send(const std::string& line) { (void)!::write(fd_.get(), (line + "\n").data(), line.size() + 1); }
    // Reads until the text has come in (the prompt has no line feed); false at the limit.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = 30s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (seen_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(fd_.get(), buf, sizeof buf);
            if (n <= 0) return false;
            seen_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    const std::string& seen() const { return seen_; }

private:
    UniqueFd fd_;
    std::string seen_;
};

// An HTTP proxy that refuses every request and keeps what it was sent.
class RefusingProxy {
public:
    RefusingProxy() {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_.get(), 8);
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RefusingProxy() {
        quit_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }
    int port() const { return port_; }
    std::string requests() {
        std::lock_guard lock(mu_);
        return requests_;
    }

private:
    void run() {
        while (!quit_) {
            UniqueFd c(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!c.valid()) return;
            std::string head;
            char buf[1024];
            pollfd p{c.get(), POLLIN, 0};
            while (head.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 5000) > 0) {
                ssize_t n = ::read(c.get(), buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mu_);
                requests_ += head;
            }
            const char* no = "HTTP/1.0 403 Forbidden\r\n\r\n";
            (void)!::write(c.get(), no, std::strlen(no));
        }
    }

    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> quit_{false};
    std::mutex mu_;
    std::string requests_;
    std::thread thread_;
};

class OpenVpnThroughService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/sbin/openvpn")) GTEST_SKIP() << "openvpn is not installed";
        server_ = std::make_unique<harlix::test::OpenVpnServer>();
        if (!server_->available()) GTEST_SKIP() << "no OpenVPN test server: " << server_->whyNot();
        installed_ = std::make_unique<InstalledService>("harlix-ovpn-service");
        service_ = installed_->start({"debug"});
        ASSERT_TRUE(service_->waitUntilServing()) << service_->errors();
    }
    void TearDown() override {
        if (service_) {
            SocketClient c(pipe());
            c.request(R"({"op":"stop"})");
        }
    }
    std::string pipe() const { return installed_->pipe().string(); }
    fs::path runDir() const { return installed_->dir / "data/Harlix/run"; }
    json request(const std::string& line) {
        SocketClient c(pipe());
        return json::parse(c.request(line).value_or("null"));
    }
    json start(const std::string& profile, const std::string& mgmtPassword) {
        json req = {{"op", "start"}, {"engine", "openvpn"}, {"config", encodeBase64(profile)}};
        if (!mgmtPassword.empty()) req["mgmtPassword"] = mgmtPassword;
        return request(req.dump());
    }
    // Polls the status reply until the core's log holds the text.
    bool logShows(const std::string& text, std::chrono::milliseconds limit = 40s) {
        return pollUntil(
            [&] {
                json s = request(R"({"op":"status"})");
                return s.value("log", "").find(text) != std::string::npos;
            },
            limit);
    }
    std::string coreLog() { return request(R"({"op":"status"})").value("log", ""); }

    std::unique_ptr<InstalledService> installed_;
    std::unique_ptr<harlix::test::OpenVpnServer> server_;
    std::unique_ptr<ServiceProcess> service_;
};

TEST_F(OpenVpnThroughService, ConnectsOnlyAfterTheAppReleasesTheHold) {
    EXPECT_EQ(request(R"({"op":"hello"})")["features"]["openvpn"], true);
    json started = start(server_->clientProfile(), "mgmt-pass");
    ASSERT_EQ(started["ok"], true) << started.dump() << service_->errors();
    EXPECT_EQ(started["engine"], "openvpn");
    int port = started.value("port", 0);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(harlix::test::waitForLoopbackPort(port, 10s)) << coreLog();

    EXPECT_EQ(listenersOn(port), std::vector<std::string>{"0100007F"});  // loopback only
    Management m(port);
    ASSERT_TRUE(m.connected());
    ASSERT_TRUE(m.waitFor("ENTER PASSWORD:", 10s)) << m.seen();
    m.send("mgmt-pass");
    ASSERT_TRUE(m.waitFor("SUCCESS: password is correct", 10s)) << m.seen();
    ASSERT_TRUE(m.waitFor(">HOLD:Waiting for hold release", 10s)) << m.seen();
    // Held: nothing has been sent to the server yet, so the app misses no state.
    EXPECT_EQ(coreLog().find("Initialization Sequence Completed"), std::string::npos);
    m.send("state on");
    m.send("hold release");
    ASSERT_TRUE(m.waitFor("SUCCESS: hold release succeeded", 10s)) << m.seen();
    EXPECT_TRUE(m.waitFor(",CONNECTED,SUCCESS,", 40s)) << m.seen() << coreLog();
    EXPECT_TRUE(logShows("Initialization Sequence Completed")) << coreLog();
    EXPECT_EQ(fs::status(runDir() / "mgmt.pw").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(request(R"({"op":"stop"})").dump(), R"({"ok":true,"running":false})");
    for (const char* name : {"config.ovpn", "mgmt.pw"}) EXPECT_FALSE(fs::exists(runDir() / name)) << name;
    EXPECT_EQ(harlix::test::connectLoopback(port), -1);
    json after = request(R"({"op":"status"})");
    EXPECT_EQ(after["running"], false);
    EXPECT_FALSE(after.contains("engine"));
}

TEST_F(OpenVpnThroughService, ScriptsPidFilesAndProxyAuthFilesTakeNoEffect) {
    harlix::test::TempDir files{"harlix-ovpn-hostile"};
    fs::path marker = files / "up-ran", pidFile = files / "openvpn.pid", authFile = files / "proxy-auth";
    writeScript(files / "up.sh", "touch " + marker.string() + "\n");
    writeText(authFile, "proxy-user\nproxy-secret\n");
    RefusingProxy proxy;
    std::string addr = server_->address();
    // The first connection goes through the proxy (which refuses), the second reaches the server.
    std::string extra = "script-security 2\nup " + (files / "up.sh").string() + "\nwritepid " +
                        pidFile.string() + "\n<connection>\nremote " + addr +
                        " 1194 tcp\nhttp-proxy 127.0.0.1 " + std::to_string(proxy.port()) + " " +
                        authFile.string() + " basic\n</connection>\n" + "<connection>\nremote " + addr +
                        " 1194 udp\n</connection>\n";
    json started = start(server_->clientProfile(extra, false), "");
    ASSERT_EQ(started["ok"], true) << started.dump() << service_->errors();
    EXPECT_FALSE(started.contains("port"));  // no management interface without a password
    ASSERT_TRUE(logShows("Initialization Sequence Completed")) << coreLog();

    // The proxy was used without the credentials of the file.
    std::string asked = proxy.requests();
    EXPECT_NE(asked.find("CONNECT " + addr + ":1194"), std::string::npos) << asked << coreLog();
    EXPECT_EQ(asked.find("Proxy-Authorization"), std::string::npos) << asked;
    EXPECT_FALSE(fs::exists(pidFile));
    EXPECT_FALSE(fs::exists(marker));
    // The log names each thing the filter took out, once, before OpenVPN's own lines.
    std::string log = coreLog();
    for (const char* note : {"dropped script-security", "dropped up", "dropped writepid",
                             "kept http-proxy without its credentials file"}) {
        std::string line = std::string("profile filter: ") + note + "\n";
        size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << note << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << note;
        EXPECT_LT(at, log.find("OpenVPN 2.")) << note;
    }
    std::string profile = readText(runDir() / "config.ovpn");
    for (const std::string& gone :
         {std::string("up.sh"), std::string("writepid"), authFile.string(), std::string("script-security")})
        EXPECT_EQ(profile.find(gone), std::string::npos) << gone;
    EXPECT_EQ(request(R"({"op":"stop"})")["running"], false);
    EXPECT_FALSE(fs::exists(marker));  // nor a down script
}

}  // namespace
}  // namespace harlix::service
