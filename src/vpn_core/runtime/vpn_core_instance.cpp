#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/vpn_core.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <QProcessEnvironment>

namespace harlix {

namespace {

std::shared_ptr<VpnCore>& slot() {
    static std::shared_ptr<VpnCore> core;
    return core;
}

}  // namespace

VpnCore& VpnCore::instance() {
    std::shared_ptr<VpnCore>& core = slot();
    if (!core) {
        // The service client lives as long as the process; the core only borrows it.
        std::shared_ptr<WindowsTunnelService> service(&WindowsTunnelService::instance(),
                                                      [](WindowsTunnelService*) {});
        core = std::make_shared<DesktopVpnCore>(std::move(service), QProcessEnvironment::systemEnvironment());
    }
    return *core;
}

void VpnCore::install(std::shared_ptr<VpnCore> core) { slot() = std::move(core); }

}  // namespace harlix
