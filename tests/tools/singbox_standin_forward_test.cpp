// The stand-in engine's mixed inbounds carrying real traffic: curl through them to nginx, directly
// and through Debian's v2ray as the SOCKS5 and HTTP server behind the engine's outbounds.
#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/socket_probe.h"
#include "support/standin_engine.h"
#include "support/v2ray_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace harlix::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Served by nginx as hello.txt and compared as a whole, final newline included, so a cut or padded
// answer does not pass.
const std::string kBody = "hello through the engine\n";

// Reads the bytes unchanged. A file that can't be opened gives an empty string, which is what
// curl's body becomes when no answer was written.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// exitCode tells whether the transfer worked and status what the HTTP server or proxy said. They
// differ: a 407 from the proxy for a plain request is a finished transfer with exit code 0.
struct CurlResult {
    int exitCode = -1;
    int status = 0;  // the HTTP status, 0 without an answer
    std::string body;
    std::string errors;
};

// Runs curl with the arguments (none may hold a single quote) and a time limit.
CurlResult curl(const std::vector<std::string>& args) {
    static std::atomic<int> runs{0};
    TempDir dir("standin-curl");
    const std::string body = (dir / ("body" + std::to_string(runs++))).string();
    const std::string errors = (dir / "errors").string();
    // The body goes to a file and the error text to another, which leaves only the status code on
    // the pipe. -sS drops the progress meter but keeps error messages.
    std::string cmd = "curl -sS --max-time 15 -o '" + body + "' -w '%{http_code}'";
    // Single quotes keep the shell from reading characters such as ? in a URL, which is why an
    // argument can't hold one itself.
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + errors + "'";
    CurlResult result;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return result;
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    // The status from pclose is a wait status, so the exit code has to be taken out of it.
    // Anything but a normal exit counts as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // curl prints 000 when no answer came, which turns into 0 here.
    result.status = std::atoi(out.c_str());
    result.body = readFile(body);
    result.errors = readFile(errors);
    return result;
}

// Debian's v2ray as the server behind the engine's outbounds: a SOCKS5 inbound with a password
// (port 0) and an HTTP inbound with Basic credentials (port 1), both sending every connection to
// one fixed address. A destination only v2ray can reach (a name that does not resolve) shows a
// connection went through it.
json v2rayDocument(const std::string& redirectTo) {
    // The brace depth matters: nlohmann json makes an object of a list whose elements are all
    // pairs starting with a string. {{"user", "vu"}, {"pass", "vp"}} is thus one account, and the
    // further pair of braces around it makes the array of accounts. The credentials here must
    // agree with those in outbounds().
    return {{"log", {{"loglevel", "warning"}}},
            {"inbounds",
             {{{"listen", "127.0.0.1"},
               {"port", "@PORT0@"},
               {"protocol", "socks"},
               {"settings",
                {{"auth", "password"}, {"accounts", {{{"user", "vu"}, {"pass", "vp"}}}}, {"udp", false}}}},
              {{"listen", "127.0.0.1"},
               {"port", "@PORT1@"},
               {"protocol", "http"},
               {"settings", {{"accounts", {{{"user", "hu"}, {"pass", "hp"}}}}}}}}},
            {"outbounds", {{{"protocol", "freedom"}, {"settings", {{"redirect", redirectTo}}}}}}};
}

// A TCP server on loopback that keeps what each client sent before its head ended, answers a
// short 200, or, when silent, holds every connection open without a word.
class RecordingServer {
public:
    // The address keeps port 0, so the kernel picks a free port, and getsockname reads back which
    // one. port() is therefore valid as soon as the constructor returns.
    explicit RecordingServer(bool silent = false) : silent_(silent) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, since serve() uses the listening socket at once. The members declared
        // after thread_ exist by then too, because the constructor's body runs after all of them
        // are built.
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listening socket down makes the blocked accept4 fail, which ends serve(). The
    // descriptor is closed only after the join, so the thread can't accept on a number that has
    // been reused.
    ~RecordingServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        // No lock is needed here: the thread that fills the list has ended.
        for (int fd : held_) ::close(fd);
    }
    // The thread holds a pointer to this object, and the descriptors are closed by its destructor,
    // so a copy could not work.
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    int port() const { return port_; }
    // Returns a copy made under the lock, so the caller can read it while the server goes on
    // accepting.
    std::vector<std::string> heads() {
        std::lock_guard lock(mu_);
        return heads_;
    }
    // Counts connections kept open in silent mode. It stays 0 otherwise, where each connection is
    // closed after its answer.
    size_t held() {
        std::lock_guard lock(mu_);
        return held_.size();
    }

