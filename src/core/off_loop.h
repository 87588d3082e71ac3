#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace harlix {

// What a call run off the event loop gave: its value, or why there is none.
template <typename T>
struct OffLoopResult {
    std::optional<T> value;
    QString error;  // "timed out after N ms", or the failure of the call itself
};

// Where a call runs and how long its caller waits for it.
struct OffLoopOptions {
    // None gives the call a short-lived thread of its own: the place for a call that may outlast
    // its deadline, which would otherwise hold the pool's thread after the caller gave up.
    QThreadPool* pool = nullptr;
    // None waits for the end. Giving up gives up only the waiting: the call goes on and its
    // result is dropped.
    std::optional<std::chrono::milliseconds> deadline;
};

namespace off_loop {

// A call that returns nothing still gives a value, so that the result says it ran.
template <typename R>
using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

inline QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Starts `fn` on `pool`, or on a thread of its own without one. A throw is kept for the waiting
// side when `Catching`; otherwise it ends the program on the worker thread, as any escaped throw
// of a thread does.
template <bool Catching, typename Fn>
QFuture<Outcome<Value<std::invoke_result_t<Fn>>>> start(Fn fn, QThreadPool* pool) {
    using R = std::invoke_result_t<Fn>;
    using T = Value<R>;
    auto promise = std::make_shared<QPromise<Outcome<T>>>();
    QFuture<Outcome<T>> future = promise->future();
    promise->start();
    auto job = [promise, fn = std::move(fn)]() mutable {
        Outcome<T> outcome;
        auto call = [&] {
            if constexpr (std::is_void_v<R>) {
                fn();
                outcome.value.emplace();
            } else {
                outcome.value.emplace(fn());
            }
        };
        if constexpr (Catching) {
            try {
                call();
            } catch (...) {
                outcome.failure = std::current_exception();
            }
        } else {
            call();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    if (pool)
        pool->start(std::move(job));
    else
        std::thread(std::move(job)).detach();
    return future;
}

// True once the future has finished, false when the deadline came first.
template <typename T>
QCoro::Task<bool> finishes(QFuture<T> future, std::optional<std::chrono::milliseconds> deadline) {
    if (future.isFinished()) co_return true;
    // Whichever comes first, the call's end or a precise deadline, finishes `woken`. A coarse
    // timer could give up seconds before a long deadline; awaiting QTimer::timeout itself trips
    // over its private-signal argument. Awaiting `future` itself would copy its result, on the
    // event loop.
    QPromise<void> woken;
    QFuture<void> wake = woken.future();
    woken.start();
    auto finishWoken = [&woken] { woken.finish(); };
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &timer, finishWoken);
    if (deadline) {
        QObject::connect(&timer, &QTimer::timeout, &timer, finishWoken);
        timer.start(*deadline);
    }
    watcher.setFuture(future);
    if (!future.isFinished()) co_await wake;
    co_return future.isFinished();
}

template <typename T>
QCoro::Task<OffLoopResult<T>> awaitResult(QFuture<Outcome<T>> future,
                                          std::optional<std::chrono::milliseconds> deadline) {
    auto waiting = finishes(future, deadline);
    if (!co_await waiting)
        co_return OffLoopResult<T>{std::nullopt,
                                   QStringLiteral("timed out after %1 ms").arg(deadline->count())};
    // Moved out, not copied: a large value would be copied on the event loop.
    Outcome<T> outcome = future.takeResult();
    if (outcome.failure) co_return OffLoopResult<T>{std::nullopt, failureText(outcome.failure)};
    co_return OffLoopResult<T>{std::move(outcome.value), QString()};
}

template <typename R>
QCoro::Task<R> awaitValue(QFuture<Outcome<Value<R>>> future) {
    auto waiting = finishes(future, std::nullopt);
    co_await waiting;
    if constexpr (!std::is_void_v<R>) co_return std::move(*future.takeResult().value);
}

}  // namespace off_loop

// Runs `fn` off the event loop (on options.pool, or on a thread of its own) and resumes the
// awaiting coroutine on its own thread with the result, or with why there is none: the call
// threw, or the deadline came first. Not a coroutine itself, so the callable stays out of
// coroutine frames, where GCC 12 mishandles moved-from lambda parameters.
template <typename Fn>
QCoro::Task<OffLoopResult<off_loop::Value<std::invoke_result_t<Fn>>>> runOffLoop(Fn fn,
                                                                                 OffLoopOptions options) {
    auto future = off_loop::start<true>(std::move(fn), options.pool);
    return off_loop::awaitResult(std::move(future), options.deadline);
}

// The same on `pool` without a deadline, for work that does not throw (no throw crosses the
// event loop; one that escapes ends the program): gives the value itself. File work and
// encryption go this way, so that they never hold the event loop.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn>> runOffLoop(QThreadPool& pool, Fn fn) {
    auto future = off_loop::start<false>(std::move(fn), &pool);
    return off_loop::awaitValue<std::invoke_result_t<Fn>>(std::move(future));
}

}  // namespace harlix
