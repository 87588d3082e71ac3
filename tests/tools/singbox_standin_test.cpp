#include "support/poll.h"
#include "support/standin_engine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace harlix::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Reads from fd for at most `limit`, until the peer closes.
std::string readFor(int fd, std::chrono::milliseconds limit) {
    std::string data;
    // One deadline covers the whole read. A limit per recv would never run out on a stream that
    // sends a line every second.
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a millisecond left counts as none.
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // Waits only for the time that is left. Both a timeout and an error end the read.
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    // What has arrived is returned even when the limit cut the stream short, so callers must
    // expect a last piece that is incomplete.
    return data;
}

// The body is kept as it came, so that of a chunked reply still contains the chunk sizes. Status 0
// means that no complete reply head was read.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

// An empty bearer leaves the header out altogether, which is a different case from a wrong secret.
// Streams pass close as false, so the request does not ask the server to end the connection.
std::string request(const std::string& path, const std::string& bearer, bool close = true) {
    std::string r = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!bearer.empty()) r += "Authorization: Bearer " + bearer + "\r\n";
    if (close) r += "Connection: close\r\n";
    return r + "\r\n";
}

Reply parseReply(const std::string& raw) {
    Reply reply;
    // The first blank line ends the head; any later one belongs to the body.
    auto end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    // The code follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 404 ..." gives 404.
    reply.status = std::stoi(raw.substr(9, 3));
    reply.head = raw.substr(0, end);
    reply.body = raw.substr(end + 4);
    return reply;
}

Reply get(int port, const std::string& path, const std::string& bearer = "") {
    int fd = connectLoopback(port);
    if (fd < 0) return {};
    std::string req = request(path, bearer);
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    // The request asks for a close after the reply, so the read normally ends long before the 5 s
    // are over.
    Reply reply = parseReply(readFor(fd, 5s));
    ::close(fd);
    return reply;
}

// The JSON lines of a chunked body (chunk sizes dropped).
std::vector<json> chunkedLines(const std::string& body) {
    std::vector<json> lines;
    size_t pos = 0;
    while (pos < body.size()) {
        auto eol = body.find("\r\n", pos);
        if (eol == std::string::npos) break;
        // The size line is in hex and counts the data without the line break that follows it. The
        // 18 bytes of {"down":7,"up":5} and its newline are announced as 12.
        size_t size = std::stoul(body.substr(pos, eol - pos), nullptr, 16);
        // Size zero is the closing chunk. A chunk that the read limit cut off is dropped, so half
        // a line is never parsed.
        if (size == 0 || eol + 2 + size > body.size()) break;
        std::string piece = body.substr(eol + 2, size);
        while (!piece.empty() && piece.back() == '\n') piece.pop_back();
        lines.push_back(json::parse(piece, nullptr, false));
        // Steps over the size line's break, the data and the data's own break. With a size of 18
        // at position 0, eol is 2, the data starts at 4 and the next size line at 24.
        pos = eol + 2 + size + 2;
    }
    return lines;
}

// The raw pieces of a chunked body, and whether its final empty chunk came.
struct Chunked {
    std::vector<std::string> pieces;
    // Tells a stream that the server finished from one that merely went quiet until the read
    // limit; the pieces alone look the same in both cases.
    bool ended = false;
};
// Walks the body as chunkedLines does, but keeps every byte of the data, newline included, so
// lines that are not JSON can be compared too.
Chunked chunkedPieces(const std::string& body) {
    Chunked out;
    size_t pos = 0;
    while (pos < body.size()) {
        auto eol = body.find("\r\n", pos);
        if (eol == std::string::npos) break;
        size_t size = std::stoul(body.substr(pos, eol - pos), nullptr, 16);
        // This is the one place that sets ended. Running out of data or meeting a chunk that was
        // cut off leaves it false.
        if (size == 0) {
            out.ended = true;
            break;
        }
        if (eol + 2 + size > body.size()) break;
        out.pieces.push_back(body.substr(eol + 2, size));
        pos = eol + 2 + size + 2;
    }
    return out;
}

