// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

bool ConfigParser::_looksLikeWgIni(const QString&) { return false; }
std::optional<ProxyProfile> ConfigParser::_parseWgIni(const QString&) { return std::nullopt; }

}  // namespace harlix
