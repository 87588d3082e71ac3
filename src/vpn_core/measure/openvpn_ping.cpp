#include "vpn_core/measure/openvpn_ping.h"

#include "vpn_core/measure/tcping.h"

namespace harlix {

QCoro::Task<PingResult> Tcping::pingOpenVpnResult(ProxyProfile profile) {
    (void)profile;
    co_return PingResult::failed(QStringLiteral("openvpn probe not measurable: not built yet"));
}

}  // namespace harlix