// Opens /traffic and reads for `limit`.
Reply streamFor(int port, std::chrono::milliseconds limit) {
    int fd = connectLoopback(port);
    if (fd < 0) return {};
    // No bearer is sent, so this works only with an engine whose document sets no secret.
    std::string req = request("/traffic", "", false);
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    Reply reply = parseReply(readFor(fd, limit));
    ::close(fd);
    return reply;
}

std::string runVersion(const std::filesystem::path& program) {
    std::string out;
    FILE* p = ::popen((program.string() + " version").c_str(), "r");
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) {
        // pclose returns the wait status, and 0 means that the program exited by itself with code
        // 0.
        EXPECT_EQ(::pclose(p), 0);
    }
    return out;
}

TEST(SingboxStandin, VersionLineNamesTheVersion) {
    // The engine is not started here; the object only supplies the path of the program.
    StandinEngine engine;
    std::string out = runVersion(engine.program());
    // A search from position 0 matches only at the start of the output. The newline in the text
    // pins the whole first line, while later lines are free.
    EXPECT_EQ(out.rfind("sing-box version 1.14.0-standin\n", 0), 0u) << out;
}

TEST(SingboxStandin, ControllerAsksForTheBearerSecret) {
    struct Case {
        const char* name;
        std::string secret;
        std::string bearer;
        std::string path;
        int status;
    };
    // The two /nothing rows show the order of the checks. Without the secret the answer is 401 and
    // not 404, so a caller who lacks it does not learn which paths exist.
    const Case cases[] = {
        {"no secret, no header", "", "", "/version", 200},
        {"secret, no header", "k3y", "", "/version", 401},
        {"secret, wrong header", "k3y", "other", "/version", 401},
        {"secret, right header", "k3y", "k3y", "/version", 200},
        {"secret checked before routing", "k3y", "", "/nothing", 401},
        {"unknown path", "k3y", "k3y", "/nothing", 404},
        {"connections", "k3y", "k3y", "/connections", 200},
        {"proxies", "k3y", "k3y", "/proxies", 200},
        {"known proxy", "k3y", "k3y", "/proxies/direct", 200},
        {"unknown proxy", "k3y", "k3y", "/proxies/missing", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The secret is part of the document an engine starts with, so each row runs its own
        // engine.
        StandinEngine engine;
        int port = freeLoopbackPort();
        ASSERT_TRUE(engine.startAndWait(StandinEngine::document(port, c.secret), port)) << engine.output();
        Reply reply = get(port, c.path, c.bearer);
        EXPECT_EQ(reply.status, c.status) << reply.head;
        if (c.status != 200) {
            EXPECT_TRUE(json::parse(reply.body, nullptr, false).contains("message"));
        }
    }
}

TEST(SingboxStandin, TrafficStreamsOneLineASecond) {
    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port, "s");
    // Every line reports these same figures, which makes the streamed lines and the running totals
    // predictable.
    doc["standin"] = {{"traffic", {{"up", 5}, {"down", 7}}}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();

    int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string req = request("/traffic", "s", false);
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    // The limit falls midway between the second line and the third, which leaves about half a
    // second of slack on both sides.
    Reply reply = parseReply(readFor(fd, 2500ms));
    ::close(fd);
    ASSERT_EQ(reply.status, 200) << reply.head;
    EXPECT_NE(reply.head.find("Transfer-Encoding: chunked"), std::string::npos);
    auto lines = chunkedLines(reply.body);
    // Lines come once a second, so 2.5 s hold two of them (never a burst).
    EXPECT_EQ(lines.size(), 2u) << reply.body;
    // JSON objects compare by content, so the order of the two members does not matter.
    for (const json& line : lines) EXPECT_EQ(line, (json{{"down", 7}, {"up", 5}}));

    Reply totals = get(port, "/connections", "s");
    ASSERT_EQ(totals.status, 200);
    json body = json::parse(totals.body);
    // The two lines read above account for 2 x 7 = 14 down and 2 x 5 = 10 up. The counters may
    // have moved on since then, so these are lower bounds.
    EXPECT_GE(body["downloadTotal"].get<int64_t>(), 14);
    EXPECT_GE(body["uploadTotal"].get<int64_t>(), 10);
    // The total grows in whole steps of 7, whatever the number of lines counted so far.
    EXPECT_EQ(body["downloadTotal"].get<int64_t>() % 7, 0);
}

TEST(SingboxStandin, TrafficCanAnswerNotFound) {
    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port);
    // Takes away the stream alone: /connections must still answer with whole-number totals, so
    // traffic can be read from there instead.
    doc["standin"] = {{"traffic_404", true}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
    EXPECT_EQ(get(port, "/traffic").status, 404);
    Reply totals = get(port, "/connections");
    ASSERT_EQ(totals.status, 200);
    json body = json::parse(totals.body);
    EXPECT_TRUE(body["downloadTotal"].is_number_integer());
    EXPECT_TRUE(body["uploadTotal"].is_number_integer());
}

TEST(SingboxStandin, GroupsReportTheirChosenMember) {
    struct Case {
        const char* name;
        json group;
        json standin;
        std::string now;
    };
    // The expected member is "b" wherever something other than the default order decides, so a
    // wrong fallback to the first member "a" would show.
    const Case cases[] = {
        {"urltest picks its first member",
         {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"a", "b"}}},
         json::object(),
         "a"},
        {"selector starts at its default",
         {{"type", "selector"}, {"tag", "proxy"}, {"outbounds", {"a", "b"}}, {"default", "b"}},
         json::object(),
         "b"},
        {"test control overrides",
         {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"a", "b"}}},
         {{"now", {{"proxy", "b"}}}},
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        int port = freeLoopbackPort();
        json doc = StandinEngine::document(port, "x");
        // The group refers to its members by tag, so both are defined beside it.
        doc["outbounds"] = {c.group, {{"type", "direct"}, {"tag", "a"}}, {{"type", "direct"}, {"tag", "b"}}};
        doc["standin"] = c.standin;
        ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
        Reply reply = get(port, "/proxies/proxy", "x");
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(json::parse(reply.body)["now"], c.now);
    }
}

