#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/uri_reading.h"

#include <QSet>

namespace harlix {

using namespace links;

namespace {

OptText firstOf(const UriReading& r, std::initializer_list<const char16_t*> keys) {
    for (const char16_t* k : keys)
        if (r.hasParam(k)) return r.param(k);
    return std::nullopt;
}

OptText firstOf(const TextMap& q, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const auto it = q.find(QString::fromLatin1(k)); it != q.end()) return it->second;
    return std::nullopt;
}

std::optional<int> intOf(const OptText& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const int v = text->toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Authority ranges first, then "mport"; a range given twice is kept once.
QStringList mergedRanges(QStringList ranges, const OptText& mport) {
    if (mport) ranges += _hopPorts(*mport);
    QSet<QString> seen;
    QStringList out;
    out.reserve(ranges.size());
    for (QString& r : ranges)
        if (!seen.contains(r)) {
            seen.insert(r);
            out.append(std::move(r));
        }
    return out;
}

// A base64 key never holds a blank; the query reading turned its "+" into one.
OptText wgKey(OptText text) {
    if (text) text->replace(QLatin1Char(' '), QLatin1Char('+'));
    return text;
}

OptText splitQuery(const SplitLink& s, const char* key) {
    const auto it = s.query.find(QString::fromLatin1(key));
    if (it == s.query.end()) return std::nullopt;
    return it->second;
}

OptText noneIfEmpty(OptText text) {
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<ProxyProfile> ConfigParser::_hy2(const QString& link) {
    const qsizetype sep = link.indexOf(QLatin1String("://"));
    const HopAuthority hop = _splitHopAuthority(QStringLiteral("hysteria2") + link.mid(sep));
    const UriReading r = readOrThrow(hop.link);
    const QString obfs = r.param(u"obfs").value_or(QString()).toLower();
    if (!obfs.isEmpty() && obfs != QLatin1String("salamander") && obfs != QLatin1String("none"))
        throw ConfigFormatException("unsupported hysteria2 obfs: " + obfs.toStdString());

    ProxyProfile p = linkProfile(ProxyType::hysteria2, r, link, 443);
    p.serverPorts = mergedRanges(hop.ranges, r.param(u"mport"));
    p.password = decodedUserInfo(r.userInfo);
    p.tls = true;
    p.sni = firstOf(r, {u"sni", u"peer"});
    p.alpn = _alpn(r.param(u"alpn"));
    p.insecure = insecureFlagOf(r.params);
    p.obfsPassword = r.param(u"obfs-password");
    p.upMbps = intOf(r.param(u"upmbps"));
    p.downMbps = intOf(r.param(u"downmbps"));
    p.hopInterval = _hopInterval(firstOf(r, {u"hopInterval", u"hop_interval"}));
    return p;
}

std::optional<ProxyProfile> ConfigParser::_hysteria1(const QString& link) {
    const HopAuthority hop = _splitHopAuthority(link);
    const UriReading r = readOrThrow(hop.link);
    // Keys match in any case; only the keys read here are kept, so the map stays small.
    static const QSet<QString> wanted = {
        QStringLiteral("protocol"),    QStringLiteral("mport"),          QStringLiteral("obfsparam"),
        QStringLiteral("obfs"),        QStringLiteral("auth"),           QStringLiteral("peer"),
        QStringLiteral("sni"),         QStringLiteral("alpn"),           QStringLiteral("upmbps"),
        QStringLiteral("up"),          QStringLiteral("downmbps"),       QStringLiteral("down"),
        QStringLiteral("hopinterval"), QStringLiteral("hop_interval"),   QStringLiteral("allowinsecure"),
        QStringLiteral("insecure"),    QStringLiteral("allow_insecure"),
    };
    TextMap q;
    for (const auto& [key, value] : r.params) {
        if (key.size() > 14) continue;  // longer than any wanted key
        const QString lower = key.toLower();
        if (wanted.contains(lower)) q[lower] = value;
    }

    const QString protocol = firstOf(q, {"protocol"}).value_or(QStringLiteral("udp")).toLower();
    if (protocol != QLatin1String("udp"))
        throw ConfigFormatException("unsupported hysteria protocol: " + protocol.toStdString());

    ProxyProfile p = linkProfile(ProxyType::hysteria, r, link, 443);
    p.serverPorts = mergedRanges(hop.ranges, firstOf(q, {"mport"}));
    p.tls = true;
    const QString obfsParam = firstOf(q, {"obfsparam"}).value_or(QString()).trimmed();
    if (!obfsParam.isEmpty()) {
        p.obfs = obfsParam;
    } else {
        const QString obfs = firstOf(q, {"obfs"}).value_or(QString()).trimmed();
        const QString lower = obfs.toLower();
        if (!obfs.isEmpty() && lower != QLatin1String("xplus") && lower != QLatin1String("none"))
            p.obfs = obfs;
    }
    p.authStr = firstOf(q, {"auth"});
    p.sni = firstOf(q, {"peer", "sni"});
    const OptText alpn = firstOf(q, {"alpn"});
    p.alpn = alpn ? _alpn(alpn) : QStringList{QStringLiteral("hysteria")};
    p.upMbps = intOf(firstOf(q, {"upmbps", "up"}));
    p.downMbps = intOf(firstOf(q, {"downmbps", "down"}));
    p.hopInterval = _hopInterval(firstOf(q, {"hopinterval", "hop_interval"}));
    p.insecure = _insecureFlag(q);
    return p;
}

std::optional<ProxyProfile> ConfigParser::_tuic(const QString& link) {
    const UriReading r = readOrThrow(link);
    ProxyProfile p = linkProfile(ProxyType::tuic, r, link, 443);
    const qsizetype colon = r.userInfo.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        p.uuid = decodedUserInfo(r.userInfo);
        p.password = QString();
    } else {
        p.uuid = decodedUserInfo(r.userInfo.left(colon));
        p.password = decodedUserInfo(r.userInfo.mid(colon + 1));
    }
    p.tls = true;
    p.sni = firstOf(r, {u"sni", u"peer"});
    p.alpn = _alpn(r.param(u"alpn"));
    p.insecure = insecureFlagOf(r.params);
    p.congestionControl = firstOf(r, {u"congestion_control", u"congestion"});
    p.udpRelayMode = firstOf(r, {u"udp_relay_mode", u"udp-relay-mode"});
    p.zeroRttHandshake =
        _truthy(firstOf(r, {u"zero_rtt_handshake", u"reduce_rtt", u"zero-rtt-handshake", u"reduce-rtt"}));
    p.heartbeat = _hopInterval(r.param(u"heartbeat"));
    return p;
}

std::optional<ProxyProfile> ConfigParser::_anytls(const QString& link) {
    const UriReading r = readOrThrow(link);
    ProxyProfile p = linkProfile(ProxyType::anytls, r, link, 443);
    p.password = decodedUserInfo(r.userInfo);
    p.tls = true;
    p.sni = firstOf(r, {u"sni", u"peer"});
    p.alpn = _alpn(r.param(u"alpn"));
    p.fingerprint = r.param(u"fp");
    p.insecure = insecureFlagOf(r.params);
    return p;
}

std::optional<ProxyProfile> ConfigParser::_wireguardUri(const QString& link) {
    const UriReading r = readOrThrow(link);
    ProxyProfile p = linkProfile(ProxyType::wireguard, r, link, 51820);
    const QString userKey = decodedUserInfo(r.userInfo);
    p.wgPrivateKey = userKey.isEmpty() ? wgKey(r.param(u"privatekey")) : OptText(userKey);
    p.wgPeerPublicKey = wgKey(firstOf(r, {u"publickey", u"peer"}));
    p.wgPreSharedKey = wgKey(r.param(u"presharedkey"));
    if (const OptText address = r.param(u"address"))
        for (const QStringView part : QStringView(*address).split(QLatin1Char(','), Qt::SkipEmptyParts))
            p.wgAddress.append(part.toString());
    if (const OptText reserved = r.param(u"reserved"))
        for (const QStringView part : QStringView(*reserved).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int v = part.trimmed().toInt(&ok);
            p.wgReserved.append(ok ? v : 0);
        }
    p.wgMtu = intOf(r.param(u"mtu"));
    p.wgKeepalive = intOf(r.param(u"keepalive"));
    p.wgDns = _wgDnsIps(r.param(u"dns"));
    p.awgParams = awgFromPairs(r.params);
    return p;
}

std::optional<ProxyProfile> ConfigParser::_socks(const QString& link) {
    const SplitLink s = _splitLink(link);
    QString version = QStringLiteral("5");
    if (s.scheme == QLatin1String("socks4"))
        version = QStringLiteral("4");
    else if (s.scheme == QLatin1String("socks4a"))
        version = QStringLiteral("4a");
    UserPass creds = _userPass(s.userInfo);

    ProxyProfile p;
    p.type = ProxyType::socks;
    p.server = s.host;
    p.port = s.port.value_or(1080);
    p.username = std::move(creds.user);
    if (version == QLatin1String("5")) p.password = std::move(creds.password);
    p.socksVersion = version;
    p.tag = s.fragment.isEmpty() ? s.host : s.fragment;
    p.hasName = !s.fragment.isEmpty();
    p.raw = link;
    return p;
}

std::optional<ProxyProfile> ConfigParser::_http(const QString& link) {
    const SplitLink s = _splitLink(link);
    const bool https = s.scheme == QLatin1String("https");
    UserPass creds = _userPass(s.userInfo);

    ProxyProfile p;
    p.type = ProxyType::http;
    p.server = s.host;
    p.port = s.port.value_or(https ? 443 : 80);
    p.username = std::move(creds.user);
    p.password = std::move(creds.password);
    p.tls = https;
    if (https) {
        p.sni = splitQuery(s, "sni");
        if (!p.sni) p.sni = splitQuery(s, "peer");
        p.alpn = _alpn(splitQuery(s, "alpn"));
        p.fingerprint = splitQuery(s, "fp");
        p.insecure = _insecureFlag(s.query);
    }
    p.tag = s.fragment.isEmpty() ? s.host : s.fragment;
    p.hasName = !s.fragment.isEmpty();
    p.raw = link;
    return p;
}

std::optional<ProxyProfile> ConfigParser::_ssh(const QString& link) {
    const SplitLink s = _splitLink(link);
    const QString written = s.userInfo.value_or(QString());
    QString text = _pct(written);
    if (!text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char(','))) {
        text = _tryB64(written).value_or(QString());
    }

    ProxyProfile p;
    p.type = ProxyType::ssh;
    bool threeFields = false;
    for (const QChar sep : {QLatin1Char(','), QLatin1Char(':')}) {
        const QList<QStringView> pieces = QStringView(text).split(sep);
        if (pieces.size() <= 2) continue;
        const QString keyPiece = pieces.last().toString();
        const std::optional<QString> key = _tryB64(keyPiece);
        if (key && key->contains(QLatin1String("PRIVATE KEY"))) {
            threeFields = true;
            p.username = pieces.first().toString();
            const qsizetype from = pieces.first().size() + 1;
            p.password = text.mid(from, text.size() - from - keyPiece.size() - 1);
            p.sshPrivateKey = *key;
        }
        break;
    }
    if (!threeFields) {
        UserPass creds = _userPass(s.userInfo);
        p.username = std::move(creds.user);
        p.password = std::move(creds.password);
    }
    if (OptText pk = splitQuery(s, "pk"); pk && !pk->isEmpty()) {
        // Base64 holds no blanks: they are the "+" signs the query reading turned into blanks.
        const std::optional<QString> key = _tryB64(pk->replace(QLatin1Char(' '), QLatin1Char('+')));
        if (key && key->contains(QLatin1String("PRIVATE KEY"))) p.sshPrivateKey = *key;
    }
    p.sshKeyPassphrase = splitQuery(s, "pkp");
    if (const OptText hk = splitQuery(s, "hk"))
        for (const QStringView part : QStringView(*hk).split(QLatin1Char(','))) {
            const QStringView t = part.trimmed();
            if (!t.isEmpty()) p.sshHostKeys.append(t.toString());
        }
    p.username = noneIfEmpty(std::move(p.username));
    p.password = noneIfEmpty(std::move(p.password));
    p.server = s.host;
    p.port = s.port.value_or(22);
    p.tag = s.fragment.isEmpty() ? s.host : s.fragment;
    p.hasName = !s.fragment.isEmpty();
    p.raw = link;
    return p;
}

}  // namespace harlix
