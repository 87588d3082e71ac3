/*
 * Runs one latency sweep at a time over a state block shared by every run. A run waits until no
 * sweep is marked as running, publishes its cancel token and completion signal there, and then
 * awaits the body. By default it first cancels the sweep in its way. Runs still waiting are given
 * up through a generation number that cancel() raises.
 */
#include "vpn_core/measure/sweep_runner.h"

#include <exception>
#include <optional>

namespace harlix {

struct SweepRunner::State {
    std::function<void(bool)> onBusy;
    std::function<void()> onStop;
    std::optional<PingCancelToken> token;
    std::optional<CompletionSignal> running;
    int generation = 0;

    void busy(bool value) const {
        if (onBusy) onBusy(value);
    }
};

SweepRunner::SweepRunner(std::function<void(bool)> onBusy, std::function<void()> onStop)
    : d_(std::make_shared<State>()) {
    d_->onBusy = std::move(onBusy);
    d_->onStop = std::move(onStop);
}

bool SweepRunner::isRunning() const { return d_->running.has_value(); }

void SweepRunner::_stop(State& state) {
    if (state.token) state.token->cancel();
    if (state.onStop) state.onStop();
}

void SweepRunner::cancel() {
    ++d_->generation;
    _stop(*d_);
}

void SweepRunner::release() { d_->busy(false); }

QCoro::Task<bool> SweepRunner::run(Body body, RunOptions options) {
    // Holding its own reference keeps the state alive should the runner be destroyed while this
    // coroutine is suspended.
    const std::shared_ptr<State> d = d_;
    if (options.yieldIfBusy && d->running) co_return false;
    // Taken before any wait: if it is 3 here and cancel() makes it 4 meanwhile, the run returns
    // false without calling the body.
    const int generation = d->generation;
    // Another caller may start a sweep while this one waits, so look again after every end.
    while (d->running) {
        // A copy, because the ending sweep resets the shared optional while this run still waits
        // on the signal.
        const CompletionSignal running = *d->running;
        if (!options.waitIfBusy) _stop(*d);
        auto waiting = running.wait();
        co_await waiting;
    }
    if (d->generation != generation) co_return false;

    const PingCancelToken token;
    CompletionSignal running;
    d->token = token;
    d->running = running;
    d->busy(true);
    std::exception_ptr failure;
    try {
        auto sweeping = body(token);
        co_await sweeping;
    } catch (...) {
        failure = std::current_exception();
    }
    // Emptied before the signal completes, so a waiter that resumes finds no running sweep. The
    // body's error is rethrown only after this, so a failed sweep cannot block later ones.
    d->token.reset();
    d->running.reset();
    running.complete();
    d->busy(false);
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

}  // namespace harlix
