// The SOCKS5 side of the mixed inbound (RFC 1928, with RFC 1929 user and password).
#include "mixed_inbound.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace standin {
namespace {

constexpr uint8_t kNoAuth = 0x00;
constexpr uint8_t kPassword = 0x02;
constexpr uint8_t kNoMethod = 0xff;
constexpr uint8_t kConnect = 0x01;

// A reply with the given code and an empty IPv4 bound address.
std::string reply(uint8_t code) {
    return std::string("\x05", 1) + static_cast<char>(code) + std::string("\x00\x01\0\0\0\0\0\0", 8);
}

}  // namespace

std::optional<MixedInbound::ProxyRequest> MixedInbound::socksHandshake(SocketReader& in, int fd) {
    const int stopFd = listener_.stopFd();
    auto version = in.byte();
    auto count = in.byte();
    if (!version || !count) return std::nullopt;
    auto methods = in.read(*count);
    if (!methods) return std::nullopt;
    const bool needsUser = !options_.users.empty();
    const uint8_t method = needsUser ? kPassword : kNoAuth;
    if (methods->find(static_cast<char>(method)) == std::string::npos) {
        sendAll(fd, std::string("\x05", 1) + static_cast<char>(kNoMethod), stopFd);
        refuse(fd, "socks5: no acceptable authentication method");
        return std::nullopt;
    }
    if (!sendAll(fd, std::string("\x05", 1) + static_cast<char>(method), stopFd)) return std::nullopt;

    ProxyRequest request;
    request.facts.inbound = options_.tag;
    if (needsUser) {
        auto authVersion = in.byte();
        auto nameLength = in.byte();
        if (!authVersion || !nameLength) return std::nullopt;
        auto name = in.read(*nameLength);
        auto passwordLength = name ? in.byte() : std::nullopt;
        auto password = passwordLength ? in.read(*passwordLength) : std::nullopt;
        if (!password) return std::nullopt;
        const InboundUser* user = userOf(*name, *password);
        if (!user) {
            sendAll(fd, std::string("\x01\x01", 2), stopFd);
            refuse(fd, "socks5: authentication failed, username=" + *name);
            return std::nullopt;
        }
        if (!sendAll(fd, std::string("\x01\x00", 2), stopFd)) return std::nullopt;
        request.facts.user = user->username;
    }

    auto head = in.read(4);
    if (!head || (*head)[0] != '\x05') return std::nullopt;
    if (static_cast<uint8_t>((*head)[1]) != kConnect) {
        sendAll(fd, reply(0x07), stopFd);
        refuse(fd, "socks5: unsupported command " + std::to_string(static_cast<uint8_t>((*head)[1])));
        return std::nullopt;
    }
    Destination& to = request.facts.destination;
    char text[INET6_ADDRSTRLEN] = {};
    switch ((*head)[3]) {
        case '\x01':
        case '\x04': {
            const bool v4 = (*head)[3] == '\x01';
            auto raw = in.read(v4 ? 4 : 16);
            if (!raw || !::inet_ntop(v4 ? AF_INET : AF_INET6, raw->data(), text, sizeof text))
                return std::nullopt;
            to.host = text;
            break;
        }
        case '\x03': {
            auto length = in.byte();
            auto name = length ? in.read(*length) : std::nullopt;
            if (!name) return std::nullopt;
            to.host = *name;
            break;
        }
        default:
            sendAll(fd, reply(0x08), stopFd);
            refuse(fd, "socks5: unsupported address type");
            return std::nullopt;
    }
    auto port = in.read(2);
    if (!port) return std::nullopt;
    to.port = static_cast<uint8_t>((*port)[0]) << 8 | static_cast<uint8_t>((*port)[1]);
    request.granted = reply(0x00);
    request.refused = reply(0x01);
    return request;
}

}  // namespace standin
