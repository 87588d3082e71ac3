#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace harlix {

template <typename R>
QCoro::Task<R> awaitFuture(QFuture<R> future) {
    if constexpr (std::is_void_v<R>)
        co_await future;
    else
        co_return co_await future;
}

// Runs fn on a thread of pool and resumes the awaiting coroutine on its own thread with the
// result, so file work and encryption never hold the event loop. Not a coroutine itself: the
// callable stays out of coroutine frames, where GCC 12 mishandles moved-from lambda parameters.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn>> runOffLoop(QThreadPool& pool, Fn fn) {
    using R = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    pool.start([promise, fn = std::move(fn)]() mutable {
        if constexpr (std::is_void_v<R>)
            fn();
        else
            promise->addResult(fn());
        promise->finish();
    });
    return awaitFuture(std::move(future));
}

}  // namespace harlix
