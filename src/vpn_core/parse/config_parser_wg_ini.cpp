// WireGuard and AmneziaWG profiles in the wg-quick ".conf" form.
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_links.h"

#include <QRegularExpression>

namespace harlix {

namespace {

// Compiled up front so that concurrent readers only ever match against a finished pattern.
QRegularExpression compiled(const char* pattern) {
    // Case is ignored, so patterns written in lower case also match "[Interface]" or "# Name =
    // Home".
    QRegularExpression re(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

// Matches a comment such as "# name: Home" or ";title=Home" and captures "Home". The pattern is
// anchored at the start, so the line has to be trimmed first. The object is built once, on first
// use, and never destroyed, so it stays usable while the program shuts down; the other expressions
// here are held the same way.
const QRegularExpression& nameCommentRe() {
    static const QRegularExpression& re =
        *new QRegularExpression(compiled(R"(^[#;]\s*(?:name|remark|title)\s*[:=]\s*(.+)$)"));
    return re;
}

// A value that is absent or not a whole number gives none.
std::optional<int> intOf(const TextMap& map, const char* key) {
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end()) return std::nullopt;
    bool ok = false;
    const int v = it->second.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A key written with an empty value gives empty text, not none. The maps hold lower-cased names,
// so key has to be in lower case.
OptText textOf(const TextMap& map, const char* key) {
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Zeros written on purpose ("0,0,0") stay; pieces that only failed to read as numbers go.
QList<int> reservedBytes(const OptText& value) {
    QList<int> out;
    if (!value || value->isEmpty()) return out;
    // One '0' anywhere in the text makes the loop keep zeros. "1,x,3" has none, so the unreadable
    // piece is dropped and 1, 3 remain; "0,0,0" keeps all three.
    const bool hasZero = value->contains(QLatin1Char('0'));
    for (const QString& piece : value->split(QLatin1Char(','))) {
        bool ok = false;
        const int v = piece.trimmed().toInt(&ok);
        const int n = ok ? v : 0;
        if (n != 0 || hasZero) out.append(n);
    }
    return out;
}

}  // namespace

// The pattern is not anchored, so the header is found anywhere in the text, also with blanks
// inside the brackets.
const QRegularExpression& ConfigParser::_wgIfaceRe() {
    static const QRegularExpression& re = *new QRegularExpression(compiled(R"(\[\s*interface\s*\])"));
    return re;
}

const QRegularExpression& ConfigParser::_wgPeerRe() {
    static const QRegularExpression& re = *new QRegularExpression(compiled(R"(\[\s*peer\s*\])"));
    return re;
}

// Only the two headers are looked for, in either order. _parseWgIni can still return none for a
// text that passes, since it also needs the keys and an endpoint.
bool ConfigParser::_looksLikeWgIni(const QString& text) {
    return _wgIfaceRe().match(text).hasMatch() && _wgPeerRe().match(text).hasMatch();
}

// Splits an endpoint and drops IPv6 brackets: "[::1]:51000" gives "::1" and 51000. A missing or
// unreadable port becomes 51820, so "h.com" and "h.com:x" give the same result.
std::pair<QString, qint64> ConfigParser::_splitHostPort(const QString& text) {
    constexpr qint64 kDefaultPort = 51820;
    const auto portAfter = [](QStringView rest) {
        bool ok = false;
        const qint64 p = rest.toLongLong(&ok);
        return ok ? p : kDefaultPort;
    };
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString host = text.mid(1, close - 1);
            const QStringView after = QStringView(text).mid(close + 1);
            if (after.startsWith(QLatin1Char(':'))) return {host, portAfter(after.mid(1))};
            return {host, kDefaultPort};
        }
        // An opening bracket that is never closed leaves the text whole as the host.
        return {text, kDefaultPort};
    }
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) return {text.left(colon), portAfter(QStringView(text).mid(colon + 1))};
    return {text, kDefaultPort};
}

// Works in two steps: one pass sorts the "key = value" lines into a map for each known section,
// then the profile is built from the maps. Section order therefore does not matter, and a repeated
// key keeps its last value. A text without the needed values gives none instead of an exception.
std::optional<ProxyProfile> ConfigParser::_parseWgIni(const QString& text) {
    enum class Section { none, iface, peer, other };
    Section section = Section::none;
    TextMap iface;
    TextMap peer;
    QString name;
    bool named = false;

    static const QRegularExpression& lineBreak = *new QRegularExpression(QStringLiteral("\r\n|\r|\n"));
    for (const QString& rawLine : text.split(lineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) {
            // The first comment that matches names the profile, wherever it stands; later ones are
            // ignored.
            if (!named) {
                const QRegularExpressionMatch m = nameCommentRe().match(line);
                if (m.hasMatch()) {
                    name = m.captured(1).trimmed();
                    named = true;
                }
            }
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // An unknown section becomes "other", so its keys are dropped instead of landing in
            // the section before it.
            const QString s = line.mid(1, line.size() - 2).trimmed().toLower();
            section = s == QLatin1String("interface") ? Section::iface
                      : s == QLatin1String("peer")    ? Section::peer
                                                      : Section::other;
            continue;
        }
        // Splitting at the first '=' keeps the base64 padding of a key: "PublicKey = abc=" stores
        // "abc=". A line without '=' or without a name before it is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        // Lines ahead of the first section header have no target and are skipped.
        TextMap* target = section == Section::iface ? &iface : section == Section::peer ? &peer : nullptr;
        if (!target) continue;
        (*target)[line.left(eq).trimmed().toLower()] = line.mid(eq + 1).trimmed();
    }

    const QString endpoint = textOf(peer, "endpoint").value_or(QString()).trimmed();
    if (endpoint.isEmpty() || !iface.count(QStringLiteral("privatekey")) ||
        !peer.count(QStringLiteral("publickey")))
        return std::nullopt;
    const auto [host, port] = _splitHostPort(endpoint);
    // An endpoint such as "[]:51820" has text but no host, so it is turned away here.
    if (host.isEmpty()) return std::nullopt;

    ProxyProfile p;
    p.type = ProxyType::wireguard;
    p.tag = named ? name : host;
    p.server = host;
    p.port = port;
    p.wgPrivateKey = textOf(iface, "privatekey");
    p.wgPeerPublicKey = textOf(peer, "publickey");
    p.wgPreSharedKey = textOf(peer, "presharedkey");
    for (const QString& a : textOf(iface, "address").value_or(QString()).split(QLatin1Char(','))) {
        const QString t = a.trimmed();
        if (!t.isEmpty()) p.wgAddress.append(t);
    }
    p.wgReserved = reservedBytes(textOf(peer, "reserved"));
    p.wgMtu = intOf(iface, "mtu");
    p.wgKeepalive = intOf(peer, "persistentkeepalive");
    p.wgDns = links::_wgDnsIps(textOf(iface, "dns"));
    // The AmneziaWG values are taken from the interface section, whose keys are in lower case by
    // now.
    p.awgParams = links::_awgFrom(iface);
    p.raw = text;
    // Set only when a comment gave the name; a tag taken from the host does not count as one.
    p.hasName = named;
    return p;
}

}  // namespace harlix
