/*
 * Turns configuration text into an EngineDocument, or into an error text that says where it went
 * wrong. parseDocument() first checks the lists of inbounds, outbounds and endpoints, then takes
 * the log and controller settings, and then lets one reader after another fill its own part of the
 * document. Outbounds and endpoints end up in a single list, so find() covers both. The lookup
 * methods later answer from the filled document alone, without the JSON tree.
 */
#include "engine_document.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace standin {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A type missing from its set fails the whole load as unknown. A new outbound type also needs an
// entry in the controller's clashType() table if it is to be shown with its own spelling.
const std::set<std::string> kOutboundTypes = {
    "direct",      "block", "dns",       "selector", "urltest",   "socks",    "http",
    "shadowsocks", "vmess", "trojan",    "naive",    "wireguard", "hysteria", "shadowtls",
    "vless",       "tuic",  "hysteria2", "anytls",   "tor",       "ssh",      "dnstt"};
const std::set<std::string> kInboundTypes = {
    "tun",    "mixed", "socks", "http",     "direct",    "redirect", "tproxy", "shadowsocks", "vmess",
    "trojan", "vless", "naive", "hysteria", "hysteria2", "tuic",     "anytls", "shadowtls"};
const std::set<std::string> kEndpointTypes = {"wireguard", "tailscale"};

// A result holds either a document or an error; this builds the second kind.
LoadResult fail(std::string message) { return {std::nullopt, DocumentError{std::move(message)}}; }

std::string typeName(const json& v) {
    if (v.is_null()) return "null";
    return v.type_name();
}

// "host:port" or "[v6]:port"; an empty host means every interface, as the engine reads it.
bool splitHostPort(const std::string& text, std::string& host, int& port) {
    // The last colon separates the port, so "[::1]:9090" gives "::1" and 9090, and ":9090" gives
    // an empty host.
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string digits = text.substr(colon + 1);
    // At most five digits keeps stoi below from overflowing, and the final comparison then refuses
    // values such as 99999. Host and port may already have been written when the result is false.
    if (digits.empty() || digits.size() > 5) return false;
    // stoi alone would accept a sign, leading spaces or trailing letters.
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    port = std::stoi(digits);
    return port <= 65535;
}

// A missing member and one that is not a string both give an empty string, so callers cannot tell
// them apart.
std::string stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Checks the entries of one list and, when into is given, appends them to it. An empty result
// means success, and a list that is absent or null is fine. The first bad entry ends the reading,
// and its position is named in the error, for example "outbounds[2]".
std::optional<DocumentError> readList(const json& doc, const char* key, const std::set<std::string>& known,
                                      const char* kind, const std::string& where,
                                      std::vector<Outbound>* into) {
    if (!doc.contains(key) || doc[key].is_null()) return std::nullopt;
    const json& list = doc[key];
    if (!list.is_array())
        return DocumentError{"decode config at " + where + ": " + key + ": json: cannot unmarshal " +
                             typeName(list) + " into a list"};
    for (size_t i = 0; i < list.size(); ++i) {
        const json& item = list[i];
        std::string at = std::string(key) + "[" + std::to_string(i) + "]";
        if (!item.is_object())
            return DocumentError{"decode config at " + where + ": " + at + ": json: cannot unmarshal " +
                                 typeName(item) + " into an object"};
        std::string type = item.value("type", "");
        if (type.empty()) return DocumentError{"decode config at " + where + ": " + at + ": missing type"};
        if (!known.count(type))
            return DocumentError{"decode config at " + where + ": " + at + ": unknown " + kind +
                                 " type: " + type};
        // Only after the type check, so that lists passed without a target are still validated.
        if (!into) continue;
        Outbound out;
        out.tag = item.contains("tag") && item["tag"].is_string() ? item["tag"].get<std::string>() : "";
        out.type = type;
        if (item.contains("server") && item["server"].is_string()) out.server = item["server"];
        // Without a whole number here the port keeps its default, and delay() treats a port of
        // zero or less like a missing server.
        if (item.contains("server_port") && item["server_port"].is_number_integer())
            out.serverPort = item["server_port"];
        // Endpoints name their server in the first peer.
        if (out.server.empty() && item.contains("peers") && item["peers"].is_array() &&
            !item["peers"].empty() && item["peers"][0].is_object()) {
            const json& peer = item["peers"][0];
            if (peer.contains("address") && peer["address"].is_string()) out.server = peer["address"];
            if (peer.contains("port") && peer["port"].is_number_integer()) out.serverPort = peer["port"];
        }
        // Members keep the order of the document, which matters because chosenMember() falls back
        // on the first one.
        if (item.contains("outbounds") && item["outbounds"].is_array())
            for (const json& m : item["outbounds"])
                if (m.is_string()) out.members.push_back(m);
        if (item.contains("default") && item["default"].is_string()) out.defaultMember = item["default"];
        out.username = stringMember(item, "username");
        out.password = stringMember(item, "password");
        into->push_back(std::move(out));
    }
    return std::nullopt;
}