// /proxies lists every outbound by tag, in the tags' order, groups with their members and the
// chosen one; tags that need escaping come out escaped.
TEST(SingboxStandin, ProxiesListsEveryOutboundByTag) {
    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port, "x");
    // The order here differs from the expected one on purpose. Tags sort by bytes: "A" comes
    // before the lower-case tags, and "out_10" before "out_2" because '1' is less than '2'.
    doc["outbounds"] = {{{"type", "vless"}, {"tag", "out_10"}, {"server", "127.0.0.1"}, {"server_port", 1}},
                        {{"type", "selector"}, {"tag", "proxy"}, {"outbounds", {"out_2", "out_10"}}},
                        {{"type", "trojan"}, {"tag", "out_2"}, {"server", "127.0.0.1"}, {"server_port", 1}},
                        {{"type", "direct"}, {"tag", "say \"hi\"\\ \u00e9"}},
                        {{"type", "naive"}, {"tag", "A"}, {"server", "127.0.0.1"}, {"server_port", 1}}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
    const Reply reply = get(port, "/proxies", "x");
    ASSERT_EQ(reply.status, 200);
    const auto plain = [](const std::string& type, const std::string& tag) {
        return json{{"history", json::array()}, {"name", tag}, {"type", type}, {"udp", true}};
    };
    json group = plain("Selector", "proxy");
    group["all"] = {"out_2", "out_10"};
    // The selector names no default, so its first member is the chosen one.
    group["now"] = "out_2";
    // Type names are not simply copied: vless is shown as VLESS and trojan as Trojan, while naive
    // stays as it was written.
    const json expected = {{"proxies",
                            {{"A", plain("naive", "A")},
                             {"out_10", plain("VLESS", "out_10")},
                             {"out_2", plain("Trojan", "out_2")},
                             {"proxy", group},
                             {"say \"hi\"\\ \u00e9", plain("Direct", "say \"hi\"\\ \u00e9")}}}};
    // The body is compared as text, so member order, spacing and escaping all count. dump() writes
    // the members sorted by key, escapes quotes and backslashes, and leaves the accented letter as
    // it is.
    EXPECT_EQ(reply.body, expected.dump());
}

