/*
 * Converts the enums of the configuration record to names and back, and holds the ManualConfig
 * helpers that interpret its text fields. The conversions go through tables indexed by enum value,
 * so a table and its enum must change together. The helpers fold the spellings found in links into
 * enum values or canonical keys, while the original spelling is kept where it has to be written
 * back. The OpenVPN profile is derived from ovpnText on demand and cached in the record.
 */
#include "vpn_core/config_builder/manual_config.h"

#include <array>

namespace harlix::config_builder {

namespace {

// Position is the enum value: "hysteria" stands at index 10 because ProtoKind::hysteria is 10. A
// kind inserted in the enum needs its name at the same place here, or each later kind gets a wrong
// name.
constexpr std::array<const char*, 14> kProtoNames = {
    "vless", "vmess", "trojan", "shadowsocks", "hysteria2", "tuic", "anytls",
    "socks", "http",  "ssh",    "hysteria",    "wireguard", "dns",  "openvpn",
};
constexpr std::array<const char*, 6> kTransportNames = {"tcp", "ws", "grpc", "http", "httpUpgrade", "xhttp"};
constexpr std::array<const char*, 3> kSecurityNames = {"none", "tls", "reality"};
constexpr std::array<const char*, 2> kWgFormatNames = {"ini", "uri"};

// The inverse of nameOf: the index of the matching name is cast to the enum. The comparison is
// case-sensitive, so "Hysteria2" finds nothing.
template <typename E, std::size_t N>
std::optional<E> memberNamed(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1StringView(names[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace

// The index is not checked, so the argument has to be a declared member of the enum; the same
// holds for the other nameOf overloads.
QString nameOf(ProtoKind kind) { return QString::fromLatin1(kProtoNames[static_cast<std::size_t>(kind)]); }
QString nameOf(TransportKind kind) {
    return QString::fromLatin1(kTransportNames[static_cast<std::size_t>(kind)]);
}
QString nameOf(SecurityKind kind) {
    return QString::fromLatin1(kSecurityNames[static_cast<std::size_t>(kind)]);
}
QString nameOf(WgFormat format) {
    return QString::fromLatin1(kWgFormatNames[static_cast<std::size_t>(format)]);
}

QString debugText(ProtoKind kind) { return QStringLiteral("ProtoKind.") + nameOf(kind); }
QString debugText(TransportKind kind) { return QStringLiteral("TransportKind.") + nameOf(kind); }
QString debugText(SecurityKind kind) { return QStringLiteral("SecurityKind.") + nameOf(kind); }
QString debugText(WgFormat format) { return QStringLiteral("WgFormat.") + nameOf(format); }

std::optional<ProtoKind> protoKindNamed(const QString& name) {
    return memberNamed<ProtoKind>(kProtoNames, name);
}
std::optional<TransportKind> transportKindNamed(const QString& name) {
    return memberNamed<TransportKind>(kTransportNames, name);
}
std::optional<SecurityKind> securityKindNamed(const QString& name) {
    return memberNamed<SecurityKind>(kSecurityNames, name);
}
std::optional<WgFormat> wgFormatNamed(const QString& name) {
    return memberNamed<WgFormat>(kWgFormatNames, name);
}

// Lower case changes only "httpUpgrade", to "httpupgrade"; _transportFrom reads each of these
// names back to the same kind.
QString linkName(TransportKind kind) { return nameOf(kind).toLower(); }

// A kind added to the enum gets no security choice until it is listed here.
bool hasSecurityChoice(ProtoKind kind) {
    switch (kind) {
        case ProtoKind::vless:
        case ProtoKind::vmess:
        case ProtoKind::trojan:
        case ProtoKind::http:
            return true;
        default:
            return false;
    }
}

// The default is the reverse of hasSecurityChoice: a new kind has TLS fields unless it is excluded
// here. hysteria2, tuic, anytls and hysteria have the fields without having the choice.
bool hasTlsFields(ProtoKind kind) {
    switch (kind) {
        case ProtoKind::shadowsocks:
        case ProtoKind::wireguard:
        case ProtoKind::socks:
        case ProtoKind::ssh:
        case ProtoKind::dns:
        case ProtoKind::openvpn:
            return false;
        default:
            return true;
    }
}

const std::optional<OpenVpnProfile>& ManualConfig::openVpnProfile() const {
    // Staleness is judged by the text and not by the profile, so a blank or unreadable text is
    // also remembered and not parsed again on each call. The cache is written in a const method,
    // which relies on the record staying on one thread. A returned reference shows the new result
    // after ovpnText changes and this is called again.
    if (!ovpnCacheText_ || *ovpnCacheText_ != ovpnText) {
        ovpnCacheText_ = ovpnText;
        ovpnCache_ = ovpnText.trimmed().isEmpty() ? std::nullopt : OpenVpnProfile::parse(ovpnText);
    }
    return ovpnCache_;
}

const QStringList& ManualConfig::awgParamNames() {
    static const QStringList names = {
        QStringLiteral("jc"), QStringLiteral("jmin"), QStringLiteral("jmax"), QStringLiteral("s1"),
        QStringLiteral("s2"), QStringLiteral("s3"),   QStringLiteral("s4"),   QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"),   QStringLiteral("h4"),   QStringLiteral("i1"),
        QStringLiteral("i2"), QStringLiteral("i3"),   QStringLiteral("i4"),   QStringLiteral("i5"),
    };
    return names;
}

QString ManualConfig::_awgCanon(const QString& key) {
    QString canon = key.toLower();
    canon.remove(u'_');
    canon.remove(u'-');
    return canon;
}

TextMap& ManualConfig::activeWgMap() { return wgFormat == WgFormat::ini ? wgIniExtra : extra; }
const TextMap& ManualConfig::activeWgMap() const { return wgFormat == WgFormat::ini ? wgIniExtra : extra; }

TextMap ManualConfig::awgParams() const {
    TextMap params;
    for (const auto& [key, value] : activeWgMap()) {
        const QString canon = _awgCanon(key);
        // If the map holds two spellings of one parameter, such as "Jc" and "j_c", the later one
        // gives the value.
        if (awgParamNames().contains(canon)) params[canon] = value;
    }
    return params;
}

void ManualConfig::setAwgParam(const QString& name, const QString& value) {
    const QString canon = _awgCanon(name);
    TextMap& map = activeWgMap();
    QStringList spellings;
    // Spellings are collected first and erased after the loop, so the map does not change while it
    // is being walked.
    for (const auto& [key, v] : map) {
        if (_awgCanon(key) == canon) spellings.append(key);
    }
    QString keep = canon;
    if (!spellings.isEmpty()) {
        keep = spellings.front();
    } else if (wgFormat == WgFormat::ini && !keep.isEmpty()) {
        // The spelling of .conf files: Jc, Jmin, S1, H4.
        keep[0] = keep[0].toUpper();
    }
    // Keeps the first spelling and drops the others, so one value remains: setting "jc" on a map
    // with "Jc" and "j_c" leaves only "Jc".
    for (qsizetype i = 1; i < spellings.size(); ++i) map.erase(spellings[i]);
    // A value of blanks only counts as empty and removes the parameter.
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        map.erase(keep);
    } else {
        map[keep] = trimmed;
    }
}

SecurityKind ManualConfig::_securityFrom(const QString& text) {
    const QString lowered = text.toLower();
    if (lowered == u"tls" || lowered == u"xtls") return SecurityKind::tls;
    if (lowered == u"reality") return SecurityKind::reality;
    return SecurityKind::none;
}

QString ManualConfig::_securityValue() const {
    // The literal counts only while it agrees with the enum. "xtls" is returned as long as
    // security is tls; once the user picks reality, the stale literal is passed over and "reality"
    // is returned.
    if (!securityLiteral.isEmpty() && _securityFrom(securityLiteral) == security) return securityLiteral;
    return nameOf(security);
}

// " h2, ,http/1.1" gives "h2" and "http/1.1", which _csv joins to "h2,http/1.1".
QStringList ManualConfig::_list(const QString& text) {
    QStringList items;
    for (const QString& part : text.split(u',')) {
        const QString item = part.trimmed();
        if (!item.isEmpty()) items.append(item);
    }
    return items;
}

QString ManualConfig::_csv(const QString& text) { return _list(text).join(u','); }

TransportKind ManualConfig::_transportFrom(const QString& name) {
    const QString n = name.toLower();
    if (n == u"ws" || n == u"websocket") return TransportKind::ws;
    if (n == u"grpc") return TransportKind::grpc;
    if (n == u"http" || n == u"h2") return TransportKind::http;
    if (n == u"httpupgrade" || n == u"http-upgrade") return TransportKind::httpUpgrade;
    if (n == u"xhttp" || n == u"splithttp") return TransportKind::xhttp;
    return TransportKind::tcp;
}

}  // namespace harlix::config_builder
