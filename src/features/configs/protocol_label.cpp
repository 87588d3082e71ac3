#include "features/configs/protocol_label.h"

#include "vpn_core/parse/config_parser.h"

#include <QHash>

#include <mutex>

namespace harlix {

namespace {
constexpr qsizetype kMaxCached = 100;

struct Row {
    const char* scheme;
    const char* label;
    int order;
};

constexpr Row kTable[] = {
    {"vless", "VLESS", 0},
    {"vmess", "VMess", 1},
    {"trojan", "Trojan", 2},
    {"ss", "Shadowsocks", 3},
    {"hysteria2", "Hysteria2", 4},
    {"hy2", "Hysteria2", 4},
    {"tuic", "TUIC", 6},
    {"anytls", "AnyTLS", 7},
    {"socks", "SOCKS", 8},
    {"socks5", "SOCKS", 8},
    {"socks4", "SOCKS", 8},
    {"socks4a", "SOCKS", 8},
    {"http", "HTTP", 9},
    {"https", "HTTP", 9},
    {"ssh", "SSH", 10},
    {"wireguard", "WireGuard", 11},
    {"wg", "WireGuard", 11},
    {"awg", "WireGuard", 11},
    {"amneziawg", "WireGuard", 11},
    {"ovpn", "OpenVPN", 12},
    {"openvpn", "OpenVPN", 12},
    {"dns", "DNS", 13},
    {"dnst", "DNSTT", 14},
};

ProtocolLabel fromTable(const QString& scheme) {
    for (const Row& r : kTable)
        if (scheme == QLatin1StringView(r.scheme)) return {QString::fromLatin1(r.label), r.order};
    return {QString(), 99};
}

// Rebuilt lists ask for every visible row; one lookup per scheme keeps that cheap.
std::mutex cacheLock;
QHash<QString, ProtocolLabel>& cache() {
    static QHash<QString, ProtocolLabel> c;
    return c;
}
}  // namespace

ProtocolLabel protocolOf(const QString& link, const QString& otherLabel) {
    const qsizetype sep = link.indexOf(QLatin1StringView("://"));
    const QString scheme = sep > 0 ? link.left(sep).trimmed().toLower() : QString();
    if (scheme == QLatin1StringView("hysteria")) {
        if (ConfigParser::isHysteria1Link(link)) return {QStringLiteral("Hysteria"), 5};
        return {QStringLiteral("Hysteria2"), 4};
    }
    ProtocolLabel found;
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        QHash<QString, ProtocolLabel>& c = cache();
        auto it = c.constFind(scheme);
        if (it == c.constEnd()) {
            if (c.size() > kMaxCached) c.clear();
            it = c.insert(scheme, fromTable(scheme));
        }
        found = *it;
    }
    if (found.label.isEmpty()) found.label = otherLabel;
    return found;
}

}  // namespace harlix
