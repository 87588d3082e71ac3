#include "service/ovpn_allow_list.h"

#include <algorithm>
#include <cctype>

namespace harlix::service {

namespace {

// How a kept directive's arguments are treated.
enum class Args {
    Any,         // addresses, numbers, cipher names, flags: nothing OpenVPN opens
    Dev,         // a tun device only
    DevType,     // "tun" only
    NoFile,      // auth-user-pass: the bare form; a file argument is left out
    HttpProxy,   // host port, then "auto"/"auto-nct" and a method; a credentials file is left out
    SocksProxy,  // host port; a credentials file is left out
    InlineOnly,  // key material: kept as an inline block, dropped with a file argument
};

struct Rule {
    std::string_view name;
    Args args;
    bool connection;  // OpenVPN also takes it inside a <connection> block
};

// What a client run by the service as root may keep. Not here, so dropped: scripts and their
// security level, plug-ins, providers and engines, files and folders of any kind (logs, status,
// pid, key files, config, chroot, cd, tmp-dir, dev-node), listeners (lport, local, bind,
// port-share, management), server and one-shot modes (genkey, show-*, test-crypto, mktun,
// rmtun), daemon and inetd, user/group, setenv and setenv-safe (only read by scripts),
// ignore-unknown-option. lport is out: a fixed local port is a listener a client never needs,
// and nobind or an ephemeral port serve every profile.
constexpr Rule kRules[] = {
    // the server and the way there
    {"remote", Args::Any, true},
    {"remote-random", Args::Any, false},
    {"remote-random-hostname", Args::Any, false},
    {"proto", Args::Any, true},
    {"port", Args::Any, true},
    {"rport", Args::Any, true},
    {"nobind", Args::Any, true},
    {"float", Args::Any, true},
    {"connect-retry", Args::Any, true},
    {"connect-retry-max", Args::Any, true},
    {"connect-timeout", Args::Any, true},
    {"server-poll-timeout", Args::Any, true},
    {"resolv-retry", Args::Any, false},
    {"explicit-exit-notify", Args::Any, true},
    {"http-proxy", Args::HttpProxy, true},
    {"http-proxy-option", Args::Any, true},
    {"socks-proxy", Args::SocksProxy, true},
    // client mode and the device
    {"client", Args::Any, false},
    {"pull", Args::Any, false},
    {"tls-client", Args::Any, false},
    {"dev", Args::Dev, false},
    {"dev-type", Args::DevType, false},
    {"topology", Args::Any, false},
    {"persist-key", Args::Any, false},
    {"persist-tun", Args::Any, false},
    // ciphers and TLS
    {"cipher", Args::Any, false},
    {"data-ciphers", Args::Any, false},
    {"data-ciphers-fallback", Args::Any, false},
    {"ncp-ciphers", Args::Any, false},
    {"auth", Args::Any, false},
    {"tls-version-min", Args::Any, false},
    {"tls-version-max", Args::Any, false},
    {"tls-cipher", Args::Any, false},
    {"tls-ciphersuites", Args::Any, false},
    {"tls-groups", Args::Any, false},
    {"tls-cert-profile", Args::Any, false},
    {"ecdh-curve", Args::Any, false},
    {"remote-cert-tls", Args::Any, false},
    {"remote-cert-ku", Args::Any, false},
    {"remote-cert-eku", Args::Any, false},
    {"verify-x509-name", Args::Any, false},
    {"peer-fingerprint", Args::Any, false},
    {"key-direction", Args::Any, true},
    {"tls-timeout", Args::Any, false},
    {"hand-window", Args::Any, false},
    {"tran-window", Args::Any, false},
    {"reneg-sec", Args::Any, false},
    {"reneg-bytes", Args::Any, false},
    {"reneg-pkts", Args::Any, false},
    {"replay-window", Args::Any, false},
    {"mute-replay-warnings", Args::Any, false},
    // key material, inline only
    {"ca", Args::InlineOnly, false},
    {"cert", Args::InlineOnly, false},
    {"key", Args::InlineOnly, false},
    {"extra-certs", Args::InlineOnly, false},
    {"pkcs12", Args::InlineOnly, false},
    {"tls-auth", Args::InlineOnly, true},
    {"tls-crypt", Args::InlineOnly, true},
    {"tls-crypt-v2", Args::InlineOnly, true},
    // credentials, asked for over the management interface or given inline
    {"auth-user-pass", Args::NoFile, false},
    {"auth-nocache", Args::Any, false},
    {"auth-retry", Args::Any, false},
    {"static-challenge", Args::Any, false},
    // routes and DNS
    {"route", Args::Any, false},
    {"route-ipv6", Args::Any, false},
    {"route-gateway", Args::Any, false},
    {"route-ipv6-gateway", Args::Any, false},
    {"route-metric", Args::Any, false},
    {"route-delay", Args::Any, false},
    {"route-nopull", Args::Any, false},
    {"redirect-gateway", Args::Any, false},
    {"redirect-private", Args::Any, false},
    {"block-ipv6", Args::Any, false},
    {"pull-filter", Args::Any, false},
    {"dhcp-option", Args::Any, false},
    {"dns", Args::Any, false},
    // timers
    {"keepalive", Args::Any, false},
    {"ping", Args::Any, false},
    {"ping-restart", Args::Any, false},
    {"ping-exit", Args::Any, false},
    {"ping-timer-rem", Args::Any, false},
    // sizes
    {"tun-mtu", Args::Any, true},
    {"tun-mtu-extra", Args::Any, true},
    {"link-mtu", Args::Any, true},
    {"mtu-disc", Args::Any, true},
    {"mssfix", Args::Any, true},
    {"fragment", Args::Any, true},
    {"sndbuf", Args::Any, false},
    {"rcvbuf", Args::Any, false},
    {"txqueuelen", Args::Any, false},
    // compression as the server has it
    {"comp-lzo", Args::Any, false},
    {"compress", Args::Any, false},
    {"allow-compression", Args::Any, false},
    // output
    {"verb", Args::Any, false},
    {"mute", Args::Any, false},
};

// Inline blocks: key material and the credentials the app embeds; a <connection> block is read
// again line by line.
constexpr std::string_view kBlocks[] = {
    "ca",        "cert",      "key",          "extra-certs",    "pkcs12",
    "tls-auth",  "tls-crypt", "tls-crypt-v2", "auth-user-pass", "peer-fingerprint",
    "connection"};
constexpr std::string_view kConnectionBlocks[] = {"tls-auth", "tls-crypt", "tls-crypt-v2"};

const Rule* ruleFor(std::string_view name) {
    for (const Rule& r : kRules) {
        if (r.name == name) return &r;  // letter case counts, as in OpenVPN
    }
    return nullptr;
}

bool plainInterfaceName(const std::string& s) {
    if (s.empty() || s.size() > 15) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
    });
}

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> OvpnEffectiveFields(const std::vector<std::string>& fields) {
    if (fields.size() >= 3 && fields[0] == "setenv" && fields[1] == "opt")
        return std::vector<std::string>(fields.begin() + 2, fields.end());
    return fields;
}