// Controls beside the program, for runs through the service (which refuses members the engine
// does not know): the object itself, or under "by_outbound" one entry per outbound tag, the
// first tag the document has choosing.
json controlsBesideProgram(const json& doc) {
    std::error_code ec;
    // The link leads to the running program itself, so the controls are found whatever the working
    // directory is.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return json();
    std::ifstream in(exe.parent_path() / "standin.json", std::ios::binary);
    if (!in) return json();
    // With exceptions turned off, broken JSON gives a discarded value. That is not an object, so
    // it is returned on the next line and readStandin() ignores it.
    json controls = json::parse(in, nullptr, false);
    // A file without "by_outbound" is itself the set of controls and applies to every document.
    if (!controls.is_object() || !controls.contains("by_outbound")) return controls;
    const json& byTag = controls["by_outbound"];
    // The loop follows the document, not the file: with outbounds "a" and "b" and entries for
    // both, the entry for "a" is used, whichever comes first in the file.
    if (byTag.is_object() && doc.contains("outbounds") && doc["outbounds"].is_array())
        for (const json& out : doc["outbounds"])
            if (out.is_object() && out.contains("tag") && out["tag"].is_string() &&
                byTag.contains(out["tag"].get<std::string>()))
                return byTag[out["tag"].get<std::string>()];
    return json();
}

void readStandin(const json& doc, StandinOptions& o) {
    // A "standin" member in the document wins outright: the file beside the program is then not
    // read, and the two are never merged.
    const json s = doc.contains("standin") ? doc["standin"] : controlsBesideProgram(doc);
    // Without controls every option keeps its default.
    if (!s.is_object()) return;
    if (s.contains("log_lines") && s["log_lines"].is_array()) o.logLines = s["log_lines"];
    if (s.contains("exit_after_ms") && s["exit_after_ms"].is_number_integer())
        o.exitAfterMs = s["exit_after_ms"].get<int64_t>();
    if (s.contains("exit_code") && s["exit_code"].is_number_integer()) o.exitCode = s["exit_code"];
    o.traffic404 = s.value("traffic_404", false);
    if (s.contains("traffic") && s["traffic"].is_object()) {
        o.upPerSecond = s["traffic"].value("up", int64_t{0});
        o.downPerSecond = s["traffic"].value("down", int64_t{0});
    }
    if (s.contains("now") && s["now"].is_object()) o.now = s["now"];
    // An empty result separates "not given" from zero. The difference matters: "traffic_end_after"
    // set to 0 ends the stream before its first line, while leaving it out sets no end.
    auto count = [&s](const char* key) -> std::optional<int64_t> {
        if (s.contains(key) && s[key].is_number_integer()) return s[key].get<int64_t>();
        return std::nullopt;
    };
    // Zero and negative intervals are ignored, because the traffic stream would otherwise send its
    // lines without a pause.
    if (auto ms = count("traffic_interval_ms"); ms && *ms > 0) o.trafficIntervalMs = *ms;
    // Entries that are not strings are dropped, and the later ones move up to take their place in
    // the sequence.
    if (s.contains("traffic_lines") && s["traffic_lines"].is_array())
        for (const json& line : s["traffic_lines"])
            if (line.is_string()) o.trafficLines.push_back(line);
    o.trafficStallAfter = count("traffic_stall_after");
    o.trafficEndAfter = count("traffic_end_after");
    if (auto status = count("traffic_status")) o.trafficStatus = static_cast<int>(*status);
    if (auto status = count("connections_status")) o.connectionsStatus = static_cast<int>(*status);
    if (s.contains("dns") && s["dns"].is_object()) o.dns = s["dns"];
    o.tunV6Fails = s.value("tun_v6_fails", false);
    if (s.contains("tun_fails_once") && s["tun_fails_once"].is_string()) o.tunFailsOnce = s["tun_fails_once"];
    if (s.contains("controller_outlives") && s["controller_outlives"].is_string())
        o.controllerOutlives = s["controller_outlives"];
    o.carryUnspoken = s.value("carry_unspoken", false);
}

