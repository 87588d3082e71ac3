/*
 * Turns the text of a vless, trojan, hysteria2, hysteria, tuic, anytls or wireguard link into a
 * ManualConfig. A reader first makes the scheme canonical or splits off a port hopping spec where
 * its kind needs that, then readLink parses the link and baseOf fills remark, address, port and
 * credential. The rest of the reader overwrites the record's defaults from the query and notes in
 * paramAliases how an aliased key was spelled. Last, query keys outside the reader's key list go
 * to extra, so a key that gets a field must also join that list. An unreadable link ends in
 * ConfigFormatException, not in an empty optional.
 */
#include "vpn_core/config_builder/config_reading.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/uri_reading.h"

namespace harlix::config_builder::reading {

namespace {

QStringList keyList(std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* key : keys) out.append(QString::fromLatin1(key));
    return out;
}

// The parts every URI-shaped link shares, read from a generic URI reading.
struct UriLink {
    UriReading uri;
    LinkQuery query;
};

// The readers take a reference to the query inside the result, so they must keep the returned
// UriLink in a local for as long as they read from it.
UriLink readLink(const QString& link) {
    std::optional<UriReading> r = readUri(link);
    if (!r) throw harlix::ConfigFormatException("bad link");
    // The reading is moved into out, so the loop below has to walk out.uri; r no longer holds the
    // parameters.
    UriLink out{std::move(*r), {}};
    for (const auto& [key, value] : out.uri.params) out.query.add(key, value);
    return out;
}

// Remark, address, port and the credential from the user info.
ManualConfig baseOf(ProtoKind kind, const UriLink& l, int defaultPort) {
    ManualConfig c;
    c.kind = kind;
    c.remark = l.uri.hasFragment ? _decode(l.uri.fragment) : QString();
    c.address = l.uri.host;
    // A missing port and an explicit 0 both give the default: with defaultPort 443, "host:0" is
    // read as "443".
    c.port = QString::number(l.uri.port && *l.uri.port > 0 ? *l.uri.port : defaultPort);
    // Takes the whole user info as one credential. Kinds that use it differently correct this
    // afterwards: _tuic splits it, _hysteria1 replaces it and _wireguardLink clears it.
    c.authId = _decode(l.uri.userInfo);
    return c;
}

// The link with its scheme replaced, and the scheme as written when it is not the canonical one.
std::pair<QString, QString> withScheme(const QString& link, const char* canonical) {
    const qsizetype sep = link.indexOf(QLatin1StringView("://"));
    const QString scheme = link.left(sep).toLower();
    const QString name = QString::fromLatin1(canonical);
    return {name + link.mid(sep), scheme == name ? QString() : scheme};
}

// vless and trojan share everything but the security rule and the fields only vless has.
std::optional<ManualConfig> readVlessShaped(ProtoKind kind, const QString& link) {
    const UriLink l = readLink(link);
    const LinkQuery& q = l.query;
    ManualConfig c = baseOf(kind, l, 443);
    const QString* securityText = q.find(QStringLiteral("security"));
    // The text is kept beside the enum because the enum is coarser: "xtls" becomes
    // SecurityKind::tls, and _securityValue needs the literal to give "xtls" back.
    c.securityLiteral = securityText ? *securityText : QString();
    // The two kinds fall back in opposite directions: text that _securityFrom does not know means
    // none for vless, while for trojan anything but an exact "none" means TLS.
    if (kind == ProtoKind::vless) {
        c.security = ManualConfig::_securityFrom(c.securityLiteral);
        c.flow = q.value(QStringLiteral("flow"));
        c.encryption = q.value(QStringLiteral("encryption"));
    } else {
        // A trojan link without the key means TLS; "reality" here is read as TLS.
        c.security = securityText && *securityText == u"none" ? SecurityKind::none : SecurityKind::tls;
    }
    c.transport = ManualConfig::_transportFrom(q.value(QStringLiteral("type")));
    c.wsPath = q.value(QStringLiteral("path"));
    c.wsHost = q.value(QStringLiteral("host"));
    c.grpcServiceName = q.value(QStringLiteral("servicename"));
    c.xhttpMode = q.value(QStringLiteral("mode"));
    c.headerType = q.value(QStringLiteral("headertype"));
    const QString sni = _alias(q, c.paramAliases, QStringLiteral("sni"), {"sni", "peer"});
    // Called only for the alias it records; the flag itself is read further down from both
    // spellings, and only when the link has security.
    _alias(q, c.paramAliases, QStringLiteral("allowInsecure"), {"allowinsecure", "insecure"});
    // The TLS keys join this list only when security is on. With security none, an sni or fp in
    // the link therefore stays in extra and is not lost.
    QStringList known = keyList(
        {"security", "encryption", "type", "headertype", "path", "host", "servicename", "mode", "flow"});
    // A new ManualConfig has the fingerprint "chrome", so without this reset a link with security
    // none would show a fingerprint it never gave.
    c.sni.clear();
    c.alpn.clear();
    c.fingerprint.clear();
    if (c.security != SecurityKind::none) {
        c.sni = sni;
        c.alpn = q.value(QStringLiteral("alpn"));
        c.fingerprint = q.value(QStringLiteral("fp"));
        c.allowInsecure =
            _truthy(q.value(QStringLiteral("allowinsecure"))) || _truthy(q.value(QStringLiteral("insecure")));
        if (kind == ProtoKind::vless) {
            c.publicKey = q.value(QStringLiteral("pbk"));
            c.shortId = q.value(QStringLiteral("sid"));
            c.spiderX = q.value(QStringLiteral("spx"));
        }
        known += keyList({"sni", "peer", "alpn", "fp", "allowinsecure", "insecure", "pbk", "sid", "spx"});
    }
    c.extra = q.extraFrom(known);
    return c;
}

// Ports written after the host win over the mport parameter, and hopInAuthority remembers which of
// the two places they came from. Callers must list mport and both interval spellings among their
// known keys.
void readHopFields(ManualConfig& c, const LinkQuery& q, const QString& hopSpec) {
    if (!hopSpec.isEmpty()) {
        c.hopPorts = hopSpec;
        c.hopInAuthority = true;
    } else {
        c.hopPorts = q.value(QStringLiteral("mport"));
        c.hopInAuthority = false;
    }
    c.hopInterval = _alias(q, c.paramAliases, QStringLiteral("hopInterval"), {"hopinterval", "hop_interval"});
}

// Every TLS-only kind leaves the fingerprint empty unless its link gives one.
void tlsOnly(ManualConfig& c) {
    c.security = SecurityKind::tls;
    // Removes the default "chrome". A reader that takes fp has to do so after calling tlsOnly, as
    // _anytls does, or the value would be wiped.
    c.fingerprint.clear();
}

}  // namespace

