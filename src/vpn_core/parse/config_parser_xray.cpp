// Xray/V2Ray outbound objects, read field by field into typed profiles.
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/json_reading.h"

namespace harlix {

using namespace jsonread;

namespace {

// The stream settings of one outbound, with the type checks every protocol shares.
struct Stream {
    // The pointers refer into the outbound given to the constructor and stay null for a block that
    // is missing. A Stream must not outlive that JSON.
    const Json* t = nullptr;
    const Json* tls = nullptr;
    const Json* reality = nullptr;
    const Json* ws = nullptr;
    const Json* grpc = nullptr;
    const Json* xh = nullptr;
    const Json* hu = nullptr;
    QString security;
    OptText headerType;

    // The blocks are looked up from the outside in, since each lookup starts from the pointer
    // found before it: streamSettings first, then tcpSettings, then its header.
    explicit Stream(const Json& o) {
        t = objectAt(&o, "streamSettings");
        const Json* tcp = objectAt(t, "tcpSettings");
        const Json* header = objectAt(tcp, "header");
        tls = objectAt(t, "tlsSettings");
        reality = objectAt(t, "realitySettings");
        ws = objectAt(t, "wsSettings");
        grpc = objectAt(t, "grpcSettings");
        xh = objectAt(t, "xhttpSettings");
        hu = objectAt(t, "httpupgradeSettings");
        // A missing value reads as "none", and the text is lower-cased so that readers can compare
        // it with lower-case words.
        security = textAt(t, "security").value_or(QStringLiteral("none")).toLower();
        headerType = textAt(header, "type");
    }

    QString network() const { return links::_netH(textAt(t, "network"), headerType); }

    // No list gives an empty result, while a value that is not a list is an error. The entries are
    // joined and sent through the routine the links use, so both forms are treated alike: ["h2",
    // "http/1.1"] goes in as "h2,http/1.1".
    QStringList alpn() const {
        const Json* list = member(tls, "alpn");
        if (!list) return {};
        if (!list->is_array()) throw ConfigFormatException("alpn is not a list");
        QStringList parts;
        for (const Json& e : *list) parts.append(textOf(&e).value_or(QString()));
        return links::_alpn(parts.join(QLatin1Char(',')));
    }

    bool insecure() const { return trueAt(tls, "allowInsecure"); }

    void applyEch(ProxyProfile& p) const {
        // Here "echConfigList" comes before "ech", the reverse of the order used for links.
        OptText value = textAt(tls, "echConfigList");
        if (!value) value = textAt(tls, "ech");
        const links::EchSettings ech = links::_echFrom(value);
        p.echConfig = ech.config;
        p.echQueryServerName = ech.queryServerName;
    }