private:
    // Handles one client at a time until accept4 fails. A slow client delays the next one, by at
    // most 5 seconds for each wait for data.
    void serve() {
        for (;;) {
            int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // The connection is kept without reading from it or writing to it, and stays open
            // until the destructor.
            if (silent_) {
                std::lock_guard lock(mu_);
                held_.push_back(fd);
                continue;
            }
            std::string head;
            char buf[4096];
            // The end of the head may be split between two reads, so the whole text is searched
            // each time. On a timeout, an error or a closed connection, what came so far is still
            // recorded.
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) != 1) break;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            {
                // Recorded before the answer is sent, so a client that has its reply can rely on
                // finding its head in heads().
                std::lock_guard lock(mu_);
                heads_.push_back(head);
            }
            // Content-Length matches the two bytes of "ok". Connection: close announces that the
            // socket is closed right after.
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    // Set before the thread starts and not changed afterwards, so it is read without the lock.
    bool silent_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Guards heads_ and held_ while the thread is running.
    std::mutex mu_;
    std::vector<std::string> heads_;
    std::vector<int> held_;
};

// The outbounds every routing case can name.
json outbounds(const V2rayServer& v2ray, int nginxPort) {
    // Both SOCKS outbounds lead to the same v2ray port and user and differ only in tag and
    // password, so a failure of one can only come from the password.
    auto socks = [&](const std::string& tag, const std::string& password) {
        return json{
            {"type", "socks"}, {"tag", tag},       {"server", "127.0.0.1"}, {"server_port", v2ray.port(0)},
            {"version", "5"},  {"username", "vu"}, {"password", password}};
    };
    // The order matters twice. direct comes first because one case leaves final out and expects
    // the first outbound. Both groups list blk first, so the selector has to use its default and
    // the urltest has to be told by "now" before traffic can pass.
    return {
        {{"type", "direct"}, {"tag", "direct"}},
        {{"type", "block"}, {"tag", "blk"}},
        socks("v2-socks", "vp"),
        socks("v2-socks-badpass", "wrong"),
        {{"type", "http"},
         {"tag", "v2-http"},
         {"server", "127.0.0.1"},
         {"server_port", v2ray.port(1)},
         {"username", "hu"},
         {"password", "hp"}},
        // Reachable, but a protocol the stand-in cannot speak.
        {{"type", "vless"},
         {"tag", "vl"},
         {"server", "127.0.0.1"},
         {"server_port", nginxPort},
         {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"}},
        {{"type", "selector"}, {"tag", "pick"}, {"outbounds", {"blk", "v2-socks"}}, {"default", "v2-socks"}},
        {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"blk", "v2-http"}}}};
}

// Without users the key is left out altogether, and the inbound takes clients with no credentials.
// Of the three users, u9 is the one that no routing rule names, for the cases where a user falls
// through to a later rule.
json mixedInbound(const std::string& tag, int port, bool withUsers) {
    json in = {{"type", "mixed"}, {"tag", tag}, {"listen", "127.0.0.1"}, {"listen_port", port}};
    if (withUsers)
        in["users"] = {{{"username", "u0"}, {"password", "pw"}},
                       {{"username", "u1"}, {"password", "pw"}},
                       {{"username", "u9"}, {"password", "pw"}}};
    return in;
}

