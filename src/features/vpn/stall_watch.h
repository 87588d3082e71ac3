#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "vpn_core/runtime/vpn_status.h"

namespace harlix {

// Tells a tunnel that sends but gets nothing back: over a span of at least `window` not one byte
// came in while at least `minUpload` bytes went out. Fed once per status event, so it keeps only
// the mark and allocates nothing.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit StallWatch(Clock::duration window = std::chrono::seconds(10), std::int64_t minUpload = 2048)
        : window_(window), minUpload_(minUpload) {}

    // True when this sample ends a stalled span; each verdict needs another full window.
    bool feed(const VpnStats& stats, Clock::time_point now);
    void reset() { mark_.reset(); }

    Clock::duration window() const { return window_; }
    std::int64_t minUpload() const { return minUpload_; }

private:
    Clock::duration window_;
    std::int64_t minUpload_;
    std::int64_t _lastDown = 0;
    std::int64_t _lastUp = 0;
    std::optional<Clock::time_point> mark_;
};

}  // namespace harlix
