#include "vpn_core/build/singbox_outbounds.h"

#include "vpn_core/build/singbox_outbound_json.h"

#include <QRegularExpression>

namespace harlix {

const QString SingBoxOutbounds::kWireGuardError = QStringLiteral(
    "WireGuard must be emitted via toSingBoxEndpoint() into the config's `endpoints` array, not as an "
    "outbound.");
const QString SingBoxOutbounds::kDnsError = QStringLiteral(
    "A DNS-only entry has no outbound: build its tunnel with SingBoxBuilder.buildDnsOnly(), and exclude it "
    "from best-server / ping outbound lists.");
const QString SingBoxOutbounds::kOpenVpnError = QStringLiteral(
    "OpenVPN has no sing-box outbound: route this profile to the native OpenVPN core instead (see "
    "ProxyProfile.isOpenVpn / ovpnConfigText).");

namespace {

std::string u8(const QString& s) { return sbjson::text(s); }

bool filled(const OptText& t) { return t && !t->isEmpty(); }

std::string textOr(const OptText& t, const char* fallback) {
    return filled(t) ? u8(*t) : std::string(fallback);
}

Json textList(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(u8(s));
    return out;
}

// The head every built outbound starts with.
Json head(const char* type, const QString& tag, const ProxyProfile& p) {
    Json o = sbjson::object();
    o["type"] = type;
    o["tag"] = u8(tag);
    o["server"] = u8(p.server);
    o["server_port"] = p.port;
    return o;
}

void putIf(Json& o, const char* key, const OptText& t) {
    if (filled(t)) o[key] = u8(*t);
}

void putIf(Json& o, const char* key, const QString& t) {
    if (!t.isEmpty()) o[key] = u8(t);
}

void putIf(Json& o, const char* key, std::optional<Json>&& value) {
    if (value) o[key] = std::move(*value);
}

// Shared by Hysteria and Hysteria 2: the interval only means something with ranges to hop over.
void putHopping(Json& o, const ProxyProfile& p) {
    if (p.serverPorts.isEmpty()) return;
    o["server_ports"] = textList(p.serverPorts);
    o["hop_interval"] = textOr(p.hopInterval, "30s");
}

}  // namespace

bool SingBoxOutbounds::isPlainWireGuard(const ProxyProfile& p) {
    return p.type == ProxyType::wireguard && !p.rawOutbound;
}

bool SingBoxOutbounds::_isReality(const ProxyProfile& p) {
    return filled(p.realityPublicKey) || filled(p.realityShortId);
}

std::optional<Json> SingBoxOutbounds::_ech(const ProxyProfile& p) {
    const QString config = p.echConfig.value_or(QString()).trimmed();
    const QString queryName = p.echQueryServerName.value_or(QString()).trimmed();
    if (config.isEmpty() && queryName.isEmpty()) return std::nullopt;
    Json ech = sbjson::object();
    ech["enabled"] = true;
    if (!config.isEmpty()) {
        Json lines = Json::array();
        lines.push_back("-----BEGIN ECH CONFIGS-----");
        for (qsizetype at = 0; at < config.size(); at += 64) lines.push_back(u8(config.mid(at, 64)));
        lines.push_back("-----END ECH CONFIGS-----");
        ech["config"] = std::move(lines);
    } else {
        ech["query_server_name"] = u8(queryName);
    }
    return ech;
}

std::optional<Json> SingBoxOutbounds::_tls(const ProxyProfile& p, bool fragment) {
    const bool reality = _isReality(p);
    if (!p.tls && !reality) return std::nullopt;
    Json tls = sbjson::object();
    tls["enabled"] = true;
    putIf(tls, "server_name", p.sni);
    if (p.insecure) tls["insecure"] = true;
    if (!p.alpn.isEmpty()) tls["alpn"] = textList(p.alpn);
    if (fragment || p.tlsFragment) tls["fragment"] = true;
    if (!reality) putIf(tls, "ech", _ech(p));
    if (filled(p.fingerprint)) {
        tls["utls"] = Json{{"enabled", true}, {"fingerprint", u8(*p.fingerprint)}};
    } else if (reality) {
        tls["utls"] = Json{{"enabled", true}, {"fingerprint", "chrome"}};
    }
    if (reality) {
        Json r = sbjson::object();
        r["enabled"] = true;
        putIf(r, "public_key", p.realityPublicKey);
        putIf(r, "short_id", p.realityShortId);
        tls["reality"] = std::move(r);
    }
    return tls;
}

Json SingBoxOutbounds::_basicTls(const ProxyProfile& p, const QStringList& defaultAlpn) {
    Json tls = sbjson::object();
    tls["enabled"] = true;
    putIf(tls, "server_name", p.sni);
    if (p.insecure) tls["insecure"] = true;
    if (!p.alpn.isEmpty()) {
        tls["alpn"] = textList(p.alpn);
    } else if (!defaultAlpn.isEmpty()) {
        tls["alpn"] = textList(defaultAlpn);
    }
    return tls;
}

std::optional<Json> SingBoxOutbounds::_transport(const ProxyProfile& p) {
    const QString& n = p.network;
    Json t = sbjson::object();
    if (n == u"ws") {
        t["type"] = "ws";
        putIf(t, "path", p.path);
        if (filled(p.host)) t["headers"] = Json{{"Host", u8(*p.host)}};
    } else if (n == u"httpupgrade") {
        t["type"] = "httpupgrade";
        putIf(t, "path", p.path);
        putIf(t, "host", p.host);
    } else if (n == u"grpc") {
        t["type"] = "grpc";
        putIf(t, "service_name", p.serviceName);
    } else if (n == u"http") {
        t["type"] = "http";
        if (filled(p.host)) t["host"] = Json::array({u8(*p.host)});
        putIf(t, "path", p.path);
    } else if (n == u"xhttp") {
        t["type"] = "xhttp";
        putIf(t, "path", p.path);
        putIf(t, "host", p.host);
        putIf(t, "mode", p.xhttpMode);
        if (!p.headers.empty()) {
            Json h = sbjson::object();
            for (const auto& [k, v] : p.headers) h[u8(k)] = u8(v);
            t["headers"] = std::move(h);
        }
        putIf(t, "x_padding_bytes", p.xPaddingBytes);
        if (p.noGrpcHeader) t["no_grpc_header"] = true;
    } else {
        return std::nullopt;
    }
    return t;
}

Json SingBoxOutbounds::_multiplex(const QString& protocol) {
    const bool known = protocol == u"h2mux" || protocol == u"smux" || protocol == u"yamux";
    Json m = sbjson::object();
    m["enabled"] = true;
    m["protocol"] = known ? u8(protocol) : std::string("h2mux");
    m["max_streams"] = 8;
    return m;
}

void SingBoxOutbounds::_retagDetour(Json& object, const std::string& tag) {
    if (!object.is_object()) return;
    auto it = object.find("detour");
    if (it == object.end() || !it->is_string()) return;
    const std::string& detour = it->get_ref<const std::string&>();
    if (detour.rfind("_d", 0) == 0) *it = tag + detour;
}

Json SingBoxOutbounds::_dnstt(const ProxyProfile& p, const QString& tag) {
    Json o = sbjson::object();
    const bool ss = p.dnsttBackend.value_or(QString()) == u"shadowsocks";
    o["type"] = ss ? "shadowsocks" : "socks";
    o["tag"] = u8(tag);
    // The address is a placeholder: the tunnel behind the detour carries the stream to the backend.
    o["server"] = "127.0.0.1";
    o["server_port"] = 1;
    o["detour"] = u8(tag) + "_dt";
    if (ss) {
        o["method"] = textOr(p.method, "chacha20-ietf-poly1305");
        o["password"] = textOr(p.password, "");
    } else {
        putIf(o, "username", p.dnsttUser);
        putIf(o, "password", p.password);
    }
    return o;
}

SingBoxResult SingBoxOutbounds::toSingBoxOutbound(const ProxyProfile& p, const QString& tag,
                                                  const OutboundOptions& options) {
    if (p.rawOutbound) {
        Json copy = *p.rawOutbound;
        if (!copy.is_object()) copy = sbjson::object();
        copy.get_ref<Json::object_t&>().reserve(copy.size() + 1);
        copy["tag"] = u8(tag);
        _retagDetour(copy, u8(tag));
        return SingBoxResult::of(std::move(copy));
    }

    std::optional<Json> transport = _transport(p);
    std::optional<Json> tls = _tls(p, options.fragment);
    std::optional<Json> mux;
    if (options.mux) mux = _multiplex(options.muxProtocol);

    Json o;
    switch (p.type) {
        case ProxyType::vless:
            o = head("vless", tag, p);
            o["uuid"] = textOr(p.uuid, "");
            putIf(o, "flow", p.flow);
            putIf(o, "encryption", p.encryption);
            o["packet_encoding"] = "xudp";
            putIf(o, "tls", std::move(tls));
            putIf(o, "transport", std::move(transport));
            putIf(o, "multiplex", std::move(mux));
            break;
        case ProxyType::vmess:
            o = head("vmess", tag, p);
            o["uuid"] = textOr(p.uuid, "");
            o["security"] = textOr(p.vmessSecurity, "auto");
            o["alter_id"] = p.alterId;
            putIf(o, "tls", std::move(tls));
            putIf(o, "transport", std::move(transport));
            putIf(o, "multiplex", std::move(mux));
            break;
        case ProxyType::trojan:
            o = head("trojan", tag, p);
            o["password"] = textOr(p.password, "");
            if (tls) {
                o["tls"] = std::move(*tls);
            } else {
                // Trojan always runs over TLS, so a link without the flag still gets the basic
                // object; unlike _basicTls it keeps an empty server name and never adds an ALPN.
                Json plain = sbjson::object();
                plain["enabled"] = true;
                if (p.sni) plain["server_name"] = u8(*p.sni);
                if (p.insecure) plain["insecure"] = true;
                o["tls"] = std::move(plain);
            }
            putIf(o, "transport", std::move(transport));
            putIf(o, "multiplex", std::move(mux));
            break;
        case ProxyType::shadowsocks:
            o = head("shadowsocks", tag, p);
            o["method"] = textOr(p.method, "aes-128-gcm");
            o["password"] = textOr(p.password, "");
            putIf(o, "plugin", p.plugin);
            if (filled(p.plugin) && filled(p.pluginOpts)) o["plugin_opts"] = u8(*p.pluginOpts);
            putIf(o, "multiplex", std::move(mux));
            break;
        case ProxyType::wireguard:
            return SingBoxResult::failure(kWireGuardError);
        case ProxyType::hysteria2:
            o = head("hysteria2", tag, p);
            putHopping(o, p);
            o["password"] = textOr(p.password, "");
            if (p.upMbps) o["up_mbps"] = *p.upMbps;
            if (p.downMbps) o["down_mbps"] = *p.downMbps;
            if (filled(p.obfsPassword))
                o["obfs"] = Json{{"type", "salamander"}, {"password", u8(*p.obfsPassword)}};
            o["tls"] = tls ? std::move(*tls) : _basicTls(p, {});
            break;
        case ProxyType::tuic:
            o = head("tuic", tag, p);
            o["uuid"] = textOr(p.uuid, "");
            o["password"] = textOr(p.password, "");
            putIf(o, "congestion_control", p.congestionControl);
            putIf(o, "udp_relay_mode", p.udpRelayMode);
            if (p.zeroRttHandshake) o["zero_rtt_handshake"] = true;
            putIf(o, "heartbeat", p.heartbeat);
            o["tls"] = tls ? std::move(*tls) : _basicTls(p, {});
            break;
        case ProxyType::anytls:
            o = head("anytls", tag, p);
            o["password"] = textOr(p.password, "");
            o["tls"] = tls ? std::move(*tls) : _basicTls(p, {});
            // No multiplex: the engine's AnyTLS outbound has no such member and would refuse the document.
            break;
        case ProxyType::socks:
            o = head("socks", tag, p);
            o["version"] = textOr(p.socksVersion, "5");
            putIf(o, "username", p.username);
            putIf(o, "password", p.password);
            break;
        case ProxyType::http:
            o = head("http", tag, p);
            putIf(o, "username", p.username);
            putIf(o, "password", p.password);
            putIf(o, "tls", std::move(tls));
            break;
        case ProxyType::ssh: {
            o = head("ssh", tag, p);
            o["user"] = textOr(p.username, "root");
            putIf(o, "password", p.password);
            const QString key = p.sshPrivateKey.value_or(QString()).trimmed();
            if (!key.isEmpty()) {
                static const QRegularExpression& lineBreak = *new QRegularExpression(QStringLiteral("\r?\n"));
                Json lines = Json::array();
                for (const QString& line : key.split(lineBreak, Qt::SkipEmptyParts))
                    lines.push_back(u8(line));
                o["private_key"] = std::move(lines);
            }
            putIf(o, "private_key_passphrase", p.sshKeyPassphrase);
            if (!p.sshHostKeys.isEmpty()) o["host_key"] = textList(p.sshHostKeys);
            break;
        }
        case ProxyType::hysteria:
            o = head("hysteria", tag, p);
            putHopping(o, p);
            o["up_mbps"] = p.upMbps.value_or(10);
            o["down_mbps"] = p.downMbps.value_or(50);
            putIf(o, "auth_str", p.authStr);
            putIf(o, "obfs", p.obfs);
            o["tls"] = tls ? std::move(*tls) : _basicTls(p, {QStringLiteral("hysteria")});
            break;
        case ProxyType::raw:
            o = sbjson::object();
            o["type"] = "direct";
            o["tag"] = u8(tag);
            break;
        case ProxyType::dns:
            return SingBoxResult::failure(kDnsError);
        case ProxyType::openvpn:
            return SingBoxResult::failure(kOpenVpnError);
        case ProxyType::dnstt:
            o = _dnstt(p, tag);
            break;
    }
    return SingBoxResult::of(std::move(o));
}

std::vector<Json> SingBoxOutbounds::toSingBoxSupportOutbounds(const ProxyProfile& p, const QString& tag) {
    std::vector<Json> out;
    const std::string prefix = u8(tag);
    if (!p.supportOutbounds.empty()) {
        out.reserve(p.supportOutbounds.size());
        for (const Json& member : p.supportOutbounds) {
            Json copy = member.is_object() ? member : sbjson::object();
            copy.get_ref<Json::object_t&>().reserve(copy.size() + 1);
            auto it = copy.find("tag");
            const std::string own =
                it != copy.end() && it->is_string() ? it->get<std::string>() : std::string();
            copy["tag"] = prefix + own;
            _retagDetour(copy, prefix);
            out.push_back(std::move(copy));
        }
        return out;
    }
    if (p.type == ProxyType::dnstt) {
        Json t = sbjson::object();
        t["type"] = "dnstt";
        t["tag"] = prefix + "_dt";
        t["domain"] = u8(p.server);
        t["public_key"] = textOr(p.dnsttPublicKey, "");
        t["resolvers"] =
            textList(p.dnsttResolvers.isEmpty() ? DnsTunnelResolvers::current() : p.dnsttResolvers);
        out.push_back(std::move(t));
    }
    return out;
}

QString SingBoxOutbounds::_asPrefix(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty() || a.contains(QLatin1Char('/'))) return a;
    return a + (a.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32"));
}

void SingBoxOutbounds::_awgFields(const ProxyProfile& p, Json& endpoint) {
    static const QStringList numeric = {QStringLiteral("jc"), QStringLiteral("jmin"), QStringLiteral("jmax"),
                                        QStringLiteral("s1"), QStringLiteral("s2"),   QStringLiteral("s3"),
                                        QStringLiteral("s4")};
    static const QRegularExpression& textual = *new QRegularExpression(QStringLiteral("^(h[1-4]|i[1-5])$"));
    for (const auto& [key, raw] : p.awgParams) {
        const QString value = raw.trimmed();
        if (value.isEmpty()) continue;
        if (numeric.contains(key)) {
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            if (ok && n >= 0) endpoint[u8(key)] = static_cast<std::int64_t>(n);
        } else if (textual.match(key).hasMatch()) {
            endpoint[u8(key)] = u8(value);
        }
    }
}

Json SingBoxOutbounds::toSingBoxEndpoint(const ProxyProfile& p, const QString& tag) {
    Json peer = sbjson::object();
    peer["address"] = u8(p.server);
    peer["port"] = p.port;
    peer["public_key"] = textOr(p.wgPeerPublicKey, "");
    putIf(peer, "pre_shared_key", p.wgPreSharedKey);
    Json allowed = Json::array();
    for (const QString& ip : p.wgAllowedIps) allowed.push_back(u8(_asPrefix(ip)));
    if (p.wgAllowedIps.isEmpty()) allowed = Json::array({"0.0.0.0/0", "::/0"});
    peer["allowed_ips"] = std::move(allowed);
    peer["persistent_keepalive_interval"] = p.wgKeepalive.value_or(25);
    if (!p.wgReserved.isEmpty()) {
        Json reserved = Json::array();
        for (int b : p.wgReserved) reserved.push_back(b);
        peer["reserved"] = std::move(reserved);
    }

    Json e = sbjson::object();
    e["type"] = "wireguard";
    e["tag"] = u8(tag);
    Json addresses = Json::array();
    for (const QString& a : p.wgAddress) addresses.push_back(u8(_asPrefix(a)));
    e["address"] = std::move(addresses);
    e["private_key"] = textOr(p.wgPrivateKey, "");
    e["listen_port"] = 0;
    e["mtu"] = p.wgMtu.value_or(1408);
    e["peers"] = Json::array({std::move(peer)});
    _awgFields(p, e);
    return e;
}

}  // namespace harlix
