#include "vpn_core/config_builder/config_reading.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/text_codec.h"

#include <QRegularExpression>

namespace harlix::config_builder::reading {

namespace {

QString textOf(const Json& value) { return asString(value); }

// Base64 in either alphabet with or without padding, then UTF-8.
std::optional<QString> base64Text(const QString& text) {
    using namespace textcodec;
    const std::optional<QByteArray> bytes = decodeBase64(text, Alphabet::either, Padding::optional);
    if (!bytes) return std::nullopt;
    return decodeUtf8(*bytes, Bom::keep);
}

// "method:password", or the default method and no password without a ":" past the start.
void splitMethod(ManualConfig& c, const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 1) {
        c.ssMethod = text.left(colon);
        c.authId = text.mid(colon + 1);
    } else {
        c.ssMethod = QStringLiteral("aes-128-gcm");
        c.authId.clear();
    }
}

void setHostPort(ManualConfig& c, const QString& hostPart, int defaultPort) {
    QString h = hostPart;
    // SIP002 writes "host:port/?plugin=...": the "/" closes the authority, it is not part of the port.
    if (h.endsWith(u'/')) h.chop(1);
    auto [host, port] = _splitHostPort(h, defaultPort);
    c.address = std::move(host);
    c.port = std::move(port);
}

bool isVmessKnown(const QString& key) {
    static const QStringList known = {
        QStringLiteral("v"),    QStringLiteral("ps"),
        QStringLiteral("add"),  QStringLiteral("port"),
        QStringLiteral("id"),   QStringLiteral("aid"),
        QStringLiteral("scy"),  QStringLiteral("net"),
        QStringLiteral("type"), QStringLiteral("host"),
        QStringLiteral("path"), QStringLiteral("tls"),
        QStringLiteral("sni"),  QStringLiteral("alpn"),
        QStringLiteral("fp"),   QStringLiteral("allowinsecure"),
    };
    return known.contains(key.toLower());
}

}  // namespace

std::optional<ManualConfig> _vmess(const QString& link) {
    QString body = link.mid(8);
    if (const qsizetype hash = body.indexOf(u'#'); hash >= 0) body.truncate(hash);
    const std::optional<QString> text = ConfigParser::_tryB64(body);
    if (!text) return std::nullopt;
    const std::optional<Json> doc = links::parseShallowJson(*text);
    if (!doc || !doc->is_object()) return std::nullopt;
    const auto text_at = [&](const char* key) {
        const auto it = doc->find(key);
        return it == doc->end() ? QString() : textOf(*it);
    };
    ManualConfig c;
    c.kind = ProtoKind::vmess;
    c.remark = text_at("ps");
    c.address = text_at("add");
    c.port = doc->contains("port") ? text_at("port") : QStringLiteral("443");
    c.authId = text_at("id");
    c.transport = ManualConfig::_transportFrom(doc->contains("net") ? text_at("net") : QStringLiteral("tcp"));
    if (c.transport == TransportKind::grpc) {
        c.grpcServiceName = text_at("path");
        c.wsPath.clear();
    } else {
        c.wsPath = text_at("path");
    }
    c.wsHost = text_at("host");
    // Only the value "tls" turns TLS on, as the link parser reads it: "none" means a plain server.
    c.security = text_at("tls").toLower() == u"tls" ? SecurityKind::tls : SecurityKind::none;
    c.sni = text_at("sni");
    c.alpn = text_at("alpn");
    c.fingerprint = text_at("fp");
    const auto insecure = doc->find("allowInsecure");
    c.allowInsecure = insecure != doc->end() &&
                      (insecure->is_boolean() ? insecure->get<bool>() : _truthy(textOf(*insecure)));
    c.vmessVer = text_at("v");
    c.vmessAid = text_at("aid");
    c.vmessScy = text_at("scy");
    c.vmessHeaderType = text_at("type");
    std::vector<std::pair<QString, Json>> unknown;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const QString key = toQ(it.key());
        if (!isVmessKnown(key)) unknown.emplace_back(key, it.value());
    }
    c.vmessExtra = JsonMap::fromDistinct(std::move(unknown));
    return c;
}

