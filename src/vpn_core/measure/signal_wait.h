#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <memory>

namespace harlix {

// Lets a coroutine wait for any of several signals, or a time-out. The waiter resumes from a
// posted event, never from inside an emission, so it may destroy the senders (sockets) at once.
// A signal that comes while nobody waits is kept for the next wait. One waiter at a time.
class SignalWake {
public:
    SignalWake() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { _finish(false); });
    }
    SignalWake(const SignalWake&) = delete;
    SignalWake& operator=(const SignalWake&) = delete;

    template <typename Sender, typename Signal>
    void on(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &timer_, [this] { notify(); });
    }

    // What a connected signal does; for handlers that decide for themselves when to wake.
    void notify() {
        if (promise_)
            _finish(true);
        else
            fired_ = true;
    }

    // True when one of the signals came (also before this call, since the last wait), false when
    // the time-out came first.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout) {
        if (fired_) {
            fired_ = false;
            co_return true;
        }
        if (timeout.count() <= 0) co_return false;
        promise_ = std::make_unique<QPromise<bool>>();
        QFuture<bool> woken = promise_->future();
        promise_->start();
        timer_.start(timeout);
        const bool came = co_await woken;
        timer_.stop();
        co_return came;
    }

private:
    void _finish(bool came) {
        if (!promise_) return;
        auto promise = std::move(promise_);
        promise->addResult(came);
        promise->finish();
    }

    QTimer timer_;  // also the context of every connection, so they end with the wake
    std::unique_ptr<QPromise<bool>> promise_;
    bool fired_ = false;
};

}  // namespace harlix
