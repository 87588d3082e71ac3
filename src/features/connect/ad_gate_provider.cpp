/*
 * Builds the gate out of the connection controller, the configuration list, the system proxy and
 * the notices. The gate receives these as small functions which look up their value when called,
 * so it sees the current status, rows and language, not those at the time it was built. Some hold
 * the connection controller itself, others go through a link to the container.
 */
#include "features/connect/ad_gate_provider.h"

#include "core/system_proxy/system_proxy.h"
#include "features/configs/configs_controller_provider.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/vpn_controller_provider.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"
#include "vpn_core/runtime/proxy_mode_core.h"

namespace harlix {

StateProvider<std::shared_ptr<GateNotices>> gateNoticesProvider("gateNoticesProvider", [](ProviderRef&) {
    return std::shared_ptr<GateNotices>();
});

ObjectProvider<AdGateController> adGateProvider("adGateProvider", [](ProviderRef& ref) {
    // The functions below outlive this builder, so they keep the link and ask it for the container
    // on each call. When it gives none, they fall back to an empty list, no notices or strings for
    // the default locale.
    const ContainerLink link = ref.link();
    const std::shared_ptr<VpnController> vpn = ref.read(vpnControllerProvider);
    AdGateParts parts;
    parts.status = [vpn] { return vpn->state()->status; };
    parts.activeUri = [vpn] { return vpn->state()->activeUri; };
    parts.connect = [vpn](ConfigEntry entry, bool persist) {
        return vpn->connect(std::move(entry), persist, std::nullopt, false);
    };
    parts.connectBest = [vpn](std::vector<ConfigEntry> entries, QString remark, bool persist) {
        return vpn->connectBest(std::move(entries), std::move(remark), persist, false);
    };
    parts.disconnect = [vpn] { return vpn->disconnect(); };
    // The notifier is the same object that parts.status reads, so a wait woken by it checks the
    // status of the very controller that announced the change.
    parts.statusChanges = vpn;
    parts.freeRows = [link] {
        ProviderContainer* c = link.get();
        return c ? c->get(configsControllerProvider)->current().freeConfigs : std::vector<PingedConfig>{};
    };
    // Either condition is enough: proxy mode may be running already, or just be the preferred mode
    // for the next connect. In both cases the gate skips its warning about another proxy.
    parts.proxyModeInUse = [] {
        return ProxyModeCore::info().value().has_value() ||
               ModeSwitchingVpnCore::preferred() == ConnectionMode::proxy;
    };
    parts.systemProxy = SystemProxy::forPlatform();
    parts.notices = [link] {
        ProviderContainer* c = link.get();
        return c ? c->get(gateNoticesProvider) : std::shared_ptr<GateNotices>();
    };
    parts.strings = [link] {
        ProviderContainer* c = link.get();
        return c ? *c->get(stringsProvider) : Strings(QLocale());
    };
    return AdGateController::create(std::move(parts));
});

}  // namespace harlix
