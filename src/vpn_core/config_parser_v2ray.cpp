// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

// The four methods here return nullopt without reading the text. Check the optional first; an
// empty result says nothing about the link's form.
std::optional<ProxyProfile> ConfigParser::_vless(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_vmess(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_trojan(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_ss(const QString&) { return std::nullopt; }

}  // namespace harlix
