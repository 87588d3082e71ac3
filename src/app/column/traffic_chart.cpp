/*
 * Turns per-second byte counts into smoothed values and then into points of a w × h box.
 * trafficSmooth() runs first and trafficChartGeometry() takes its result; neither keeps any state.
 */
#include "app/column/traffic_chart.h"

#include <algorithm>
#include <cmath>

namespace harlix {

namespace {

// round((p + 2c + n) / 4) with halves away from zero, in integers so that large counters stay exact.
std::int64_t weighed(std::int64_t p, std::int64_t c, std::int64_t n) {
    // Integer division truncates towards zero, so the remainder has the sum's sign: 6 gives 1 rest
    // 2 and becomes 2, while -6 gives -1 rest -2 and becomes -2.
    const std::int64_t sum = p + 2 * c + n;
    const std::int64_t whole = sum / 4;
    const std::int64_t rest = sum % 4;
    if (rest >= 2) return whole + 1;
    if (rest <= -2) return whole - 1;
    return whole;
}

}  // namespace

TrafficSeries trafficSmooth(const TrafficSeries& samples) {
    TrafficSeries out;
    out.reserve(samples.size());
    const std::size_t n = samples.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TrafficSample& p = samples[i == 0 ? 0 : i - 1];
        const TrafficSample& c = samples[i];
        const TrafficSample& next = samples[i + 1 < n ? i + 1 : n - 1];
        out.push_back({weighed(p.down, c.down, next.down), weighed(p.up, c.up, next.up)});
    }
    return out;
}

TrafficChartGeometry trafficChartGeometry(const TrafficSeries& smoothed, double w, double h) {
    TrafficChartGeometry g;
    // The negated test also turns away a NaN width, which w <= 0 would let through.
    if (!(w > 0) || h <= 4) return g;
    g.paints = true;
    g.baselineY = h - 0.5;
    // The floor keeps a trickle of traffic from being stretched to the full height.
    std::int64_t peak = 65536;
    for (const TrafficSample& s : smoothed) peak = std::max({peak, s.down, s.up});
    g.peak = peak;
    if (smoothed.size() < 2) return g;
    // A square-root scale keeps small rates visible; 1.1 × peak would reach y = 5.
    const double scale = std::sqrt(static_cast<double>(peak) * 1.1);
    const auto y = [&](std::int64_t v) {
        return h - 1 - std::sqrt(static_cast<double>(std::max<std::int64_t>(v, 0))) / scale * (h - 6);
    };
    // 60 samples have 59 gaps. At w = 590 the step is 10, so three samples land at x = 570, 580
    // and 590: a short series hugs the right edge.
    const double step = w / (kTrafficCapacity - 1);
    const auto n = static_cast<double>(smoothed.size());
    g.down.reserve(smoothed.size());
    g.up.reserve(smoothed.size());
    for (std::size_t i = 0; i < smoothed.size(); ++i) {
        const double x = w - step * (n - 1) + step * static_cast<double>(i);
        g.down.emplace_back(x, y(smoothed[i].down));
        g.up.emplace_back(x, y(smoothed[i].up));
    }
    return g;
}

}  // namespace harlix
