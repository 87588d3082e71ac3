// The HTTP side of the mixed inbound: CONNECT tunnels and plain requests in absolute form.
#include "mixed_inbound.h"

#include "basic_auth.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace standin {
namespace {

constexpr size_t kMaxHead = 65536;
const std::string kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

struct Head {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent

    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (lower(key) == name) return value;
        return "";
    }
};

std::optional<Head> parseHead(const std::string& text) {
    Head head;
    size_t end = text.find("\r\n");
    const std::string first = text.substr(0, end);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return std::nullopt;
    head.method = first.substr(0, sp1);
    head.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    head.version = first.substr(sp2 + 1);
    for (size_t pos = end + 2; pos < text.size();) {
        end = text.find("\r\n", pos);
        if (end == std::string::npos || end == pos) break;
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        const auto colon = line.find(':');
        if (colon == std::string::npos) return std::nullopt;
        head.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return head;
}

// "host:port", "[v6]:port" or, without a port, the given default.
std::optional<Destination> splitAuthority(std::string authority, int defaultPort) {
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    Destination to{authority, defaultPort};
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        to.host = authority.substr(0, colon);
        try {
            to.port = std::stoi(authority.substr(colon + 1));
        } catch (...) {
            return std::nullopt;
        }
    }
    if (to.host.size() >= 2 && to.host.front() == '[' && to.host.back() == ']')
        to.host = to.host.substr(1, to.host.size() - 2);
    if (to.host.empty() || to.port <= 0 || to.port > 65535) return std::nullopt;
    return to;
}

}  // namespace

std::optional<MixedInbound::ProxyRequest> MixedInbound::httpHandshake(SocketReader& in, int fd) {
    const int stopFd = listener_.stopFd();
    auto text = in.until("\r\n\r\n", kMaxHead);
    if (!text) return std::nullopt;
    auto head = parseHead(*text);
    if (!head) {
        sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", stopFd);
        return std::nullopt;
    }
    ProxyRequest request;
    request.facts.inbound = options_.tag;
    if (!options_.users.empty()) {
        const std::string given = head->header("proxy-authorization");
        const auto space = given.find(' ');
        const InboundUser* found = nullptr;
        // The scheme's name is case-insensitive, the credentials are not.
        if (space != std::string::npos && lower(given.substr(0, space)) == "basic") {
            const auto user = byToken_.find(given.substr(space + 1));
            if (user != byToken_.end()) found = user->second;
        }
        if (!found) {
            sendAll(
                fd,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n",
                stopFd);
            refuse(fd, "http: authentication failed");
            return std::nullopt;
        }
        request.facts.user = found->username;
    }
    request.refused = kBadGateway;

    if (head->method == "CONNECT") {
        auto to = splitAuthority(head->target, 0);
        if (!to) {
            sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", stopFd);
            return std::nullopt;
        }
        request.facts.destination = *to;
        request.granted = "HTTP/1.1 200 Connection established\r\n\r\n";
        return request;
    }

    // A plain request names its server in an absolute URI; the server gets the origin form.
    const std::string scheme = "http://";
    if (lower(head->target.substr(0, scheme.size())) != scheme) {
        sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", stopFd);
        refuse(fd, "http: not a proxy request: " + head->method + " " + head->target);
        return std::nullopt;
    }
    const std::string rest = head->target.substr(scheme.size());
    const auto pathStart = rest.find_first_of("/?");
    auto to = splitAuthority(rest.substr(0, pathStart), 80);
    if (!to) {
        sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", stopFd);
        return std::nullopt;
    }
    request.facts.destination = *to;
    std::string path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (path.front() == '?') path = "/" + path;
    std::string out = head->method + " " + path + " " + head->version + "\r\n";
    // One request per connection: the next one may name another server.
    for (const auto& [key, value] : head->headers) {
        const std::string name = lower(key);
        if (name == "proxy-authorization" || name == "proxy-connection" || name == "connection" ||
            name == "keep-alive")
            continue;
        out += key + ": " + value + "\r\n";
    }
    request.firstUp = out + "Connection: close\r\n\r\n";
    return request;
}

}  // namespace standin