std::optional<ManualConfig> _vless(const QString& link) { return readVlessShaped(ProtoKind::vless, link); }
std::optional<ManualConfig> _trojan(const QString& link) { return readVlessShaped(ProtoKind::trojan, link); }

std::optional<ManualConfig> _hysteria2(const QString& link) {
    // The scheme is replaced before anything else, so the hop split and the parser see only the
    // canonical one; the other spelling survives in schemeLiteral.
    const auto [canonical, literal] = withScheme(link, "hysteria2");
    // A port list or range such as 20000-30000 is not a valid URI port. It is taken out first, and
    // readLink gets the link that remains.
    const HopSplit hop = _splitHopAuthority(canonical);
    const UriLink l = readLink(hop.link);
    const LinkQuery& q = l.query;
    ManualConfig c = baseOf(ProtoKind::hysteria2, l, 443);
    c.schemeLiteral = literal;
    tlsOnly(c);
    c.sni = _alias(q, c.paramAliases, QStringLiteral("sni"), {"sni", "peer"});
    c.alpn = q.value(QStringLiteral("alpn"));
    _alias(q, c.paramAliases, QStringLiteral("insecure"), {"insecure", "allowinsecure"});
    c.allowInsecure =
        _truthy(q.value(QStringLiteral("insecure"))) || _truthy(q.value(QStringLiteral("allowinsecure")));
    c.hy2Obfs = q.value(QStringLiteral("obfs"));
    c.hy2ObfsPassword = q.value(QStringLiteral("obfs-password"));
    c.hy2Up = q.value(QStringLiteral("upmbps"));
    c.hy2Down = q.value(QStringLiteral("downmbps"));
    readHopFields(c, q, hop.spec);
    c.extra =
        q.extraFrom(keyList({"sni", "peer", "alpn", "insecure", "allowinsecure", "obfs", "obfs-password",
                             "upmbps", "downmbps", "mport", "hopinterval", "hop_interval"}));
    return c;
}

