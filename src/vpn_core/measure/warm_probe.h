#pragma once

#include "vpn_core/model/proxy_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class ProbeLink;

// Why a connection to the speed-test endpoint failed: the socket's or the proxy's text
// ("Connection refused (127.0.0.1:1080)", "proxy refused: HTTP/1.1 407 ...", "i/o timeout"), the
// OS error number when the failure is the OS's (0 otherwise), and whether a time-out ended it.
struct ProbeError {
    QString text;
    int code = 0;
    bool timedOut = false;
};

struct ProbeLinkResult {
    std::shared_ptr<ProbeLink> link;  // set exactly when error is absent
    std::optional<ProbeError> error;
};

// Latency of small HTTPS requests on one kept-alive TLS connection to the speed-test endpoint,
// directly ("DIRECT", or any text that is no proxy) or through an HTTP CONNECT proxy
// ("PROXY [user[:password]@]host:port"), and whether a bulk download keeps flowing.
// Process-wide. run() and stallCheck() are called on the app's event-loop thread and do their
// work on a thread of their own each, so that ten TLS handshakes at once do not queue on that
// loop; a link, used by the speed test, stays on the caller's thread.
class WarmProbe {
public:
    WarmProbe() = delete;

    class _Conn;  // warm_probe_conn.h

    // The warm-up request, then up to `samples` timed requests: the smallest of 1 to 4 samples,
    // the median of 5 or more. With checkBulk, a 128 KiB download whose stall is the error.
    // The cancel test may be empty; it is called on the caller's thread. Never fails but as a
    // value.
    static QCoro::Task<PingResult> run(std::chrono::milliseconds budget, std::function<bool()> cancelled,
                                       QString proxy, bool checkBulk = true, int samples = 5);

    // "stalled after N KB" when a 256 KiB download through the proxy stalls; none when it
    // arrived or nothing could be measured.
    static QCoro::Task<std::optional<QString>> stallCheck(QString proxy);

    // An open connection for the speed test, within 8 s.
    static QCoro::Task<ProbeLinkResult> link(QString proxy);

    // Bulk downloads of run() now going on (stall checks do not count).
    static int bulkInFlight();

    // The endpoint's host name (built-in "speedTestHost"); it is reached on port 443.
    static QString endpointHost();

    // "stalled after " + bytes / 1024 rounded + " KB".
    static QString _stalled(qint64 bytes);
    // The delay of run() from its samples: see run().
    static int _value(const std::vector<int>& samples, int warmupMs);
};

}  // namespace harlix
