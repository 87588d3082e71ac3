#pragma once

#include "engine_document.h"
#include "engine_log.h"
#include "outbound_dialer.h"
#include "route_rules.h"
#include "socket_io.h"
#include "tcp_listener.h"
#include "trace_log.h"
#include "traffic_meter.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace standin {

// A "mixed" inbound: one port that takes SOCKS5 (no authentication, or RFC 1929 user and password
// when the inbound has users), HTTP CONNECT and plain HTTP proxy requests (Basic credentials when it
// has users), routes each connection by the document's rules and forwards it through the chosen
// outbound, counting the bytes.
class MixedInbound {
public:
    MixedInbound(MixedInboundOptions options, const RouteRules& rules, const OutboundDialer& dialer,
                 TrafficMeter& meter, EngineLog& log, TraceLog& trace);
    ~MixedInbound();
    MixedInbound(const MixedInbound&) = delete;
    MixedInbound& operator=(const MixedInbound&) = delete;

    // The engine's words on failure: "start inbound/mixed[mixed-in]: listen tcp4 127.0.0.1:2080: bind: ...".
    std::optional<std::string> listen();
    void stop();

private:
    // What a handshake leaves to forward: where to, who asked, and what to tell the client.
    struct ProxyRequest {
        ConnectionFacts facts;
        std::string granted;  // once the upstream is connected
        std::string refused;  // when it is not
        std::string firstUp;  // sent upstream before anything else (a rewritten HTTP request)
    };

    void serve(int fd);
    std::optional<ProxyRequest> socksHandshake(SocketReader& in, int fd);
    std::optional<ProxyRequest> httpHandshake(SocketReader& in, int fd);
    void forward(int fd, SocketReader& in, const ProxyRequest& request);
    // The user whose name and password these are, when the inbound knows them.
    const InboundUser* userOf(const std::string& name, const std::string& password) const;
    void refuse(int fd, const std::string& why);

    MixedInboundOptions options_;
    // The users by what a client sends: the Basic token, and name and password joined by a NUL. An
    // engine with one user per measured server looks a user up, it does not try them all.
    std::unordered_map<std::string, const InboundUser*> byToken_;
    std::unordered_map<std::string, const InboundUser*> byLogin_;
    const RouteRules& rules_;
    const OutboundDialer& dialer_;
    TrafficMeter& meter_;
    EngineLog& log_;
    TraceLog& trace_;
    TcpListener listener_;  // last: its threads use the members above until it stops
};

}  // namespace standin
