// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

std::optional<ProxyProfile> ConfigParser::parseDns(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_dnst(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_dns(const QString&) { return std::nullopt; }

}  // namespace harlix
