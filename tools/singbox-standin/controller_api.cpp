/*
 * Answers controller requests from the parsed document, the byte meter and, for delays and DNS
 * queries, real network exchanges. handle() checks the secret, then the method, then matches the
 * path and passes the request to the function for that route. Most routes return a finished JSON
 * body, while traffic() returns a callback that yields one line per call. The document, meter and
 * trace log are held by reference and must outlive the object. attach() supplies the server whose
 * stop descriptor and sleeps the waits use; before it, they get -1 and the traffic stream does not
 * pause between lines.
 */
#include "controller_api.h"

#include "dns_exchange.h"
#include "socket_io.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace standin {
namespace {

using json = nlohmann::json;

// The text goes through the JSON library, so quotes and backslashes taken from a name or URL are
// escaped.
HttpResponse message(int status, const std::string& text) {
    return {status, json{{"message", text}}.dump(), {}};
}

// A type without an entry, such as "tor", comes back unchanged, so a type newly accepted by the
// document works here but keeps its lower-case spelling until it is added to the table.
std::string clashType(const std::string& type) {
    static const std::pair<const char*, const char*> names[] = {
        {"direct", "Direct"},     {"block", "Reject"},
        {"dns", "DNS"},           {"selector", "Selector"},
        {"urltest", "URLTest"},   {"socks", "Socks"},
        {"http", "HTTP"},         {"shadowsocks", "Shadowsocks"},
        {"vmess", "VMess"},       {"trojan", "Trojan"},
        {"vless", "VLESS"},       {"wireguard", "WireGuard"},
        {"hysteria", "Hysteria"}, {"hysteria2", "Hysteria2"},
        {"tuic", "TUIC"},         {"ssh", "SSH"},
        {"anytls", "AnyTLS"}};
    for (const auto& [from, to] : names)
        if (type == from) return to;
    return type;
}

// Milliseconds of a TCP connect to host:port, or the failure text.
std::pair<int, std::string> connectTime(const std::string& host, int port, int timeoutMs) {
    // The zeroed family field lets the lookup return IPv4 and IPv6 addresses alike.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) return {-1, std::string("lookup ") + host + ": " + gai_strerror(rc)};
    // The clock starts after the lookup, so name resolution counts neither in the result nor
    // against timeoutMs.
    auto start = std::chrono::steady_clock::now();
    std::string error = "dial tcp " + host + ":" + std::to_string(port) + ": connection refused";
    int result = -1;
    // Addresses are tried in turn until one connects, and they share one time budget: with 5000
    // ms, an address that fails after 3000 ms leaves 2000 ms for the next.
    for (addrinfo* ai = found; ai && result < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int c = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        // A non-blocking connect usually reports EINPROGRESS and is finished by the poll below.
        // Any other immediate failure leaves c negative, and the loop goes on to the next address.
        if (c < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            int left = timeoutMs - static_cast<int>(spent.count());
            if (left > 0 && ::poll(&p, 1, left) == 1) {
                // Poll only tells that the attempt has ended; SO_ERROR tells whether it ended in a
                // connection or in a failure.
                int soErr = 0;
                socklen_t len = sizeof soErr;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
                c = soErr == 0 ? 0 : -1;
                if (soErr != 0)
                    error = "dial tcp " + host + ":" + std::to_string(port) + ": " + errorText(soErr);
            } else {
                error = "dial tcp " + host + ":" + std::to_string(port) + ": i/o timeout";
            }
        }
        // Reached for an immediate connect as well as a polled one. A fast connect may give 0 ms,
        // which is a success: the loop and the caller treat only negative values as failure.
        if (c == 0)
            result = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
        ::close(fd);
    }
    ::freeaddrinfo(found);
    // The error text is filled in even after a success, so callers must test the number first.
    return {result, error};
}

}  // namespace

ControllerApi::ControllerApi(const EngineDocument& doc, const TrafficMeter& meter, TraceLog& trace)
    : doc_(doc), meter_(meter), trace_(trace), started_(std::chrono::steady_clock::now()) {}

double ControllerApi::secondsUp() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

// A document without a secret lets every request through. Otherwise the header value must equal
// "Bearer " plus the secret, character for character.
bool ControllerApi::authorised(const HttpRequest& req) const {
    if (doc_.secret.empty()) return true;
    auto it = req.headers.find("authorization");
    return it != req.headers.end() && it->second == "Bearer " + doc_.secret;
}

