#pragma once

#include <QString>

#include <optional>

namespace harlix {

// Declaration order is part of the contract: other code uses the index and the name.
enum class ProxyType {
    vless,
    vmess,
    trojan,
    shadowsocks,
    wireguard,
    hysteria2,
    tuic,
    anytls,
    socks,
    http,
    ssh,
    hysteria,
    raw,
    dns,
    openvpn,
    dnstt,
};

inline constexpr int kProxyTypeCount = 16;

QString proxyTypeName(ProxyType type);  // "vless"
QString toString(ProxyType type);       // "ProxyType.vless"
std::optional<ProxyType> proxyTypeFromName(const QString& name);

}  // namespace harlix
