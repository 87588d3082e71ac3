#include "outbound_dialer.h"

#include "basic_auth.h"
#include "socket_io.h"

#include <arpa/inet.h>
#include <unistd.h>

namespace standin {
namespace {

constexpr size_t kMaxAnswerHead = 65536;

Upstream failed(int fd, std::string error) {
    if (fd >= 0) ::close(fd);
    return {-1, std::move(error), {}};
}

// The SOCKS5 address of a destination: an IP literal as such, anything else as a name.
std::string socksAddress(const Destination& to) {
    std::string out;
    unsigned char ip[16];
    if (::inet_pton(AF_INET, to.host.c_str(), ip) == 1) {
        out += '\x01';
        out.append(reinterpret_cast<char*>(ip), 4);
    } else if (::inet_pton(AF_INET6, to.host.c_str(), ip) == 1) {
        out += '\x04';
        out.append(reinterpret_cast<char*>(ip), 16);
    } else {
        out += '\x03';
        out += static_cast<char>(to.host.size());
        out += to.host;
    }
    out += static_cast<char>((to.port >> 8) & 0xff);
    out += static_cast<char>(to.port & 0xff);
    return out;
}

const char* socksReplyText(uint8_t code) {
    switch (code) {
        case 1:
            return "general SOCKS server failure";
        case 2:
            return "connection not allowed by ruleset";
        case 3:
            return "network unreachable";
        case 4:
            return "host unreachable";
        case 5:
            return "connection refused";
        case 6:
            return "TTL expired";
        case 7:
            return "command not supported";
        case 8:
            return "address type not supported";
        default:
            return "unknown reply";
    }
}

}  // namespace

std::string outboundName(const Outbound& out) { return "outbound/" + out.type + "[" + out.tag + "]"; }

OutboundDialer::OutboundDialer(const EngineDocument& doc, std::chrono::milliseconds timeout)
    : doc_(doc), timeout_(timeout) {}

Upstream OutboundDialer::dial(const std::string& tag, const Destination& to, int stopFd) const {
    if (tag.empty()) {
        Dialed d = dialTcp(to.host, to.port, stopFd, timeout_);
        return {d.fd, d.error, {}};
    }
    const Outbound* out = doc_.find(tag);
    for (int hops = 0; out && !out->members.empty() && hops < 8; ++hops)
        out = doc_.find(doc_.chosenMember(*out));
    if (!out) return failed(-1, "outbound not found: " + tag);
    Upstream up;
    if (out->type == "direct") {
        Dialed d = dialTcp(to.host, to.port, stopFd, timeout_);
        up = {d.fd, d.error, {}};
    } else if (out->type == "socks") {
        up = throughSocks(*out, to, stopFd);
    } else if (out->type == "http") {
        up = throughHttp(*out, to, stopFd);
    } else if (out->type == "block") {
        up.error = "blocked";
    } else if (doc_.standin.carryUnspoken && !out->server.empty() && out->serverPort > 0) {
        up = throughUnspoken(*out, to, stopFd);
    } else {
        up.error = "the stand-in cannot carry " + out->type;
    }
    if (up.fd < 0) up.error = outboundName(*out) + ": " + up.error;
    return up;
}

Upstream OutboundDialer::throughUnspoken(const Outbound& out, const Destination& to, int stopFd) const {
    Dialed server = dialTcp(out.server, out.serverPort, stopFd, timeout_);
    if (server.fd < 0) return failed(-1, server.error);
    ::close(server.fd);
    Dialed d = dialTcp(to.host, to.port, stopFd, timeout_);
    return {d.fd, d.error, {}};
}

Upstream OutboundDialer::throughSocks(const Outbound& out, const Destination& to, int stopFd) const {
    Dialed d = dialTcp(out.server, out.serverPort, stopFd, timeout_);
    if (d.fd < 0) return failed(-1, d.error);
    const int fd = d.fd;
    SocketReader in(fd, stopFd, timeout_);
    const bool withPassword = !out.username.empty();
    if (!sendAll(fd, withPassword ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3),
                 stopFd))
        return failed(fd, "socks5: write greeting");
    auto choice = in.read(2);
    if (!choice || (*choice)[0] != '\x05') return failed(fd, "socks5: bad greeting answer");
    const auto method = static_cast<uint8_t>((*choice)[1]);
    if (method == 0x02) {
        if (!withPassword) return failed(fd, "socks5: the server asks for a password");
        std::string auth = "\x01";
        auth += static_cast<char>(out.username.size());
        auth += out.username;
        auth += static_cast<char>(out.password.size());
        auth += out.password;
        if (!sendAll(fd, auth, stopFd)) return failed(fd, "socks5: write authentication");
        auto status = in.read(2);
        if (!status || (*status)[1] != '\x00') return failed(fd, "socks5: authentication failed");
    } else if (method != 0x00) {
        return failed(fd, "socks5: no acceptable authentication method");
    }
    if (!sendAll(fd, std::string("\x05\x01\x00", 3) + socksAddress(to), stopFd))
        return failed(fd, "socks5: write request");
    auto head = in.read(4);
    if (!head || (*head)[0] != '\x05') return failed(fd, "socks5: bad answer to the request");
    const auto reply = static_cast<uint8_t>((*head)[1]);
    if (reply != 0) return failed(fd, std::string("socks5: ") + socksReplyText(reply));
    size_t rest = 0;
    switch ((*head)[3]) {
        case '\x01':
            rest = 4;
            break;
        case '\x04':
            rest = 16;
            break;
        case '\x03':
            if (auto len = in.byte()) rest = *len;
            break;
        default:
            return failed(fd, "socks5: bad bound address");
    }
    if (!in.read(rest + 2)) return failed(fd, "socks5: short answer");
    return {fd, "", in.takeBuffered()};
}

Upstream OutboundDialer::throughHttp(const Outbound& out, const Destination& to, int stopFd) const {
    Dialed d = dialTcp(out.server, out.serverPort, stopFd, timeout_);
    if (d.fd < 0) return failed(-1, d.error);
    const int fd = d.fd;
    const std::string target = joinHostPort(to.host, to.port);
    std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!out.username.empty())
        request += "Proxy-Authorization: " + basicCredentials(out.username, out.password) + "\r\n";
    request += "\r\n";
    if (!sendAll(fd, request, stopFd)) return failed(fd, "http: write request");
    SocketReader in(fd, stopFd, timeout_);
    auto head = in.until("\r\n\r\n", kMaxAnswerHead);
    if (!head || head->rfind("HTTP/1.", 0) != 0 || head->size() < 12)
        return failed(fd, "http: bad answer to CONNECT");
    const std::string status = head->substr(9, head->find("\r\n") - 9);
    if (status.empty() || status[0] != '2') return failed(fd, "http: unexpected status: " + status);
    return {fd, "", in.takeBuffered()};
}

}  // namespace standin
