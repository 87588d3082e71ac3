// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

std::optional<ProxyProfile> ConfigParser::_ovpn(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_ovpnText(const QString&) { return std::nullopt; }
QString ProxyProfile::ovpnConfigText() const { return ovpnConfig.value_or(QString()); }

}  // namespace harlix
