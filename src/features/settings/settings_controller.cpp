#include "features/settings/settings_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"

namespace harlix {

namespace {
constexpr int kDefaultPingTimeout = 6;
constexpr int kMinPingTimeout = 2;
constexpr int kMaxPingTimeout = 20;
}  // namespace

int clampPingTimeout(const Json& value) {
    if (!value.is_number()) return kDefaultPingTimeout;
    const double number = value.get<double>();
    if (std::isnan(number)) return kDefaultPingTimeout;
    // Clamped before the conversion, so that no huge or infinite value overflows the int.
    const double held = std::clamp(std::round(number), double(kMinPingTimeout), double(kMaxPingTimeout));
    return static_cast<int>(held);
}

void applyPingTimeout(const Json& seconds) {
    const std::chrono::milliseconds timeout = std::chrono::seconds(clampPingTimeout(seconds));
    RealPing::setTimeout(timeout);
    Tcping::setTimeout(timeout);
    PingService::setTimeout(timeout);
}

void applyPingDns(const QString& server) {
    const QString trimmed = server.trimmed();
    if (!trimmed.isEmpty()) PingService::setPingDnsServer(trimmed);
}

}  // namespace harlix
