#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace harlix {

// The state of a tunnel core. Screens switch on the index, so the order is fixed.
enum class VpnState {
    disconnected = 0,   // no tunnel; where every core begins
    connecting = 1,     // a start is in progress
    connected = 2,      // the engine answers and the counters flow
    disconnecting = 3,  // a stop is in progress
    error = 4,          // the last start or the running tunnel failed; the event carries the message
};

enum class VpnEngine { singbox, openvpn };

// How a sing-box connection is made; stored by member name.
enum class ConnectionMode { tun, proxy };

QString vpnEngineName(VpnEngine engine);  // "singbox" / "openvpn", as the service names them
std::optional<VpnEngine> vpnEngineFromName(const QString& name);
QString connectionModeName(ConnectionMode mode);
std::optional<ConnectionMode> connectionModeFromName(const QString& name);

// Traffic counters of one status event, in bytes.
struct VpnStats {
    std::int64_t upTotal = 0;
    std::int64_t downTotal = 0;
    std::int64_t upDelta = 0;
    std::int64_t downDelta = 0;

    // The counters of a sample after `previous` totals: deltas never negative, at most 2^62.
    static VpnStats sample(std::int64_t upTotal, std::int64_t downTotal, std::int64_t previousUp,
                           std::int64_t previousDown);
    static std::int64_t delta(std::int64_t now, std::int64_t before);

    bool operator==(const VpnStats&) const = default;
};

std::size_t qHash(const VpnStats& stats, std::size_t seed = 0);

// One immutable status event of a core.
struct VpnStatus {
    VpnState state = VpnState::disconnected;
    VpnStats stats;
    std::optional<QString> message;  // a message key or an engine log line, on failures

    bool operator==(const VpnStatus&) const = default;
};

}  // namespace harlix