TEST(SingboxStandin, DelayConnectsToTheServer) {
    // A listener that stands for a reachable server; a closed port for an unreachable one.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With the port left at zero, bind picks a free one, and getsockname fills it in for the
    // document below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing accepts these connections. The kernel completes them into the backlog, which is
    // enough for a measurement that only connects.
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    int open = ntohs(addr.sin_port);
    int closed = freeLoopbackPort();

    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port);
    // The group's first member is "up", so measuring "proxy" gives that server's 200 although its
    // other member is dead.
    doc["outbounds"] = {
        {{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"up", "down"}}},
        {{"type", "vless"}, {"tag", "up"}, {"server", "127.0.0.1"}, {"server_port", open}},
        {{"type", "trojan"}, {"tag", "down"}, {"server", "127.0.0.1"}, {"server_port", closed}},
        {{"type", "block"}, {"tag", "block"}},
    };
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();

    struct Case {
        std::string name;
        int status;
    };
    const Case cases[] = {{"up", 200}, {"proxy", 200}, {"down", 504}, {"block", 504}, {"missing", 404}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The URL is not fetched for these outbounds: the listener behind "up" never sends a byte,
        // and its delay still counts as 200.
        Reply reply =
            get(port, "/proxies/" + c.name + "/delay?timeout=2000&url=https%3A%2F%2Fexample.com%2F");
        EXPECT_EQ(reply.status, c.status) << reply.body;
        json body = json::parse(reply.body, nullptr, false);
        if (c.status == 200) {
            EXPECT_GE(body["delay"].get<int>(), 1);
        } else {
            EXPECT_TRUE(body["message"].is_string());
        }
    }
    ::close(listener);
}

TEST(SingboxStandin, BadDocumentsEndWithAFatalLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string mentions;
    };
    // Each row names a piece of text that the fatal line must contain. The index counts from zero:
    // the valid "direct" entry is outbounds[0], so the bad one after it is reported as
    // outbounds[1].
    const Case cases[] = {
        {"not JSON", "{\"outbounds\": [", "decode config"},
        {"not an object", "[1, 2]", "decode config"},
        {"unknown outbound type", R"({"outbounds":[{"type":"direct","tag":"d"},{"type":"warp","tag":"w"}]})",
         "outbounds[1]: unknown outbound type: warp"},
        {"outbound without type", R"({"outbounds":[{"tag":"d"}]})", "outbounds[0]: missing type"},
        {"unknown inbound type", R"({"inbounds":[{"type":"tunnel"}]})", "unknown inbound type: tunnel"},
        {"unknown endpoint type", R"({"endpoints":[{"type":"awg"}]})", "unknown endpoint type: awg"},
        {"controller without port", R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1"}}})",
         "clash-api"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        // The unnamed stream is destroyed at the end of this statement, which writes and closes
        // the file before the engine reads it.
        std::ofstream(engine.folder() / "bad.json") << c.text;
        // popen passes on standard output only, so standard error is merged into it to catch the
        // fatal line wherever it is printed.
        std::string cmd =
            engine.program().string() + " run -c " + (engine.folder() / "bad.json").string() + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        // The loop above read to the end of the output. pclose then waits for the process and
        // returns a wait status, from which the exit code has to be extracted.
        int status = ::pclose(p);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // The fatal line must be the first thing printed, with nothing logged before it.
        EXPECT_EQ(out.rfind("FATAL[0000] ", 0), 0u) << out;
        EXPECT_NE(out.find(c.mentions), std::string::npos) << out;
    }
}