std::optional<ManualConfig> _hysteria1(const QString& link) {
    const HopSplit hop = _splitHopAuthority(link);
    const UriLink l = readLink(hop.link);
    const LinkQuery& q = l.query;
    ManualConfig c = baseOf(ProtoKind::hysteria, l, 443);
    // This kind has its credential in the auth parameter, so whatever baseOf took from the user
    // info is replaced.
    c.authId = q.value(QStringLiteral("auth"));
    tlsOnly(c);
    // "peer" is the canonical key for this kind, whereas the other TLS readers here treat it as an
    // alias of sni.
    c.sni = _alias(q, c.paramAliases, QStringLiteral("peer"), {"peer", "sni"});
    c.alpn = q.value(QStringLiteral("alpn"));
    _alias(q, c.paramAliases, QStringLiteral("insecure"), {"insecure", "allowinsecure"});
    c.allowInsecure =
        _truthy(q.value(QStringLiteral("insecure"))) || _truthy(q.value(QStringLiteral("allowinsecure")));
    const QString obfsParam = _alias(q, c.paramAliases, QStringLiteral("obfsParam"), {"obfsparam"});
    const QString obfs = q.value(QStringLiteral("obfs"));
    // With obfs=xplus and obfsParam=pw the type is "xplus" and the password "pw". With obfs=pw
    // alone the type stays empty and "pw" is the password. With obfs=xplus alone both are empty,
    // since a type name is not a password.
    if (!obfsParam.isEmpty()) {
        c.hy2Obfs = obfs;
        c.hy2ObfsPassword = obfsParam;
    } else {
        // Older links carry the obfuscation password alone under "obfs".
        const QString lowered = obfs.toLower();
        c.hy2Obfs.clear();
        c.hy2ObfsPassword = lowered.isEmpty() || lowered == u"xplus" || lowered == u"none" ? QString() : obfs;
    }
    c.hy2Up = q.value(QStringLiteral("upmbps"));
    c.hy2Down = q.value(QStringLiteral("downmbps"));
    readHopFields(c, q, hop.spec);
    c.extra = q.extraFrom(keyList({"auth", "peer", "sni", "alpn", "insecure", "allowinsecure", "upmbps",
                                   "downmbps", "obfs", "obfsparam", "mport", "hopinterval", "hop_interval"}));
    return c;
}

std::optional<ManualConfig> _tuic(const QString& link) {
    const UriLink l = readLink(link);
    const LinkQuery& q = l.query;
    ManualConfig c = baseOf(ProtoKind::tuic, l, 443);
    const QString& info = l.uri.userInfo;
    // Splits at the first colon, so "a:b:c" gives the id "a" and the password "b:c". The split
    // comes before decoding, so that an encoded colon inside either part is not taken for the
    // separator.
    if (const qsizetype colon = info.indexOf(u':'); colon >= 0) {
        c.authId = _decode(info.left(colon));
        c.tuicPassword = _decode(info.mid(colon + 1));
    } else {
        c.authId = _decode(info);
        c.tuicPassword.clear();
    }
    tlsOnly(c);
    c.sni = _alias(q, c.paramAliases, QStringLiteral("sni"), {"sni", "peer"});
    c.alpn = q.value(QStringLiteral("alpn"));
    _alias(q, c.paramAliases, QStringLiteral("allow_insecure"),
           {"allow_insecure", "insecure", "allowinsecure"});
    // One truthy value under any of the three spellings is enough, whichever of them was recorded
    // as the alias.
    c.allowInsecure = _truthy(q.value(QStringLiteral("allow_insecure"))) ||
                      _truthy(q.value(QStringLiteral("insecure"))) ||
                      _truthy(q.value(QStringLiteral("allowinsecure")));
    c.tuicCongestion =
        _alias(q, c.paramAliases, QStringLiteral("congestion_control"), {"congestion_control", "congestion"});
    c.tuicUdpRelayMode = q.value(QStringLiteral("udp_relay_mode"));
    c.extra = q.extraFrom(keyList({"sni", "peer", "alpn", "allow_insecure", "insecure", "allowinsecure",
                                   "congestion_control", "congestion", "udp_relay_mode"}));
    return c;
}