void readMixed(const json& doc, EngineDocument& d) {
    if (!doc.contains("inbounds") || !doc["inbounds"].is_array()) return;
    for (const json& in : doc["inbounds"]) {
        // Each mixed inbound gets an entry of its own, unlike the tun inbounds, which readTun()
        // folds into a single set of fields.
        if (!in.is_object() || in.value("type", "") != "mixed") continue;
        MixedInboundOptions mixed;
        mixed.tag = stringMember(in, "tag");
        mixed.listen = stringMember(in, "listen");
        if (in.contains("listen_port") && in["listen_port"].is_number_integer())
            mixed.port = in["listen_port"];
        // A user object lacking a name or password is still added, with an empty string for the
        // missing part.
        if (in.contains("users") && in["users"].is_array())
            for (const json& user : in["users"])
                if (user.is_object())
                    mixed.users.push_back({stringMember(user, "username"), stringMember(user, "password")});
        d.mixedInbounds.push_back(std::move(mixed));
    }
}

// The rules are taken out of the parsed document, which is dropped next: a list's thousand
// rules were copied once for nothing.
void readRoute(json& doc, EngineDocument& d) {
    const auto route = doc.find("route");
    if (route == doc.end() || !route->is_object()) return;
    const auto rules = route->find("rules");
    // The move leaves null behind in doc, so anything else that needs the rules must read them
    // before this point or take them from d.routeRules.
    if (rules != route->end() && rules->is_array()) d.routeRules = std::move(*rules);
    d.routeFinal = stringMember(*route, "final");
}

void readTun(const json& doc, EngineDocument& d) {
    if (!doc.contains("inbounds") || !doc["inbounds"].is_array()) return;
    for (const json& in : doc["inbounds"]) {
        if (!in.is_object() || in.value("type", "") != "tun") continue;
        // The first tun inbound decides the name, and one without a tag is called "tun".
        if (d.tunTag.empty()) d.tunTag = in.contains("tag") && in["tag"].is_string() ? in["tag"] : "tun";
        // For this key its presence is enough; the value is not looked at.
        if (in.contains("inet6_address")) d.tunHasV6 = true;
        if (in.contains("address") && in["address"].is_array())
            for (const json& a : in["address"])
                if (a.is_string() && a.get<std::string>().find(':') != std::string::npos) d.tunHasV6 = true;
    }
}

// The rules and servers of "dns" that name where a query goes; everything else of it is left.
void readDns(const json& doc, EngineDocument& d) {
    if (!doc.contains("dns") || !doc["dns"].is_object()) return;
    const json& dns = doc["dns"];
    if (dns.contains("servers") && dns["servers"].is_array())
        for (const json& s : dns["servers"]) {
            if (!s.is_object()) continue;
            DnsServer server;
            server.tag = stringMember(s, "tag");
            server.type = stringMember(s, "type");
            server.server = stringMember(s, "server");
            if (s.contains("server_port") && s["server_port"].is_number_integer())
                server.serverPort = s["server_port"];
            // Servers are stored even without a tag or address. dnsQuery() checks for an empty
            // address before it asks one.
            d.dnsServers.push_back(std::move(server));
        }
    if (dns.contains("rules") && dns["rules"].is_array())
        for (const json& r : dns["rules"]) {
            // Rules that match on something else are left out, so they have no effect on which
            // server is chosen.
            if (!r.is_object() || !r.contains("domain_suffix")) continue;
            DnsRule rule;
            rule.server = stringMember(r, "server");
            const json& suffix = r["domain_suffix"];
            // The suffix may be a single string or a list of them. Both forms end up in the same
            // vector.
            if (suffix.is_string()) rule.domainSuffix.push_back(suffix);
            if (suffix.is_array())
                for (const json& one : suffix)
                    if (one.is_string()) rule.domainSuffix.push_back(one);
            d.dnsRules.push_back(std::move(rule));
        }
}

}  // namespace

