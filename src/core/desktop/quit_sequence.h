#pragma once

#include "vpn_core/runtime/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

// The awaited steps of a quit, in the order they run.
enum class QuitStep { disconnect, proxy, ping, preventClose, tray, window, flush };
enum class StepOutcome { done, failed, timeout, skipped };
// What ended the process: the sequence's own last step, or the time limit.
enum class QuitExit { sequence, timer };

QString quitStepName(QuitStep step);  // "disconnect", "proxy", "ping", "preventClose", ...
std::optional<QuitStep> quitStepFromName(const QString& name);
QString stepOutcomeName(StepOutcome outcome);  // "done", "failed", "timeout", "skipped"
QString quitExitName(QuitExit how);            // "sequence", "timer"

// Whether a quit disconnects first: only a tunnel connected, connecting or disconnecting (none: no
// connection state). A controller waiting to reconnect while disconnected or failed has nothing up.
bool quitDisconnects(std::optional<VpnState> status);

struct StepReport {
    QuitStep step = QuitStep::disconnect;
    StepOutcome outcome = StepOutcome::skipped;
    qint64 startMs = -1;  // since the quit began; -1 when skipped
    qint64 endMs = -1;
};

struct QuitTimings {
    std::chrono::milliseconds hardExit{12000};
    std::chrono::milliseconds disconnect{6000};
    std::chrono::milliseconds proxy{6000};
    std::chrono::milliseconds ping{3000};
    std::chrono::milliseconds preventClose{2000};
    std::chrono::milliseconds tray{2000};
    std::chrono::milliseconds window{3000};
    std::chrono::milliseconds flush{2000};
};

// One step: true when it did its job, false when it failed. A step that never completes is cut off
// at its limit.
using QuitStepRun = std::function<QCoro::Task<bool>()>;

// Everything the quit touches, handed in (the app's real pieces, or stand-ins in tests and tools).
// A missing step counts as done at once.
struct QuitParts {
    std::function<void()> beginQuit;        // the connection controller's: no reconnect after it
    std::function<void()> hideWindow;       // not awaited; a throw is ignored
    std::function<bool()> needsDisconnect;  // asked when the disconnect step's turn comes
    QuitStepRun disconnect;
    QuitStepRun proxy;         // the proxy-mode core's shutdown
    QuitStepRun ping;          // the measuring engine's stop
    QuitStepRun preventClose;  // prevent-close off
    QuitStepRun tray;          // the tray icon removed
    QuitStepRun window;        // the window destroyed
    QuitStepRun flush;         // the store's queued saves written
    // Ends the process (the app: hardExit(), which does not return). Called once.
    std::function<void(QuitExit how, qint64 atMs)> hardExit;
    std::function<void(const StepReport&)> onReport;  // each step as its outcome is known
    QuitTimings timings;
};

// The quit: arms a one-shot hard exit after timings.hardExit whatever the steps do, tells the
// controller, hides the window, then disconnect (when needed), proxy and ping, each cut off at its
// limit and going on after a failure; then prevent-close, tray and window as one block that a
// failure or time-out ends; then flush; then the hard exit. Runs at most once. UI thread only.
class QuitSequence final : public std::enable_shared_from_this<QuitSequence> {
public:
    static std::shared_ptr<QuitSequence> create(QuitParts parts);

    // Starts the quit; false (and nothing done) when it already started.
    bool run();
    bool started() const { return started_; }
    bool exited() const { return exited_; }
    // Every step has ended (only seen when a stand-in exit returned, or the time limit struck first).
    bool finished() const { return finished_; }
    const std::vector<StepReport>& reports() const { return reports_; }
    // Since run(); -1 before.
    qint64 elapsedMs() const;

private:
    explicit QuitSequence(QuitParts parts);
    QCoro::Task<void> _steps();
    QCoro::Task<StepOutcome> _step(QuitStep step, QuitStepRun run, std::chrono::milliseconds limit);
    void _skip(QuitStep step);
    void _report(StepReport report);
    void _exit(QuitExit how);

    QuitParts parts_;
    bool started_ = false;
    bool exited_ = false;
    bool finished_ = false;
    QElapsedTimer clock_;
    QTimer hardExitTimer_;
    std::vector<StepReport> reports_;
};

}  // namespace harlix
