#include "mixed_inbound.h"

#include "basic_auth.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {
namespace {

// The network word Go puts after "listen" for an address.
std::string networkOf(const std::string& host) {
    unsigned char ip[16];
    if (::inet_pton(AF_INET, host.c_str(), ip) == 1) return "tcp4";
    if (::inet_pton(AF_INET6, host.c_str(), ip) == 1) return "tcp6";
    return "tcp";
}

std::string peerOf(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return joinHostPort(text, ntohs(v4->sin_port));
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return joinHostPort(text, ntohs(v6->sin6_port));
}

}  // namespace

MixedInbound::MixedInbound(MixedInboundOptions options, const RouteRules& rules, const OutboundDialer& dialer,
                           TrafficMeter& meter, EngineLog& log, TraceLog& trace)
    : options_(std::move(options)),
      rules_(rules),
      dialer_(dialer),
      meter_(meter),
      log_(log),
      trace_(trace),
      listener_([this](int fd) { serve(fd); }) {
    // Of users with the same credentials the first answers a SOCKS login, the last a Basic token.
    for (const InboundUser& user : options_.users) {
        byToken_[basicCredentials(user.username, user.password).substr(6)] = &user;
        byLogin_.emplace(user.username + '\0' + user.password, &user);
    }
}

MixedInbound::~MixedInbound() { stop(); }

std::optional<std::string> MixedInbound::listen() {
    auto error = listener_.listen(options_.listen, options_.port, networkOf(options_.listen));
    if (!error) return std::nullopt;
    return "start inbound/mixed[" + options_.tag + "]: " + *error;
}

void MixedInbound::stop() { listener_.stop(); }

const InboundUser* MixedInbound::userOf(const std::string& name, const std::string& password) const {
    const auto found = byLogin_.find(name + '\0' + password);
    return found == byLogin_.end() ? nullptr : found->second;
}

void MixedInbound::refuse(int fd, const std::string& why) {
    log_.line("error",
              "inbound/mixed[" + options_.tag + "]: process connection from " + peerOf(fd) + ": " + why);
}

void MixedInbound::serve(int fd) {
    SocketReader in(fd, listener_.stopFd());
    auto first = in.peek();
    if (!first) return;
    auto request = *first == 0x05 ? socksHandshake(in, fd) : httpHandshake(in, fd);
    if (request) forward(fd, in, *request);
}

void MixedInbound::forward(int fd, SocketReader& in, const ProxyRequest& request) {
    const int stopFd = listener_.stopFd();
    const RouteDecision decision = rules_.decide(request.facts);
    // A rejected connection is closed before anything is answered, as the engine resets it.
    if (decision.reject) return;
    const Destination& to = request.facts.destination;
    trace_.note("forward", request.facts.user, decision.outbound, joinHostPort(to.host, to.port));
    Upstream up = dialer_.dial(decision.outbound, to, stopFd);
    if (up.fd < 0) {
        sendAll(fd, request.refused, stopFd);
        refuse(fd, "open connection to " + joinHostPort(to.host, to.port) + ": " + up.error);
        return;
    }
    const std::string firstUp = request.firstUp + in.takeBuffered();
    bool ok = sendAll(fd, request.granted, stopFd);
    if (ok && !firstUp.empty()) {
        ok = sendAll(up.fd, firstUp, stopFd);
        if (ok) meter_.up += static_cast<int64_t>(firstUp.size());
    }
    if (ok && !up.early.empty()) {
        ok = sendAll(fd, up.early, stopFd);
        if (ok) meter_.down += static_cast<int64_t>(up.early.size());
    }
    if (ok) relay(fd, up.fd, stopFd, meter_);
    ::close(up.fd);
}

}  // namespace standin
