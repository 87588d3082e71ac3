#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "data/models/json.h"
#include "vpn_core/measure/speed_test.h"

namespace harlix {

// The route a test took; stored by member name.
enum class SpeedPath { tunnel, server, direct };

QString speedPathName(SpeedPath path);
std::optional<SpeedPath> speedPathFromName(const QString& name);

// One finished test as the history keeps it.
struct SpeedRecord {
    QDateTime at;  // local date and time of the finish
    SpeedPath path = SpeedPath::direct;
    std::optional<QString> server;
    std::optional<int> ping;
    std::optional<int> jitter;
    std::optional<double> down;
    std::optional<double> up;

    // Keys in a fixed order; a none is left out.
    Json toJson() const;

    static struct SpeedRecordReading fromJson(const Json& value);

    bool operator==(const SpeedRecord&) const = default;
};

// How one stored element reads: a record, nothing (skipped), or a failure of the whole history.
struct SpeedRecordReading {
    std::optional<SpeedRecord> record;
    std::optional<QString> error;
};

// The speed test as the screen shows it: immutable, replaced whole.
struct SpeedState {
    static constexpr std::size_t kHistoryLength = 5;

    SpeedPhase phase = SpeedPhase::idle;
    double mbps = 0;
    double progress = 0;
    std::optional<int> pingMs;
    std::optional<int> jitterMs;
    std::optional<double> downMbps;
    std::optional<double> upMbps;
    std::optional<SpeedStability> stability;
    std::optional<SpeedPath> path;
    std::optional<QString> server;
    std::optional<QString> errorKey;
    std::vector<SpeedRecord> history;  // newest first
    bool noteSeen = false;

    // An absent member keeps the field. The fields that may be none take a value that is itself
    // optional, so that a given none clears them.
    struct Changes {
        std::optional<SpeedPhase> phase{};
        std::optional<double> mbps{};
        std::optional<double> progress{};
        std::optional<std::optional<int>> pingMs{};
        std::optional<std::optional<int>> jitterMs{};
        std::optional<std::optional<double>> downMbps{};
        std::optional<std::optional<double>> upMbps{};
        std::optional<std::optional<SpeedStability>> stability{};
        std::optional<std::optional<SpeedPath>> path{};
        std::optional<std::optional<QString>> server{};
        std::optional<std::optional<QString>> errorKey{};
        std::optional<std::vector<SpeedRecord>> history{};
        std::optional<bool> noteSeen{};
    };
    SpeedState copyWith(const Changes& changes) const;

    bool operator==(const SpeedState&) const = default;
};

}  // namespace harlix
