// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

std::optional<ProxyProfile> ConfigParser::parseJson(const QString&) { return std::nullopt; }
std::vector<ProxyProfile> ConfigParser::_tryParseJsonList(const QString&) { return {}; }

}  // namespace harlix
