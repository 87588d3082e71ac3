// Identity keys: two texts that differ only in their name, query order, host case or base64
// form get one key.
#include "vpn_core/parse/connection_keys.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"

#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace harlix {

namespace {

// The comparison is exact, so the scheme has to be in lower case already.
bool isSchemeOf(const QString& scheme, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (scheme == QLatin1StringView(n)) return true;
    return false;
}

// "host" lower-cased, then ":port" when written.
void appendHostPort(QString& key, const QString& host, std::optional<int> port) {
    // Only the host is lower-cased. No default port is filled in, so a link that writes its port
    // and one that leaves it out get different keys.
    key += host.toLower();
    if (port) {
        key += u':';
        key += QString::number(*port);
    }
}

// Rebuilds the link from its parts in a fixed order and gives none when the text does not read as
// a URI. The user info is copied without a change of case, because passwords and ids may depend on
// it.
std::optional<QString> uriKey(const QString& link) {
    const qsizetype sep = link.indexOf(QLatin1StringView("://"));
    if (sep < 0 || !isValidScheme(QStringView(link).left(sep))) return std::nullopt;
    const std::optional<UriReading> r = readUri(link);
    if (!r) return std::nullopt;
    QList<QPair<QString, QString>> pairs = r->params;
    // Pairs compare by name and then by value, so repeated names get a fixed order too: "b=2&a=1"
    // and "a=1&b=2" both end as "?a=1&b=2".
    std::sort(pairs.begin(), pairs.end());
    QString key = r->scheme;
    key += QLatin1StringView("://");
    if (!r->userInfo.isEmpty()) {
        key += r->userInfo;
        key += u'@';
    }
    appendHostPort(key, r->host, r->port);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        key += i == 0 ? u'?' : u'&';
        key += pairs[i].first;
        key += u'=';
        key += pairs[i].second;
    }
    return key;
}

// The text form of a member value; fractional numbers, lists and objects as compact JSON.
Json memberText(const Json& v) {
    // Null and empty text become equal. Numbers and booleans turn into text, so a port written as
    // 443 and one written as "443" give the same key.
    if (v.is_null()) return "";
    if (v.is_string()) return v;
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    // With the replace handler, invalid UTF-8 is substituted; the default handler would throw.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The key is built from the decoded JSON, not from the base64, so neither the base64 form nor the
// member order counts. With members port 443, add "h" and ps "A", the key holds only add "h" and
// port "443", in that order.
std::optional<QString> vmessKey(const QString& link) {
    QStringView body = QStringView(link).mid(8);
    const qsizetype hash = body.indexOf(u'#');
    if (hash >= 0) body = body.left(hash);
    const std::optional<QString> decoded = ConfigParser::_tryB64(body.toString());
    if (!decoded) return std::nullopt;
    const std::optional<Json> doc = links::parseShallowJson(*decoded);
    if (!doc || !doc->is_object()) return std::nullopt;
    // The list points at values inside doc, which outlives it, so large values are not copied for
    // sorting.
    QList<QPair<QString, const Json*>> members;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        // Display names are left out, so renaming an entry does not change its key.
        if (it.key() == "ps" || it.key() == "remark" || it.key() == "remarks") continue;
        members.append({QString::fromStdString(it.key()), &it.value()});
    }
    // Code-unit order of the names, as the key is compared as text.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::object();
    // The names are distinct already; appending skips the ordered object's linear look-ups.
    std::vector<std::pair<const std::string, Json>>& sorted = out.get_ref<Json::object_t&>();
    sorted.reserve(members.size());
    for (const auto& [name, value] : members) sorted.emplace_back(name.toStdString(), memberText(*value));
    return QStringLiteral("vmess://") + dumpJson(out);
}

}  // namespace