std::optional<ManualConfig> _shadowsocks(const QString& link) {
    ManualConfig c;
    c.kind = ProtoKind::shadowsocks;
    QString body = link.mid(5);
    if (const qsizetype hash = body.indexOf(u'#'); hash >= 0) {
        c.remark = _decode(body.mid(hash + 1));
        body.truncate(hash);
    }
    QString main = body;
    QString query;
    if (const qsizetype question = body.indexOf(u'?'); question >= 0) {
        main = body.left(question);
        query = body.mid(question + 1);
    }
    if (const qsizetype at = main.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = main.left(at);
        const std::optional<QString> decoded = base64Text(userInfo);
        splitMethod(c, decoded ? *decoded : _decode(userInfo));
        setHostPort(c, main.mid(at + 1), 443);
    } else {
        const std::optional<QString> decoded = base64Text(main);
        const qsizetype innerAt = decoded ? decoded->lastIndexOf(u'@') : -1;
        if (innerAt >= 1) {
            splitMethod(c, decoded->left(innerAt));
            setHostPort(c, decoded->mid(innerAt + 1), 443);
        } else {
            // Still a record: the checks then point at the missing address.
            c.address.clear();
            c.port = QStringLiteral("443");
            c.authId.clear();
            c.ssMethod = QStringLiteral("aes-128-gcm");
        }
    }
    std::vector<std::pair<QString, QString>> items;
    QHash<QString, std::size_t> slots;
    for (const QStringView item : QStringView(query).split(u'&')) {
        if (item.isEmpty()) continue;
        const qsizetype eq = item.indexOf(u'=');
        QString key = _decode((eq < 0 ? item : item.left(eq)).toString());
        QString value;
        if (eq >= 0) {
            value = item.mid(eq + 1).toString();
            value.replace(u'+', u' ');
            value = _decode(value);
        }
        if (key == u"plugin") {
            c.ssPlugin = std::move(value);
            continue;
        }
        if (const auto it = slots.constFind(key); it != slots.constEnd()) {
            items[*it].second = std::move(value);
        } else {
            slots.insert(key, items.size());
            items.emplace_back(std::move(key), std::move(value));
        }
    }
    c.extra = TextMap::fromDistinct(std::move(items));
    return c;
}

std::optional<ManualConfig> _socks(const QString& link) {
    const SplitLink s = ConfigParser::_splitLink(link);
    ManualConfig c;
    c.kind = ProtoKind::socks;
    c.remark = s.fragment;
    c.address = s.host;
    c.port = QString::number(s.port.value_or(1080));
    const UserPass creds = _userPassOf(s.userInfo.value_or(QString()));
    c.username = creds.user;
    c.authId = creds.password;
    c.userInfoB64 = creds.base64;
    c.schemeLiteral = s.scheme;
    c.socksVersion = s.scheme == u"socks4"    ? QStringLiteral("4")
                     : s.scheme == u"socks4a" ? QStringLiteral("4a")
                                              : QStringLiteral("5");
    c.security = SecurityKind::none;
    c.fingerprint.clear();
    c.extra = _linkQuery(link).extraFrom({});
    return c;
}

std::optional<ManualConfig> _http(const QString& link) {
    const SplitLink s = ConfigParser::_splitLink(link);
    const bool https = s.scheme == u"https";
    ManualConfig c;
    c.kind = ProtoKind::http;
    c.remark = s.fragment;
    c.address = s.host;
    c.port = QString::number(s.port.value_or(https ? 443 : 80));
    const UserPass creds = _userPassOf(s.userInfo.value_or(QString()));
    c.username = creds.user;
    c.authId = creds.password;
    c.userInfoB64 = creds.base64;
    c.schemeLiteral = s.scheme;
    c.security = https ? SecurityKind::tls : SecurityKind::none;
    const LinkQuery q = _linkQuery(link);
    c.sni = _alias(q, c.paramAliases, QStringLiteral("sni"), {"sni", "peer"});
    c.alpn = q.value(QStringLiteral("alpn"));
    c.fingerprint = q.value(QStringLiteral("fp"));
    _alias(q, c.paramAliases, QStringLiteral("allowInsecure"),
           {"allowinsecure", "insecure", "allow_insecure"});
    c.allowInsecure = _truthy(q.value(QStringLiteral("allowinsecure"))) ||
                      _truthy(q.value(QStringLiteral("insecure"))) ||
                      _truthy(q.value(QStringLiteral("allow_insecure")));
    return c;
}

