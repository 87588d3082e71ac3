#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "service/config_hardening.h"

namespace harlix::service {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::set<std::string> kAllowedLogLevels = {"trace", "debug", "info", "warn", "error", "fatal", "panic"};
const std::set<std::string> kRefusedMembers = {"executable_path", "extra_args", "data_directory", "torrc",
                                               "external_ui"};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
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

Error refusedMember(const json& v, const std::string& where) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            std::string at = where.empty() ? key : where + "." + key;
            if (kRefusedMembers.count(key) != 0 || endsWith(key, "_path"))
                return "config member " + at + " is not allowed";
            if (Error err = refusedMember(it.value(), at)) return err;
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (Error err = refusedMember(v[i], where + "[" + std::to_string(i) + "]")) return err;
        }
    }
    return std::nullopt;
}

Error refusedTypes(const json& doc) {
    for (const char* list : {"outbounds", "endpoints"}) {
        auto it = doc.find(list);
        if (it == doc.end() || !it->is_array()) continue;
        for (size_t i = 0; i < it->size(); ++i) {
            const json& item = (*it)[i];
            if (item.is_object() && item.value("type", json()).is_string() && lower(item["type"]) == "tor")
                return std::string(list) + "[" + std::to_string(i) + "] of type tor is not allowed";
        }
    }
    auto in = doc.find("inbounds");
    if (in != doc.end() && !in->is_null()) {
        if (!in->is_array()) return "config member inbounds is not a list";
        int tuns = 0;
        for (size_t i = 0; i < in->size(); ++i) {
            const json& item = (*in)[i];
            bool tun = item.is_object() && item.value("type", json()).is_string() && item["type"] == "tun";
            if (!tun || ++tuns > 1)
                return "inbounds[" + std::to_string(i) + "] is not allowed: only the one tun inbound is";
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

Error refusedRuleSetPaths(const json& doc, const std::optional<UserRules>& rules) {
    auto route = doc.find("route");
    if (route == doc.end() || !route->is_object()) return std::nullopt;
    auto sets = route->find("rule_set");
    if (sets == route->end() || !sets->is_array()) return std::nullopt;
    for (size_t i = 0; i < sets->size(); ++i) {
        const json& item = (*sets)[i];
        if (!item.is_object() || !item.contains("path")) continue;
        std::string where = "route.rule_set[" + std::to_string(i) + "].path";
        const json& path = item["path"];
        if (!path.is_string()) return "config member " + where + " is not a text";
        fs::path p = path.get<std::string>();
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

}  // namespace

HardenedConfig HardenSingbox(std::string_view document, const std::string& cachePath, int port,
                             const std::string& secret, const std::optional<UserRules>& rules) {
    json doc;
    try {
        doc = json::parse(document);
    } catch (const json::exception& e) {
        return {{}, std::string("config is not JSON: ") + e.what()};
    }
    if (doc.is_null() || (doc.is_object() && doc.empty())) return {{}, "config is empty"};
    if (!doc.is_object())
        return {{}, std::string("config is not JSON: the document is a JSON ") + doc.type_name()};

    std::string level = "info";
    if (auto log = doc.find("log"); log != doc.end() && log->is_object()) {
        auto lv = log->find("level");
        if (lv != log->end() && lv->is_string() && kAllowedLogLevels.count(lower(*lv)) != 0)
            level = lower(*lv);
    }
    doc["log"] = json{{"level", level}, {"timestamp", true}, {"output", ""}};

    json experimental = json::object();
    if (auto ex = doc.find("experimental"); ex != doc.end() && ex->is_object()) experimental = *ex;
    if (auto cf = experimental.find("cache_file"); cf != experimental.end() && cf->is_object())
        (*cf)["path"] = cachePath;
    json clash{{"external_controller", "127.0.0.1:" + std::to_string(port)}};
    if (!secret.empty()) clash["secret"] = secret;
    experimental["clash_api"] = clash;
    experimental.erase("debug");
    doc["experimental"] = experimental;

    if (Error err = refusedTypes(doc)) return {{}, err};
    if (Error err = refusedRuleSetPaths(doc, rules)) return {{}, err};
    if (Error err = refusedMember(doc, "")) return {{}, err};

    normaliseNumbers(doc);
    return {doc.dump(-1, ' ', false, json::error_handler_t::replace), std::nullopt};
}

}  // namespace harlix::service
