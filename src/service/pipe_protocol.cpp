/*
 * Turns one line of JSON into a Request and a Response into one line of JSON. ReadRequest matches
 * keys in any letter case, skips unknown ones and gives none for the whole request when a known
 * key has the wrong type. WriteResponse leaves out most fields that are empty.
 */
#include "service/pipe_protocol.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace harlix::service {

using ordered = nlohmann::ordered_json;

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 0x7f can be as plain char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A null counts as absent and leaves the field as it was.
bool readText(const ordered& v, std::string& into) {
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    into = v.get<std::string>();
    return true;
}

bool readPid(const ordered& v, std::uint32_t& into) {
    if (v.is_null()) return true;
    if (!v.is_number_unsigned() && !v.is_number_integer()) return false;
    // Unsigned values also pass is_number_integer, so this branch takes just the signed ones. -1
    // is refused here; below, 4294967295 fits and 4294967296 does not.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        std::int64_t n = v.get<std::int64_t>();
        if (n < 0 || n > 0xFFFFFFFFLL) return false;
        into = static_cast<std::uint32_t>(n);
        return true;
    }
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > 0xFFFFFFFFULL) return false;
    into = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace

std::optional<Request> ReadRequest(std::string_view line) {
    // The false turns exceptions off: bad JSON comes back as a discarded value.
    ordered doc = ordered::parse(line, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    Request r;
    // Keys that differ only in case, such as "op" and "OP", fill the same field, and the later
    // non-null one wins.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string key = lower(it.key());
        const ordered& v = it.value();
        bool ok = true;
        if (key == "op")
            ok = readText(v, r.Op);
        else if (key == "engine")
            ok = readText(v, r.Engine);
        else if (key == "config")
            ok = readText(v, r.Config);
        else if (key == "clientpid")
            ok = readPid(v, r.ClientPid);
        else if (key == "secret")
            ok = readText(v, r.Secret);
        else if (key == "mgmtpassword")
            ok = readText(v, r.MgmtPassword);
        if (!ok) return std::nullopt;
    }
    if (r.Op.empty()) return std::nullopt;
    return r;
}

std::string WriteResponse(const Response& r) {
    ordered out = ordered::object();
    out["ok"] = r.OK;
    if (!r.Error.empty()) out["error"] = r.Error;
    if (!r.Detail.empty()) out["detail"] = r.Detail;
    if (!r.Version.empty()) out["version"] = r.Version;
    if (!r.Features.empty()) {
        ordered f = ordered::object();
        for (const auto& [name, on] : r.Features) f[name] = on;  // std::map: sorted
        out["features"] = f;
    }
    if (r.Port != 0) out["port"] = r.Port;
    out["running"] = r.Running;
    if (!r.Engine.empty()) out["engine"] = r.Engine;
    // Tests for presence, not value, so an exit code of 0 is written.
    if (r.ExitCode) out["exitCode"] = *r.ExitCode;
    if (!r.Log.empty()) out["log"] = r.Log;
    // Invalid UTF-8 is replaced instead of throwing. Line feeds inside strings are escaped, so the
    // last byte is the only real one.
    return out.dump(-1, ' ', false, ordered::error_handler_t::replace) + "\n";
}

}  // namespace harlix::service