std::optional<ManualConfig> _ssh(const QString& link) {
    const std::optional<ProxyProfile> p = ConfigParser::parse(link);
    if (!p || p->type != ProxyType::ssh) return std::nullopt;
    ManualConfig c;
    c.kind = ProtoKind::ssh;
    c.remark = p->hasName ? p->tag : QString();
    c.address = p->server;
    c.port = QString::number(p->port);
    c.username = p->username.value_or(QString());
    c.authId = p->password.value_or(QString());
    c.sshPrivateKey = p->sshPrivateKey.value_or(QString()).trimmed();
    c.sshPassphrase = p->sshKeyPassphrase.value_or(QString());
    c.sshHostKeys = p->sshHostKeys.join(u',');
    c.security = SecurityKind::none;
    c.fingerprint.clear();
    c.extra = _linkQuery(link).extraFrom({QStringLiteral("pk"), QStringLiteral("pkp"), QStringLiteral("hk")});
    return c;
}

std::optional<ManualConfig> _dns(const QString& link) {
    const std::optional<ProxyProfile> p = ConfigParser::parse(link);
    if (!p || p->type != ProxyType::dns || !p->dnsServer) return std::nullopt;
    ManualConfig c;
    c.kind = ProtoKind::dns;
    c.remark = p->hasName ? p->tag : QString();
    c.address = *p->dnsServer;
    c.port = QString::number(p->port);
    return c;
}

std::optional<ManualConfig> _parseWgIni(const QString& text) {
    static const QRegularExpression& nameComment =
        *new QRegularExpression(QStringLiteral(R"(^[#;]\s*(?:name|remark|title)\s*[:=]\s*(.+)$)"),
                                QRegularExpression::CaseInsensitiveOption);
    ManualConfig c;
    c.kind = ProtoKind::wireguard;
    c.wgFormat = WgFormat::ini;
    TextMap iface;
    TextMap peer;
    QString section;
    bool named = false;
    static const QRegularExpression& lineBreak = *new QRegularExpression(QStringLiteral("\r\n|\r|\n"));
    for (const QString& raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(u'#') || line.startsWith(u';')) {
            if (!named) {
                const QRegularExpressionMatch m = nameComment.match(line);
                if (m.hasMatch()) {
                    c.remark = m.captured(1).trimmed();
                    named = true;
                }
            }
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 1) continue;
        const QString key = line.left(eq).trimmed();
        const QString lowered = key.toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == u"interface") {
            iface[lowered] = value;
            if (lowered != u"privatekey" && lowered != u"address" && lowered != u"dns" && lowered != u"mtu")
                c.wgIniExtra[key] = value;
        } else if (section == u"peer") {
            peer[lowered] = value;
        }
    }
    const QString endpoint = peer.value(QStringLiteral("endpoint")).trimmed();
    if (endpoint.isEmpty()) return std::nullopt;
    auto [host, port] = _splitHostPort(endpoint, 51820);
    c.address = std::move(host);
    c.port = std::move(port);
    c.wgPrivateKey = iface.value(QStringLiteral("privatekey"));
    c.wgAddress = iface.value(QStringLiteral("address"));
    c.wgDns = iface.value(QStringLiteral("dns"));
    c.wgMtu = iface.value(QStringLiteral("mtu"));
    c.wgPeerPublicKey = peer.value(QStringLiteral("publickey"));
    c.wgPreSharedKey = peer.value(QStringLiteral("presharedkey"));
    c.wgAllowedIps = peer.value(QStringLiteral("allowedips"));
    c.wgReserved = peer.value(QStringLiteral("reserved"));
    c.wgKeepalive = peer.value(QStringLiteral("persistentkeepalive"));
    return c;
}

}  // namespace harlix::config_builder::reading
