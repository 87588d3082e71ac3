#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "vpn_core/measure/warm_probe.h"

namespace harlix {

// One kept-open connection to the speed-test endpoint (from WarmProbe::link), for the speed
// test's latency samples, downloads and uploads. Close it when done.
class ProbeLink {
public:
    explicit ProbeLink(std::shared_ptr<WarmProbe::_Conn> conn) : conn_(std::move(conn)) {}

    // The milliseconds of one small request within 4 s, or none.
    QCoro::Task<std::optional<int>> rtt();
    // Aborts the connection: a wait on it ends at once.
    void close();

    // For downloads (drain) and uploads (post).
    WarmProbe::_Conn& conn() const { return *conn_; }

private:
    std::shared_ptr<WarmProbe::_Conn> conn_;
};

}  // namespace harlix
