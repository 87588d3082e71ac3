// What the measuring engine asks of the stand-in, against real servers: URL delays that really
// fetch the URL through direct, SOCKS and HTTP outbounds, DNS queries that follow the document's
// dns rules to a real server, and a trace line for each connection it carries or measures.
#include "support/dnsmasq_server.h"
#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/standin_engine.h"
#include "support/v2ray_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harlix::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// A default Reply, status 0 with a null body, means no usable answer came, so a status check fails
// with a plain mismatch instead of an exception in the helper.
struct Reply {
    int status = 0;
    json body;
};

// One GET on the controller; the status and the JSON body.
Reply get(int port, const std::string& pathAndQuery, const std::string& secret) {
    const int fd = connectLoopback(port);
    if (fd < 0) return {};
    // The request asks for the connection to be closed after the reply, because the read loop
    // below takes the peer's close as the end of the body and reads no length header.
    const std::string req = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                            secret + "\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string raw;
    char buf[4096];
    // This limit covers the whole reply and lies well above the longest delay timeout the tests
    // ask for, 3000 ms, so the controller's own timeout answer arrives first.
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of half a second lets the loop look at its deadline again while
        // nothing arrives. A poll that times out just goes round again.
        if (::poll(&p, 1, 500) != 1) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero is the peer's close, the normal end, and a negative value is an error. Both keep
        // what was read so far.
        if (n <= 0) break;
        raw.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    Reply reply;
    const auto end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    // The prefix "HTTP/1.1 " is nine characters long, so the three after it are the code:
    // "HTTP/1.1 504 ..." gives 504.
    reply.status = std::stoi(raw.substr(9, 3));
    // With exceptions turned off, a body that is not JSON becomes a discarded value, and the
    // status can still be compared and reported.
    reply.body = json::parse(raw.substr(end + 4), nullptr, false);
    return reply;
}

