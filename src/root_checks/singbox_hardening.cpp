#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "engine_check/engine_check.h"
#include "engine_check/go_fold.h"
#include "root_checks/singbox_hardening.h"

namespace harlix::root_checks {

namespace fs = std::filesystem;
using engine_check::goFoldName;
// Deeper documents are refused before they are parsed; every walk below is bounded by it, as the
// check's own walk is.
using engine_check::kMaxDepth;
using nlohmann::json;

namespace {

const std::set<std::string> kAllowedLogLevels = {"trace", "debug", "info", "warn", "error", "fatal", "panic"};
// Folded names. The engine runs as root: these run programs, read or write files of its choosing,
// or open sockets others can reach.
const std::set<std::string> kRefusedMembers = {
    "executable_path",  "extra_args",      "data_directory",           "torrc",
    "external_ui",      "state_directory", "external_ui_download_url", "v2ray_api",
    "dhcp_lease_files", "listen",          "relay_server_port"};
// Folded members of the document's top level and of its route.
const std::set<std::string> kRefusedTopMembers = {"services"};
const std::set<std::string> kRefusedRouteMembers = {"geoip", "geosite"};
// DNS server types whose `path` is the URL's path, not a hosts file.
const std::set<std::string> kUrlPathDnsTypes = {"https", "h3"};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string at(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}
std::string at(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

// The deepest nesting of objects and lists, counted over the bytes: nothing is built for a document
// that is too deep.
bool deeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

// Parses the document and refuses an object with two members the engine would take for one field
// (the same name, or names equal under its folding): which one it keeps is not ours to guess.
class DuplicateFinder {
public:
    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                frames_.emplace_back(false);
                break;
            case json::parse_event_t::array_start:
                frames_.emplace_back(true);
                break;
            case json::parse_event_t::key: {
                Frame& top = frames_.back();
                top.key = parsed.get<std::string>();
                auto [it, added] = top.names.emplace(goFoldName(top.key), top.key);
                if (!added && !error) {
                    error = "config member " + path() + " is given twice";
                    if (it->second != top.key) *error += " (also as " + it->second + ")";
                }
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                frames_.pop_back();
                elementDone();
                break;
            case json::parse_event_t::value:
                elementDone();
                break;
        }
        return true;
    }

    Error error;

private:
    struct Frame {
        explicit Frame(bool isList) : list(isList) {}
        bool list;
        size_t index = 0;
        std::string key;
        std::map<std::string, std::string> names;  // folded -> as first written
    };

    void elementDone() {
        if (!frames_.empty() && frames_.back().list) ++frames_.back().index;
    }
    std::string path() const {
        std::string p;
        for (const Frame& f : frames_) p = f.list ? at(p, f.index) : at(p, f.key);
        return p;
    }

    std::vector<Frame> frames_;
};

// The member the engine decodes as the field `name`. Names equal under folding were refused, so
// there is at most one.
json::iterator memberAt(json& object, const std::string& name) {
    if (!object.is_object()) return object.end();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (goFoldName(it.key()) == name) return it;
    }
    return object.end();
}

const json* member(const json& object, const std::string& name) {
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (goFoldName(it.key()) == name) return &*it;
    }
    return nullptr;
}

// Moves the member the engine reads as `name` to that spelling, so that what is checked and
// rewritten here is what the engine reads; the value, or null when there is none.
json* canonical(json& object, const std::string& name) {
    auto it = memberAt(object, name);
    if (it == object.end()) return nullptr;
    if (it.key() != name) {
        json value = std::move(*it);
        object.erase(it);
        object[name] = std::move(value);
    }
    return &object[name];
}

void eraseMember(json& object, const std::string& name) {
    auto it = memberAt(object, name);
    if (it != object.end()) object.erase(it);
}

std::string typeOf(const json& item) {
    const json* type = member(item, "type");
    return type != nullptr && type->is_string() ? type->get<std::string>() : std::string();
}