HttpResponse ControllerApi::handle(const HttpRequest& req) {
    // This comes before the method and path checks, so a caller without the secret gets 401 and
    // learns nothing about which routes exist.
    if (!authorised(req)) return message(401, "Unauthorized");
    if (req.method != "GET" && req.method != "HEAD") return message(405, "Method Not Allowed");
    const std::string& p = req.path;
    if (p == "/version")
        return {
            200, json{{"meta", true}, {"premium", true}, {"version", "sing-box 1.14.0-standin"}}.dump(), {}};
    if (p == "/traffic") return traffic();
    if (p == "/connections") return connections();
    if (p == "/proxies") return proxies();
    if (p == "/dns/query") return dnsQuery(req);
    const std::string prefix = "/proxies/";
    // rfind with position 0 tests only the start of the path.
    if (p.rfind(prefix, 0) == 0) {
        std::string rest = p.substr(prefix.size());
        const std::string delaySuffix = "/delay";
        // "/proxies/auto/delay" leaves "auto/delay" here and measures "auto". Only the ending is
        // cut, so a tag may itself contain slashes. The strict comparison requires a non-empty tag
        // before the suffix; a bare "/delay" is looked up as a tag.
        if (rest.size() > delaySuffix.size() &&
            rest.compare(rest.size() - delaySuffix.size(), delaySuffix.size(), delaySuffix) == 0)
            return delay(rest.substr(0, rest.size() - delaySuffix.size()), req);
        return proxy(rest);
    }
    return message(404, "Resource not found");
}

HttpResponse ControllerApi::traffic() {
    const StandinOptions& o = doc_.standin;
    // The two refusals are settled before a stream is set up, so the client gets an ordinary error
    // reply; the 404 switch wins over a configured status.
    if (o.traffic404) return message(404, "Resource not found");
    if (o.trafficStatus) return message(*o.trafficStatus, "traffic refused");
    HttpResponse res;
    HttpServer* server = server_;
    const TrafficMeter* meter = &meter_;
    // The counters live behind shared pointers because the callback outlives this call and copies
    // of it must go on counting together. Each request gets its own pair, so parallel readers do
    // not take bytes from one another.
    auto sent = std::make_shared<int64_t>(0);
    // Each line adds the bytes forwarded since the line before to the test control's rates.
    auto counted = std::make_shared<std::pair<int64_t, int64_t>>(meter_.up.load(), meter_.down.load());
    // The options are captured by value, while server and meter are plain pointers that must stay
    // valid for as long as the stream runs.
    res.stream = [server, o, sent, meter, counted]() -> std::optional<std::string> {
        // Both limits are tested before the sleep and count lines already produced: with an end
        // after 3, three lines go out and the fourth call ends the stream without waiting.
        if (o.trafficEndAfter && *sent >= *o.trafficEndAfter) return std::nullopt;
        if (o.trafficStallAfter && *sent >= *o.trafficStallAfter) {
            // A stall produces no line and does not return until sleepFor() reports false, so the
            // reader sees an open but silent connection.
            while (server && server->sleepFor(std::chrono::seconds(1))) {
            }
            return std::nullopt;
        }
        if (server && !server->sleepFor(std::chrono::milliseconds(o.trafficIntervalMs))) return std::nullopt;
        const auto index = static_cast<size_t>((*sent)++);
        const int64_t up = meter->up.load(), down = meter->down.load();
        // With a configured rate of 1000, a meter at 800 and 500 at the previous line, "up" is
        // 1000 + 800 - 500 = 1300. The first line compares with the meter as it stood when the
        // request came in.
        const json line = {{"up", o.upPerSecond + up - counted->first},
                           {"down", o.downPerSecond + down - counted->second}};
        *counted = {up, down};
        // Prepared lines are used first, one per call, and computed ones follow. The counters have
        // already moved on above, so bytes that passed during a prepared line are not added to a
        // later computed one.
        if (index < o.trafficLines.size()) return o.trafficLines[index] + "\n";
        return line.dump() + "\n";
    };
    return res;
}

HttpResponse ControllerApi::connections() const {
    if (doc_.standin.connectionsStatus)
        return message(*doc_.standin.connectionsStatus, "connections refused");
    // Whole seconds only: after 10.9 s at 100 bytes per second with 50 bytes metered, the total is
    // 100 * 10 + 50 = 1050.
    auto seconds = static_cast<int64_t>(secondsUp());
    json body = {{"downloadTotal", doc_.standin.downPerSecond * seconds + meter_.down.load()},
                 {"uploadTotal", doc_.standin.upPerSecond * seconds + meter_.up.load()},
                 {"connections", json::array()},
                 {"memory", 0}};
    return {200, body.dump(), {}};
}

