#include "features/vpn/stall_watch.h"

namespace harlix {

bool StallWatch::feed(const VpnStats& stats, Clock::time_point now) {
    const std::int64_t down = stats.downTotal;
    const std::int64_t up = stats.upTotal;
    if (mark_ && down == _lastDown && up >= _lastUp) {
        if (now - *mark_ < window_) return false;
        const bool stalled = up - _lastUp >= minUpload_;
        // The download total stays: any byte in later restarts the watch.
        mark_ = now;
        _lastUp = up;
        return stalled;
    }
    mark_ = now;
    _lastDown = down;
    _lastUp = up;
    return false;
}

}  // namespace harlix