// A text that cannot be read, or that raises an exception inside the try block, gets its own
// trimmed form as key. It then matches only an identical text.
QString connKey(const QString& text) {
    const QString t = ConfigParser::_trim(text);
    try {
        // Has to come before the general cut at '#', since vmessKey makes that cut itself and the
        // fallback needs the full text.
        if (t.startsWith(QLatin1StringView("vmess://"))) return vmessKey(t).value_or(t);

        if (ConfigParser::_hasSchemePrefix(t, u"ovpn://") ||
            ConfigParser::_hasSchemePrefix(t, u"openvpn://")) {
            QStringView link(t);
            const qsizetype hash = link.indexOf(u'#');
            if (hash >= 0) link = link.left(hash);
            // The written prefix is dropped and a fixed one put in its place, so both spellings
            // share a key.
            link = link.mid(link.indexOf(QLatin1StringView("://")) + 3);
            QString key = QStringLiteral("ovpn://");
            key.reserve(link.size() + 7);
            for (QChar c : link) {
                // Padding and white space are skipped, and the standard base64 signs become the
                // URL-safe ones: "ab+/==" turns into "ab-_".
                if (c == u'=' || c.isSpace()) continue;
                key += c == u'+' ? QChar(u'-') : c == u'/' ? QChar(u'_') : c;
            }
            return key;
        }

        const qsizetype hash = t.indexOf(u'#');
        const QString u = hash >= 0 ? t.left(hash) : t;
        const qsizetype sep = u.indexOf(QLatin1StringView("://"));
        // Text without a scheme is returned whole, including whatever follows a '#'.
        if (sep <= 0) return t;
        const QString scheme = u.left(sep).toLower();

        if (isSchemeOf(scheme, {"socks", "socks4", "socks4a", "socks5", "http", "https", "ssh"})) {
            const SplitLink s = ConfigParser::_splitLink(u);
            QString key = s.scheme;
            key += QLatin1StringView("://");
            // Empty user info is left out together with its '@', so it gives the same key as none
            // at all.
            if (s.userInfo && !s.userInfo->isEmpty()) {
                key += *s.userInfo;
                key += u'@';
            }
            appendHostPort(key, s.host, s.port);
            std::vector<std::pair<QString, QString>> entries(s.query.begin(), s.query.end());
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t i = 0; i < entries.size(); ++i) {
                key += i == 0 ? u'?' : u'&';
                key += entries[i].first;
                key += u'=';
                key += entries[i].second;
            }
            return key;
        }

        if (isSchemeOf(scheme, {"hysteria2", "hy2", "hysteria"})) {
            // Port ranges are taken out before the rest is read as a URI, and go back on as a
            // suffix such as "|ports=5000-6000,7000-8000". Links that differ only in their ranges
            // therefore keep separate keys.
            const links::HopAuthority hop = links::_splitHopAuthority(u);
            if (!hop.ranges.isEmpty())
                return uriKey(hop.link).value_or(hop.link) + QStringLiteral("|ports=") +
                       hop.ranges.join(u',');
        }
        // The fallback is the full trimmed text, not the one cut at '#', so a link that cannot be
        // read keeps its name in the key.
        return uriKey(u).value_or(t);
    } catch (...) {
        return t;
    }
}

// Coarser than connKey: only the kind, the host and the port count, so two accounts on one server
// share a key.
QString serverKey(const QString& text) {
    const QString t = ConfigParser::_trim(text);
    try {
        // OpenVPN links are not parsed for a server here; the key of the whole link stands in.
        if (ConfigParser::_hasSchemePrefix(t, u"ovpn://") || ConfigParser::_hasSchemePrefix(t, u"openvpn://"))
            return connKey(t);
        const std::optional<ProxyProfile> p = ConfigParser::parse(t);
        if (!p || p->server.isEmpty()) return t;
        // Only a real scheme counts: JSON and INI texts may hold "://" inside a value.
        const qsizetype sep = t.indexOf(QLatin1StringView("://"));
        QString scheme = sep > 0 && isValidScheme(QStringView(t).left(sep)) ? t.left(sep).toLower()
                                                                            : proxyTypeName(p->type);
        // Different spellings of one protocol are folded together. Schemes not listed, such as
        // "https" or "socks4", stay as they are.
        if (scheme == QLatin1StringView("hy2"))
            scheme = QStringLiteral("hysteria2");
        else if (isSchemeOf(scheme, {"wg", "awg", "amneziawg"}))
            scheme = QStringLiteral("wireguard");
        else if (scheme == QLatin1StringView("socks5"))
            scheme = QStringLiteral("socks");
        return scheme + QStringLiteral("://") + p->server.toLower() + u':' + QString::number(p->port);
    } catch (...) {
        return t;
    }
}

}  // namespace harlix