TEST(SingboxStandin, ControllerPortInUseIsFatal) {
    StandinEngine first, second;
    int port = freeLoopbackPort();
    // The first engine must already be listening when the second starts, or either of them could
    // win the port.
    ASSERT_TRUE(first.startAndWait(StandinEngine::document(port), port));
    // Started without a wait for the port: the first engine holds it, so a successful connection
    // would say nothing about the second.
    ASSERT_TRUE(second.start(StandinEngine::document(port)));
    EXPECT_EQ(second.waitExit(5s), 1);
    EXPECT_NE(second.output().find("FATAL"), std::string::npos) << second.output();
    EXPECT_NE(second.output().find("address already in use"), std::string::npos) << second.output();
}

TEST(SingboxStandin, BuilderShapedDocumentRuns) {
    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port, "z");
    doc["log"] = {{"level", "info"}, {"timestamp", true}, {"output", ""}};
    doc["inbounds"] = {{{"type", "tun"}, {"tag", "tun-in"}, {"address", {"172.19.0.1/30", "fdfe::1/126"}}},
                       {{"type", "mixed"},
                        {"tag", "mixed-in"},
                        {"listen", "127.0.0.1"},
                        {"listen_port", freeLoopbackPort()}}};
    // The group names p2, which is not an outbound; it is defined under endpoints below. The
    // document must start all the same.
    doc["outbounds"] = {{{"type", "urltest"}, {"tag", "proxy"}, {"outbounds", {"p1", "p2"}}},
                        {{"type", "vless"}, {"tag", "p1"}, {"server", "192.0.2.10"}, {"server_port", 443}},
                        {{"type", "dnstt"}, {"tag", "p2_dt"}, {"domain", "t.example.com"}},
                        {{"type", "direct"}, {"tag", "direct"}}};
    doc["endpoints"] = {
        {{"type", "wireguard"}, {"tag", "p2"}, {"peers", {{{"address", "198.51.100.7"}, {"port", 51820}}}}}};
    // Adds one member and keeps the rest of "experimental", the section from which sing-box takes
    // its controller settings.
    doc["experimental"]["cache_file"] = {{"enabled", true}, {"path", "cache.db"}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
    // An endpoint must be found among the proxies by its tag, just like an outbound.
    EXPECT_EQ(get(port, "/proxies/p2", "z").status, 200);
    // With timestamps on, lines carry the zone and date before the level.
    EXPECT_NE(engine.output().find(" INFO sing-box started"), std::string::npos) << engine.output();
}

