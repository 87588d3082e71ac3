/*
 * A one-shot completion flag with listeners and an awaitable wait. Copies share one State, so
 * completing one copy completes them all. A wait races a listener against an optional timer, and
 * whichever settles the promise first decides the result. There is no locking, so calls must not
 * overlap across threads.
 */
#include "vpn_core/measure/ping_cancel_token.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace harlix {

struct CompletionSignal::State {
    bool done = false;
    int nextId = 0;
    std::vector<std::pair<int, std::function<void()>>> listeners;
};

namespace {

// Settles a waiter's promise once; the second of completion and time-out finds it settled.
void settle(const std::shared_ptr<QPromise<bool>>& promise, bool value) {
    if (promise->future().isFinished()) return;
    promise->addResult(value);
    promise->finish();
}

}  // namespace

CompletionSignal::CompletionSignal() : s_(std::make_shared<State>()) {}

bool CompletionSignal::isCompleted() const { return s_->done; }

void CompletionSignal::complete() {
    if (s_->done) return;
    s_->done = true;
    // Listeners are moved out first, so one that adds or removes listeners cannot disturb this
    // loop. As done is already set, one added now runs at once.
    auto listeners = std::exchange(s_->listeners, {});
    for (auto& [id, listener] : listeners) listener();
}

int CompletionSignal::onComplete(std::function<void()> listener) const {
    if (s_->done) {
        listener();
        // Ids count up from 0, so passing -1 to removeListener matches nothing.
        return -1;
    }
    const int id = s_->nextId++;
    s_->listeners.emplace_back(id, std::move(listener));
    return id;
}

void CompletionSignal::removeListener(int id) const {
    auto& all = s_->listeners;
    all.erase(std::remove_if(all.begin(), all.end(), [id](const auto& entry) { return entry.first == id; }),
              all.end());
}

QCoro::Task<bool> CompletionSignal::wait(std::optional<std::chrono::milliseconds> limit) const {
    const std::shared_ptr<State> state = s_;
    if (state->done) co_return true;
    // Completion is checked first: a completed signal gives true even with a zero limit.
    if (limit && limit->count() <= 0) co_return false;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> settled = promise->future();
    // The copy keeps the State alive while suspended, even if the original signal is destroyed.
    const CompletionSignal self = *this;
    const int id = self.onComplete([promise] { settle(promise, true); });
    QTimer timer;
    if (limit) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &timer, [promise] { settle(promise, false); });
        timer.start(*limit);
    }
    const bool came = co_await settled;
    timer.stop();
    // After a time-out the listener is still registered; without this, repeated waits would pile
    // them up.
    self.removeListener(id);
    co_return came;
}

}  // namespace harlix
