#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// The relay legs the backend publishes beside each subscription: per OpenVPN server (host and
// port), the latency of the path beyond it, which the probe adds to its own delay. Kept for 180 s
// after a refresh. Process-wide, on the app's event-loop thread; nothing raises.
class OvpnLegs {
public:
    OvpnLegs() = delete;

    // The subscription store hands over every URL on each change; a URL not seen before makes the
    // next legFor refresh, removing URLs alone does not.
    static void setSubscriptionUrls(QStringList urls);

    // The leg of host:port in whole milliseconds, or none. A stale cache is refreshed first, waiting
    // at most 4 s; a longer refresh finishes in the background for later calls.
    static QCoro::Task<std::optional<int>> legFor(QString host, int port);

    // Fetches every subscription's legs document at once and replaces the whole map.
    static QCoro::Task<void> _refresh();
};

}  // namespace harlix
