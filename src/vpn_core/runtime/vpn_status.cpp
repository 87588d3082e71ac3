#include "vpn_core/runtime/vpn_status.h"

#include <QHashFunctions>

#include <algorithm>

namespace harlix {

QString vpnEngineName(VpnEngine engine) {
    return engine == VpnEngine::openvpn ? QStringLiteral("openvpn") : QStringLiteral("singbox");
}

std::optional<VpnEngine> vpnEngineFromName(const QString& name) {
    if (name == QLatin1String("singbox")) return VpnEngine::singbox;
    if (name == QLatin1String("openvpn")) return VpnEngine::openvpn;
    return std::nullopt;
}

QString connectionModeName(ConnectionMode mode) {
    return mode == ConnectionMode::proxy ? QStringLiteral("proxy") : QStringLiteral("tun");
}

std::optional<ConnectionMode> connectionModeFromName(const QString& name) {
    if (name == QLatin1String("tun")) return ConnectionMode::tun;
    if (name == QLatin1String("proxy")) return ConnectionMode::proxy;
    return std::nullopt;
}

std::int64_t VpnStats::delta(std::int64_t now, std::int64_t before) {
    constexpr std::int64_t kMax = std::int64_t{1} << 62;
    if (now <= before) return 0;
    // Totals near the ends of the range must not overflow the subtraction.
    if (before < 0 && now > before + kMax) return kMax;
    return std::min(now - before, kMax);
}

VpnStats VpnStats::sample(std::int64_t up, std::int64_t down, std::int64_t previousUp,
                          std::int64_t previousDown) {
    return VpnStats{up, down, delta(up, previousUp), delta(down, previousDown)};
}

std::size_t qHash(const VpnStats& stats, std::size_t seed) {
    return qHashMulti(seed, stats.upTotal, stats.downTotal, stats.upDelta, stats.downDelta);
}

}  // namespace harlix
