#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

// The limits of one connectivity probe.
struct Probe204Limits {
    std::chrono::milliseconds connect{4000};  // TCP, proxy tunnel and TLS
    std::chrono::milliseconds head{5000};     // from sending until the answer's head
};

// The built-in value "internetCheckUrl": a public HTTPS endpoint that answers 204 without a body.
std::optional<QString> internetCheckUrl();

// One GET of `url`, through the local proxy at `proxyAddress` ("host:port") when given, else
// directly (the full tunnel's routes carry it). True for 204 or 200; a redirect, any other code or
// any failure is false. The connection is closed afterwards in every case.
QCoro::Task<bool> _probe204(QString url, std::optional<QString> proxyAddress, Probe204Limits limits = {});

// The waits of a check: before the first probe, between the two probes, before the one recheck.
struct InternetCheckWaits {
    std::chrono::milliseconds settle{1200};
    std::chrono::milliseconds retry{2000};
    std::chrono::milliseconds recheck{20'000};
};

// Whether the internet passes a connected tunnel: two probes at most, published as the result,
// and one recheck after a failure. A newer check overtakes an older one at its next wait, and a
// check that is no longer current publishes nothing.
class InternetCheck : public std::enable_shared_from_this<InternetCheck> {
public:
    struct Host {
        std::function<bool()> connected;  // the owner is alive and shows `connected`
        std::function<bool()> dnsOnly;
        std::function<QCoro::Task<bool>()> probe;
        std::function<void(bool)> publish;
    };

    static std::shared_ptr<InternetCheck> create(Host host, InternetCheckWaits waits = {});

    // One check with the next generation; a failed one that is not itself a recheck checks once more.
    QCoro::Task<void> run(bool recheck = false);
    // Makes every running check give up at its next wait.
    void overtake() { ++generation_; }
    int generation() const { return generation_; }

private:
    InternetCheck(Host host, InternetCheckWaits waits) : host_(std::move(host)), waits_(waits) {}
    bool _current(int generation) const { return generation == generation_ && host_.connected(); }

    Host host_;
    InternetCheckWaits waits_;
    int generation_ = 0;
};

}  // namespace harlix
