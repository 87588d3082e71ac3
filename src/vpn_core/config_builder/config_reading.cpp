#include "vpn_core/config_builder/config_reading.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/parse/text_codec.h"
#include "vpn_core/parse/uri_reading.h"

#include <QRegularExpression>

namespace harlix::config_builder {

namespace reading {

void LinkQuery::add(const QString& spelling, QString value) {
    QString key = spelling.toLower();
    const auto it = slots_.constFind(key);
    if (it != slots_.constEnd()) {
        Entry& entry = entries_[*it];
        entry.spelling = spelling;
        entry.value = std::move(value);
        return;
    }
    slots_.insert(key, entries_.size());
    entries_.push_back({std::move(key), spelling, std::move(value)});
}

const QString* LinkQuery::find(const QString& key) const {
    const auto it = slots_.constFind(key);
    return it == slots_.constEnd() ? nullptr : &entries_[*it].value;
}

QString LinkQuery::value(const QString& key) const {
    const QString* v = find(key);
    return v ? *v : QString();
}

QString LinkQuery::spelling(const QString& key) const {
    const auto it = slots_.constFind(key);
    return it == slots_.constEnd() ? QString() : entries_[*it].spelling;
}

const QString* LinkQuery::firstOf(std::initializer_list<const char*> keys, QString* found) const {
    for (const char* key : keys) {
        const QString k = QString::fromLatin1(key);
        if (const QString* v = find(k)) {
            if (found) *found = k;
            return v;
        }
    }
    return nullptr;
}

TextMap LinkQuery::extraFrom(const QStringList& known) const {
    std::vector<std::pair<QString, QString>> items;
    for (const Entry& entry : entries_) {
        if (!known.contains(entry.key)) items.emplace_back(entry.spelling, entry.value);
    }
    // Lower-cased keys are distinct, so their spellings are too.
    return TextMap::fromDistinct(std::move(items));
}

QString _decode(const QString& text) {
    std::optional<QString> decoded = percentDecodeStrict(text);
    return decoded ? std::move(*decoded) : text;
}

bool _truthy(const QString& text) {
    const QString t = text.toLower();
    return t == u"1" || t == u"true" || t == u"yes";
}

QString _alias(const LinkQuery& query, TextMap& aliases, const QString& canonical,
               std::initializer_list<const char*> candidates) {
    QString found;
    const QString* value = query.firstOf(candidates, &found);
    if (!value) return QString();
    const QString spelling = query.spelling(found);
    if (spelling != canonical) aliases[canonical] = spelling;
    return *value;
}

LinkQuery _linkQuery(const QString& text) {
    LinkQuery query;
    QStringView t(text);
    const qsizetype hash = t.indexOf(u'#');
    if (hash >= 0) t = t.left(hash);
    const qsizetype at = t.lastIndexOf(u'@');
    const qsizetype question = t.indexOf(u'?', at < 0 ? 0 : at);
    if (question < 0) return query;
    for (const QStringView item : t.mid(question + 1).split(u'&')) {
        if (item.isEmpty()) continue;
        const qsizetype eq = item.indexOf(u'=');
        const QString key = _decode((eq < 0 ? item : item.left(eq)).toString());
        QString value;
        if (eq >= 0) {
            value = item.mid(eq + 1).toString();
            value.replace(u'+', u' ');
            value = _decode(value);
        }
        query.add(key, std::move(value));
    }
    return query;
}

UserPass _userPassOf(const QString& userInfo) {
    UserPass out;
    if (userInfo.isEmpty()) return out;
    const QString decoded = _decode(userInfo);
    if (const qsizetype colon = decoded.indexOf(u':'); colon >= 0) {
        out.user = decoded.left(colon);
        out.password = decoded.mid(colon + 1);
        return out;
    }
    using namespace textcodec;
    if (const std::optional<QByteArray> bytes = decodeBase64(decoded, Alphabet::either, Padding::optional)) {
        if (const std::optional<QString> text = decodeUtf8(*bytes, Bom::keep)) {
            if (const qsizetype colon = text->indexOf(u':'); colon >= 0) {
                out.user = text->left(colon);
                out.password = text->mid(colon + 1);
                out.base64 = true;
                return out;
            }
        }
    }
    out.user = decoded;
    return out;
}

namespace {

bool allDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The decimal text of a port written with digits only; leading zeros are dropped.
std::optional<QString> portText(QStringView text) {
    if (!allDigits(text) || text.size() > 9) return std::nullopt;
    return QString::number(text.toLongLong());
}

}  // namespace

std::pair<QString, QString> _splitHostPort(const QString& text, int defaultPort) {
    const QString t = text.trimmed();
    const QString fallback = QString::number(defaultPort);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']', 1);
        if (close < 0) return {t, fallback};
        const QStringView rest = QStringView(t).mid(close + 1);
        std::optional<QString> port;
        if (rest.startsWith(u':')) port = portText(rest.mid(1));
        return {t.mid(1, close - 1), port.value_or(fallback)};
    }
    const qsizetype colon = t.lastIndexOf(u':');
    if (colon >= 1) return {t.left(colon), portText(QStringView(t).mid(colon + 1)).value_or(fallback)};
    return {t, fallback};
}

