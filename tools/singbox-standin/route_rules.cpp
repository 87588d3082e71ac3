#include "route_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>

namespace standin {
namespace {

using json = nlohmann::json;

// The members of a rule that shape its action rather than what it matches.
const std::set<std::string> kActionMembers = {"action",
                                              "outbound",
                                              "method",
                                              "no_drop",
                                              "invert",
                                              "type",
                                              "override_address",
                                              "override_port",
                                              "network_strategy",
                                              "network_type",
                                              "fallback_network_type",
                                              "fallback_delay",
                                              "udp_disable_domain_unmapping",
                                              "udp_connect",
                                              "udp_timeout",
                                              "tls_fragment",
                                              "tls_fragment_fallback_delay",
                                              "tls_record_fragment",
                                              "sniffer",
                                              "timeout",
                                              "strategy",
                                              "server"};

struct Address {
    int family = 0;  // AF_INET, AF_INET6, or 0 for a name
    std::array<unsigned char, 16> bytes{};
};

Address addressOf(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    Address a;
    if (::inet_pton(AF_INET, host.c_str(), a.bytes.data()) == 1)
        a.family = AF_INET;
    else if (::inet_pton(AF_INET6, host.c_str(), a.bytes.data()) == 1)
        a.family = AF_INET6;
    return a;
}

bool inPrefix(const Address& a, const Address& net, int bits) {
    if (a.family != net.family || bits < 0) return false;
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const int mask = bits >= 8 ? 0xff : (0xff << (8 - bits)) & 0xff;
        if ((a.bytes[i] & mask) != (net.bytes[i] & mask)) return false;
    }
    return true;
}

bool inCidr(const Address& a, const std::string& cidr) {
    const auto slash = cidr.find('/');
    const Address net = addressOf(cidr.substr(0, slash));
    if (net.family == 0) return false;
    int bits = net.family == AF_INET ? 32 : 128;
    if (slash != std::string::npos) {
        try {
            bits = std::stoi(cidr.substr(slash + 1));
        } catch (...) {
            return false;
        }
    }
    return inPrefix(a, net, bits);
}

// A member given as one value or as a list of them.
std::vector<json> listOf(const json& value) {
    if (value.is_array()) return {value.begin(), value.end()};
    return {value};
}

bool anyString(const json& value, const std::string& wanted) {
    for (const json& v : listOf(value))
        if (v.is_string() && v.get<std::string>() == wanted) return true;
    return false;
}

bool portInRange(const std::string& range, int port) {
    const auto colon = range.find(':');
    if (colon == std::string::npos) return false;
    try {
        const int low = colon == 0 ? 0 : std::stoi(range.substr(0, colon));
        const int high = colon + 1 == range.size() ? 65535 : std::stoi(range.substr(colon + 1));
        return port >= low && port <= high;
    } catch (...) {
        return false;
    }
}

bool hasSuffix(const std::string& name, const std::string& suffix) {
    if (suffix.empty() || name.size() < suffix.size()) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    // "example.com" takes "a.example.com" and itself, not "badexample.com".
    return name.size() == suffix.size() || suffix.front() == '.' ||
           name[name.size() - suffix.size() - 1] == '.';
}

// Whether the rule matches, or nothing when it has a condition the stand-in cannot judge.
std::optional<bool> matches(const json& rule, const ConnectionFacts& facts);

std::optional<bool> matchesDefault(const json& rule, const ConnectionFacts& facts) {
    const Destination& to = facts.destination;
    const Address address = addressOf(to.host);
    std::optional<bool> destination, port;
    bool others = true;
    auto either = [](std::optional<bool>& group, bool hit) { group = group.value_or(false) || hit; };
    for (const auto& [key, value] : rule.items()) {
        if (kActionMembers.count(key)) continue;
        if (key == "ip_is_private") {
            if (value.is_boolean() && value.get<bool>()) either(destination, isPrivateAddress(to.host));
        } else if (key == "ip_cidr") {
            bool hit = false;
            for (const json& v : listOf(value)) hit = hit || (v.is_string() && inCidr(address, v));
            either(destination, hit);
        } else if (key == "domain") {
            either(destination, address.family == 0 && anyString(value, to.host));
        } else if (key == "domain_suffix") {
            bool hit = false;
            for (const json& v : listOf(value)) hit = hit || (v.is_string() && hasSuffix(to.host, v));
            either(destination, address.family == 0 && hit);
        } else if (key == "port") {
            bool hit = false;
            for (const json& v : listOf(value))
                hit = hit || (v.is_number_integer() && v.get<int>() == to.port);
            either(port, hit);
        } else if (key == "port_range") {
            bool hit = false;
            for (const json& v : listOf(value)) hit = hit || (v.is_string() && portInRange(v, to.port));
            either(port, hit);
        } else if (key == "inbound") {
            others = others && anyString(value, facts.inbound);
        } else if (key == "auth_user") {
            others = others && !facts.user.empty() && anyString(value, facts.user);
        } else if (key == "network") {
            others = others && anyString(value, "tcp");
        } else {
            return std::nullopt;
        }
    }
    return destination.value_or(true) && port.value_or(true) && others;
}

std::optional<bool> matches(const json& rule, const ConnectionFacts& facts) {
    std::optional<bool> result;
    if (rule.value("type", "") == "logical") {
        const bool all = rule.value("mode", "and") == "and";
        if (!rule.contains("rules") || !rule["rules"].is_array()) return std::nullopt;
        result = all;
        for (const json& inner : rule["rules"]) {
            if (!inner.is_object()) return std::nullopt;
            auto hit = matches(inner, facts);
            if (!hit) return std::nullopt;
            result = all ? (*result && *hit) : (*result || *hit);
        }
    } else {
        result = matchesDefault(rule, facts);
        if (!result) return std::nullopt;
    }
    const bool invert = rule.contains("invert") && rule["invert"].is_boolean() && rule["invert"].get<bool>();
    return invert ? !*result : *result;
}

}  // namespace