TEST(SingboxStandin, PrintsRequestedLinesAndExitsAsTold) {
    struct Case {
        const char* name;
        json standin;
        int exitCode;
        bool listens;
    };
    // A log line given as a string is printed as it stands, while one given as an object gets its
    // level and time prefix from the engine. With a delay of 0 the engine ends before it listens;
    // with 1500 ms it serves for a while first.
    const Case cases[] = {
        {"fails before the controller listens",
         {{"log_lines",
           {"FATAL[0000] start service: configure tun interface: set ipv6 address: Access is denied."}},
          {"exit_after_ms", 0},
          {"exit_code", 1}},
         1,
         false},
        {"exits later with its code",
         {{"log_lines", {{{"level", "error"}, {"message", "inbound/tun[tun-in]: create tun: device busy"}}}},
          {"exit_after_ms", 1500},
          {"exit_code", 3}},
         3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        int port = freeLoopbackPort();
        json doc = StandinEngine::document(port);
        doc["standin"] = c.standin;
        // No wait here, because the first row never opens its port.
        ASSERT_TRUE(engine.start(doc));
        // Whether the controller listened is told by its own line: once the engine is gone, its
        // free port may already be another test's.
        if (c.listens) {
            // The 1000 ms limit is shorter than the 1500 ms the engine lives in this row, so the
            // check is over before the exit.
            EXPECT_TRUE(waitForLoopbackPort(port, 1000ms));
        }
        EXPECT_EQ(engine.waitExit(5s), c.exitCode);
        std::string out = engine.output();
        EXPECT_EQ(out.find("restful api listening") != std::string::npos, c.listens) << out;
        for (const json& line : c.standin["log_lines"]) {
            // The prefix assumes level "error", which is the level of the one object used in the
            // rows above.
            std::string text = line.is_string() ? line.get<std::string>()
                                                : "ERROR[0000] " + line["message"].get<std::string>();
            EXPECT_NE(out.find(text + "\n"), std::string::npos) << out;
        }
    }
}

TEST(SingboxStandin, SignalsEndItCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        StandinEngine engine;
        int port = freeLoopbackPort();
        ASSERT_TRUE(engine.startAndWait(StandinEngine::document(port), port));
        // An open traffic stream must not hold the exit back.
        int fd = connectLoopback(port);
        std::string req = request("/traffic", "", false);
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        // What is read does not matter. The pause gives the engine time to take up the stream, so
        // that it is open when the signal arrives.
        readFor(fd, 300ms);
        ::kill(engine.pid(), sig);
        // An exit code of 0 shows that the engine handled the signal itself; waitExit reports a
        // death by signal as 128 plus the signal's number.
        EXPECT_EQ(engine.waitExit(3s), 0);
        ::close(fd);
        EXPECT_FALSE(waitForLoopbackPort(port, 100ms));
    }
}

TEST(SingboxStandin, TrafficStreamFollowsItsTestControls) {
    // dump() sorts the members, so this is {"down":7,"up":5} and a newline, whatever order they
    // are written in here.
    const std::string line = json{{"up", 5}, {"down", 7}}.dump() + "\n";
    struct Case {
        const char* name;
        json standin;
        std::vector<std::string> pieces;
        bool ended;
    };
    // In the first row the end count of 3 includes the two raw lines, so a single counter line
    // follows them. At 50 ms a line, the 600 ms read has room for about a dozen, so one lone line
    // proves a stall and not a slow start.
    const Case cases[] = {
        {"raw lines first, then the counters",
         {{"traffic_interval_ms", 50},
          {"traffic_lines", {"not json", "{\"up\":1}"}},
          {"traffic_end_after", 3}},
         {"not json\n", "{\"up\":1}\n", line},
         true},
        {"ends after two lines", {{"traffic_interval_ms", 50}, {"traffic_end_after", 2}}, {line, line}, true},
        {"stalls after one line, still open",
         {{"traffic_interval_ms", 50}, {"traffic_stall_after", 1}},
         {line},
         false},
        {"silent from the start", {{"traffic_stall_after", 0}}, {}, false},
    };
    for (const Case& c : cases) {
        StandinEngine engine;
        int port = freeLoopbackPort();
        json doc = StandinEngine::document(port);
        doc["standin"] = c.standin;
        // Set after the row's own controls were copied in, since that assignment replaces the
        // whole member.
        doc["standin"]["traffic"] = {{"up", 5}, {"down", 7}};
        ASSERT_TRUE(engine.startAndWait(doc, port)) << c.name << engine.output();
        // The limit matters for the rows that stall, where the server keeps the connection open
        // and only the clock ends the read.
        Reply reply = streamFor(port, 600ms);
        ASSERT_EQ(reply.status, 200) << c.name;
        Chunked body = chunkedPieces(reply.body);
        EXPECT_EQ(body.pieces, c.pieces) << c.name;
        // Without this check, a stream that closed after one line would pass for one that stalled.
        EXPECT_EQ(body.ended, c.ended) << c.name;
    }
}

