#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

#include "core/builtin_values.h"

namespace harlix {

// How the user's own internet line looks before connecting.
enum class LineLevel { good, weak, foreignSlow, restricted, offline };

// The member's own name ("foreignSlow"), for logs and tools.
QString lineLevelName(LineLevel level);

// One probe target: an IPv4 address and a port.
struct LineTarget {
    QString address;
    int port = 0;

    bool operator==(const LineTarget&) const = default;
};

struct LineTargets {
    std::vector<LineTarget> domestic;
    std::vector<LineTarget> international;

    bool operator==(const LineTargets&) const = default;

    // The built-in value "lineTargets": {"domestic": ["ip:port", ...], "international": [...]}.
    // None when it is missing or any entry is not an IPv4 address with a port.
    static std::optional<LineTargets> fromBuiltin(const BuiltinValues& values);
};

// The connect time of one probe in whole milliseconds, or none when it failed.
using LineSample = std::optional<int>;
// Per target, in the targets' order, one sample per round.
using LineSampleLists = std::vector<std::vector<LineSample>>;

struct LineSamples {
    LineSampleLists domestic;
    LineSampleLists international;
};

// Plain TCP connects to well-known addresses at home and abroad, and the verdict drawn from them.
// No state of its own; runs on the caller's event loop.
class LineQuality {
public:
    LineQuality() = delete;

    static constexpr int kRounds = 3;
    static constexpr std::chrono::milliseconds kRoundPause{250};
    static constexpr std::chrono::milliseconds kConnectTimeout{2500};

    // Measures the built-in targets and classifies the samples.
    static QCoro::Task<LineLevel> measureLine();
    // The rounds of probes against the given targets: every probe of a round at once, a pause
    // before the second and the third.
    static QCoro::Task<LineSamples> measureSamples(LineTargets targets);
    static LineLevel classifyLine(const LineSampleLists& domestic, const LineSampleLists& international);

private:
    // One TCP connect with the time-out; its elapsed milliseconds, or none.
    static QCoro::Task<LineSample> _handshake(LineTarget target);
};

}  // namespace harlix