    void applyXhttpExtra(ProxyProfile& p) const {
        // The whole xhttpSettings object is handed over. Without one a null value goes in, so the
        // three fields are assigned in both cases.
        const links::XhttpExtra extra = links::_xhttpExtra(xh ? *xh : Json());
        p.xPaddingBytes = extra.paddingBytes;
        p.headers = extra.headers;
        p.noGrpcHeader = extra.noGrpcHeader;
    }
};

// The first value present wins, even an empty one: none, "" and "/a" give "". The order of the
// list is thus the order of preference.
OptText firstText(std::initializer_list<OptText> values) {
    for (const OptText& v : values)
        if (v) return v;
    return std::nullopt;
}

// "proxy" is the tag most configurations give their one outbound; it names nothing.
QString namedTag(const Json& o, const QString& fallback) {
    const OptText tag = textAt(&o, "tag");
    if (tag && !tag->isEmpty() && *tag != QLatin1String("proxy")) return *tag;
    return fallback;
}

// Accepts a bare number or one with the unit in any case: "100" and "100Mbps" both give 100.
// Another unit, as in "1gbps", leaves letters behind and gives none.
std::optional<int> mbps(const OptText& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const int v = text->toLower().remove(QLatin1String("mbps")).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Keeps a missing number apart from a written 0, so that the caller can pick its own default.
std::optional<int> intOrNone(const Json* object, const char* key) {
    const std::optional<qint64> v = intAt(object, key);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

void readSocksOrHttp(ProxyProfile& p, const Json& o, const Json* s, const Stream& st, bool http) {
    // The server may be the first entry of a "servers" list or be written straight into the
    // settings. The user is found the same way, first in "users" and then in the server object
    // itself.
    const Json* server = firstObjectAt(s, "servers");
    if (!server) server = s;
    const Json* user = firstObjectAt(server, "users");
    if (!user) user = server;
    p.type = http ? ProxyType::http : ProxyType::socks;
    p.server = textAt(server, "address").value_or(QString());
    p.port = intAt(server, "port").value_or(http ? 80 : 1080);
    p.tag = namedTag(o, p.server);
    p.username = textAt(user, "user");
    p.password = textAt(user, "pass");
    // TLS is switched on only for HTTP; a SOCKS outbound stays without it whatever its stream
    // settings say.
    p.tls = http && st.security == QLatin1String("tls");
    p.sni = textAt(st.tls, "serverName");
    p.insecure = st.insecure();
}

void readWireGuard(ProxyProfile& p, const Json& o, const Json* s) {
    const Json* peer = firstObjectAt(s, "peers");
    // Uses the same splitter as the INI form, so an endpoint without a port gets 51820. A missing
    // endpoint goes in as empty text, comes back as an empty host and is refused on the next line.
    const auto [host, port] = ConfigParser::_splitHostPort(textAt(peer, "endpoint").value_or(QString()));
    if (host.isEmpty()) throw ConfigFormatException("wireguard outbound without endpoint host");
    p.type = ProxyType::wireguard;
    p.server = host;
    p.port = port;
    p.tag = namedTag(o, host);
    p.wgPrivateKey = textAt(s, "secretKey");
    p.wgPeerPublicKey = textAt(peer, "publicKey");
    p.wgPreSharedKey = textAt(peer, "preSharedKey");
    p.wgAddress = textListAt(s, "address");
    p.wgAllowedIps = textListAt(peer, "allowedIPs");
    // An unreadable entry becomes 0 instead of being dropped, so the later bytes keep their
    // places: "1", "x", "3" gives 1, 0, 3.
    for (const QString& r : textListAt(s, "reserved")) {
        bool ok = false;
        const int v = r.toInt(&ok);
        p.wgReserved.append(ok ? v : 0);
    }
    p.wgMtu = intOrNone(s, "mtu");
    p.wgKeepalive = intOrNone(peer, "keepAlive");
}

void readHysteria(ProxyProfile& p, const Json& o, const Json* s, const Stream& st) {
    const Json* server = firstObjectAt(s, "servers");
    if (!server) server = s;
    const Json* hysteria = objectAt(st.t, "hysteriaSettings");
    const Json* finalmask = objectAt(st.t, "finalmask");
    const Json* quic = objectAt(finalmask, "quicParams");
    const Json* hop = objectAt(quic, "udpHop");
    p.type = ProxyType::hysteria2;
    p.server = textAt(server, "address").value_or(QString());
    p.port = intAt(server, "port").value_or(443);
    p.tag = namedTag(o, p.server);
    p.password = textAt(hysteria, "auth");
    if (const Json* udp = member(finalmask, "udp"); udp && udp->is_array()) {
        for (const Json& mask : *udp) {
            // A mask with no type is skipped too, since an absent optional never equals a text.
            // The loop does not stop at a match, so the last salamander mask sets the password.
            if (!mask.is_object() || textAt(&mask, "type") != QStringLiteral("salamander")) continue;
            p.obfsPassword = textAt(member(&mask, "settings"), "password");
        }
    }
    p.upMbps = mbps(textAt(quic, "brutalUp"));
    p.downMbps = mbps(textAt(quic, "brutalDown"));
    if (hop) {
        // A missing value reads as the text "null": no range, and no interval.
        p.serverPorts = links::_hopPorts(textAt(hop, "ports").value_or(QStringLiteral("null")));
        p.hopInterval = links::_hopInterval(textAt(hop, "interval").value_or(QStringLiteral("null")));
    }
    // Set without looking at the security text, because Hysteria2 runs over QUIC, which has TLS
    // built in.
    p.tls = true;
    p.sni = textAt(st.tls, "serverName");
    p.alpn = st.alpn();
    p.insecure = st.insecure();
}

// One reader serves both protocols and reads the same members for each; only the type differs. A
// member that one of them does not use is simply absent and leaves its default.
void readVlessOrVmess(ProxyProfile& p, const Json& o, const Json* s, const Stream& st, bool vless) {
    const Json* vnext = firstObjectAt(s, "vnext");
    const Json* user = firstObjectAt(vnext, "users");
    const Json* wsHeaders = objectAt(st.ws, "headers");
    p.type = vless ? ProxyType::vless : ProxyType::vmess;
    p.server = textAt(vnext, "address").value_or(QString());
    p.port = intAt(vnext, "port").value_or(443);
    // Unlike namedTag, this keeps the tag "proxy". The address comes next, and "imported" is used
    // when both are empty.
    const QString tag = textAt(&o, "tag").value_or(QString());
    p.tag = !tag.isEmpty() ? tag : !p.server.isEmpty() ? p.server : QStringLiteral("imported");
    p.uuid = textAt(user, "id");
    p.alterId = intOrNone(user, "alterId").value_or(0);
    p.vmessSecurity = textAt(user, "security");
    p.flow = textAt(user, "flow").value_or(QString());
    p.encryption = links::_vlessEnc(textAt(user, "encryption"));
    p.network = st.network();
    // The choice follows which settings block holds a path, not the network name: WebSocket first,
    // then HTTP upgrade, then xhttp. The host goes by the same order, but for WebSocket it is the
    // "Host" entry among the headers.
    p.path = firstText({textAt(st.ws, "path"), textAt(st.hu, "path"), textAt(st.xh, "path")});
    p.host = firstText({textAt(wsHeaders, "Host"), textAt(st.hu, "host"), textAt(st.xh, "host")});
    p.serviceName = textAt(st.grpc, "serviceName");
    p.xhttpMode = textAt(st.xh, "mode");
    p.tls = st.security == QLatin1String("tls") || st.security == QLatin1String("reality");
    // The TLS block is asked before the reality block, so its server name wins when both have one;
    // the fingerprint follows the same rule.
    p.sni = firstText({textAt(st.tls, "serverName"), textAt(st.reality, "serverName")});
    p.alpn = st.alpn();
    p.fingerprint = firstText({textAt(st.tls, "fingerprint"), textAt(st.reality, "fingerprint")});
    p.insecure = st.insecure();
    p.realityPublicKey = textAt(st.reality, "publicKey");
    p.realityShortId = textAt(st.reality, "shortId");
    p.realitySpiderX = textAt(st.reality, "spiderX");
    st.applyXhttpExtra(p);
    st.applyEch(p);
}

void readTrojan(ProxyProfile& p, const Json* s, const Stream& st) {
    const Json* server = firstObjectAt(s, "servers");
    const Json* wsHeaders = objectAt(st.ws, "headers");
    p.type = ProxyType::trojan;
    p.server = textAt(server, "address").value_or(QString());
    p.port = intAt(server, "port").value_or(443);
    // The outbound's own tag is not read for Trojan; the address names the profile.
    p.tag = !p.server.isEmpty() ? p.server : QStringLiteral("imported");
    p.password = textAt(server, "password");
    p.network = st.network();
    p.path = textAt(st.ws, "path");
    p.host = textAt(wsHeaders, "Host");
    p.serviceName = textAt(st.grpc, "serviceName");
    // Any security other than "none" counts as TLS, but a missing one already reads as "none" in
    // Stream. So TLS is off by default here, while a Trojan link has it on.
    p.tls = st.security != QLatin1String("none");
    p.sni = textAt(st.tls, "serverName");
    p.alpn = st.alpn();
    p.fingerprint = textAt(st.tls, "fingerprint");
    p.insecure = st.insecure();
    st.applyXhttpExtra(p);
    st.applyEch(p);
}

void readShadowsocks(ProxyProfile& p, const Json* s) {
    const Json* server = firstObjectAt(s, "servers");
    // Takes the flat form as well, with address, port, method and password straight in the
    // settings.
    if (!server) server = s;
    p.type = ProxyType::shadowsocks;
    p.server = textAt(server, "address").value_or(QString());
    p.port = intAt(server, "port").value_or(443);
    p.tag = !p.server.isEmpty() ? p.server : QStringLiteral("imported");
    p.method = textAt(server, "method");
    p.password = textAt(server, "password");
}

}  // namespace

// Picks the reader by the lower-cased protocol name. An unknown protocol gives none, so a caller
// can pass over it, while bad values in a known one can throw from the readers.
std::optional<ProxyProfile> ConfigParser::_v2rayOutbound(const Json& o, const QString& raw) {
    const QString protocol = textAt(&o, "protocol").value_or(QString()).toLower();
    const Json* s = objectAt(&o, "settings");
    // Built before the protocol is known, and holds pointers into o, which stays alive for the
    // whole call.
    const Stream st(o);

    ProxyProfile p;
    if (protocol == QLatin1String("socks") || protocol == QLatin1String("http"))
        readSocksOrHttp(p, o, s, st, protocol == QLatin1String("http"));
    else if (protocol == QLatin1String("wireguard"))
        readWireGuard(p, o, s);
    else if (protocol == QLatin1String("hysteria"))
        readHysteria(p, o, s, st);
    else if (protocol == QLatin1String("vless") || protocol == QLatin1String("vmess"))
        readVlessOrVmess(p, o, s, st, protocol == QLatin1String("vless"));
    else if (protocol == QLatin1String("trojan"))
        readTrojan(p, s, st);
    else if (protocol == QLatin1String("shadowsocks"))
        readShadowsocks(p, s);
    else
        return std::nullopt;
    // Set once here for all readers, so a new reader need not fill raw or hasName itself.
    p.raw = raw;
    p.hasName = true;
    return p;
}

}  // namespace harlix
