// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

// Gives nullopt for whatever text comes in, the same result a caller gets for input that holds no
// profile, so the caller must test the optional before reading it.
std::optional<ProxyProfile> ConfigParser::parse(const QString&) { return std::nullopt; }
std::vector<ProxyProfile> ConfigParser::parseSubscription(const QString&) { return {}; }
bool ConfigParser::isDnsUri(const QString&) { return false; }
bool ConfigParser::isHysteria1Link(const QString&) { return false; }
bool ConfigParser::isAmneziaWgUri(const QString&) { return false; }
bool ConfigParser::isInfoUri(const QString&) { return false; }
bool ConfigParser::isPlaceholderHost(const QString&) { return false; }
bool ConfigParser::looksLikeHttpProxyLink(const QString&) { return false; }
bool ConfigParser::_hasSchemePrefix(const QString&, QStringView) { return false; }
std::optional<QString> ConfigParser::_tryB64(const QString&) { return std::nullopt; }
// Hands the text back unchanged: "a%20b" stays "a%20b".
QString ConfigParser::_pct(const QString& t) { return t; }
TextMap ConfigParser::_looseQuery(const QString&) { return {}; }
// Throws for any argument, empty text included, and never returns a SplitLink. Callers must be
// ready to catch ConfigFormatException.
SplitLink ConfigParser::_splitLink(const QString&) { throw ConfigFormatException("no scheme"); }
bool ConfigParser::_httpProxyShaped(const QString&, bool) { return false; }

}  // namespace harlix