std::string encode(const std::string& text) {
    std::string out;
    // The unsigned type matters for bytes above 127: isalnum is undefined for negative values
    // other than EOF, and %02X would print a sign-extended number.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Reads the file from its start on each call, and a file that does not exist yet gives an empty
// list, so the function can be polled while the engine is still writing. A line that does not
// parse still counts as an entry.
std::vector<json> traceLines(const std::filesystem::path& file) {
    std::vector<json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

// Holds one web server and two password-protected proxies, SOCKS and HTTP, that can carry a
// request to it. GoogleTest builds a new fixture object for each test, so tests do not share these
// server objects.
class StandinMeasureTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a server that did not start is
    // reported by its own error and not as a wrong delay.
    void SetUp() override {
        ASSERT_TRUE(web_.ok()) << web_.error();
        ASSERT_TRUE(socks_.ok()) << socks_.error();
        ASSERT_TRUE(http_.ok()) << http_.error();
        // This name has to agree with the /generate_204 path in the URLs that the tests ask for.
        web_.put("generate_204", "");
    }

    // A document with the controller behind `secret` and the test's outbounds.
    json document(int port) const {
        json doc = StandinEngine::document(port, kSecret);
        // Replaces the outbounds as a whole. "socks-wrong" differs from "socks-out" only in its
        // tag and password, so when one works and the other fails, the login is the reason.
        doc["outbounds"] = {
            {{"type", "direct"}, {"tag", "direct"}},
            {{"type", "socks"},
             {"tag", "socks-out"},
             {"server", socks_.address()},
             {"server_port", socks_.port()},
             {"username", "su"},
             {"password", "sp"}},
            {{"type", "socks"},
             {"tag", "socks-wrong"},
             {"server", socks_.address()},
             {"server_port", socks_.port()},
             {"username", "su"},
             {"password", "nope"}},
            {{"type", "http"},
             {"tag", "http-out"},
             {"server", http_.address()},
             {"server_port", http_.port()},
             {"username", "hu"},
             {"password", "hp"}},
        };
        return doc;
    }

    // document() puts this secret into the engine's settings and the tests send it with get(), so
    // both sides must use the same constant.
    static constexpr const char* kSecret = "measure-secret";
    NginxServer web_{{NginxServer::Site{}}};
    // The account must match the one document() gives to "socks-out"; the same holds for http_ and
    // "http-out". The freedom outbound makes the proxy connect to the requested destination
    // itself.
    V2rayServer socks_{
        json{{"inbounds",
              {{{"listen", "127.0.0.2"},
                {"port", "@PORT0@"},
                {"protocol", "socks"},
                {"settings", {{"auth", "password"}, {"accounts", {{{"user", "su"}, {"pass", "sp"}}}}}}}}},
             {"outbounds", {{{"protocol", "freedom"}}}}}};
    V2rayServer http_{json{{"inbounds",
                            {{{"listen", "127.0.0.2"},
                              {"port", "@PORT0@"},
                              {"protocol", "http"},
                              {"settings", {{"accounts", {{{"user", "hu"}, {"pass", "hp"}}}}}}}}},
                           {"outbounds", {{{"protocol", "freedom"}}}}}};
};

// Checks each delay from both ends: the controller's status and body, and whether the web server
// received a request.
TEST_F(StandinMeasureTest, UrlDelaysFetchTheUrlThroughTheOutbound) {
    StandinEngine engine;
    const int port = freeLoopbackPort();
    ASSERT_TRUE(engine.startAndWait(document(port), port)) << engine.output();

    // URL schemes are case-insensitive, so the capitals must not stop the fetch. The
    // wrong-password row uses this same working URL, which leaves the login as its only cause of
    // failure.
    const std::string served =
        "HTTP://" + web_.address() + ":" + std::to_string(web_.port()) + "/generate_204";
    const std::string closed = "http://127.0.0.2:" + std::to_string(freePort("127.0.0.2")) + "/generate_204";
    struct Case {
        std::string name;
        std::string tag;
        std::string url;
        int status;
        bool fetched;  // nginx saw the GET
    };
    const Case cases[] = {
        {"direct, scheme in capitals", "direct", served, 200, true},
        {"socks with its password", "socks-out", served, 200, true},
        {"http with its credentials", "http-out", served, 200, true},
        {"socks with a wrong password", "socks-wrong", served, 504, false},
        {"direct to a closed port", "direct", closed, 504, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one web server, so its requests are counted before each call and only the
        // growth is judged.
        const std::size_t before = web_.requests().size();
        const Reply reply =
            get(port, "/proxies/" + c.tag + "/delay?timeout=3000&url=" + encode(c.url), kSecret);
        EXPECT_EQ(reply.status, c.status) << reply.body.dump();
        if (c.status == 200) {
            // This has to be a fatal check, since get<int>() on the next line throws when the
            // member is not a number.
            ASSERT_TRUE(reply.body["delay"].is_number()) << reply.body.dump();
            // A loopback fetch can take less than a millisecond, yet the reported delay must not
            // be 0.
            EXPECT_GE(reply.body["delay"].get<int>(), 1);
        } else {
            EXPECT_TRUE(reply.body["message"].is_string()) << reply.body.dump();
        }
        if (c.fetched) {
            // The delay reply can reach the test before the web server's record of the request
            // does, so the count is polled and not read once.
            EXPECT_TRUE(pollUntil([&] { return web_.requests().size() > before; }, 3s))
                << "nginx never saw the GET";
        } else {
            // A refused login ends before the proxy carries anything, and the closed port belongs
            // to no server, so the count must stay as it was.
            EXPECT_EQ(web_.requests().size(), before);
        }
    }
}

// The suffix of each queried name decides which server is asked: q2.p1-def.invalid matches the
// rule for p1-def.invalid and so goes to dns_1 over TCP. The .invalid domain is reserved and never
// exists in public DNS, so the expected addresses can come only from the test's own server.
TEST_F(StandinMeasureTest, DnsQueriesFollowTheRulesToTheirServer) {
    // One server holds both records, and dns_0 and dns_1 reach it by UDP and TCP. The two
    // different addresses show that each query got its own answer.
    DnsmasqServer dns(std::vector<DnsmasqServer::Record>{{"q1.p0-abc.invalid", "10.7.0.1"},
                                                         {"q2.p1-def.invalid", "10.7.0.2"}});
    ASSERT_TRUE(dns.ok()) << dns.error();
    // A TLS server is only reached: a listener stands for it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind lets the kernel choose a free one, and getsockname then writes
    // the chosen port back into addr in network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The test never calls accept. The kernel completes connections into the backlog by itself,
    // which is all that a check for a reachable server needs.
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int tlsPort = ntohs(addr.sin_port);
    const int closed = freeLoopbackPort();

    StandinEngine engine;
    const int port = freeLoopbackPort();
    json doc = document(port);
    // Queries that match no rule would go to "local-dns", but every name in the cases below
    // matches one of the four rules.
    doc["dns"] = {
        {"servers",
         {{{"tag", "dns_0"}, {"type", "udp"}, {"server", dns.address()}, {"server_port", dns.port()}},
          {{"tag", "dns_1"}, {"type", "tcp"}, {"server", dns.address()}, {"server_port", dns.port()}},
          {{"tag", "dns_2"}, {"type", "tls"}, {"server", "127.0.0.1"}, {"server_port", tlsPort}},
          {{"tag", "dns_3"}, {"type", "tcp"}, {"server", "127.0.0.1"}, {"server_port", closed}},
          {{"tag", "local-dns"}, {"type", "local"}}}},
        {"rules",
         {{{"domain_suffix", {"p0-abc.invalid"}}, {"server", "dns_0"}},
          {{"domain_suffix", {"p1-def.invalid"}}, {"server", "dns_1"}},
          {{"domain_suffix", {"p2-ghi.invalid"}}, {"server", "dns_2"}},
          {{"domain_suffix", {"p3-jkl.invalid"}}, {"server", "dns_3"}}}},
        {"final", "local-dns"}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();

    struct Case {
        std::string name;
        std::string query;
        int status;
        std::string address;  // the answer's, when one is expected
    };
    const Case cases[] = {
        {"over UDP, the record's address", "q1.p0-abc.invalid", 200, "10.7.0.1"},
        {"over TCP, the record's address", "q2.p1-def.invalid", 200, "10.7.0.2"},
        {"a name the server does not know is still an answer", "q9.p0-abc.invalid", 200, ""},
        {"a TLS server that accepts the connection", "q4.p2-ghi.invalid", 200, ""},
        {"a server that refuses", "q5.p3-jkl.invalid", 500, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = get(port, "/dns/query?name=" + c.query + "&type=A", kSecret);
        EXPECT_EQ(reply.status, c.status) << reply.body.dump();
        // Without an expected address only the status counts: an unknown name and a TLS server
        // that was merely reached both pass with 200, whatever Answer holds.
        if (!c.address.empty()) {
            ASSERT_TRUE(reply.body["Answer"].is_array()) << reply.body.dump();
            ASSERT_EQ(reply.body["Answer"].size(), 1u) << reply.body.dump();
            EXPECT_EQ(reply.body["Answer"][0]["data"], c.address);
        }
        if (c.status != 200) {
            EXPECT_TRUE(reply.body["message"].is_string()) << reply.body.dump();
        }
    }
    ::close(listener);
}

TEST_F(StandinMeasureTest, TracesEveryConnectionItCarriesOrMeasures) {
    TempDir dir("harlix-trace");
    const auto trace = dir / "trace.jsonl";
    // A process receives its environment when it starts, so the variable has to be set before the
    // engine is started.
    ScopedEnv tracing("SINGBOX_STANDIN_TRACE", trace.string());

    // A server the stand-in cannot speak to, carried on request: it must accept TCP, and the
    // connection then goes straight to the destination.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int vlessPort = ntohs(addr.sin_port);

    StandinEngine engine;
    const int port = freeLoopbackPort();
    const int mixed = freeLoopbackPort();
    json doc = document(port);
    // out_1 points at the listener and so can be reached, while out_2 below gets a port that
    // nothing listens on.
    doc["outbounds"].push_back(
        {{"type", "vless"}, {"tag", "out_1"}, {"server", "127.0.0.1"}, {"server_port", vlessPort}});
    doc["outbounds"].push_back(
        {{"type", "vless"}, {"tag", "out_2"}, {"server", "127.0.0.1"}, {"server_port", freeLoopbackPort()}});
    doc["inbounds"] = {
        {{"type", "mixed"},
         {"tag", "probe-in"},
         {"listen", "127.0.0.1"},
         {"listen_port", mixed},
         {"users", {{{"username", "u1"}, {"password", "pw"}}, {{"username", "u2"}, {"password", "pw"}}}}}};
    doc["standin"] = {{"carry_unspoken", true}};
    // sing-box takes the first rule that matches, so the two user rules must stand before the
    // reject. Placed first, the reject would catch both users' connections.
    doc["route"] = {{"rules",
                     {{{"auth_user", {"u1"}}, {"outbound", "out_1"}},
                      {{"auth_user", {"u2"}}, {"outbound", "out_2"}},
                      {{"inbound", {"probe-in"}}, {"action", "reject"}}}}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
    // The start above is given only the controller's port, so the proxy port needs its own wait
    // before anything connects to it.
    ASSERT_TRUE(waitForLoopbackPort(mixed, 5s));

    const std::string target = web_.address() + ":" + std::to_string(web_.port());
    // u1:pw and u2:pw in Basic form.
    const auto connectAs = [&](const std::string& credentials) {
        const int fd = connectLoopback(mixed);
        const std::string req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                                "\r\nProxy-Authorization: Basic " + credentials + "\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[256] = {};
        pollfd p{fd, POLLIN, 0};
        std::string answer;
        if (::poll(&p, 1, 5000) == 1) {
            const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
            if (n > 0) answer.assign(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return answer.substr(0, answer.find("\r\n"));
    };
    EXPECT_NE(connectAs("dTE6cHc=").find(" 200"), std::string::npos) << "a reachable server is carried";
    // An empty answer counts as a failure here too, because it holds no " 200" either.
    EXPECT_EQ(connectAs("dTI6cHc=").find(" 200"), std::string::npos) << "a dead server fails as it would";
    const Reply delay =
        get(port, "/proxies/direct/delay?timeout=2000&url=" + encode("http://" + target + "/generate_204"),
            kSecret);
    EXPECT_EQ(delay.status, 200) << delay.body.dump();
    // The url is not a real one: for this outbound the measurement only reaches the server, which
    // is why the trace names the server's address as the target.
    EXPECT_EQ(get(port, "/proxies/out_1/delay?timeout=2000&url=x", kSecret).status, 200);

    struct Expected {
        std::string kind, user, outbound, target;
    };
    // The order is that of the four calls above. The failed tunnel of u2 is traced as well, and
    // measurements carry an empty user because no one logged in for them.
    const Expected expected[] = {
        {"forward", "u1", "out_1", target},
        {"forward", "u2", "out_2", target},
        {"delay", "", "direct", target},
        {"delay", "", "out_1", "127.0.0.1:" + std::to_string(vlessPort)},
    };
    std::vector<json> lines;
    // A trace line can appear after its reply, so the file is read until there are enough lines;
    // the last reading stays in lines for the checks below.
    EXPECT_TRUE(pollUntil(
        [&] {
            lines = traceLines(trace);
            return lines.size() >= std::size(expected);
        },
        3s));
    // An exact count makes an extra line a failure, and it keeps the loop's index within expected.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        EXPECT_EQ(lines[i]["kind"], expected[i].kind);
        EXPECT_EQ(lines[i]["user"], expected[i].user);
        EXPECT_EQ(lines[i]["outbound"], expected[i].outbound);
        EXPECT_EQ(lines[i]["target"], expected[i].target);
    }
    ::close(listener);
}

}  // namespace
}  // namespace harlix::test