// Whole numbers come back without a fraction, as the engine's integer fields expect.
void normaliseNumbers(json& v) {
    if (v.is_object() || v.is_array()) {
        for (auto& item : v) normaliseNumbers(item);
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) v = static_cast<std::int64_t>(d);
    }
}

Error notAllowed(const std::string& where) { return "config member " + where + " is not allowed"; }

bool isZero(const json& v) { return v.is_number() && v.get<double>() == 0; }

Error refusedMember(const json& v, const std::string& where) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::string name = goFoldName(it.key());
            std::string here = at(where, it.key());
            if (kRefusedMembers.count(name) != 0 || endsWith(name, "_path") || endsWith(name, "_directory") ||
                endsWith(name, "_dir"))
                return notAllowed(here);
            // A WireGuard endpoint's port 0 is the system's pick for its own outgoing socket.
            if (name == "listen_port" && !isZero(it.value())) return notAllowed(here);
            if (Error err = refusedMember(it.value(), here)) return err;
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (Error err = refusedMember(v[i], at(where, i))) return err;
        }
    }
    return std::nullopt;
}

Error refusedTypes(json& doc) {
    for (const char* list : {"outbounds", "endpoints"}) {
        const json* items = canonical(doc, list);
        if (items == nullptr || !items->is_array()) continue;
        for (size_t i = 0; i < items->size(); ++i) {
            if (lower(typeOf((*items)[i])) == "tor") return at(list, i) + " of type tor is not allowed";
        }
    }
    json* in = canonical(doc, "inbounds");
    if (in != nullptr && !in->is_null()) {
        if (!in->is_array()) return "config member inbounds is not a list";
        int tuns = 0;
        for (size_t i = 0; i < in->size(); ++i) {
            const json& item = (*in)[i];
            if (!item.is_object() || typeOf(item) != "tun" || ++tuns > 1)
                return at("inbounds", i) + " is not allowed: only the one tun inbound is";
            // The tun listens on nothing; a listen member would be another way in.
            for (auto it = item.begin(); it != item.end(); ++it) {
                std::string name = goFoldName(it.key());
                if (name == "listen" || name == "listen_port")
                    return notAllowed(at(at("inbounds", i), it.key()));
            }
        }
    }
    return std::nullopt;
}

Error refusedPlaces(const json& doc) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (kRefusedTopMembers.count(goFoldName(it.key())) != 0) return notAllowed(it.key());
    }
    if (const json* route = member(doc, "route"); route != nullptr && route->is_object()) {
        for (auto it = route->begin(); it != route->end(); ++it) {
            if (kRefusedRouteMembers.count(goFoldName(it.key())) != 0)
                return notAllowed(at("route", it.key()));
        }
    }
    // A hosts server reads its files as root; DNS over HTTPS has a URL path of the same name.
    const json* dns = member(doc, "dns");
    const json* servers = dns != nullptr ? member(*dns, "servers") : nullptr;
    if (servers != nullptr && servers->is_array()) {
        for (size_t i = 0; i < servers->size(); ++i) {
            const json& server = (*servers)[i];
            if (!server.is_object() || kUrlPathDnsTypes.count(typeOf(server)) != 0) continue;
            for (auto it = server.begin(); it != server.end(); ++it) {
                if (goFoldName(it.key()) == "path") return notAllowed(at(at("dns.servers", i), it.key()));
            }
        }
    }
    return std::nullopt;
}

bool inside(const fs::path& file, const fs::path& folder) {
    std::string d = folder.lexically_normal().string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    if (d != "/") d += '/';
    std::string f = file.lexically_normal().string();
    return f.size() > d.size() && f.compare(0, d.size(), d) == 0;
}

