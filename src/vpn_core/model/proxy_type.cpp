/*
 * Converts proxy types to their names and back through one table indexed by the enum's value.
 */
#include "vpn_core/model/proxy_type.h"

#include <array>

namespace harlix {

namespace {
// The order must match the enum's declaration: hysteria2 has value 5, so its name must be entry 5.
constexpr std::array<const char16_t*, kProxyTypeCount> kNames = {
    u"vless", u"vmess", u"trojan", u"shadowsocks", u"wireguard", u"hysteria2", u"tuic",    u"anytls",
    u"socks", u"http",  u"ssh",    u"hysteria",    u"raw",       u"dns",       u"openvpn", u"dnstt",
};
}

QString proxyTypeName(ProxyType type) { return QString::fromUtf16(kNames[static_cast<int>(type)]); }

QString toString(ProxyType type) { return QStringLiteral("ProxyType.") + proxyTypeName(type); }

// The comparison is exact, so "VLESS" gives nullopt.
std::optional<ProxyType> proxyTypeFromName(const QString& name) {
    for (int i = 0; i < kProxyTypeCount; ++i)
        if (name == QString::fromUtf16(kNames[i])) return static_cast<ProxyType>(i);
    return std::nullopt;
}

}  // namespace harlix
