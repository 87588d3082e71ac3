#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/uri_reading.h"

#include <QByteArray>

namespace harlix {

namespace {

// Letters, digits and - _ . ! ~ * ' ( ) stay; everything else becomes escapes of its UTF-8 bytes.
QString percentEncode(const QString& text) {
    // Qt leaves letters, digits and - . _ ~ alone by itself, so just the other five characters
    // have to be listed.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!*'()"));
}

QString bracketed(const QString& host) {
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// The link's name: its fragment strictly decoded; none when the escapes are not UTF-8.
std::optional<QString> fragmentName(const UriReading& uri) {
    // A missing name is not an error: it gives an empty string, while none is kept for escapes
    // that cannot be decoded.
    if (uri.fragment.isEmpty()) return QString();
    return percentDecodeStrict(uri.fragment);
}

// Rewrites the link's host, port and query in the address form that typed input uses, so dnsParts
// can read both. Without a type parameter the server is a udp one.
std::optional<QString> dnsLinkAddress(const UriReading& uri) {
    if (uri.host.isEmpty()) return std::nullopt;
    const QString type = uri.param(u"type").value_or(QStringLiteral("udp")).toLower();
    return ConfigParser::dnsAddressOf(uri.host, uri.param(u"path"), uri.port, type);
}

// 64 hex digits, in either case, stand for a key of 32 bytes.
bool isHex64(const QString& text) {
    if (text.size() != 64) return false;
    for (QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) return false;
    }
    return true;
}

// What both tunnel forms are reduced to, not yet validated. The plain strings are empty when
// absent; the optional ones keep "not given" apart from "given but empty", and user, password and
// method reach the profile in that state.
struct TunnelFields {
    QString domain;
    QString tunnelKind;
    QString backendKind;
    QString name;
    OptText publicKey;
    OptText resolvers;
    OptText user;
    OptText password;
    OptText method;
};

// Expects domain/tunnel/backend, as in "t.example/dnstt/socks?pubkey=...". The scheme is put back
// in front so that the general URI reader can split it. Empty segments are dropped before
// counting, and segments after the second are ignored.
std::optional<TunnelFields> tunnelFromPath(const QString& rest) {
    const std::optional<UriReading> uri = readUri(QStringLiteral("dnst://") + rest);
    if (!uri) return std::nullopt;
    const QStringList segments = uri->path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2) return std::nullopt;
    const std::optional<QString> name = fragmentName(*uri);
    if (!name) return std::nullopt;
    return TunnelFields{uri->host,
                        segments.at(0).toLower(),
                        segments.at(1).toLower(),
                        *name,
                        uri->param(u"pubkey"),
                        uri->param(u"resolvers"),
                        uri->param(u"user"),
                        uri->param(u"password"),
                        uri->param(u"method")};
}

// Member of an object that must be an object when present; none for another kind of value.
std::optional<Json> objectMember(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    // A missing member reads as an empty object, so the lookups in it simply find nothing. A JSON
    // null is present and not an object, so it is refused below.
    if (it == doc.end()) return Json::object();
    if (!it->is_object()) return std::nullopt;
    return *it;
}

OptText member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return asStringOrNull(*it);
}

// Fails just when transport or backend is something other than an object. Missing values inside
// them pass as empty and are turned down later by _dnst.
std::optional<TunnelFields> tunnelFromJson(const Json& doc) {
    const std::optional<Json> transport = objectMember(doc, "transport");
    const std::optional<Json> backend = objectMember(doc, "backend");
    if (!transport || !backend) return std::nullopt;
    TunnelFields f;
    f.domain = member(*transport, "domain").value_or(QString());
    f.tunnelKind = member(*transport, "type").value_or(QString()).toLower();
    f.backendKind = member(*backend, "type").value_or(QString()).toLower();
    f.name = member(doc, "tag").value_or(QString());
    f.publicKey = member(*transport, "pubkey");
    // The array is joined with commas, ["a","b"] to "a,b", so that _dnst can parse one text
    // whichever form the link had. A value that is not an array is ignored.
    const auto resolvers = transport->find("resolvers");
    if (resolvers != transport->end() && resolvers->is_array()) {
        QStringList list;
        for (const Json& r : *resolvers) list.append(asString(r));
        f.resolvers = list.join(QLatin1Char(','));
    }
    f.user = member(*backend, "user");
    f.password = member(*backend, "password");
    f.method = member(*backend, "method");
    return f;
}

// The JSON form: base64 of an object before any "#". Tried first, since the standard alphabet
// may put "/" into the text and make it look like the path form.
std::optional<Json> jsonForm(const QString& rest) {
    // The text after "#" is cut off because it is not part of the base64. In this form the name
    // comes from the "tag" member instead.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    const std::optional<QString> decoded = ConfigParser::_tryB64(hash < 0 ? rest : rest.left(hash));
    if (!decoded) return std::nullopt;
    std::optional<Json> doc = links::parseShallowJson(*decoded);
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc;
}

}  // namespace

std::optional<QString> ConfigParser::dnsAddressOf(const QString& server, const std::optional<QString>& path,
                                                  std::optional<int> port, const QString& type) {
    if (server.isEmpty()) return std::nullopt;
    QString address = bracketed(server);
    if (port) address += QLatin1Char(':') + QString::number(*port);
    // A path of just "/" counts as no path, and a missing leading slash is added, so "q" and "/q"
    // give the same address.
    if (path && !path->isEmpty() && *path != QLatin1String("/"))
        address += path->startsWith(QLatin1Char('/')) ? *path : QLatin1Char('/') + *path;
    if (type == QLatin1String("udp")) return address;
    return type + QLatin1String("://") + address;
}

