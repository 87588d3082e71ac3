#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/http/http_cancel.h"

namespace harlix {

namespace stopwait {

// Where one coroutine waits for the first of several events. `fire` resumes it at once, inside
// the call that fired, so a destructor that fires it leaves that coroutine finished.
struct Wake {
    std::coroutine_handle<> waiter;
    bool fired = false;
    void fire() {
        if (fired) return;
        fired = true;
        if (waiter) std::exchange(waiter, {}).resume();
    }
};

struct WakeAwait {
    std::shared_ptr<Wake> wake;
    bool await_ready() const noexcept { return wake->fired; }
    void await_suspend(std::coroutine_handle<> h) noexcept { wake->waiter = h; }
    void await_resume() const noexcept {}
};

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Runs the task to its end on its own and reports it, unless the waiter was woken before.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out, std::shared_ptr<Wake> wake) {
    try {
        T value = co_await task;
        if (!wake->fired) out->value = std::move(value);
    } catch (...) {
        if (!wake->fired) out->failure = std::current_exception();
    }
    wake->fire();
}

}  // namespace stopwait

// The task's value, or none once `stop` fired first. A stop resumes the caller at once; the task
// runs on to its own end with nobody waiting. A failure of the task is thrown here.
template <typename T>
QCoro::Task<std::optional<T>> untilStopped(QCoro::Task<T> task, HttpCancel stop) {
    if (stop.isCancelled()) co_return std::nullopt;
    auto wake = std::make_shared<stopwait::Wake>();
    auto out = std::make_shared<stopwait::Outcome<T>>();
    const int hook = stop.onCancel([wake] { wake->fire(); });
    auto driving = stopwait::drive<T>(std::move(task), out, wake);
    (void)driving;
    // In a local: GCC 12 mishandles a temporary that lives across the suspension.
    stopwait::WakeAwait woken{wake};
    co_await woken;
    stop.remove(hook);
    if (out->failure) std::rethrow_exception(out->failure);
    co_return std::move(out->value);
}

namespace stopwait {
inline QCoro::Task<bool> ended(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}
}  // namespace stopwait

// True once the task ended, false once `stop` fired first.
inline QCoro::Task<bool> untilStopped(QCoro::Task<void> task, HttpCancel stop) {
    auto ending = stopwait::ended(std::move(task));
    auto racing = untilStopped<bool>(std::move(ending), std::move(stop));
    const std::optional<bool> ran = co_await racing;
    co_return ran.has_value();
}

// The coroutines of one owner, counted while they run or wait: none once they all ended.
class StepCount {
public:
    explicit StepCount(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~StepCount() { --*count_; }
    StepCount(const StepCount&) = delete;
    StepCount& operator=(const StepCount&) = delete;

private:
    std::shared_ptr<int> count_;
};

// A pause of `ms` that ends at once when `stop` fires; true when it ran its full length.
QCoro::Task<bool> pauseUnlessStopped(std::chrono::milliseconds ms, HttpCancel stop);

}  // namespace harlix
