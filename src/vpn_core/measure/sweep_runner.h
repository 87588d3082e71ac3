#pragma once

#include "vpn_core/measure/ping_cancel_token.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace harlix {

struct SweepRunOptions {
    bool waitIfBusy = false;   // queue behind the running sweep instead of taking over
    bool yieldIfBusy = false;  // give up at once while a sweep runs
};

// One latency sweep at a time for its owner. A newer run takes over from the running sweep
// (cancelling it) unless it asks to queue behind it or to give way; cancel() gives up the running
// sweep and every run still waiting. On the event loop of the thread that made it.
class SweepRunner {
public:
    using Body = std::function<QCoro::Task<void>(PingCancelToken)>;

    using RunOptions = SweepRunOptions;

    // `onBusy` hears true when a sweep starts and false when it ends or is released; `onStop`
    // hears every take-over and every cancel.
    SweepRunner(std::function<void(bool)> onBusy, std::function<void()> onStop);

    // True when the body ran to its end, false when the run was given up; an error of the body
    // reaches the caller after onBusy(false).
    QCoro::Task<bool> run(Body body, RunOptions options = {});
    void cancel();
    // Tells onBusy false while the sweep goes on (its retries and stall checks).
    void release();
    bool isRunning() const;

private:
    struct State;
    static void _stop(State& state);

    std::shared_ptr<State> d_;
};

}  // namespace harlix