HopSplit _splitHopAuthority(const QString& link) {
    const qsizetype sep = link.indexOf(QLatin1StringView("://"));
    if (sep < 0) return {link, {}};
    const qsizetype start = sep + 3;
    qsizetype end = start;
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#') ++end;
    const QStringView authority = QStringView(link).mid(start, end - start);
    const qsizetype hostStart = authority.lastIndexOf(u'@') + 1;
    const QStringView hostPort = authority.mid(hostStart);
    qsizetype colon = -1;
    if (const qsizetype close = hostPort.indexOf(u']'); hostPort.startsWith(u'[') && close >= 0) {
        colon = hostPort.indexOf(u':', close);
    } else {
        colon = hostPort.lastIndexOf(u':');
    }
    if (colon < 0) return {link, {}};
    const QStringView portPart = hostPort.mid(colon + 1);
    if (!portPart.contains(u',') && !portPart.contains(u'-')) return {link, {}};
    qsizetype digits = 0;
    while (digits < portPart.size() && portPart[digits] >= u'0' && portPart[digits] <= u'9') ++digits;
    if (digits == 0) return {link, {}};
    const qsizetype portStart = start + hostStart + colon + 1;
    QString rebuilt = link.left(portStart) + portPart.left(digits).toString() + link.mid(end);
    return {std::move(rebuilt), portPart.toString()};
}

std::optional<ManualConfig> _openVpnFrom(const QString& text, const QString& remark) {
    const std::optional<OpenVpnProfile> profile = OpenVpnProfile::parse(text.trimmed() + u'\n');
    if (!profile) return std::nullopt;
    ManualConfig c;
    c.kind = ProtoKind::openvpn;
    c.remark = remark;
    if (const std::optional<OpenVpnRemote> remote = profile->primary()) {
        c.address = remote->host;
        c.port = QString::number(remote->port);
    } else {
        c.address.clear();
        c.port.clear();
    }
    c.ovpnText = profile->text();
    return c;
}

}  // namespace reading

namespace {

bool startsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1StringView(prefix), Qt::CaseSensitive);
}

bool startsWithLowered(const QString& lowered, const char* prefix) {
    return lowered.startsWith(QLatin1StringView(prefix));
}

std::optional<ManualConfig> dispatch(const QString& t) {
    using namespace reading;
    const QString lowered = t.toLower();
    if (startsWith(t, "vless://")) return _vless(t);
    if (startsWith(t, "vmess://")) return _vmess(t);
    if (startsWith(t, "trojan://")) return _trojan(t);
    if (startsWith(t, "ss://")) return _shadowsocks(t);
    if (startsWith(t, "hysteria2://") || startsWith(t, "hy2://")) return _hysteria2(t);
    if (startsWithLowered(lowered, "hysteria://"))
        return ConfigParser::isHysteria1Link(t) ? _hysteria1(t) : _hysteria2(t);
    if (startsWith(t, "tuic://")) return _tuic(t);
    if (startsWith(t, "anytls://")) return _anytls(t);
    if (startsWith(t, "wireguard://") || startsWith(t, "wg://") || startsWithLowered(lowered, "awg://") ||
        startsWithLowered(lowered, "amneziawg://"))
        return _wireguardLink(t);
    static const QRegularExpression& socksScheme =
        *new QRegularExpression(QStringLiteral("^socks(4a?|5)?://"));
    if (socksScheme.match(lowered).hasMatch()) return _socks(t);
    if (startsWithLowered(lowered, "ssh://")) return _ssh(t);
    if (startsWithLowered(lowered, "http://") || startsWithLowered(lowered, "https://")) {
        const std::optional<ProxyProfile> p = ConfigParser::parse(t);
        if (p && p->type == ProxyType::http) return _http(t);
    }
    if (startsWithLowered(lowered, "dns://")) return _dns(t);
    if (OpenVpnProfile::looksLikeShareUri(t)) {
        const std::optional<QString> text = OpenVpnProfile::decodeShareUri(t);
        if (!text) return std::nullopt;
        return _openVpnFrom(*text, OpenVpnProfile::nameOfShareUri(t));
    }
    if (ConfigParser::_looksLikeWgIni(t)) return _parseWgIni(t);
    if (OpenVpnProfile::looksLikeOvpn(t)) return _openVpnFrom(t, QString());
    return std::nullopt;
}

}  // namespace

std::optional<ManualConfig> ManualConfig::fromUri(const QString& text) {
    try {
        return dispatch(ConfigParser::_trim(text));
    } catch (...) {
        // A reader that meets a malformed part gives up on the whole text.
        return std::nullopt;
    }
}

}  // namespace harlix::config_builder