// nginx and v2ray are started once for the suite and shared by its tests, while each case starts
// its own engine. Tests must therefore leave the two servers as they found them.
class SingboxStandinForward : public ::testing::Test {
protected:
    // nginx has to come first, because its port goes into v2ray's document as the address every
    // connection is sent to.
    static void SetUpTestSuite() {
        nginx_ = new NginxServer({NginxServer::Site{}}, "127.0.0.1");
        if (nginx_->ok()) {
            nginx_->put("hello.txt", kBody);
            std::string big(1 << 20, '\0');
            // Gives the bytes a varying pattern rather than one repeated value. The file is
            // exactly 1 MiB, a size the traffic test relies on.
            for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
            nginx_->put("big.bin", big);
        }
        v2ray_ =
            new V2rayServer(v2rayDocument("127.0.0.1:" + std::to_string(nginx_->port())), "127.0.0.1", 2);
    }
    static void TearDownTestSuite() {
        delete v2ray_;
        delete nginx_;
    }
    // Servers that did not come up fail each test here with their own error text, and the test's
    // body is not run.
    void SetUp() override {
        ASSERT_TRUE(nginx_->ok()) << nginx_->error();
        ASSERT_TRUE(v2ray_->ok()) << v2ray_->error();
    }

    // A URL only a direct connection reaches, and one only v2ray reaches.
    static std::string directUrl(const std::string& path = "/hello.txt") { return nginx_->origin() + path; }
    // The .invalid names never resolve in DNS, so a direct connection fails. Through v2ray the
    // name is ignored and the request ends at nginx, which serves the same hello.txt.
    static std::string v2rayOnlyUrl() { return "http://unreachable.invalid/hello.txt"; }

    static NginxServer* nginx_;
    static V2rayServer* v2ray_;
};
NginxServer* SingboxStandinForward::nginx_ = nullptr;
V2rayServer* SingboxStandinForward::v2ray_ = nullptr;

// Sends one download through a fresh engine for each way a client can speak to a mixed inbound.
// One port has to tell SOCKS5, plain HTTP and CONNECT apart.
TEST_F(SingboxStandinForward, EachProxyKindReachesTheServer) {
    struct Case {
        const char* name;
        bool withUsers;
        std::string proxy;  // "@PORT@" is the inbound's port
        bool tunnel;
    };
    // withUsers goes with the credentials in the URL. With socks5h curl passes the host on to the
    // proxy, with socks5 it resolves it first and sends an address.
    const Case cases[] = {
        {"socks5, no authentication", false, "socks5h://127.0.0.1:@PORT@", false},
        {"socks5, user and password", true, "socks5h://u0:pw@127.0.0.1:@PORT@", false},
        {"socks5, the client resolves", true, "socks5://u1:pw@127.0.0.1:@PORT@", false},
        {"http, plain request", false, "http://127.0.0.1:@PORT@", false},
        {"http, plain request with credentials", true, "http://u0:pw@127.0.0.1:@PORT@", false},
        {"http CONNECT", false, "http://127.0.0.1:@PORT@", true},
        {"http CONNECT with credentials", true, "http://u9:pw@127.0.0.1:@PORT@", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        const int api = freeLoopbackPort(), port = freeLoopbackPort();
        json doc = StandinEngine::document(api);
        doc["inbounds"] = {mixedInbound("mixed-in", port, c.withUsers)};
        ASSERT_TRUE(engine.startAndWait(doc, api)) << engine.output();
        std::string proxy = c.proxy;
        // 6 is the length of "@PORT@". A proxy text without the mark would make replace throw,
        // since find then gives npos.
        proxy.replace(proxy.find("@PORT@"), 6, std::to_string(port));
        std::vector<std::string> args = {"-x", proxy, directUrl()};
        // Makes curl open a CONNECT tunnel even for an http URL, for which it would otherwise send
        // a plain proxy request.
        if (c.tunnel) args.push_back("--proxytunnel");
        CurlResult r = curl(args);
        EXPECT_EQ(r.exitCode, 0) << r.errors << engine.output();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, kBody);
    }
}