TEST(SingboxStandin, TrafficAndConnectionsCanBeRefused) {
    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port);
    doc["standin"] = {{"traffic_status", 503}, {"connections_status", 404}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
    for (const char* path : {"/traffic", "/connections"}) {
        Reply reply = get(port, path);
        EXPECT_EQ(reply.status, std::string(path) == "/traffic" ? 503 : 404) << path;
        EXPECT_TRUE(json::parse(reply.body, nullptr, false).contains("message")) << path;
    }
    // The refusals apply to the two paths named above, and the controller itself keeps answering.
    EXPECT_EQ(get(port, "/version").status, 200);
}

TEST(SingboxStandin, DnsQueryAnswersNames) {
    StandinEngine engine;
    int port = freeLoopbackPort();
    json doc = StandinEngine::document(port, "s");
    doc["standin"] = {{"dns", {{"probe.example", "192.0.2.7"}}}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();

    Reply set = get(port, "/dns/query?name=probe.example&type=A", "s");
    ASSERT_EQ(set.status, 200) << set.body;
    json body = json::parse(set.body);
    ASSERT_EQ(body["Answer"].size(), 1u);
    EXPECT_EQ(body["Answer"][0]["data"], "192.0.2.7");

    // localhost is not among the canned names, yet it must still get an answer.
    Reply local = get(port, "/dns/query?name=localhost&type=A", "s");
    ASSERT_EQ(local.status, 200) << local.body;
    EXPECT_EQ(json::parse(local.body)["Answer"][0]["data"], "127.0.0.1");

    struct Case {
        const char* path;
        int status;
    };
    // The first row asks for a record type that is not served, the second gives no name. Both are
    // the caller's errors and so get 400.
    const Case refused[] = {
        {"/dns/query?name=probe.example&type=MX", 400},
        {"/dns/query?type=A", 400},
    };
    for (const Case& c : refused) {
        Reply reply = get(port, c.path, "s");
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_TRUE(json::parse(reply.body, nullptr, false).contains("message")) << c.path;
    }
    // The same query that succeeded above fails without the secret, so DNS answers are protected
    // like the other paths.
    EXPECT_EQ(get(port, "/dns/query?name=probe.example&type=A").status, 401);
}

TEST(SingboxStandin, TunStartsFailAsTold) {
    TempDir dir("standin-tun");
    // The directory is new, so the file does not exist until the engine creates it.
    const std::string marker = (dir / "lost-race").string();
    const json v6 = {
        {"type", "tun"}, {"tag", "tun-in"}, {"address", {"172.19.0.1/30", "fdfe:dcba:9876::1/126"}}};
    const json v4 = {{"type", "tun"}, {"tag", "tun-in"}, {"address", {"172.19.0.1/30"}}};
    const json v6Legacy = {{"type", "tun"}, {"tag", "tun-in"}, {"inet6_address", "fdfe:dcba:9876::1/126"}};
    struct Case {
        const char* name;
        json inbound;
        json standin;
        std::string fatal;  // empty: the engine runs
    };
    const std::string where =
        "FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: ";
    const std::string race =
        where +
        "Only one usage of each socket address (protocol/network address/port) is normally permitted.";
    // The order of the last two rows matters because they share the marker file: the first start
    // finds none, fails and leaves it behind, and the second finds it and runs.
    const Case cases[] = {
        {"an IPv6 address is refused",
         v6,
         {{"tun_v6_fails", true}},
         where + "set ipv6 address: invalid argument"},
        {"the older IPv6 member too",
         v6Legacy,
         {{"tun_v6_fails", true}},
         where + "set ipv6 address: invalid argument"},
        {"IPv4 only starts", v4, {{"tun_v6_fails", true}}, ""},
        {"IPv6 starts unless told", v6, json::object(), ""},
        {"the first start loses a race", v4, {{"tun_fails_once", marker}}, race},
        {"the next start runs", v4, {{"tun_fails_once", marker}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinEngine engine;
        int port = freeLoopbackPort();
        json doc = StandinEngine::document(port);
        // array() makes the one-element list explicit. Braces around a single JSON value may be
        // taken as a copy of that value, depending on the compiler.
        doc["inbounds"] = json::array({c.inbound});
        doc["standin"] = c.standin;
        ASSERT_TRUE(engine.start(doc));
        // An empty message means the engine has to come up, and then a stop must end it with code
        // 0.
        if (c.fatal.empty()) {
            EXPECT_TRUE(waitForLoopbackPort(port, 5s)) << engine.output();
            EXPECT_EQ(engine.stop(), 0);
        } else {
            EXPECT_EQ(engine.waitExit(5s), 1);
            EXPECT_NE(engine.output().find(c.fatal + "\n"), std::string::npos) << engine.output();
        }
    }
    // Shows that the lost race left its mark, which the last row's successful start depended on.
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// Gone, or a zombie that no one reaps (an orphan's new parent may not).
bool processGone(pid_t pid) {
    // Signal 0 delivers nothing and only checks that the process exists. Other errors, such as
    // missing permission, mean that it is still there.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself contain spaces or a ')', so the last
    // one marks its end. In "42 (a) b) Z 1" the state is the letter two places after it.
    const auto close = line.rfind(')');
    // No parenthesis means the file could not be read, as when the process vanished after the
    // check above, and that counts as gone.
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// The process whose pid another one notes in a file; killed when the test is done with it.
class NotedProcess {
public:
    explicit NotedProcess(const std::filesystem::path& file) {
        // Waits for the file that the other process writes. If it has not come after 5 s, pid_
        // stays -1, and the test must check for that.
        pollUntil([&] { return std::filesystem::exists(file); }, 5s);
        std::ifstream(file) >> pid_;
    }
    ~NotedProcess() {
        // The check is vital: kill with -1 would signal every process that the user is allowed to
        // reach.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }
    // A copy would kill the process when the first of the two objects goes away.
    NotedProcess(const NotedProcess&) = delete;
    NotedProcess& operator=(const NotedProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST(SingboxStandin, ItsControllerCanOutliveTheEngine) {
    StandinEngine engine;
    const int port = freeLoopbackPort();
    const std::filesystem::path noted = engine.folder() / "controller.pid";
    json doc = StandinEngine::document(port);
    doc["standin"] = {{"controller_outlives", noted.string()}};
    ASSERT_TRUE(engine.startAndWait(doc, port)) << engine.output();
    // Created straight after the start, so the separate controller is killed even when a later
    // fatal check ends the test early.
    NotedProcess controller(noted);
    ASSERT_GT(controller.pid(), 0);
    EXPECT_NE(controller.pid(), engine.pid());
    // Out of the engine's session, so a stop of the engine's process group misses it.
    EXPECT_NE(::getsid(controller.pid()), ::getsid(engine.pid()));
    // The session alone does not show which signals reach it; a signal to a process group goes by
    // this number.
    EXPECT_NE(::getpgid(controller.pid()), ::getpgid(engine.pid()));
    EXPECT_EQ(get(port, "/version").status, 200);

    ::kill(engine.pid(), SIGKILL);
    // SIGKILL cannot be handled, so the engine dies from it, and waitExit reports 128 + 9 = 137.
    EXPECT_EQ(engine.waitExit(5s), 128 + SIGKILL);
    // The engine is gone by now, so this answer can come only from the separate controller
    // process.
    EXPECT_EQ(get(port, "/version").status, 200);
    EXPECT_NE(engine.output().find("clash-api: restful api listening at 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << engine.output();

    ::kill(controller.pid(), SIGTERM);
    // The controller is not this process's child, so it cannot be waited for; its state is polled
    // instead.
    EXPECT_TRUE(pollUntil([&] { return processGone(controller.pid()); }, 5s));
    // With the controller ended too, nothing may be left holding the port.
    EXPECT_FALSE(waitForLoopbackPort(port, 100ms));
}

}  // namespace
}  // namespace harlix::test