// The answer comes from the first source that applies: a fixed address in the document's controls,
// then the server of the matching DNS rule, then the system resolver.
HttpResponse ControllerApi::dnsQuery(const HttpRequest& req) const {
    const std::string name = req.queryValue("name").value_or("");
    const std::string type = req.queryValue("type").value_or("A");
    if (name.empty()) return message(400, "Body invalid");
    if (type != "A" && type != "AAAA") return message(400, "invalid query type: " + type);
    std::vector<std::string> addresses;
    int rcode = 0;
    const DnsServer* server = doc_.dnsServerFor(name);
    // The contains() test has to come first, because operator[] on a const JSON object must not be
    // given a missing key.
    if (doc_.standin.dns.contains(name) && doc_.standin.dns[name].is_string()) {
        addresses.push_back(doc_.standin.dns[name]);
    } else if (server && !server->server.empty()) {
        // The same port choice is made in exchangeDns(); the two must agree or the trace would
        // name a port that was not asked.
        const int port = server->serverPort > 0 ? server->serverPort : defaultDnsPort(server->type);
        trace_.note("dns", "", server->tag, joinHostPort(server->server, port));
        const DnsAnswer answer =
            exchangeDns(*server, name, type == "AAAA", stopFd(), std::chrono::seconds(5));
        // Only a missing reply is a 500. A reply with an error code, such as 3 for an unknown
        // name, goes out as 200 with that code in "Status".
        if (!answer.answered) return message(500, "exchange " + server->tag + ": " + answer.error);
        addresses = answer.addresses;
        rcode = answer.rcode;
    } else {
        addrinfo hints{};
        hints.ai_family = type == "A" ? AF_INET : AF_INET6;
        // Naming one socket type keeps the resolver from listing each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
            return message(500, "lookup " + name + ": no such host");
        for (addrinfo* ai = found; ai; ai = ai->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            // The address bytes sit at different places in the IPv4 and IPv6 structures. The hints
            // allow just these two families, so whatever is not AF_INET is IPv6.
            const void* where =
                ai->ai_family == AF_INET
                    ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr)
                    : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
            if (::inet_ntop(ai->ai_family, where, text, sizeof text)) addresses.push_back(text);
        }
        ::freeaddrinfo(found);
    }
    json answer = json::array();
    // Records are listed under the name that was asked, with the closing dot of a full DNS name:
    // "example.org" becomes "example.org.".
    for (const std::string& a : addresses)
        answer.push_back({{"name", name + "."}, {"type", type == "A" ? 1 : 28}, {"TTL", 60}, {"data", a}});
    json body = {
        {"Status", rcode},
        {"Question", json::array({{{"name", name + "."}, {"type", type == "A" ? 1 : 28}, {"Class", 1}}})},
        {"Answer", answer}};
    return {200, body.dump(), {}};
}

// Only groups get "all" and "now". proxies() writes the same four basic keys by hand for outbounds
// without members, so a change to them here must be made there too.
json ControllerApi::describe(const Outbound& o) const {
    json d = {{"type", clashType(o.type)}, {"name", o.tag}, {"udp", true}, {"history", json::array()}};
    if (!o.members.empty()) {
        d["all"] = o.members;
        d["now"] = doc_.chosenMember(o);
    }
    return d;
}

// Written out as it goes, in the order and with the keys a tree of them would have: a measuring
// document has a thousand outbounds, and building that tree first held the caller waiting for
// the controller to come up for milliseconds. Groups, few and with members, keep the tree.
HttpResponse ControllerApi::proxies() const {
    // The keys are views into the tags of doc_.outbounds, so nothing may change that list while
    // the map is in use. Outbounds without a tag are left out.
    std::map<std::string_view, const Outbound*> byTag;  // the last of equal tags, as the tree kept
    for (const auto& o : doc_.outbounds)
        if (!o.tag.empty()) byTag[o.tag] = &o;
    std::string body = "{\"proxies\":{";
    // An estimate that saves reallocations; a longer body still grows as needed.
    body.reserve(byTag.size() * 80 + 16);
    bool first = true;
    for (const auto& [tag, o] : byTag) {
        if (!first) body += ',';
        first = false;
        // Dumping the tag as JSON adds the quotes and escapes; the result serves as both the key
        // and the "name" value.
        const std::string name = json(o->tag).dump();
        body += name;
        body += ':';
        if (!o->members.empty()) {
            body += describe(*o).dump();
            continue;
        }
        // The keys stand in alphabetical order, as nlohmann::json prints the object that
        // describe() builds.
        body += "{\"history\":[],\"name\":";
        body += name;
        body += ",\"type\":";
        body += json(clashType(o->type)).dump();
        body += ",\"udp\":true}";
    }
    body += "}}";
    return {200, std::move(body), {}};
}

HttpResponse ControllerApi::proxy(const std::string& name) const {
    const Outbound* o = doc_.find(name);
    if (!o) return message(404, "Resource not found");
    return {200, describe(*o).dump(), {}};
}

