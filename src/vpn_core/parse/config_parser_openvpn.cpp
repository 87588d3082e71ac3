#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {

std::optional<ProxyProfile> ConfigParser::_ovpn(const QString& link) {
    const QString trimmed = link.trimmed();
    const std::optional<QString> text = OpenVpnProfile::decodeShareUri(trimmed);
    if (!text) return std::nullopt;
    return _ovpnProfile(*text, OpenVpnProfile::nameOfShareUri(trimmed), trimmed);
}

std::optional<ProxyProfile> ConfigParser::_ovpnProfile(const QString& text, const QString& name,
                                                       const std::optional<QString>& source) {
    const std::optional<OpenVpnProfile> ovpn = OpenVpnProfile::parse(text.trimmed() + QLatin1Char('\n'));
    if (!ovpn) return std::nullopt;
    const std::optional<OpenVpnRemote> first = ovpn->primary();
    if (!first) return std::nullopt;
    ProxyProfile p;
    p.type = ProxyType::openvpn;
    p.server = first->host;
    p.port = first->port;
    p.tag = name.isEmpty() ? first->host : name;
    p.ovpnConfig = ovpn->text();
    p.raw = source ? *source : OpenVpnProfile::toShareUri(ovpn->text(), name);
    p.hasName = !name.isEmpty();
    return p;
}

std::optional<ProxyProfile> ConfigParser::_ovpnText(const QString& text) {
    return _ovpnProfile(text, QString(), std::nullopt);
}

QString ProxyProfile::ovpnConfigText() const {
    if (ovpnConfig) return *ovpnConfig;
    if (type != ProxyType::openvpn) return QString();
    return OpenVpnProfile::decodeShareUri(raw).value_or(QString());
}

}  // namespace harlix