// Leaves out what reading the link would fill in anyway: udp is the default type. Path and name
// are escaped so that "?", "&" or "#" in them cannot split the link.
QString ConfigParser::dnsUri(const DnsParts& parts, const QString& name) {
    QString link = QStringLiteral("dns://") + bracketed(parts.server);
    if (parts.port) link += QLatin1Char(':') + QString::number(*parts.port);
    QStringList items;
    if (parts.type != QLatin1String("udp")) items.append(QStringLiteral("type=") + parts.type);
    if (parts.path && !parts.path->isEmpty())
        items.append(QStringLiteral("path=") + percentEncode(*parts.path));
    if (!items.isEmpty()) link += QLatin1Char('?') + items.join(QLatin1Char('&'));
    if (!name.isEmpty()) link += QLatin1Char('#') + percentEncode(name);
    return link;
}

// The profile's port is the effective one, while the address in dnsServer carries a port only if
// the parts name one. Without a source text, raw becomes the link that dnsUri builds.
ProxyProfile ConfigParser::_dnsProfile(const DnsParts& parts, const QString& name,
                                       const std::optional<QString>& source) {
    ProxyProfile p;
    p.type = ProxyType::dns;
    p.server = parts.server;
    p.port = parts.effectivePort();
    p.dnsServer = dnsAddressOf(parts.server, parts.path, parts.port, parts.type);
    p.tag = name.isEmpty() ? parts.server : name;
    p.hasName = !name.isEmpty();
    p.raw = source ? *source : dnsUri(parts, name);
    return p;
}

// Keeps the trimmed link as raw, unlike parseDns, which has a fresh link built even when it was
// given one.
std::optional<ProxyProfile> ConfigParser::_dns(const QString& link) {
    const QString trimmed = link.trimmed();
    const std::optional<UriReading> uri = readUri(trimmed);
    if (!uri) return std::nullopt;
    const std::optional<QString> address = dnsLinkAddress(*uri);
    if (!address) return std::nullopt;
    const std::optional<DnsParts> parts = dnsParts(*address);
    if (!parts || parts->server.isEmpty()) return std::nullopt;
    const std::optional<QString> name = fragmentName(*uri);
    if (!name) return std::nullopt;
    return _dnsProfile(*parts, *name, trimmed);
}

std::optional<ProxyProfile> ConfigParser::parseDns(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QString address;
    QString name;
    if (text.startsWith(QLatin1String("dns://"), Qt::CaseInsensitive)) {
        const std::optional<UriReading> uri = readUri(text);
        if (!uri) return std::nullopt;
        const std::optional<QString> linkName = fragmentName(*uri);
        const std::optional<QString> linkAddress = dnsLinkAddress(*uri);
        if (!linkName || !linkAddress) return std::nullopt;
        address = *linkAddress;
        name = *linkName;
    } else {
        // "h#My%20DNS" gives the address "h" and the name "My DNS". Broken escapes in the name
        // refuse the whole input.
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            const std::optional<QString> decoded = percentDecodeStrict(QStringView(text).mid(hash + 1));
            if (!decoded) return std::nullopt;
            name = *decoded;
            address = text.left(hash).trimmed();
        } else {
            address = text;
        }
    }
    const std::optional<DnsParts> parts = dnsParts(address);
    if (!parts || parts->server.isEmpty()) return std::nullopt;
    return _dnsProfile(*parts, name, std::nullopt);
}

std::optional<ProxyProfile> ConfigParser::_dnst(const QString& link) {
    const QString trimmed = link.trimmed();
    const QString rest = trimmed.mid(7);
    std::optional<TunnelFields> fields;
    // Once the text reads as a JSON object the choice is final: if tunnelFromJson then fails, the
    // path form is not tried.
    if (const std::optional<Json> doc = jsonForm(rest))
        fields = tunnelFromJson(*doc);
    else if (rest.contains(QLatin1Char('/')))
        fields = tunnelFromPath(rest);
    if (!fields) return std::nullopt;

    const QString domain = fields->domain.trimmed().toLower();
    const QString publicKey = fields->publicKey.value_or(QString()).trimmed().toLower();
    const bool backendKnown =
        fields->backendKind == QLatin1String("socks") || fields->backendKind == QLatin1String("shadowsocks");
    // The comparisons are exact because both readers have already lowercased the kinds.
    if (domain.isEmpty() || fields->tunnelKind != QLatin1String("dnstt") || !isHex64(publicKey) ||
        !backendKnown)
        return std::nullopt;

    ProxyProfile p;
    p.type = ProxyType::dnstt;
    p.server = domain;
    // The DNS port is fixed; a port written in the path form is not taken over.
    p.port = 53;
    p.dnsttPublicKey = publicKey;
    p.dnsttBackend = fields->backendKind;
    p.dnsttUser = fields->user;
    p.password = fields->password;
    p.method = fields->method;
    const QString resolvers = fields->resolvers.value_or(QString());
    // Blank resolvers leave the profile's own default in place.
    if (!resolvers.trimmed().isEmpty()) p.dnsttResolvers = DnsTunnelResolvers::parse(resolvers);
    p.tag = fields->name.isEmpty() ? domain : fields->name;
    p.hasName = !fields->name.isEmpty();
    p.raw = trimmed;
    return p;
}

}  // namespace harlix
