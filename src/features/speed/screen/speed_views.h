#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

#include "core/l10n/strings.h"
#include "features/speed/speed_state.h"
#include "vpn_core/measure/speed_meter.h"

namespace harlix {

// A rate in Mbit/s: "-" when absent, no decimals from 100 on, else one.
QString speedMbps(std::optional<double> value);

// What one use gets from a finished test.
class SpeedVerdict {
    Q_GADGET
public:
    enum class Fit { good, ok, no };
    Q_ENUM(Fit)

    struct Row {
        QString key;  // the use's label
        Fit fit = Fit::no;
        bool operator==(const Row&) const = default;
    };
    // The five uses in their order, from the state's final values.
    static std::vector<Row> rows(const SpeedState& state);
    static QString fitName(Fit fit);
    static QString fitKey(Fit fit);
    static QString fitTone(Fit fit);  // a token's name
};

// The stability line: one stall outranks any number of dips.
struct SpeedStabilityLine {
    QString key;
    QString text;
    QString tone;  // a token's name
    bool operator==(const SpeedStabilityLine&) const = default;
};
SpeedStabilityLine speedStabilityLine(const Strings& strings, const SpeedStability& stability);

// One cell of the step card: latency, download, upload. The active cell is the running phase's
// (preparing counts as latency); there is none at rest.
struct SpeedStep {
    QString key;    // the cell's label
    QString value;  // "-" without one
    QString unit;
    bool active = false;
    double progress = 0;            // of the active cell's bar, 0 to 1
    std::optional<QString> jitter;  // the latency cell's "Jitter 4 ms"
    bool operator==(const SpeedStep&) const = default;
};
std::vector<SpeedStep> speedSteps(const Strings& strings, const SpeedState& state);

}  // namespace harlix
