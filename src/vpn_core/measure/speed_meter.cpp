/*
 * Turns the running byte totals of a transfer phase into a current speed, a final speed, a
 * progress share and a stability count. Ticks must come in time order with growing totals, because
 * each delta is the difference from the total before it. The deltas stored this way are the input
 * for speedStability, and the mark set on the way is where rate starts measuring.
 */
#include "vpn_core/measure/speed_meter.h"

#include <algorithm>
#include <functional>

namespace harlix {

namespace {
double mbit(qint64 bytes, double seconds) { return static_cast<double>(bytes) * 8.0 / seconds / 1'000'000.0; }
}  // namespace

std::size_t qHash(const SpeedStability& s, std::size_t seed) {
    std::size_t h = seed;
    for (int v : {s.stalls, s.dips}) h ^= std::hash<int>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::optional<SpeedStability> speedStability(const std::vector<qint64>& d) {
    if (d.size() < 15) return std::nullopt;
    int zeroRun = 0;
    int dipRun = 0;
    SpeedStability result;
    std::vector<qint64> earlier;
    // Each sum spans five ticks, one second; starting at the sixth tick keeps the very first delta
    // out of every sum.
    for (std::size_t k = 5; k < d.size(); ++k) {
        zeroRun = d[k] == 0 ? zeroRun + 1 : 0;
        if (zeroRun == 6) ++result.stalls;  // a longer pause counts once
        const qint64 sum = d[k - 4] + d[k - 3] + d[k - 2] + d[k - 1] + d[k];
        // With a median of 5,000,000 bytes, a sum under 2,000,000 lengthens the run, and the fifth
        // in a row counts one dip if data flows in that tick. Ticks inside a stall leave the run
        // as it is.
        if (earlier.size() >= 5 && zeroRun <= 5) {
            std::vector<qint64> sorted = earlier;
            std::sort(sorted.begin(), sorted.end());
            const qint64 median = sorted[sorted.size() / 2];
            dipRun = static_cast<double>(sum) < 0.4 * static_cast<double>(median) ? dipRun + 1 : 0;
            if (dipRun == 5 && d[k] != 0) ++result.dips;
        }
        earlier.push_back(sum);
    }
    return result;
}

double SpeedMeter::tick(double seconds, qint64 flowed, qint64 counted) {
    samples_.push_back({seconds, flowed});
    deltas_.push_back(flowed - previous_);
    previous_ = flowed;
    // Keeps the ramp-up out of the final speed: 1,000,000 bytes counted at 1.0 s and 6,000,000 at
    // 5.0 s give 10 Mbit/s, not 9.6.
    if (!mark_ && seconds >= 1.0) mark_ = Sample{seconds, counted};
    while (samples_.size() >= 2 && seconds - samples_.front().seconds > 1.0) samples_.erase(samples_.begin());
    if (samples_.size() < 2) return 0;
    const double age = seconds - samples_.front().seconds;
    return age > 0 ? mbit(flowed - samples_.front().bytes, age) : 0;
}

std::optional<double> SpeedMeter::rate(qint64 counted, qint64 flowed, double seconds) const {
    if (flowed <= 0) return std::nullopt;
    if (counted > 0 && mark_ && seconds - mark_->seconds >= 1.5 && counted > mark_->bytes)
        return mbit(counted - mark_->bytes, seconds - mark_->seconds);
    if (seconds <= 0) return std::nullopt;
    return mbit(counted > 0 ? counted : flowed, seconds);
}

double SpeedMeter::progress(double seconds, double windowSeconds, qint64 flowed, qint64 cap) {
    // A window or cap of zero or less counts as used up.
    const double byTime = windowSeconds > 0 ? seconds / windowSeconds : 1.0;
    const double byBytes = cap > 0 ? static_cast<double>(flowed) / static_cast<double>(cap) : 1.0;
    return std::min(1.0, std::max(byTime, byBytes));
}

}  // namespace harlix