std::string OvpnShownName(std::string_view name) {
    std::string out;
    for (unsigned char c : name.substr(0, 40)) {
        bool ok =
            std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '<' || c == '>' || c == '/';
        out += ok ? static_cast<char>(c) : '?';
    }
    if (name.size() > 40) out += "...";
    if (out.empty()) out = "\"\"";
    return out;
}

OvpnVerdict JudgeOvpnDirective(const std::vector<std::string>& fields, OvpnScope scope, bool devTypeTun) {
    if (fields.empty()) return {std::nullopt, "dropped an empty directive"};
    bool viaSetenv = fields.size() >= 2 && fields[0] == "setenv" && fields[1] == "opt";
    if (viaSetenv && fields.size() < 3) return {std::nullopt, "dropped setenv opt"};
    std::vector<std::string> d = OvpnEffectiveFields(fields);
    const std::string name = d[0];
    const std::string shown = OvpnShownName(name);
    const Rule* rule = ruleFor(name);
    if (rule == nullptr) return {std::nullopt, "dropped " + shown};
    if (scope == OvpnScope::Connection && !rule->connection)
        return {std::nullopt, "dropped " + shown + " inside <connection>"};

    std::string note;
    switch (rule->args) {
        case Args::Any:
            break;
        case Args::Dev: {
            bool tun = d.size() == 2 && plainInterfaceName(d[1]) &&
                       (startsWith(d[1], "tun") ||
                        (devTypeTun && !startsWith(d[1], "tap") && !startsWith(d[1], "null")));
            if (!tun)
                return {std::nullopt,
                        "dropped dev " + OvpnShownName(d.size() > 1 ? d[1] : "") + " (tun only)"};
            break;
        }
        case Args::DevType:
            if (d.size() != 2 || d[1] != "tun")
                return {std::nullopt,
                        "dropped dev-type " + OvpnShownName(d.size() > 1 ? d[1] : "") + " (tun only)"};
            break;
        case Args::NoFile:
            if (d.size() > 1) {
                d.resize(1);
                note = "kept " + shown + " without its file";
            }
            break;
        case Args::HttpProxy:
            if (d.size() > 3 && d[3] != "auto" && d[3] != "auto-nct") {
                d.resize(3);
                note = "kept " + shown + " without its credentials file";
            }
            break;
        case Args::SocksProxy:
            if (d.size() > 3) {
                d.resize(3);
                note = "kept " + shown + " without its credentials file";
            }
            break;
        case Args::InlineOnly:
            return {std::nullopt, "dropped " + shown + " with a file (inline blocks only)"};
    }
    if (viaSetenv) d.insert(d.begin(), {"setenv", "opt"});
    return {std::move(d), std::move(note)};
}

bool OvpnBlockAllowed(std::string_view name, OvpnScope scope) {
    if (scope == OvpnScope::Connection)
        return std::find(std::begin(kConnectionBlocks), std::end(kConnectionBlocks), name) !=
               std::end(kConnectionBlocks);
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

}  // namespace harlix::service
