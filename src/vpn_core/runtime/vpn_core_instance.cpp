#include "vpn_core/runtime/mode_switching_vpn_core.h"
#include "vpn_core/runtime/vpn_core.h"

namespace harlix {

namespace {

std::shared_ptr<VpnCore>& slot() {
    static std::shared_ptr<VpnCore> core;
    return core;
}

}  // namespace

VpnCore& VpnCore::instance() {
    std::shared_ptr<VpnCore>& core = slot();
    if (!core) core = ModeSwitchingVpnCore::_pick();
    return *core;
}

void VpnCore::install(std::shared_ptr<VpnCore> core) { slot() = std::move(core); }

}  // namespace harlix