std::optional<ManualConfig> _anytls(const QString& link) {
    const UriLink l = readLink(link);
    const LinkQuery& q = l.query;
    ManualConfig c = baseOf(ProtoKind::anytls, l, 443);
    tlsOnly(c);
    c.sni = _alias(q, c.paramAliases, QStringLiteral("sni"), {"sni", "peer"});
    c.alpn = q.value(QStringLiteral("alpn"));
    c.fingerprint = q.value(QStringLiteral("fp"));
    _alias(q, c.paramAliases, QStringLiteral("insecure"), {"insecure", "allowinsecure"});
    c.allowInsecure =
        _truthy(q.value(QStringLiteral("insecure"))) || _truthy(q.value(QStringLiteral("allowinsecure")));
    c.extra = q.extraFrom(keyList({"sni", "peer", "alpn", "insecure", "allowinsecure", "fp"}));
    return c;
}

std::optional<ManualConfig> _wireguardLink(const QString& link) {
    const auto [canonical, literal] = withScheme(link, "wireguard");
    const UriLink l = readLink(canonical);
    const LinkQuery& q = l.query;
    ManualConfig c = baseOf(ProtoKind::wireguard, l, 51820);
    // The user info of this kind is the private key, which belongs in wgPrivateKey and must not
    // stay in authId as well.
    c.authId.clear();
    c.schemeLiteral = literal;
    // This also decides that activeWgMap picks extra and not wgIniExtra for this record.
    c.wgFormat = WgFormat::uri;
    // Base64 keys hold no blanks: a blank here was a "+" the query reading turned into one.
    const auto key = [](const QString* value) {
        QString k = value ? *value : QString();
        k.replace(u' ', u'+');
        return k;
    };
    const QString userKey = _decode(l.uri.userInfo);
    // A key in the user info wins over the privatekey parameter. It needs no blank repair, because
    // it does not come from the query.
    c.wgPrivateKey = userKey.isEmpty() ? key(q.find(QStringLiteral("privatekey"))) : userKey;
    // Here "peer" names the public key, not a TLS server name as in the other readers.
    c.wgPeerPublicKey = key(q.firstOf({"publickey", "peer"}));
    c.wgPreSharedKey = key(q.find(QStringLiteral("presharedkey")));
    c.wgAddress = q.value(QStringLiteral("address"));
    c.wgAllowedIps = q.value(QStringLiteral("allowedips"));
    c.wgReserved = q.value(QStringLiteral("reserved"));
    c.wgMtu = q.value(QStringLiteral("mtu"));
    const QString* keepalive = q.firstOf({"keepalive", "persistentkeepalive"});
    c.wgKeepalive = keepalive ? *keepalive : QString();
    // AmneziaWG keys such as jc or h1 have to stay off this list: they then land in extra, where
    // awgParams and setAwgParam look for them when the format is uri.
    c.extra = q.extraFrom(keyList({"privatekey", "publickey", "peer", "presharedkey", "address", "allowedips",
                                   "reserved", "mtu", "keepalive", "persistentkeepalive"}));
    return c;
}

}  // namespace harlix::config_builder::reading
