#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>
#include <vector>

namespace harlix {

// Stalls (1.2 s or more without data) and dips (a second well below the usual) of a download.
struct SpeedStability {
    int stalls = 0;
    int dips = 0;

    bool operator==(const SpeedStability&) const = default;
};

std::size_t qHash(const SpeedStability& s, std::size_t seed = 0);

// The stability over per-tick deltas (bytes per 200 ms tick); none for fewer than 15 ticks (3 s).
std::optional<SpeedStability> speedStability(const std::vector<qint64>& deltas);

// What one transfer phase of the speed test has seen so far: the byte counts at every 200 ms
// tick, the current speed over the last second, and the phase's speed at its end.
class SpeedMeter {
public:
    // One tick at `seconds` since the phase began, with the bytes that have flowed (sent or
    // received) and those counted (whole requests' worth); the current speed in Mbit/s.
    double tick(double seconds, qint64 flowed, qint64 counted);

    const std::vector<qint64>& deltas() const { return deltas_; }

    // The phase's speed in Mbit/s when it ended after `seconds`: the counted bytes after the
    // first second's mark when at least 1.5 s and more bytes followed it, else all counted bytes,
    // else the flowed bytes, over the whole time; none without a flowed byte or without time.
    std::optional<double> rate(qint64 counted, qint64 flowed, double seconds) const;

    // How far the phase is: elapsed share of the window or moved share of the cap, at most 1.
    static double progress(double seconds, double windowSeconds, qint64 flowed, qint64 cap);

private:
    struct Sample {
        double seconds;
        qint64 bytes;
    };
    std::vector<Sample> samples_;  // the last second's
    std::vector<qint64> deltas_;
    qint64 previous_ = 0;
    std::optional<Sample> mark_;  // (time, counted bytes) once 1 s has passed
};

}  // namespace harlix