// Rules are tried in document order and the first one with a matching suffix decides. The pointer
// returned leads into dnsServers and holds only while that list is unchanged.
const DnsServer* EngineDocument::dnsServerFor(const std::string& name) const {
    for (const DnsRule& rule : dnsRules)
        for (const std::string& suffix : rule.domainSuffix) {
            if (suffix.empty()) continue;
            const bool under = name.size() > suffix.size() &&
                               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                               (suffix.front() == '.' || name[name.size() - suffix.size() - 1] == '.');
            if (name != suffix && !under) continue;
            for (const DnsServer& server : dnsServers)
                if (server.tag == rule.server) return &server;
            // A matching rule whose server is unknown ends the search instead of passing on to
            // later rules. dnsQuery() then falls back on the system resolver.
            return nullptr;
        }
    return nullptr;
}

// The first of equal tags is returned, and null when there is none. The pointer leads into
// outbounds and must not be kept across a change to that list.
const Outbound* EngineDocument::find(const std::string& tag) const {
    for (const auto& o : outbounds)
        if (o.tag == tag) return &o;
    return nullptr;
}

// The controls' "now" entry comes first, then the group's own default, then its first member. The
// name is not checked against the outbounds, so callers must be ready for find() to return null.
std::string EngineDocument::chosenMember(const Outbound& group) const {
    if (standin.now.contains(group.tag) && standin.now[group.tag].is_string()) return standin.now[group.tag];
    if (!group.defaultMember.empty()) return group.defaultMember;
    return group.members.empty() ? std::string() : group.members.front();
}

LoadResult loadDocument(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("read config at " + path + ": open " + path + ": no such file or directory");
    std::stringstream text;
    // The whole file is read before parsing. An empty file gives an empty text, which
    // parseDocument() then reports as a JSON error.
    text << in.rdbuf();
    return parseDocument(text.str(), path);
}

LoadResult parseDocument(const std::string& text, const std::string& path) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        return fail("decode config at " + path + ": json: " + e.what());
    }
    if (!doc.is_object())
        return fail("decode config at " + path + ": json: cannot unmarshal " + typeName(doc) +
                    " into the options object");

    EngineDocument d;
    // Inbounds are only checked here; readTun() and readMixed() pick out the ones that are used.
    if (auto e = readList(doc, "inbounds", kInboundTypes, "inbound", path, nullptr)) return {std::nullopt, e};
    if (auto e = readList(doc, "outbounds", kOutboundTypes, "outbound", path, &d.outbounds))
        return {std::nullopt, e};
    // Endpoints are appended after the outbounds, so an outbound wins when find() meets the same
    // tag in both.
    if (auto e = readList(doc, "endpoints", kEndpointTypes, "endpoint", path, &d.outbounds))
        return {std::nullopt, e};

    if (doc.contains("log") && doc["log"].is_object()) {
        const json& log = doc["log"];
        d.logTimestamp = log.value("timestamp", false);
        d.logDisabled = log.value("disabled", false);
        if (log.contains("output") && log["output"].is_string()) d.logOutput = log["output"];
    }

    if (doc.contains("experimental") && doc["experimental"].is_object() &&
        doc["experimental"].contains("clash_api") && doc["experimental"]["clash_api"].is_object()) {
        const json& api = doc["experimental"]["clash_api"];
        std::string address = api.contains("external_controller") && api["external_controller"].is_string()
                                  ? api["external_controller"].get<std::string>()
                                  : "";
        // Without an address the controller fields keep their defaults. An address that is given
        // but cannot be split, such as "localhost" with no port, fails the whole load.
        if (!address.empty()) {
            std::string host;
            int port = 0;
            if (!splitHostPort(address, host, port))
                return fail("start service: start clash-api server: listen tcp: address " + address +
                            ": missing port in address");
            d.controllerHost = host;
            d.controllerPort = port;
        }
        if (api.contains("secret") && api["secret"].is_string()) d.secret = api["secret"];
    }
    // The controls may be chosen by outbound tag, so this needs the "outbounds" list still in doc.
    // readRoute() is the only reader that changes the tree, and it touches nothing the others use.
    readStandin(doc, d.standin);
    readTun(doc, d);
    readMixed(doc, d);
    readRoute(doc, d);
    readDns(doc, d);
    return {std::move(d), std::nullopt};
}

}  // namespace standin
