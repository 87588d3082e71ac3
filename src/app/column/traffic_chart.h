#pragma once

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

namespace harlix {

// The bytes received and sent during one second.
struct TrafficSample {
    std::int64_t down = 0;
    std::int64_t up = 0;
    bool operator==(const TrafficSample&) const = default;
};

using TrafficSeries = std::vector<TrafficSample>;

// How many one-second samples the chart spans.
inline constexpr int kTrafficCapacity = 60;

// Each sample weighed twice against its neighbours (the ends stand in for the missing ones);
// halves round away from zero.
TrafficSeries trafficSmooth(const TrafficSeries& samples);

// Where the chart's lines go in a box of w × h, from the smoothed samples.
struct TrafficChartGeometry {
    bool paints = false;              // false for a box too small to hold a line
    std::optional<double> baselineY;  // the baseline's y; none when nothing paints
    std::int64_t peak = 0;            // the scale's top value (at least 65536)
    std::vector<QPointF> down;        // one point per sample, oldest first; empty below two
    std::vector<QPointF> up;
};

TrafficChartGeometry trafficChartGeometry(const TrafficSeries& smoothed, double w, double h);

}  // namespace harlix
