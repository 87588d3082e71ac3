/*
 * Encodes a DNS question by hand, carries it to the configured server and decodes the reply.
 * exchangeDns() picks the port and a random id, query() builds one message that fits both
 * transports, overUdp() or overTcp() sends it, and read() checks the id and collects the
 * addresses. For the other server types a successful connect is the whole exchange. A failure
 * comes back as text in the answer, with answered left false.
 */
#include "dns_exchange.h"

#include "socket_io.h"
#include "tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace standin {
namespace {

std::string query(uint16_t id, const std::string& name, bool ipv6) {
    std::string q;
    q += static_cast<char>(id >> 8);
    q += static_cast<char>(id & 0xff);
    // The explicit length is needed because the literal contains zero bytes, the first of which
    // would otherwise end the string.
    q += std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);  // recursion desired, one question
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        // Each label is written as a length byte and its text: "a.bc" becomes 1 a 2 b c, and the
        // zero after the loop ends the name. The cap of 63 keeps the two top bits clear, since
        // those mark a compression pointer.
        const size_t length = std::min<size_t>(dot - start, 63);
        q += static_cast<char>(length);
        q += name.substr(start, length);
        start = dot + 1;
    }
    q += '\0';
    q += std::string("\x00", 1);
    q += static_cast<char>(ipv6 ? 28 : 1);
    q += std::string("\x00\x01", 2);
    return q;
}

// Skips a possibly compressed name; the offset after it, or 0 when the reply is cut short.
size_t skipName(const std::string& m, size_t at) {
    while (at < m.size()) {
        const auto length = static_cast<uint8_t>(m[at]);
        if (length == 0) return at + 1;
        // A pointer takes two bytes and ends the name, so its target need not be followed just to
        // step past it.
        if ((length & 0xC0) == 0xC0) return at + 2;
        at += 1 + length;
    }
    return 0;
}

// Reads two bytes, high byte first. The caller must have checked that at + 1 lies inside the
// message.
uint16_t word(const std::string& m, size_t at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(m[at]) << 8) | static_cast<uint8_t>(m[at + 1]));
}

DnsAnswer read(const std::string& reply, uint16_t id) {
    DnsAnswer a;
    // Twelve bytes is the fixed header. A wrong id leaves answered false, which makes overUdp() go
    // on waiting for the right reply.
    if (reply.size() < 12 || word(reply, 0) != id) {
        a.error = "bad DNS reply";
        return a;
    }
    a.answered = true;
    a.rcode = reply[3] & 0x0F;
    const int questions = word(reply, 4), answers = word(reply, 6);
    size_t at = 12;
    for (int i = 0; i < questions && at; ++i) {
        at = skipName(reply, at);
        // Type and class follow the name, two bytes each. An offset of 0 means a cut-off name and
        // stops both loops.
        if (at) at += 4;
    }
    for (int i = 0; i < answers && at && at + 10 <= reply.size(); ++i) {
        at = skipName(reply, at);
        if (!at || at + 10 > reply.size()) break;
        // Counted from the end of the name, the type is at 0, the data length at 8 and the data
        // itself at 10.
        const uint16_t type = word(reply, at), length = word(reply, at + 8);
        at += 10;
        if (at + length > reply.size()) break;
        char text[INET6_ADDRSTRLEN] = {};
        // The length must fit the address family. Other records, such as the aliases before an
        // address, are stepped over by their length.
        if ((type == 1 && length == 4 && ::inet_ntop(AF_INET, reply.data() + at, text, sizeof text)) ||
            (type == 28 && length == 16 && ::inet_ntop(AF_INET6, reply.data() + at, text, sizeof text)))
            a.addresses.push_back(text);
        at += length;
    }
    return a;
}

DnsAnswer overUdp(const std::string& host, int port, const std::string& message, uint16_t id,
                  std::chrono::milliseconds timeout) {
    DnsAnswer a;
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        a.error = "lookup " + host + ": no such host";
        return a;
    }
    const int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        a.error = "dial udp " + joinHostPort(host, port) + ": " + errorText(errno);
        ::freeaddrinfo(found);
        if (fd >= 0) ::close(fd);
        return a;
    }
    ::freeaddrinfo(found);
    ::send(fd, message.data(), message.size(), 0);
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    // One deadline covers the whole wait, so stray packets cannot extend it.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            a.error = "read udp " + joinHostPort(host, port) + ": i/o timeout";
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            a.error = "read udp " + joinHostPort(host, port) + ": " + errorText(errno);
            break;
        }
        a = read(std::string(buffer, static_cast<size_t>(n)), id);
        if (a.answered) break;
    }
    ::close(fd);
    return a;
}

DnsAnswer overTcp(const std::string& host, int port, const std::string& message, uint16_t id, int stopFd,
                  std::chrono::milliseconds timeout) {
    DnsAnswer a;
    Dialed d = dialTcp(host, port, stopFd, timeout);
    if (d.fd < 0) {
        a.error = d.error;
        return a;
    }
    std::string framed;
    // Over TCP a two-byte length goes first, high byte first: 300 bytes are announced as 1 and 44.
    framed += static_cast<char>(message.size() >> 8);
    framed += static_cast<char>(message.size() & 0xff);
    framed += message;
    SocketReader in(d.fd, stopFd, timeout);
    std::optional<std::string> length, reply;
    // If any step fails, reply stays empty and the error below is returned; word() runs only once
    // both length bytes are there.
    if (sendAll(d.fd, framed, stopFd) && (length = in.read(2)))
        reply = in.read(static_cast<size_t>(word(*length, 0)));
    ::close(d.fd);
    if (!reply) {
        a.error = "read tcp " + joinHostPort(host, port) + ": i/o timeout";
        return a;
    }
    return read(*reply, id);
}

}  // namespace

int defaultDnsPort(const std::string& type) {
    if (type == "tls" || type == "quic") return 853;
    if (type == "https" || type == "h3") return 443;
    return 53;
}

DnsAnswer exchangeDns(const DnsServer& server, const std::string& name, bool ipv6, int stopFd,
                      std::chrono::milliseconds timeout) {
    const int port = server.serverPort > 0 ? server.serverPort : defaultDnsPort(server.type);
    // One generator per thread, seeded once, needs no lock.
    static thread_local std::mt19937 random{std::random_device{}()};
    const auto id = static_cast<uint16_t>(random());
    const std::string message = query(id, name, ipv6);
    if (server.type == "udp") return overUdp(server.server, port, message, id, timeout);
    if (server.type == "tcp") return overTcp(server.server, port, message, id, stopFd, timeout);
    DnsAnswer a;
    Dialed d = dialTcp(server.server, port, stopFd, timeout);
    if (d.fd < 0) {
        a.error = d.error;
        return a;
    }
    ::close(d.fd);
    // No query was sent here, so the answer has code 0 and no addresses.
    a.answered = true;
    return a;
}

}  // namespace standin
