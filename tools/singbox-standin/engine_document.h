#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct Outbound {
    std::string tag;
    std::string type;
    std::string server;
    int serverPort = 0;
    std::vector<std::string> members;  // selector / urltest
    std::string defaultMember;         // selector "default"
    std::string username;              // socks / http
    std::string password;
};

// One server of dns.servers, in the engine's typed form.
struct DnsServer {
    std::string tag;
    std::string type;  // udp, tcp, tls, https, quic, h3, local, ...
    std::string server;
    int serverPort = 0;  // 0: the type's own port
};

// One rule of dns.rules the stand-in follows: names under these suffixes go to `server`.
struct DnsRule {
    std::vector<std::string> domainSuffix;
    std::string server;
};

struct InboundUser {
    std::string username;
    std::string password;
};

// A "mixed" inbound: SOCKS5 and HTTP proxy requests on one port.
struct MixedInboundOptions {
    std::string tag;
    std::string listen;  // empty: every interface
    int port = 0;
    std::vector<InboundUser> users;  // none: no authentication
};

// Test controls that only the stand-in reads, from the top-level "standin" object, or else from
// standin.json beside the program (either the controls, or {"by_outbound": {tag: controls}}):
//   "log_lines": ["verbatim line", {"level": "fatal", "message": "..."}, ...]  printed at start
//   "exit_after_ms": N   exit N ms after start (0: before the controller listens)
//   "exit_code": N       the code of that exit (default 0)
//   "traffic_404": true  /traffic answers 404, as an engine without the stream
//   "traffic": {"up": N, "down": N}  bytes per second reported by /traffic and /connections, on
//                        top of the bytes the inbounds really forward
//   "now": {"group": "member"}       the member a urltest/selector group reports as chosen
//   "traffic_interval_ms": N  time between /traffic lines (default 1000)
//   "traffic_lines": ["raw line", ...]  sent first on every /traffic stream, one per interval
//   "traffic_stall_after": N  after N lines a /traffic stream stays open and silent
//   "traffic_end_after": N    after N lines a /traffic stream ends
//   "traffic_status": N       /traffic answers N (and a message) instead of streaming
//   "connections_status": N   /connections answers N (and a message) instead of the totals
//   "dns": {"name": "address"}  /dns/query answers; other names are looked up by the system
//   "tun_v6_fails": true      a TUN inbound with an IPv6 address fails to start (fatal line, exit 1)
//   "tun_fails_once": "path"  when the file is missing: create it, fail the TUN start as a lost race
//   "controller_outlives": "path"  the controller is served by a child in a session of its own,
//                        which writes its pid to the file once it listens and goes on serving after
//                        the engine's process group is stopped, until SIGTERM of its own (or 120 s)
//   "carry_unspoken": true  a protocol the stand-in cannot speak is carried as if it could: its
//                        server must accept a TCP connection, which is then closed, and the
//                        connection goes straight to its destination (a dead server still fails)
struct StandinOptions {
    nlohmann::json logLines = nlohmann::json::array();
    std::optional<int64_t> exitAfterMs;
    int exitCode = 0;
    bool traffic404 = false;
    int64_t upPerSecond = 0;
    int64_t downPerSecond = 0;
    nlohmann::json now = nlohmann::json::object();
    int64_t trafficIntervalMs = 1000;
    std::vector<std::string> trafficLines;
    std::optional<int64_t> trafficStallAfter;
    std::optional<int64_t> trafficEndAfter;
    std::optional<int> trafficStatus;
    std::optional<int> connectionsStatus;
    nlohmann::json dns = nlohmann::json::object();
    bool tunV6Fails = false;
    std::string tunFailsOnce;
    std::string controllerOutlives;
    bool carryUnspoken = false;
};

struct EngineDocument {
    std::optional<std::string> controllerHost;  // set when the controller API is enabled
    int controllerPort = 0;
    std::string secret;
    bool logTimestamp = false;
    bool logDisabled = false;
    std::string logOutput;
    std::vector<Outbound> outbounds;  // outbounds and endpoints, in document order
    std::string tunTag;               // the first TUN inbound's tag; empty without one
    std::vector<MixedInboundOptions> mixedInbounds;
    nlohmann::json routeRules = nlohmann::json::array();
    std::vector<DnsServer> dnsServers;
    std::vector<DnsRule> dnsRules;
    std::string routeFinal;  // empty: the first outbound
    bool tunHasV6 = false;   // a TUN inbound asks for an IPv6 address
    StandinOptions standin;

    const Outbound* find(const std::string& tag) const;
    // The server the first matching dns rule names for `name`, or none.
    const DnsServer* dnsServerFor(const std::string& name) const;
    // The member a selector/urltest group uses: the "now" control, else its default, else its first.
    std::string chosenMember(const Outbound& group) const;
};

struct DocumentError {
    std::string message;  // the text after "FATAL[0000] "
};

struct LoadResult {
    std::optional<EngineDocument> document;
    std::optional<DocumentError> error;
};

// Reads and checks the configuration document as the engine would before starting anything.
LoadResult loadDocument(const std::string& path);
LoadResult parseDocument(const std::string& text, const std::string& path);

}  // namespace standin
