#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

// A one-shot signal that coroutines on one thread can wait for. Copies share one signal. Waiters
// resume from a posted event, never from inside complete(), so whoever completes it may go on
// (or go away) first.
class CompletionSignal {
public:
    CompletionSignal();

    bool isCompleted() const;
    // The first call completes the signal; later calls do nothing.
    void complete();
    // True once completed; false when `limit` passed first.
    QCoro::Task<bool> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) const;

    // Calls `listener` once, at completion (at once when already complete); the id lets a caller
    // that stopped caring take it off again.
    int onComplete(std::function<void()> listener) const;
    void removeListener(int id) const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

// The cancel signal of one sweep. Copies share one signal.
class PingCancelToken {
public:
    void cancel() { signal_.complete(); }
    bool isCancelled() const { return signal_.isCompleted(); }
    const CompletionSignal& whenCancelled() const { return signal_; }

private:
    CompletionSignal signal_;
};

}  // namespace harlix
