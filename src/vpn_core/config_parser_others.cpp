// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

// These eight methods ignore their argument and answer nullopt, so empty, malformed and
// well-formed text look alike to the caller. They neither throw nor keep state, and the caller has
// to test the result before using a profile.
std::optional<ProxyProfile> ConfigParser::_wireguardUri(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_hy2(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_hysteria1(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_tuic(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_anytls(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_socks(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_ssh(const QString&) { return std::nullopt; }
std::optional<ProxyProfile> ConfigParser::_http(const QString&) { return std::nullopt; }

}  // namespace harlix
