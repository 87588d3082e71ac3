#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "features/configs/subscription.h"

namespace harlix {

// Keeps a DNS-only tunnel's configuration fresh: refreshes the subscription that holds the active
// dns:// link at once and then every period while the tunnel stays up. Refresh failures are
// ignored; the next tick tries again.
class DnsKeepalive {
public:
    struct Host {
        // The active link while the connection is up, DNS-only and has one; else none.
        std::function<std::optional<QString>()> activeDnsLink;
        std::function<std::vector<Subscription>()> subscriptions;
        std::function<QCoro::Task<void>(QString id)> refresh;
    };

    explicit DnsKeepalive(Host host, std::chrono::milliseconds period = std::chrono::seconds(600));
    ~DnsKeepalive();
    DnsKeepalive(const DnsKeepalive&) = delete;
    DnsKeepalive& operator=(const DnsKeepalive&) = delete;

    // Stops a running keep-alive, ticks at once and then every period.
    void start();
    void cancel();
    bool running() const { return timer_ != nullptr; }

    QCoro::Task<void> tick();

    // The id of the first subscription whose links hold `link`.
    static std::optional<QString> _holderOf(const std::vector<Subscription>& subscriptions,
                                            const QString& link);

private:
    Host host_;
    std::chrono::milliseconds period_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace harlix
