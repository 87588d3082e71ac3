#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vpn_core/measure/speed_meter.h"

namespace harlix {

class ProbeLink;

// The steps of a speed test in the order a run passes them (idle: before and between runs).
enum class SpeedPhase { idle, preparing, latency, download, upload, done };

// "SpeedPhase." and the member's name.
QString speedPhaseText(SpeedPhase phase);

// One progress event of a run.
struct SpeedProgress {
    SpeedPhase phase = SpeedPhase::idle;
    double mbps = 0;      // the current throughput; 0 outside the transfer phases
    double progress = 0;  // 0 to 1, of the current phase
    std::optional<int> pingMs;
    std::optional<int> jitterMs;
    std::optional<double> downMbps;  // the finished download's result
    std::optional<SpeedStability> stability;
};

struct SpeedResult {
    int latencyMs = 0;
    int jitterMs = 0;
    std::optional<double> downMbps;  // none when the transfer moved no byte
    std::optional<double> upMbps;
};

// Why a run ended without a result: "unreachable", "cancelled" or "aborted".
struct SpeedTestError {
    QString text;
    QString toString() const { return QStringLiteral("SpeedTestError(") + text + QLatin1Char(')'); }
};

struct SpeedOutcome {
    std::optional<SpeedResult> result;  // set exactly when error is absent
    std::optional<SpeedTestError> error;
};

// The sizes and waits of a run; tests shorten the waits.
struct SpeedLimits {
    int links = 4;  // parallel links per transfer phase
    qint64 downloadCap = 26'214'400;
    qint64 uploadCap = 10'485'760;
    std::chrono::milliseconds downloadWindow{8000};
    std::chrono::milliseconds uploadWindow{7000};
    std::chrono::milliseconds bulkWait{6000};  // longest wait for the warm probe's bulk checks
};

// Measures the line the app's traffic takes, through a route ("DIRECT", or "PROXY host:port"
// of proxy mode): latency and jitter, download with its stability, upload. One run per object;
// everything on the app's event loop.
class SpeedTest : public std::enable_shared_from_this<SpeedTest> {
public:
    SpeedTest(QString route, std::function<bool()> abortTest, SpeedLimits limits = {});
    SpeedTest(const SpeedTest&) = delete;
    SpeedTest& operator=(const SpeedTest&) = delete;

    QCoro::Task<SpeedOutcome> run(std::function<void(const SpeedProgress&)> onProgress);
    // Halts the run with "cancelled" (unless halted already) and aborts every open link at once.
    void cancel();

    // The result of one transfer phase.
    struct Transfer {
        qint64 bytes = 0;
        std::optional<double> mbps;
        std::optional<SpeedStability> stability;
    };

    // Median (an even count: the mean of the middle two, rounded half away from zero) and the
    // mean absolute step between consecutive samples (0 for fewer than 2), rounded the same way.
    static int _latency(std::vector<int> samples);
    static int _jitter(const std::vector<int>& samples);

private:
    enum class Direction { download, upload };

    bool _halted();
    void _abortAll();
    void _drop(const std::shared_ptr<ProbeLink>& link);
    QCoro::Task<std::shared_ptr<ProbeLink>> _link();
    QCoro::Task<std::optional<Transfer>> _transfer(Direction direction, int latency, int jitter,
                                                   std::function<void(const SpeedProgress&)> onProgress);

    QString route_;
    std::function<bool()> abortTest_;
    SpeedLimits limits_;
    std::vector<std::shared_ptr<ProbeLink>> open_;
    std::optional<QString> halt_;
};

}  // namespace harlix