// After groups are resolved, the target decides the method: "block" times out at once, a direct,
// SOCKS or HTTP outbound with a URL goes to urlDelay(), one without a server reports 1 ms, and the
// rest are timed by a TCP connect.
HttpResponse ControllerApi::delay(const std::string& name, const HttpRequest& req) const {
    const Outbound* o = doc_.find(name);
    if (!o) return message(404, "Resource not found");
    int timeoutMs = 5000;
    if (auto t = req.queryValue("timeout")) {
        try {
            // stoi throws both for text that is no number and for one too large for an int; either
            // becomes a 400.
            timeoutMs = std::stoi(*t);
        } catch (...) {
            return message(400, "Body invalid");
        }
    }
    // Groups measure their current member; outbounds without a server answer at once.
    const Outbound* target = o;
    // The limit of eight hops ends the walk when groups name each other in a circle. A chosen tag
    // that no outbound has makes target null, which is answered as a timeout below.
    for (int hops = 0; target && !target->members.empty() && hops < 8; ++hops)
        target = doc_.find(doc_.chosenMember(*target));
    if (!target) return message(504, "Timeout");
    if (target->type == "block") return message(504, "Timeout");
    const std::optional<std::string> url = req.queryValue("url");
    const bool carried = target->type == "direct" || target->type == "socks" || target->type == "http";
    if (carried && url && !url->empty()) return urlDelay(*target, *url, timeoutMs);
    if (target->server.empty() || target->serverPort <= 0) return {200, json{{"delay", 1}}.dump(), {}};
    trace_.note("delay", "", target->tag, joinHostPort(target->server, target->serverPort));
    auto [ms, error] = connectTime(target->server, target->serverPort, timeoutMs);
    if (ms < 0) return message(504, error);
    // A connect within the first millisecond measures 0 and is reported as 1.
    return {200, json{{"delay", std::max(ms, 1)}}.dump(), {}};
}

HttpResponse ControllerApi::urlDelay(const Outbound& through, const std::string& url, int timeoutMs) const {
    // scheme://host[:port][/path], the scheme in any case.
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return message(400, "invalid url: " + url);
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return message(400, "unsupported url scheme: " + scheme);
    const std::string rest = url.substr(colon + 3);
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    Destination to{authority, scheme == "https" ? 443 : 80};
    const size_t portAt = authority.rfind(':');
    // A colon with a ']' after it belongs to an IPv6 address: "[::1]" keeps the default port,
    // while "[::1]:8080" is cut at the last colon.
    if (portAt != std::string::npos && authority.find(']', portAt) == std::string::npos) {
        to.host = authority.substr(0, portAt);
        try {
            to.port = std::stoi(authority.substr(portAt + 1));
        } catch (...) {
            return message(400, "invalid url: " + url);
        }
    }
    // The brackets come off only after the port is cut. The Host header below still uses
    // authority, which keeps them.
    if (to.host.size() >= 2 && to.host.front() == '[') to.host = to.host.substr(1, to.host.size() - 2);
    trace_.note("delay", "", through.tag, joinHostPort(to.host, to.port));

    const auto limit = std::chrono::milliseconds(timeoutMs);
    // Taken before the dial, so the time to set up the connection through the outbound is part of
    // the reported delay.
    const auto start = std::chrono::steady_clock::now();
    const OutboundDialer dialer(doc_, limit);
    Upstream up = dialer.dial(through.tag, to, stopFd());
    if (up.fd < 0) return message(504, up.error);
    int ms = -1;
    std::string failure = "i/o timeout";
    if (scheme == "https") {
        ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    } else {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + authority +
                                    "\r\nUser-Agent: sing-box\r\nConnection: close\r\n\r\n";
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The reader gets what the dial left of the limit, 3800 ms after a dial of 1200 ms out of
        // 5000, and at least 1 ms, so the timeout never becomes zero or negative.
        SocketReader in(up.fd, stopFd(), std::max(limit - spent, std::chrono::milliseconds(1)));
        // Bytes that dial() handed over together with the descriptor come first, so the start of a
        // response is not lost.
        std::string head = up.early;
        if (sendAll(up.fd, request, stopFd())) {
            if (auto more = in.until("\r\n", 8192)) head += *more;
        }
        // Any HTTP status line counts, a 404 or 500 too: the delay tells how long the answer took,
        // not whether the page exists.
        if (head.rfind("HTTP/", 0) == 0)
            ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
        else if (!head.empty())
            failure = "bad response: " + head.substr(0, head.find('\r'));
    }
    ::close(up.fd);
    if (ms < 0) return message(504, failure);
    return {200, json{{"delay", std::max(ms, 1)}}.dump(), {}};
}

}  // namespace standin
