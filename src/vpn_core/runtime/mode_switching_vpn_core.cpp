/*
 * Routes calls between two cores by one flag, proxyActive, which start() alone writes and which
 * stop(), query() and the event filters read. start() flips the flag first, then stops the core
 * being left unless it is disconnected, then starts the chosen one. The preferred mode is kept
 * apart from the flag, for the whole process, and takes effect at the next start. Log lines and
 * urltest answers don't follow the flag: they draw on both cores.
 */
#include "vpn_core/runtime/mode_switching_vpn_core.h"

#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/proxy_mode_core.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <QObject>
#include <QProcessEnvironment>

namespace harlix {

namespace {

// Shared by the whole process, and tun until set. The reference lets the setter write through the
// same function the getter reads.
ConnectionMode& preferredMode() {
    static ConnectionMode mode = ConnectionMode::tun;
    return mode;
}

class PairListening final : public CoreLogListening {
public:
    PairListening(std::unique_ptr<CoreLogListening> tun, std::unique_ptr<CoreLogListening> proxy)
        : tun_(std::move(tun)), proxy_(std::move(proxy)) {}
    ~PairListening() override {
        // Ends the tun listening first; left to the members, the order would be the reverse.
        tun_.reset();
        proxy_.reset();
    }

private:
    std::unique_ptr<CoreLogListening> tun_;
    std::unique_ptr<CoreLogListening> proxy_;
};

}  // namespace

struct ModeSwitchingVpnCore::Impl {
    std::shared_ptr<ProxyModeCore> proxy;
    std::shared_ptr<DesktopVpnCore> tun;
    bool proxyActive = false;
    // Receives both cores' events on the loop of the thread that made the core.
    QObject context;
    // Declared after context, so both are destroyed before the object they deliver to.
    Broadcast<VpnStatus>::Subscription tunEvents;
    Broadcast<VpnStatus>::Subscription proxyEvents;
};

ModeSwitchingVpnCore::ModeSwitchingVpnCore(std::shared_ptr<ProxyModeCore> proxy,
                                           std::shared_ptr<DesktopVpnCore> tun)
    : d_(std::make_shared<Impl>()) {
    d_->proxy = std::move(proxy);
    d_->tun = std::move(tun);
    Impl* impl = d_.get();
    d_->tunEvents = d_->tun->status().listen(&d_->context, [this, impl](const VpnStatus& event) {
        if (!impl->proxyActive) publish(event);
    });
    d_->proxyEvents = d_->proxy->status().listen(&d_->context, [this, impl](const VpnStatus& event) {
        if (impl->proxyActive) publish(event);
    });
}

ModeSwitchingVpnCore::~ModeSwitchingVpnCore() {
    // The handlers hold bare pointers to this object and its Impl. A suspended start() may keep
    // Impl, and the subscriptions in it, alive after this object is gone, so they have to be
    // cancelled here.
    d_->tunEvents.cancel();
    d_->proxyEvents.cancel();
}

QCoro::Task<void> ModeSwitchingVpnCore::start(QString config, VpnEngine engine,
                                              std::optional<OpenVpnCredentials> ovpnAuth) {
    // This copy keeps Impl alive over the awaits even if the core is destroyed meanwhile; what
    // follows an await uses impl alone.
    std::shared_ptr<Impl> impl = d_;
    if (preferred() == ConnectionMode::proxy && engine == VpnEngine::singbox) {
        if (!impl->proxyActive) {
            // Set before the first await, so the events of the tun core's stop are already
            // filtered out and the proxy core's pass.
            impl->proxyActive = true;
            auto asking = impl->tun->query();
            if (co_await asking != VpnState::disconnected) {
                auto stopping = impl->tun->stop();
                co_await stopping;
            }
        }
        auto starting = impl->proxy->start(config);
        co_await starting;
        co_return;
    }
    // Also reached with proxy preferred when the engine isn't sing-box: after a proxy start, a
    // start with another engine clears the flag, stops the proxy core and then starts the tun
    // core.
    if (impl->proxyActive) {
        impl->proxyActive = false;
        auto asking = impl->proxy->query();
        if (co_await asking != VpnState::disconnected) {
            auto stopping = impl->proxy->stop();
            co_await stopping;
        }
    }
    auto starting = impl->tun->start(config, engine, ovpnAuth);
    co_await starting;
}

QCoro::Task<void> ModeSwitchingVpnCore::stop() {
    std::shared_ptr<Impl> impl = d_;
    if (impl->proxyActive) {
        auto stopping = impl->proxy->stop();
        co_await stopping;
    } else {
        auto stopping = impl->tun->stop();
        co_await stopping;
    }
}

QCoro::Task<VpnState> ModeSwitchingVpnCore::query() {
    std::shared_ptr<Impl> impl = d_;
    if (impl->proxyActive) {
        auto asking = impl->proxy->query();
        co_return co_await asking;
    }
    auto asking = impl->tun->query();
    co_return co_await asking;
}

std::unique_ptr<CoreLogListening> ModeSwitchingVpnCore::coreLogs(QObject* context,
                                                                 std::function<void(const QString&)> onLine) {
    std::unique_ptr<CoreLogListening> tun = d_->tun->coreLogs(context, onLine);
    // Moves onLine away, so this call has to come after the other use of it.
    std::unique_ptr<CoreLogListening> proxy = d_->proxy->coreLogs(context, std::move(onLine));
    return std::make_unique<PairListening>(std::move(tun), std::move(proxy));
}

QCoro::Task<void> ModeSwitchingVpnCore::setNotificationLabels(QMap<QString, QString> labels) {
    std::shared_ptr<Impl> impl = d_;
    auto handing = impl->tun->setNotificationLabels(labels);
    co_await handing;
}

ConnectionMode ModeSwitchingVpnCore::preferred() { return preferredMode(); }
void ModeSwitchingVpnCore::setPreferred(ConnectionMode mode) { preferredMode() = mode; }

bool ModeSwitchingVpnCore::proxyActive() const { return d_->proxyActive; }
ProxyModeCore& ModeSwitchingVpnCore::proxyCore() const { return *d_->proxy; }
DesktopVpnCore& ModeSwitchingVpnCore::tunCore() const { return *d_->tun; }

std::shared_ptr<VpnCore> ModeSwitchingVpnCore::_pick() {
    // The service client lives as long as the process; the core only borrows it.
    std::shared_ptr<WindowsTunnelService> service(&WindowsTunnelService::instance(),
                                                  [](WindowsTunnelService*) {});
    auto tun = std::make_shared<DesktopVpnCore>(std::move(service), QProcessEnvironment::systemEnvironment());
    auto proxy = std::make_shared<ProxyModeCore>(ProxyModePlatform::system());
    return std::make_shared<ModeSwitchingVpnCore>(std::move(proxy), std::move(tun));
}

// The caller must keep core alive until the task ends. For a pair, the proxy core is asked first
// whichever one is active, and the tun core only if that gives nothing; a core of another type
// gives none.
QCoro::Task<std::optional<QString>> urltestNowOf(VpnCore& core) {
    if (auto* desktop = dynamic_cast<DesktopVpnCore*>(&core)) {
        auto asking = desktop->urltestNow();
        co_return co_await asking;
    }
    if (auto* proxy = dynamic_cast<ProxyModeCore*>(&core)) {
        auto asking = proxy->urltestNow();
        co_return co_await asking;
    }
    if (auto* both = dynamic_cast<ModeSwitchingVpnCore*>(&core)) {
        auto fromProxy = both->proxyCore().urltestNow();
        if (std::optional<QString> now = co_await fromProxy) co_return now;
        auto fromTun = both->tunCore().urltestNow();
        co_return co_await fromTun;
    }
    co_return std::nullopt;
}

}  // namespace harlix
