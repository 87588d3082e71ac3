#include "features/vpn/dns_keepalive.h"

namespace harlix {

DnsKeepalive::DnsKeepalive(Host host, std::chrono::milliseconds period)
    : host_(std::move(host)), period_(period) {}

DnsKeepalive::~DnsKeepalive() = default;

std::optional<QString> DnsKeepalive::_holderOf(const std::vector<Subscription>& subscriptions,
                                               const QString& link) {
    for (const Subscription& s : subscriptions)
        if (s.configUris.contains(link)) return s.id;
    return std::nullopt;
}

void DnsKeepalive::start() {
    cancel();
    tick();  // not awaited: the timer runs beside it
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(period_);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
}

void DnsKeepalive::cancel() { timer_.reset(); }

QCoro::Task<void> DnsKeepalive::tick() {
    const std::optional<QString> link = host_.activeDnsLink();
    if (!link) co_return;
    const std::optional<QString> id = _holderOf(host_.subscriptions(), *link);
    if (!id) co_return;
    // A copy: the keep-alive may go while the refresh runs, and nothing of it is touched after.
    auto refresh = host_.refresh;
    try {
        auto refreshing = refresh(*id);
        co_await refreshing;
    } catch (...) {
        // A failed refresh waits for the next tick.
    }
}

}  // namespace harlix