Error refusedRuleSetPaths(json& doc, const std::optional<UserRules>& rules) {
    json* route = canonical(doc, "route");
    if (route == nullptr || !route->is_object()) return std::nullopt;
    json* sets = canonical(*route, "rule_set");
    if (sets == nullptr || !sets->is_array()) return std::nullopt;
    for (size_t i = 0; i < sets->size(); ++i) {
        json& item = (*sets)[i];
        const json* path = item.is_object() ? canonical(item, "path") : nullptr;
        if (path == nullptr) continue;
        std::string where = at(at("route.rule_set", i), "path");
        if (!path->is_string()) return "config member " + where + " is not a text";
        fs::path p = path->get<std::string>();
        // Both the written path and the file it leads to must stay in the user's folder, and the
        // file must be the user's own: a folder linked elsewhere cannot hand the engine (root)
        // someone else's file.
        std::error_code ec, ec2;
        bool ok = rules && p.is_absolute() && inside(p, rules->folder);
        if (ok) {
            fs::path realFile = fs::canonical(p, ec);
            fs::path realDir = fs::canonical(rules->folder, ec2);
            struct stat st {};
            ok = !ec && !ec2 && inside(realFile, realDir) && ::stat(realFile.c_str(), &st) == 0 &&
                 S_ISREG(st.st_mode) && st.st_uid == rules->owner;
        }
        if (!ok) return "config member " + where + " is not a file of the user's own in their rules folder";
    }
    return std::nullopt;
}

// The log, cache file and controller API become the service's own, whatever the member spelling.
void rewriteServiceMembers(json& doc, const std::string& cachePath, int port, const std::string& secret) {
    std::string level = "info";
    if (const json* log = member(doc, "log"); log != nullptr && log->is_object()) {
        const json* lv = member(*log, "level");
        if (lv != nullptr && lv->is_string() && kAllowedLogLevels.count(lower(*lv)) != 0) level = lower(*lv);
    }
    eraseMember(doc, "log");
    doc["log"] = json{{"level", level}, {"timestamp", true}, {"output", ""}};

    json experimental = json::object();
    if (auto ex = memberAt(doc, "experimental"); ex != doc.end()) {
        if (ex->is_object()) experimental = std::move(*ex);
        doc.erase(ex);
    }
    if (json* cf = canonical(experimental, "cache_file"); cf != nullptr && cf->is_object()) {
        eraseMember(*cf, "path");
        (*cf)["path"] = cachePath;
    }
    json clash{{"external_controller", "127.0.0.1:" + std::to_string(port)}};
    if (!secret.empty()) clash["secret"] = secret;
    eraseMember(experimental, "clash_api");
    experimental["clash_api"] = clash;
    eraseMember(experimental, "debug");  // its listen serves the Go debug pages
    doc["experimental"] = experimental;
}

}  // namespace

HardenedConfig HardenSingbox(std::string_view document, const std::string& cachePath, int port,
                             const std::string& secret, const std::optional<UserRules>& rules) {
    if (deeperThan(document, kMaxDepth))
        return {{}, "config is nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    json doc;
    DuplicateFinder duplicates;
    try {
        doc = json::parse(document, std::ref(duplicates));
    } catch (const json::exception& e) {
        return {{}, std::string("config is not JSON: ") + e.what()};
    }
    if (duplicates.error) return {{}, duplicates.error};
    if (doc.is_null() || (doc.is_object() && doc.empty())) return {{}, "config is empty"};
    if (!doc.is_object())
        return {{}, std::string("config is not JSON: the document is a JSON ") + doc.type_name()};

    rewriteServiceMembers(doc, cachePath, port, secret);

    if (Error err = refusedTypes(doc)) return {{}, err};
    if (Error err = refusedRuleSetPaths(doc, rules)) return {{}, err};
    if (Error err = refusedPlaces(doc)) return {{}, err};
    if (Error err = refusedMember(doc, "")) return {{}, err};

    normaliseNumbers(doc);
    // Members the engine does not know would fail its start, or be ignored where it decodes leniently.
    std::vector<engine_check::Problem> problems = engine_check::checkDocument(doc);
    if (!problems.empty()) return {{}, problems.front().path + ": " + problems.front().message};
    return {doc.dump(-1, ' ', false, json::error_handler_t::replace), std::nullopt};
}

}  // namespace harlix::root_checks
