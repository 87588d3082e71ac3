#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "service/ovpn_sanitizer.h"

#include <optional>

namespace harlix::service {

namespace {

// OpenVPN runs as root here: beside the scripts, hooks, files, prompts, daemon modes and nested
// configurations, the library loaders (engine, providers, pkcs11-providers) are dropped too.
const std::set<std::string, std::less<>> kDroppedDirectives = {"script-security",
                                                               "up",
                                                               "down",
                                                               "down-pre",
                                                               "up-restart",
                                                               "route-up",
                                                               "route-pre-down",
                                                               "ipchange",
                                                               "tls-verify",
                                                               "auth-user-pass-verify",
                                                               "client-connect",
                                                               "client-disconnect",
                                                               "client-crresponse",
                                                               "learn-address",
                                                               "plugin",
                                                               "iproute",
                                                               "log",
                                                               "log-append",
                                                               "status",
                                                               "write-pid",
                                                               "writepid",
                                                               "tls-export-cert",
                                                               "ifconfig-pool-persist",
                                                               "auth-user-pass",
                                                               "http-proxy-user-pass",
                                                               "askpass",
                                                               "daemon",
                                                               "service",
                                                               "config",
                                                               "replay-persist",
                                                               "tmp-dir",
                                                               "cd",
                                                               "chroot",
                                                               "engine",
                                                               "providers",
                                                               "pkcs11-providers"};

// Key material is taken inline only; these directives with an argument name a file.
const std::set<std::string, std::less<>> kKeyFileDirectives = {
    "ca",           "capath", "cert",   "key",        "tls-auth", "tls-crypt",
    "tls-crypt-v2", "pkcs12", "secret", "crl-verify", "dh",       "extra-certs"};

// OpenVPN reads at most this many bytes of a line, the line feed included, and starts a new line
// after them; a longer line could hide a directive or a closing tag, so it is not passed on.
constexpr size_t kOpenVpnLineBytes = 255;

bool isSpace(unsigned char c) { return std::isspace(c) != 0; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The fields of a line the way OpenVPN splits them: quotes, backslash escapes, and a comment
// wherever a field would begin with # or ;.
std::vector<std::string> ovpnFields(std::string_view line) {
    enum State { Initial, Unquoted, Quoted, SingleQuoted } state = Initial;
    std::vector<std::string> fields;
    std::string cur;
    bool backslash = false;
    for (size_t i = 0; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : '\0';
        bool space = c == '\0' || isSpace(static_cast<unsigned char>(c));
        if (!backslash && c == '\\' && state != SingleQuoted) {
            backslash = true;
            continue;
        }
        bool done = false;
        bool out = false;
        if (state == Initial) {
            if (!space) {
                if (c == ';' || c == '#') break;
                if (!backslash && c == '"')
                    state = Quoted;
                else if (!backslash && c == '\'')
                    state = SingleQuoted;
                else {
                    out = true;
                    state = Unquoted;
                }
            }
        } else if (state == Unquoted) {
            if (!backslash && space)
                done = true;
            else
                out = true;
        } else if (state == Quoted) {
            if (!backslash && c == '"')
                done = true;
            else
                out = c != '\0';
        } else if (c == '\'') {
            done = true;
        } else {
            out = c != '\0';
        }
        backslash = false;
        if (out) cur += c;
        if (done) {
            fields.push_back(cur);
            cur.clear();
            state = Initial;
        }
    }
    if (state != Initial && !cur.empty()) fields.push_back(cur);
    return fields;
}

std::string directiveName(const std::vector<std::string>& fields) {
    if (fields.empty()) return {};
    std::string name = lower(fields[0]);
    if (name.rfind("--", 0) == 0) name.erase(0, 2);  // OpenVPN accepts --name in files too
    return name;
}

std::string quoted(const std::string& field) {
    std::string out = "\"";
    for (char c : field) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string rebuilt(const std::vector<std::string>& fields, size_t count) {
    std::string out = fields[0];
    for (size_t i = 1; i < count && i < fields.size(); ++i) out += " " + quoted(fields[i]);
    return out;
}

// The line to pass on for a directive line, or none to drop it.
std::optional<std::string> filterDirective(std::string_view line) {
    std::vector<std::string> fields = ovpnFields(line);
    std::string name = directiveName(fields);
    if (name.empty()) return std::string(line);
    if (name.rfind("management", 0) == 0 || kDroppedDirectives.count(name) != 0) return std::nullopt;
    if (kKeyFileDirectives.count(name) != 0 && fields.size() >= 2) {
        if (name == "dh" && fields[1] == "none") return std::string(line);
        return std::nullopt;
    }
    if (name == "http-proxy" && fields.size() > 3) {
        std::string third = lower(fields[3]);
        if (third != "auto" && third != "auto-nct") return rebuilt(fields, 3);
    }
    if (name == "socks-proxy" && fields.size() > 3) return rebuilt(fields, 3);
    return std::string(line);
}

// "<tag>" alone on its line, in the one form that OpenVPN also reads as the start of a block.
std::optional<std::string> blockOpener(std::string_view t) {
    if (t.size() < 3 || t.front() != '<' || t.back() != '>' || t[1] == '/') return std::nullopt;
    std::string_view tag = t.substr(1, t.size() - 2);
    for (unsigned char c : tag) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return std::nullopt;
    }
    return lower(tag);
}

// OpenVPN ends a block at the first line that begins with its closing tag; ending it here on any
// letter case as well only means filtering more.
bool closes(std::string_view t, const std::string& tag) {
    std::string close = "</" + tag + ">";
    return t.size() >= close.size() && lower(t.substr(0, close.size())) == close;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

}  // namespace

std::string SanitizeOvpn(std::string_view profile) {
    if (profile.size() > 2 && profile.substr(0, 3) == "\xEF\xBB\xBF") profile.remove_prefix(3);
    std::string out;
    std::string tag;  // the inline block we are in, if any
    for (std::string_view line : splitLines(profile)) {
        if (line.size() + 1 > kOpenVpnLineBytes || line.find('\0') != std::string_view::npos) continue;
        std::string_view t = trim(line);
        std::optional<std::string> keep;
        if (!tag.empty() && tag != "connection") {
            keep = std::string(line);
            if (closes(t, tag)) tag.clear();
        } else if (tag == "connection" && closes(t, tag)) {
            keep = std::string(line);
            tag.clear();
        } else if (auto opened = blockOpener(t); opened && tag.empty()) {
            keep = std::string(line);
            tag = *opened;
        } else {
            // Directive lines, also those inside a connection block, which OpenVPN reads as options.
            keep = filterDirective(line);
        }
        if (keep && keep->size() + 1 <= kOpenVpnLineBytes) out += *keep + "\n";
    }
    return out;
}

bool OvpnHasRemote(std::string_view profile) {
    for (std::string_view line : splitLines(profile)) {
        std::vector<std::string_view> fields;
        size_t i = 0;
        while (i < line.size() && fields.size() < 2) {
            while (i < line.size() && isSpace(line[i])) ++i;
            size_t start = i;
            while (i < line.size() && !isSpace(line[i])) ++i;
            if (i > start) fields.push_back(line.substr(start, i - start));
        }
        if (fields.size() >= 2 && lower(fields[0]) == "remote") return true;
    }
    return false;
}

}  // namespace harlix::service
