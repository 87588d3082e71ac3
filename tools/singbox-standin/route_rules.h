#pragma once

#include "engine_document.h"
#include "outbound_dialer.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace standin {

// What the router knows of a connection when it picks its outbound.
struct ConnectionFacts {
    std::string inbound;  // the inbound's tag
    std::string user;     // the authenticated user; empty without authentication
    Destination destination;
};

struct RouteDecision {
    bool reject = false;
    std::string outbound;  // when not rejected; empty for the engine's own direct outbound
};

// The document's route rules, taken in order as the engine does. A rule matches when every group
// of its conditions does: the destination group (ip_is_private, ip_cidr, domain, domain_suffix)
// when any of them matches, the port group (port, port_range) likewise, and each other condition
// (inbound, auth_user, network) by itself; "invert" turns the answer round, and logical rules join
// their rules by "and" or "or". The actions "route" and "reject" end the walk; other actions
// (sniff, hijack-dns, ...) and rules with a condition the stand-in cannot judge are passed over.
// Without a match: route.final, or else the first outbound.
class RouteRules {
public:
    explicit RouteRules(const EngineDocument& doc);

    RouteDecision decide(const ConnectionFacts& facts) const;

private:
    struct Prepared {
        bool considered = false;  // a route or reject rule
        bool reject = false;
        std::optional<std::string> outbound;
        bool usersOnly = false;  // its one condition is auth_user
        std::unordered_set<std::string> users;
    };

    const EngineDocument& doc_;
    std::vector<Prepared> prepared_;
};

// A private, loopback, link-local, multicast or unspecified IP literal (names are not).
bool isPrivateAddress(const std::string& host);

}  // namespace standin
