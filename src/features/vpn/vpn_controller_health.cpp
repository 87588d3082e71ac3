// The controller's watchers of a running connection: the stall switch of a best-of connection,
// the internet check, the DNS keep-alive of a DNS-only one, and the own-traffic proxy.
#include "features/vpn/vpn_controller.h"

#include "features/configs/subscription_providers.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/dns_keepalive.h"
#include "features/vpn/internet_check.h"
#include "features/vpn/vpn_controller_provider.h"
#include "platform/debug_console.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/runtime/proxy_mode_core.h"

namespace harlix {

namespace {

// None means that proxy mode has published no information. The probe then gets no proxy, and
// ownTrafficProxy reports none.
std::optional<QString> proxyModeAddress() {
    const std::optional<ProxyModeInfo>& info = ProxyModeCore::info().value();
    if (!info) return std::nullopt;
    return info->address();
}

// A subscription download that fails directly tries again through proxy mode's local proxy.
QCoro::Task<std::optional<QString>> ownProxyOf(ProviderContainer* container) {
    // Looked up only if it already exists, so a download does not bring a controller into being
    // just to ask for its proxy.
    if (!container->built(vpnControllerProvider)) co_return std::nullopt;
    const std::shared_ptr<VpnController> controller = container->get(vpnControllerProvider);
    auto asking = controller->ownTrafficProxy();
    co_return co_await asking;
}

// The comma expression registers the function during static initialization; the constant exists
// only to make that call happen.
[[maybe_unused]] const bool ownProxyPlugged = (plugOwnProxy(&ownProxyOf), true);

}  // namespace

// Moves a stalled best-of connection on by ranking its candidates again, putting the active server
// last and restarting the same target. Gives false when a condition rules the switch out, and
// otherwise the result of reconnectNow.
QCoro::Task<bool> VpnController::stallSwitch() {
    auto self = shared_from_this();
    const std::shared_ptr<Target> target = _target;
    if (!target || !target->best || target->entries.size() < 2) co_return false;
    // Both flags stay set across awaits, so a second stall report during a ranking or restart is
    // turned away here.
    if (_switching || _ranking) co_return false;
    if (state()->status != VpnState::connected || state()->dnsOnly) co_return false;
    if (_userStop || !_wantConnected || _quitting) co_return false;
    if (_stallSwitches >= 3) co_return false;
    // With the default 60 s, the second switch must come at least 120 s after the first, and the
    // third 240 s after the second. Once connectBest has reset the count, the wait is 60 s from
    // the last switch.
    const auto now = parts_.clock.now();
    // The cool-down doubles with each switch and also spans a new connectBest.
    if (_lastStallSwitch && now - *_lastStallSwitch < parts_.periods.stallCooldown * (1 << _stallSwitches))
        co_return false;

    // Counted before the first await, so a switch abandoned after the ranking still uses up one of
    // the three and starts the cool-down.
    _switching = true;
    ++_stallSwitches;
    _lastStallSwitch = now;
    try {
        appLog(LogLevel::warn, QStringLiteral("Traffic stalled on ") +
                                   state()->activeRemark.value_or(QStringLiteral("the server")) +
                                   QStringLiteral("; moving to the next server"));
        QStringList links;
        for (const ConfigEntry& e : target->entries) links.append(e.uri);
        RealPing::forgetStallChecks(links);

        _ranking = true;
        std::vector<ConfigEntry> ranked = target->entries;
        if (parts_.rankForAuto) {
            try {
                auto ranking = parts_.rankForAuto(target->entries);
                ranked = co_await ranking;
            } catch (...) {
                ranked = target->entries;  // the switch still goes ahead, in the old order
            }
        }
        _ranking = false;
        // The ranking may have taken a while: a new target, a stop or a drop in the meantime
        // leaves nothing to switch. This exit has to release _switching itself, as no guard object
        // does it.
        if (_target != target || _userStop || state()->status != VpnState::connected) {
            _switching = false;
            co_return false;
        }

        // The server that stalled goes last.
        const std::optional<QString> active = state()->activeUri;
        // Two passes keep the ranked order among the others: with B active, the ranking A, B, C
        // becomes A, C, B.
        std::vector<ConfigEntry> order;
        for (const ConfigEntry& e : ranked)
            if (!active || e.uri != *active) order.push_back(e);
        for (const ConfigEntry& e : ranked)
            if (active && e.uri == *active) order.push_back(e);
        // Happens when the ranking came back empty; the old order is then used unchanged.
        if (order.empty()) order = target->entries;
        // Changes the target in place. Its pointer stays the same, so the identity checks still
        // see the current target and the restart picks up the new order.
        target->entries = autoPool(std::move(order));

        auto restarting = reconnectNow();
        // _switching stays set until the restart has ended, which keeps another switch from
        // starting in the middle of it.
        const bool restarted = co_await restarting;
        _switching = false;
        co_return restarted;
    } catch (...) {
        // Without this reset, an exception would leave the flags set and stallSwitch would go on
        // declining.
        _ranking = false;
        _switching = false;
        throw;
    }
}

// The callbacks hold weak pointers because the controller owns the check; strong ones would form a
// cycle and keep both alive.
std::shared_ptr<InternetCheck> VpnController::_internetCheck() {
    if (_internet) return _internet;
    const std::weak_ptr<VpnController> weak = weak_from_this();
    _internet = InternetCheck::create(
        InternetCheck::Host{[weak] {
                                const auto c = weak.lock();
                                return c && c->mounted() && c->state()->status == VpnState::connected;
                            },
                            [weak] {
                                const auto c = weak.lock();
                                // With the controller gone this answers true, as for a DNS-only
                                // connection, while the callback before it answers false.
                                return !c || c->state()->dnsOnly;
                            },
                            [weak]() -> QCoro::Task<bool> {
                                // The strong pointer lives in the coroutine's frame, so the
                                // controller outlasts the awaited probe.
                                const auto c = weak.lock();
                                if (!c) co_return false;
                                auto probing = c->_probe204();
                                co_return co_await probing;
                            },
                            [weak](bool ok) {
                                if (const auto c = weak.lock()) c->_publishWith({.internetOk = ok});
                            }},
        InternetCheckWaits{parts_.periods.internetFirstWait, parts_.periods.internetRetryWait,
                           parts_.periods.internetRecheckWait});
    return _internet;
}

QCoro::Task<void> VpnController::_verifyInternet(bool recheck) {
    // Needed for the whole run, since the check's own callbacks do not keep the controller alive.
    auto self = shared_from_this();
    auto checking = _internetCheck()->run(recheck);
    co_await checking;
}

QCoro::Task<bool> VpnController::_probe204() {
    const std::optional<QString> url = internetCheckUrl();
    // Without an address to ask, the probe counts as failed, and the reason appears only in the
    // debug output.
    if (!url) {
        dbg::print(dbg::vpn, QStringLiteral("no internetCheckUrl among the built-in values"));
        co_return false;
    }
    // In the full tunnel the system's routes carry the probe; proxy mode needs its local proxy.
    auto probing = harlix::_probe204(*url, proxyModeAddress());
    co_return co_await probing;
}

void VpnController::verifyInternet() {
    // The task is not awaited: it runs on by itself and its verdict arrives through internetOk. A
    // DNS-only connection is not checked.
    if (state()->status == VpnState::connected && !state()->dnsOnly) _verifyInternet();
}

// Gives none in the full tunnel too, because only proxy mode has a local proxy address.
QCoro::Task<std::optional<QString>> VpnController::ownTrafficProxy() {
    if (state()->status != VpnState::connected || state()->dnsOnly) co_return std::nullopt;
    const std::optional<QString> address = proxyModeAddress();
    if (!address) co_return std::nullopt;
    co_return QStringLiteral("PROXY ") + *address;
}

void VpnController::_dnsKeepalive() {
    // Built once and then reused; each later call only starts it again. It shares ownership of the
    // subscriptions but holds the controller weakly, for the same reason as the internet check.
    if (!_keepalive) {
        const std::weak_ptr<VpnController> weak = weak_from_this();
        const std::shared_ptr<SubscriptionsController> subs = parts_.subscriptions;
        _keepalive = std::make_shared<DnsKeepalive>(
            DnsKeepalive::Host{[weak]() -> std::optional<QString> {
                                   const auto c = weak.lock();
                                   if (!c || !c->mounted()) return std::nullopt;
                                   const VpnRuntime& r = *c->state();
                                   // The link is given only while a DNS-only connection is up; a
                                   // drop, or a change to a full connection, turns the answer into
                                   // none.
                                   if (r.status != VpnState::connected || !r.dnsOnly) return std::nullopt;
                                   return r.activeUri;
                               },
                               [subs] { return subs ? *subs->state() : std::vector<Subscription>(); },
                               [subs](QString id) -> QCoro::Task<void> {
                                   if (!subs) co_return;
                                   auto refreshing = subs->refresh(std::move(id));
                                   co_await refreshing;
                               }},
            parts_.periods.dnsKeepalive);
    }
    _keepalive->start();
}

void VpnController::_cancelDnsKeepalive() {
    // The object is kept after the cancel, so the next _dnsKeepalive can start it again.
    if (_keepalive) _keepalive->cancel();
}

QCoro::Task<void> VpnController::_dnsTick() {
    auto self = shared_from_this();
    // Before the first _dnsKeepalive there is no object, and a tick does nothing.
    if (!_keepalive) co_return;
    auto ticking = _keepalive->tick();
    co_await ticking;
}

}  // namespace harlix
