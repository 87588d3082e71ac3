/*
 * Turns vless, trojan, vmess and ss share links into ProxyProfile values. VLESS and Trojan links
 * are read as URIs and then go through one helper that fills the transport, TLS, extra and ECH
 * fields from the query, while each method adds its own credentials and TLS default. A VMess body
 * is decoded to a JSON object, and a Shadowsocks link is cut apart by hand because its user info
 * or its whole body may be base64. Malformed input in these methods raises ConfigFormatException
 * instead of giving an empty optional. No state is kept between calls.
 */
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/uri_reading.h"

#include <climits>

namespace harlix {

using namespace links;

namespace {

// The query of a VLESS or Trojan link: transport, TLS, xhttp extra and ECH.
void readTransportAndTls(const UriReading& r, ProxyProfile& p) {
    p.network = _netH(r.param(u"type"), r.param(u"headerType"));
    p.path = r.param(u"path");
    p.host = r.param(u"host");
    p.serviceName = r.param(u"serviceName");
    p.xhttpMode = r.param(u"mode");
    // Presence of the key decides, not its value: when the query has an sni key, the host is not
    // used even if that sni is empty. The host must therefore be read before this line.
    p.sni = r.hasParam(u"sni") ? r.param(u"sni") : p.host;
    p.alpn = _alpn(r.param(u"alpn"));
    p.fingerprint = r.param(u"fp");
    p.insecure = insecureFlagOf(r.params);

    XhttpExtra extra = _xhttpExtraParam(r.param(u"extra"));
    p.xPaddingBytes = std::move(extra.paddingBytes);
    p.headers = std::move(extra.headers);
    p.noGrpcHeader = extra.noGrpcHeader;

    // "ech" wins whenever it is present; "echConfigList" is looked at only without it. One text
    // yields both the config and the query server name.
    EchSettings ech = _echFrom(r.hasParam(u"ech") ? r.param(u"ech") : r.param(u"echConfigList"));
    p.echConfig = std::move(ech.config);
    p.echQueryServerName = std::move(ech.queryServerName);
}

// Text form of a member: a missing or null member is absent.
OptText textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return asStringOrNull(*it);
}

// The whole text has to read as a number: "443" gives 443, while "443x" gives none. Callers supply
// their default for none, so an unreadable number is handled like a missing one.
std::optional<qint64> integerOf(const OptText& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 v = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Absent and empty text count the same here, which lets an empty "ps", "scy" or "sni" fall through
// to its fallback.
bool nonEmpty(const OptText& text) { return text && !text->isEmpty(); }

}  // namespace

std::optional<ProxyProfile> ConfigParser::_vless(const QString& link) {
    const UriReading r = readOrThrow(link);
    ProxyProfile p = linkProfile(ProxyType::vless, r, link, 443);
    p.uuid = decodedUserInfo(r.userInfo);

    // Without a security parameter a VLESS link has no TLS. "Reality" is lower-cased to "reality",
    // which turns TLS on and also has the three reality fields read below.
    const QString security = r.param(u"security").value_or(QStringLiteral("none")).toLower();
    const bool reality = security == QLatin1String("reality");
    p.tls = reality || security == QLatin1String("tls") || security == QLatin1String("xtls");
    readTransportAndTls(r, p);
    // A pbk, sid or spx in a link with another security value is ignored, so the reality fields
    // are filled only for reality.
    if (reality) {
        p.realityPublicKey = r.param(u"pbk");
        p.realityShortId = r.param(u"sid");
        p.realitySpiderX = r.param(u"spx");
    }
    p.flow = r.param(u"flow").value_or(QString());
    p.encryption = _vlessEnc(r.param(u"encryption"));
    return p;
}

std::optional<ProxyProfile> ConfigParser::_trojan(const QString& link) {
    const UriReading r = readOrThrow(link);
    ProxyProfile p = linkProfile(ProxyType::trojan, r, link, 443);
    p.password = decodedUserInfo(r.userInfo);
    // The default is the reverse of VLESS: a Trojan link uses TLS unless it says "none", and an
    // unknown security value leaves TLS on too.
    const QString security = r.param(u"security").value_or(QStringLiteral("tls")).toLower();
    p.tls = security != QLatin1String("none");
    readTransportAndTls(r, p);
    return p;
}

std::optional<ProxyProfile> ConfigParser::_vmess(const QString& link) {
    const QString body = link.mid(8);  // after "vmess://"
    const std::optional<QString> text = _tryB64(body);
    if (!text) throw ConfigFormatException("bad vmess");
    const std::optional<Json> doc = parseShallowJson(*text);
    // An array or a bare value is refused as well, because the reads below look members up by
    // name.
    if (!doc || !doc->is_object()) throw ConfigFormatException("bad vmess");
    // Refers into doc, which has to stay alive until the last member is read.
    const Json& j = *doc;

    ProxyProfile p;
    p.type = ProxyType::vmess;
    p.raw = link;
    p.hasName = true;
    const OptText add = textOf(j, "add");
    const OptText ps = textOf(j, "ps");
    p.server = add.value_or(QString());
    p.tag = nonEmpty(ps) ? *ps : p.server;
    // A missing or unreadable port becomes 443, but a readable one out of range is refused: "abc"
    // gives 443 and "70000" throws.
    const qint64 port = integerOf(textOf(j, "port")).value_or(443);
    if (port < 1 || port > 65535) throw ConfigFormatException("bad vmess port");
    p.port = port;
    p.uuid = textOf(j, "id");
    const qint64 aid = integerOf(textOf(j, "aid")).value_or(0);
    // The range is checked before narrowing to int. A value such as 5000000000 does not fit and
    // becomes 0, the same as a missing aid.
    p.alterId = aid >= INT_MIN && aid <= INT_MAX ? static_cast<int>(aid) : 0;
    const OptText scy = textOf(j, "scy");
    p.vmessSecurity = nonEmpty(scy) ? *scy : QStringLiteral("auto");
    p.network = _netH(textOf(j, "net"), textOf(j, "type"));
    p.path = textOf(j, "path");
    // Both fields take the one "path" member, so a service name is expected under that name too.
    p.serviceName = p.path;
    p.host = textOf(j, "host");
    const OptText sni = textOf(j, "sni");
    // Unlike the URI links above, an empty sni counts as missing here and the host takes its
    // place.
    p.sni = nonEmpty(sni) ? sni : p.host;
    p.alpn = _alpn(textOf(j, "alpn"));
    p.fingerprint = textOf(j, "fp");
    p.tls = textOf(j, "tls").value_or(QString()).toLower() == QLatin1String("tls");
    if (const auto it = j.find("allowInsecure"); it != j.end()) {
        const QString v = asString(*it);
        // The flag may be a JSON boolean or text: true, "TRUE" and "1" switch it on, and other
        // values set it to false. Without the member the profile keeps its default.
        p.insecure = (it->is_boolean() && it->get<bool>()) || v.toLower() == QLatin1String("true") ||
                     v == QLatin1String("1");
    }
    const OptText mode = textOf(j, "mode");
    if (nonEmpty(mode)) p.xhttpMode = mode;

    // "extra" may be an object or text that holds one. Without it the default-built value is still
    // moved into the profile, so the three fields below are set either way.
    XhttpExtra extra;
    if (const auto it = j.find("extra"); it != j.end())
        extra = it->is_object() ? _xhttpExtra(*it) : _xhttpExtraParam(asStringOrNull(*it));
    p.xPaddingBytes = std::move(extra.paddingBytes);
    p.headers = std::move(extra.headers);
    p.noGrpcHeader = extra.noGrpcHeader;

    const OptText echText = textOf(j, "ech");
    EchSettings ech = _echFrom(echText ? echText : textOf(j, "echConfigList"));
    p.echConfig = std::move(ech.config);
    p.echQueryServerName = std::move(ech.queryServerName);
    return p;
}

std::optional<ProxyProfile> ConfigParser::_ss(const QString& link) {
    // The name is cut off first, so that a '?', '@' or ':' inside it cannot be taken for a
    // separator of the link itself.
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    QString name;
    if (hash >= 0) {
        std::optional<QString> decoded = percentDecodeStrict(QStringView(link).mid(hash + 1));
        if (!decoded) throw ConfigFormatException("bad ss name");
        name = std::move(*decoded);
    }
    const qsizetype bodyStart = link.indexOf(QLatin1String("://")) + 3;
    QStringView body = QStringView(link).mid(bodyStart, (hash < 0 ? link.size() : hash) - bodyStart);
    QStringView queryText;
    if (const qsizetype q = body.indexOf(QLatin1Char('?')); q >= 0) {
        queryText = body.mid(q + 1);
        body = body.left(q);
    }
    // A slash may stand between the port and the query. Left in place it would make the port text
    // "8388/", which does not read as a number.
    if (body.endsWith(QLatin1Char('/'))) body.chop(1);

    TextMap query;
    for (const QStringView element : queryText.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = element.indexOf(QLatin1Char('='));
        const QString key = _pct(element.left(eq < 0 ? element.size() : eq).toString()).toLower();
        // Only three keys are read; keeping the others would make a long query slow to index.
        if (key != QLatin1String("type") && key != QLatin1String("security") &&
            key != QLatin1String("plugin"))
            continue;
        // A repeated key keeps its last value, and a key without '=' is stored with empty text.
        query[key] = eq < 0 ? QString() : _pct(element.mid(eq + 1).toString());
    }
    // The fallback covers only a missing key. A key written with no value returns empty text,
    // which the check below accepts for security.
    const auto lookup = [&](const char* key, const char* fallback) {
        const auto it = query.find(QString::fromLatin1(key));
        return it == query.end() ? QString::fromLatin1(fallback) : it->second.toLower();
    };
    const QString transport = lookup("type", "tcp");
    const QString security = lookup("security", "none");
    // Nothing below stores a transport or TLS setting, so a link that asks for one is refused
    // rather than read as plain Shadowsocks.
    if ((transport != QLatin1String("tcp") && transport != QLatin1String("raw") &&
         transport != QLatin1String("udp")) ||
        (security != QLatin1String("none") && !security.isEmpty()))
        throw ConfigFormatException("ss over a v2ray transport is unsupported");
    const auto pluginIt = query.find(QStringLiteral("plugin"));
    Sip003Plugin plugin = _sip003(pluginIt == query.end() ? OptText() : OptText(pluginIt->second));

    QString credentials;
    QString address;
    // The last '@' separates the parts, so a password may contain one: "m:p@ss@h:1" splits into
    // "m:p@ss" and "h:1".
    if (const qsizetype at = body.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = body.left(at).toString();
        // Base64 is tried first, and percent-encoded text only when that fails.
        std::optional<QString> decoded = _tryB64(userInfo);
        if (!decoded) decoded = percentDecodeStrict(userInfo);
        if (!decoded) throw ConfigFormatException("bad ss credentials");
        credentials = std::move(*decoded);
        address = body.mid(at + 1).toString();
    } else {
        // With no '@' in sight the whole body has to be base64, and the '@' is looked for in the
        // decoded text.
        const QString whole = body.toString();
        std::optional<QString> decoded = _tryB64(whole);
        if (!decoded) throw ConfigFormatException("bad ss link");
        const qsizetype innerAt = decoded->lastIndexOf(QLatin1Char('@'));
        if (innerAt < 0) throw ConfigFormatException("bad ss link");
        credentials = decoded->left(innerAt);
        address = decoded->mid(innerAt + 1);
    }

    // The first colon ends the method, so the password may hold more: "m:a:b" gives method "m" and
    // password "a:b".
    const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
    if (colon < 0) throw ConfigFormatException("bad ss credentials");
    // The last colon starts the port, which keeps the colons of an IPv6 address: "[::1]:8388"
    // gives port 8388 and "[::1]", and the brackets are then dropped to leave "::1".
    const qsizetype portColon = address.lastIndexOf(QLatin1Char(':'));
    if (portColon < 0) throw ConfigFormatException("bad ss port");
    bool ok = false;
    const qint64 port = QStringView(address).mid(portColon + 1).toLongLong(&ok);
    if (!ok || port < 1 || port > 65535) throw ConfigFormatException("bad ss port");
    QString host = address.left(portColon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);

    ProxyProfile p;
    p.type = ProxyType::shadowsocks;
    p.method = credentials.left(colon);
    p.password = credentials.mid(colon + 1);
    p.server = host;
    p.port = port;
    p.tag = name.isEmpty() ? host : name;
    p.plugin = std::move(plugin.plugin);
    p.pluginOpts = std::move(plugin.options);
    p.raw = link;
    p.hasName = true;
    return p;
}

}  // namespace harlix