// Each case gives the engine one set of rules and one final outbound, then judges the choice by
// whether the page arrives. The URL is part of the proof: one that only v2ray can reach shows the
// way taken, not just that something answered.
TEST_F(SingboxStandinForward, RoutesAndOutboundsDecideTheWay) {
    // The order counts, because the reject rule matches every user of the inbound. u0 and u1 are
    // caught by their own rules first, and u9 gets as far as the reject.
    const json pingRules = {{{"auth_user", {"u0"}}, {"outbound", "v2-socks"}},
                            {{"auth_user", {"u1"}}, {"outbound", "blk"}},
                            {{"inbound", {"probe-in"}}, {"action", "reject"}}};
    const json privateDirect = {{{"ip_is_private", true}, {"outbound", "direct"}}};
    struct Case {
        const char* name;
        json rules;
        std::string final;  // empty: none in the document
        json standin;
        std::string user;
        std::string password;
        std::string url;
        bool reaches;
        std::string logMentions;
    };
    const std::string direct = directUrl(), viaV2ray = v2rayOnlyUrl();
    // The same nginx as in the direct URL, but asked for by name. The proxy is given "localhost"
    // and no address, so ip_is_private has nothing to match and the case ends at blk.
    const std::string byName = "http://localhost:" + std::to_string(nginx_->port()) + "/hello.txt";
    const Case cases[] = {
        {"final: socks outbound with a password",
         json::array(),
         "v2-socks",
         {},
         "u0",
         "pw",
         viaV2ray,
         true,
         ""},
        {"socks outbound with a wrong password",
         json::array(),
         "v2-socks-badpass",
         {},
         "u0",
         "pw",
         viaV2ray,
         false,
         "authentication failed"},
        {"final: http outbound with a password",
         json::array(),
         "v2-http",
         {},
         "u0",
         "pw",
         viaV2ray,
         true,
         ""},
        {"selector follows its default", json::array(), "pick", {}, "u0", "pw", viaV2ray, true, ""},
        {"urltest takes its first member", json::array(), "auto", {}, "u0", "pw", direct, false, ""},
        {"urltest follows the now control",
         json::array(),
         "auto",
         {{"now", {{"auto", "v2-http"}}}},
         "u0",
         "pw",
         viaV2ray,
         true,
         ""},
        {"block closes", json::array(), "blk", {}, "u0", "pw", direct, false, ""},
        {"a protocol the stand-in cannot speak closes",
         json::array(),
         "vl",
         {},
         "u0",
         "pw",
         direct,
         false,
         "outbound/vless[vl]"},
        {"without final, the first outbound", json::array(), "", {}, "u0", "pw", direct, true, ""},
        {"auth_user picks the user's outbound", pingRules, "direct", {}, "u0", "pw", viaV2ray, true, ""},
        {"another user's rule does not apply", pingRules, "direct", {}, "u1", "pw", direct, false, ""},
        {"the probe-in reject rule closes a user without a rule",
         pingRules,
         "direct",
         {},
         "u9",
         "pw",
         direct,
         false,
         ""},
        {"a wrong password is refused",
         pingRules,
         "direct",
         {},
         "u0",
         "nope",
         direct,
         false,
         "socks5: authentication failed, username=u0"},
        {"sniff and hijack-dns are passed over",
         {{{"action", "sniff"}},
          {{"protocol", "dns"}, {"action", "hijack-dns"}},
          {{"auth_user", "u0"}, {"outbound", "v2-socks"}}},
         "blk",
         {},
         "u0",
         "pw",
         viaV2ray,
         true,
         ""},
        {"a rule with a condition it cannot judge is passed over",
         {{{"process_name", {"curl"}}, {"outbound", "blk"}}},
         "direct",
         {},
         "u0",
         "pw",
         direct,
         true,
         ""},
        {"ip_is_private goes direct while final is another",
         privateDirect,
         "blk",
         {},
         "u0",
         "pw",
         direct,
         true,
         ""},
        {"a name is not a private address", privateDirect, "blk", {}, "u0", "pw", byName, false, ""},
        {"every condition of a rule must match",
         {{{"inbound", {"mixed-in"}}, {"ip_is_private", true}, {"outbound", "direct"}}},
         "blk",
         {},
         "u0",
         "pw",
         direct,
         false,
         ""},
        {"an inverted rule",
         {{{"ip_is_private", true}, {"invert", true}, {"outbound", "blk"}}},
         "direct",
         {},
         "u0",
         "pw",
         direct,
         true,
         ""},
        {"a logical rule joins its rules",
         {{{"type", "logical"},
           {"mode", "or"},
           {"rules", {{{"auth_user", "u1"}}, {{"auth_user", "u0"}}}},
           {"outbound", "v2-http"}}},
         "blk",
         {},
         "u0",
         "pw",
         viaV2ray,
         true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        const int api = freeLoopbackPort(), port = freeLoopbackPort();
        json doc = StandinEngine::document(api);
        // All cases use the tag probe-in. The reject rule needs it to match, and the rule that
        // names mixed-in needs it not to.
        doc["inbounds"] = {mixedInbound("probe-in", port, true)};
        doc["outbounds"] = outbounds(*v2ray_, nginx_->port());
        doc["route"] = {{"rules", c.rules}};
        // An empty final must leave the key out, not write an empty tag, so that the engine's own
        // default is tested.
        if (!c.final.empty()) doc["route"]["final"] = c.final;
        // A case written with {} holds a null json, and the document then has no "standin" key.
        if (!c.standin.is_null()) doc["standin"] = c.standin;
        ASSERT_TRUE(engine.startAndWait(doc, api)) << engine.output();
        const std::string proxy =
            "socks5h://" + c.user + ":" + c.password + "@127.0.0.1:" + std::to_string(port);
        CurlResult r = curl({"-x", proxy, c.url});
        if (c.reaches) {
            EXPECT_EQ(r.exitCode, 0) << r.errors << engine.output();
            EXPECT_EQ(r.body, kBody);
        } else {
            // Only the failure is required, not a certain curl exit code, since a refused login
            // and a closed connection end differently.
            EXPECT_NE(r.exitCode, 0) << r.body;
            EXPECT_NE(r.body, kBody);
        }
        // Separates failures that look alike to curl. A wrong password at the inbound and one at
        // the SOCKS outbound both give no page, but the engine's log tells which it was.
        if (!c.logMentions.empty()) {
            EXPECT_NE(engine.output().find(c.logMentions), std::string::npos) << engine.output();
        }
    }
}

// One engine serves all four requests, so a refused client must not keep a later one with the
// right password from getting through.
TEST_F(SingboxStandinForward, HttpProxyAsksForCredentials) {
    StandinEngine engine;
    const int api = freeLoopbackPort(), port = freeLoopbackPort();
    json doc = StandinEngine::document(api);
    doc["inbounds"] = {mixedInbound("mixed-in", port, true)};
    ASSERT_TRUE(engine.startAndWait(doc, api)) << engine.output();
    struct Case {
        const char* name;
        // Carries its own "@", so that an empty text gives a proxy URL with no user part at all.
        std::string credentials;
        int status;
    };
    const Case cases[] = {
        {"none", "", 407},
        {"a wrong password", "u0:pw0@", 407},
        {"an unknown user", "ux:pw@", 407},
        {"right", "u1:pw@", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurlResult r =
            curl({"-x", "http://" + c.credentials + "127.0.0.1:" + std::to_string(port), directUrl()});
        EXPECT_EQ(r.status, c.status) << r.errors;
        // The page may come with the 200 and must not come with a 407.
        EXPECT_EQ(r.body == kBody, c.status == 200);
    }
}

// A client sends a proxy the whole URL in its request line, but the server behind it must see only
// path and query. The recording server shows what the engine really passed on.
TEST_F(SingboxStandinForward, PlainRequestsReachTheServerInOriginForm) {
    struct Case {
        const char* name;
        bool withUsers;
        std::string credentials;
    };
    const Case cases[] = {{"without users", false, ""}, {"with a user", true, "u0:pw@"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        StandinEngine engine;
        const int api = freeLoopbackPort(), port = freeLoopbackPort();
        json doc = StandinEngine::document(api);
        doc["inbounds"] = {mixedInbound("mixed-in", port, c.withUsers)};
        ASSERT_TRUE(engine.startAndWait(doc, api)) << engine.output();
        const std::string authority = "127.0.0.1:" + std::to_string(server.port());
        // The extra header makes sure there is a Proxy- header to remove even without users. In
        // the second case curl adds Proxy-Authorization as well.
        CurlResult r = curl({"-x", "http://" + c.credentials + "127.0.0.1:" + std::to_string(port),
                             "http://" + authority + "/a/b?c=d", "-H", "Proxy-Connection: keep-alive"});
        EXPECT_EQ(r.status, 200) << r.errors;
        EXPECT_EQ(r.body, "ok");
        auto heads = server.heads();
        // Exactly one head: the request must not be sent twice, and no empty connection may be
        // opened beside it.
        ASSERT_EQ(heads.size(), 1u);
        const std::string& head = heads[0];
        // rfind with position 0 finds the text only at the very start, so this checks the whole
        // first line, query included.
        EXPECT_EQ(head.rfind("GET /a/b?c=d HTTP/1.1\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("\r\nHost: " + authority + "\r\n"), std::string::npos) << head;
        // One search covers both Proxy-Connection and Proxy-Authorization, so the user's password
        // does not reach the server either.
        EXPECT_EQ(head.find("Proxy-"), std::string::npos) << head;
    }
}

TEST_F(SingboxStandinForward, ABusyPortEndsTheStartWithTheEnginesFatalLine) {
    // Whoever holds the port, the inbound cannot have it.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The socket listens for the whole test, so the port stays taken until the engine has given
    // up.
    ASSERT_EQ(::listen(holder, 4), 0);
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
    const int busy = ntohs(addr.sin_port);

    StandinEngine engine;
    const int api = freeLoopbackPort();
    json doc = StandinEngine::document(api);
    doc["inbounds"] = {mixedInbound("mixed-in", busy, false)};
    // Only start is used here, since an engine that ends during its start never gets ready to be
    // waited for.
    ASSERT_TRUE(engine.start(doc));
    EXPECT_EQ(engine.waitExit(5s), 1);
    const std::string line =
        "FATAL[0000] start service: start inbound/mixed[mixed-in]: listen tcp4 127.0.0.1:" +
        std::to_string(busy) + ": bind: address already in use\n";
    EXPECT_NE(engine.output().find(line), std::string::npos) << engine.output();
    // After the failed start the API port must be closed too.
    EXPECT_FALSE(tcpPortAnswers("127.0.0.1", api));
    ::close(holder);
}

// The {"up", "down"} lines of a chunked /traffic body.
std::vector<json> trafficLines(const std::string& raw) {
    std::vector<json> lines;
    const auto start = raw.find("\r\n\r\n");
    if (start == std::string::npos) return lines;
    std::istringstream in(raw.substr(start + 4));
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, a line that is still incomplete gives a discarded value and
        // is skipped. Callers must parse the whole text again once more has arrived.
        json value = json::parse(line, nullptr, false);
        if (value.is_object()) lines.push_back(value);
    }
    return lines;
}

// Compares two accounts of the same download: the totals from /connections and the sum of the
// lines from /traffic. They must agree to the byte for each way of proxying.
TEST_F(SingboxStandinForward, TrafficCountsTheForwardedBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@PROXY@" is the inbound's address
    };
    const Case cases[] = {
        {"socks5", {"-x", "socks5h://@PROXY@", directUrl("/big.bin")}},
        {"http CONNECT", {"-x", "http://@PROXY@", "--proxytunnel", directUrl("/big.bin")}},
        {"http plain request", {"-x", "http://@PROXY@", directUrl("/big.bin")}},
    };
    const int64_t mib = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        const int api = freeLoopbackPort(), port = freeLoopbackPort();
        json doc = StandinEngine::document(api);
        doc["inbounds"] = {mixedInbound("mixed-in", port, false)};
        doc["standin"] = {{"traffic_interval_ms", 100}};
        ASSERT_TRUE(engine.startAndWait(doc, api)) << engine.output();

        // Opened before the download, because the lines are added up from zero and bytes counted
        // before the stream began would be missing from the sum.
        int stream = connectLoopback(api);
        ASSERT_GE(stream, 0);
        const std::string req = "GET /traffic HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(stream, req.data(), req.size(), MSG_NOSIGNAL);
        std::vector<std::string> args = c.args;
        // Works on a copy of the case's arguments. 7 is the length of "@PROXY@", and arguments
        // without the mark stay as they are.
        for (std::string& a : args)
            if (auto at = a.find("@PROXY@"); at != std::string::npos)
                a.replace(at, 7, "127.0.0.1:" + std::to_string(port));
        CurlResult r = curl(args);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        ASSERT_EQ(static_cast<int64_t>(r.body.size()), mib);

        // Once the download is done the totals hold still; the lines add up to them.
        const std::string totalsReq =
            "GET /connections HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        int fd = connectLoopback(api);
        ASSERT_GE(fd, 0);
        ::send(fd, totalsReq.data(), totalsReq.size(), MSG_NOSIGNAL);
        std::string answer;
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
        ::close(fd);
        const auto bodyAt = answer.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos) << answer;
        const json totals = json::parse(answer.substr(bodyAt + 4), nullptr, false);
        const int64_t downTotal = totals.value("downloadTotal", int64_t{0});
        const int64_t upTotal = totals.value("uploadTotal", int64_t{0});
        EXPECT_GE(downTotal, mib) << answer;
        // The count includes the response head beside the file, so it lies a little above 1048576.
        // The limit of 1052672 leaves room for a head but not for the file being counted twice.
        EXPECT_LT(downTotal, mib + 4096) << answer;
        // Up carries the request only: not nothing, but far less than what came down.
        EXPECT_GT(upTotal, 0);
        EXPECT_LT(upTotal, 4096);

        std::string raw;
        int64_t up = 0, down = 0;
        pollUntil(
            [&] {
                // MSG_DONTWAIT makes recv return at once when nothing is there, so the check never
                // blocks and pollUntil can keep its time limit.
                for (ssize_t n; (n = ::recv(stream, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                    raw.append(buf, static_cast<size_t>(n));
                // The sums start from zero in each round because all of raw is parsed again.
                // Adding to the old sums would count earlier lines twice.
                up = down = 0;
                for (const json& line : trafficLines(raw)) {
                    up += line.value("up", int64_t{0});
                    down += line.value("down", int64_t{0});
                }
                // Waiting for at least the totals lets the loop end on a sum that is too high as
                // well, which the exact comparison after it then reports.
                return down >= downTotal && up >= upTotal;
            },
            5s, 50ms);
        ::close(stream);
        EXPECT_EQ(down, downTotal) << raw;
        EXPECT_EQ(up, upTotal) << raw;
    }
}

// Leaves three connections open at different stages and then sends SIGTERM. The engine must end in
// time although none of the peers closes or says anything more.
TEST_F(SingboxStandinForward, ASignalEndsOpenConnections) {
    RecordingServer silent(true);
    StandinEngine engine;
    const int api = freeLoopbackPort(), port = freeLoopbackPort();
    json doc = StandinEngine::document(api);
    doc["inbounds"] = {mixedInbound("mixed-in", port, false)};
    ASSERT_TRUE(engine.startAndWait(doc, api)) << engine.output();

    // A tunnel to a server that never speaks, a client that never finishes its head, and one that
    // stops inside its SOCKS5 greeting.
    int tunnel = connectLoopback(port);
    const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(silent.port()) + " HTTP/1.1\r\n\r\n";
    ::send(tunnel, connect.data(), connect.size(), MSG_NOSIGNAL);
    pollfd p{tunnel, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char buf[256];
    const ssize_t n = ::recv(tunnel, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    // The 200 shows that the engine has finished the CONNECT, so the tunnel is really in its
    // forwarding stage when the signal comes.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).rfind("HTTP/1.1 200", 0), 0u);
    // The server's thread accepts on its own time, so its side of the tunnel is waited for and not
    // checked at once.
    EXPECT_TRUE(pollUntil([&] { return silent.held() == 1; }, 5s));
    // The 11 bytes end within the request line, so the engine is left waiting for the rest of the
    // head.
    int halfHead = connectLoopback(port);
    ::send(halfHead, "GET http://", 11, MSG_NOSIGNAL);
    // The greeting gives version 5 and announces two authentication methods, but neither of them
    // follows.
    int halfGreeting = connectLoopback(port);
    ::send(halfGreeting, "\x05\x02", 2, MSG_NOSIGNAL);

    ::kill(engine.pid(), SIGTERM);
    // The clients' ends are closed only after this, so the exit can't be owed to a client hanging
    // up. Code 0 means an orderly end, not death by the signal.
    EXPECT_EQ(engine.waitExit(3s), 0) << engine.output();
    for (int fd : {tunnel, halfHead, halfGreeting}) ::close(fd);
}

}  // namespace
}  // namespace harlix::test
