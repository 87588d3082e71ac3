// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

std::vector<ProxyProfile> ConfigParser::_amnezia(const QString&) { return {}; }
std::vector<ProxyProfile> ConfigParser::_ssd(const QString&) { return {}; }

}  // namespace harlix