bool isPrivateAddress(const std::string& host) {
    const Address a = addressOf(host);
    static const char* const ranges[] = {
        "10.0.0.0/8",  "172.16.0.0/12",      "192.168.0.0/16", "127.0.0.0/8", "169.254.0.0/16", "0.0.0.0/32",
        "224.0.0.0/4", "255.255.255.255/32", "fc00::/7",       "::1/128",     "::/128",         "fe80::/10",
        "ff00::/8"};
    if (a.family == 0) return false;
    for (const char* range : ranges)
        if (inCidr(a, range)) return true;
    return false;
}

RouteRules::RouteRules(const EngineDocument& doc) : doc_(doc) {
    // What each rule does, read once; a rule whose one condition is its users (a measuring
    // engine has one per server, a thousand of them) is judged by a lookup, not by walking its
    // members on every connection.
    prepared_.resize(doc_.routeRules.size());
    for (std::size_t i = 0; i < doc_.routeRules.size(); ++i) {
        const json& rule = doc_.routeRules[i];
        Prepared& p = prepared_[i];
        if (!rule.is_object()) continue;
        const std::string action = rule.value("action", rule.contains("outbound") ? "route" : "");
        if (action != "route" && action != "reject") continue;
        p.considered = true;
        p.reject = action == "reject";
        if (rule.contains("outbound") && rule["outbound"].is_string()) p.outbound = rule["outbound"];
        if (rule.value("type", "") == "logical" || rule.contains("invert") || !rule.contains("auth_user"))
            continue;
        bool usersOnly = true;
        for (const auto& [key, value] : rule.items())
            if (key != "auth_user" && !kActionMembers.count(key)) usersOnly = false;
        if (!usersOnly) continue;
        p.usersOnly = true;
        for (const json& v : listOf(rule["auth_user"]))
            if (v.is_string()) p.users.insert(v.get<std::string>());
    }
}

RouteDecision RouteRules::decide(const ConnectionFacts& facts) const {
    for (std::size_t i = 0; i < prepared_.size(); ++i) {
        const Prepared& p = prepared_[i];
        if (!p.considered) continue;
        if (p.usersOnly) {
            if (facts.user.empty() || !p.users.count(facts.user)) continue;
        } else {
            auto hit = matches(doc_.routeRules[i], facts);
            if (!hit || !*hit) continue;
        }
        if (p.reject) return {true, ""};
        if (p.outbound) return {false, *p.outbound};
    }
    if (!doc_.routeFinal.empty()) return {false, doc_.routeFinal};
    return {false, doc_.outbounds.empty() ? std::string() : doc_.outbounds.front().tag};
}

}  // namespace standin
