#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace harlix {

// What a blocking call run off the event loop gave: its value, or why there is none.
template <typename T>
struct WorkerResult {
    std::optional<T> value;
    QString error;  // "timed out after N ms", or the failure of the call itself
};

namespace detail {

template <typename T>
QCoro::Task<WorkerResult<T>> awaitWorker(QFuture<WorkerResult<T>> future, std::chrono::milliseconds limit) {
    if (!future.isFinished()) {
        // Whichever comes first, the call's end or a precise deadline, finishes `woken`. A coarse
        // timer could give up seconds before a long limit; awaiting QTimer::timeout itself trips
        // over its private-signal argument.
        QPromise<void> woken;
        QFuture<void> wake = woken.future();
        woken.start();
        auto finishWoken = [&woken] { woken.finish(); };
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QFutureWatcher<WorkerResult<T>> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &deadline, finishWoken);
        QObject::connect(&deadline, &QTimer::timeout, &deadline, finishWoken);
        watcher.setFuture(future);
        if (limit.count() >= 0) deadline.start(limit);
        if (!future.isFinished()) co_await wake;
        if (!future.isFinished())
            co_return WorkerResult<T>{std::nullopt,
                                      QStringLiteral("timed out after %1 ms").arg(limit.count())};
    }
    co_return future.result();
}

}  // namespace detail

// Runs `work` on a short-lived thread of its own and awaits its result on the calling thread's
// event loop for at most `limit` (a negative limit waits for ever). A time-out gives up only the
// waiting: the call goes on and its result is dropped. Not a coroutine itself, so the callable
// never sits in a coroutine frame (GCC 12 mishandles moved-from lambda parameters there).
template <typename Fn>
QCoro::Task<WorkerResult<std::invoke_result_t<Fn>>> runOnWorker(Fn work, std::chrono::milliseconds limit) {
    using T = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<WorkerResult<T>>>();
    QFuture<WorkerResult<T>> future = promise->future();
    promise->start();
    std::thread([promise, work = std::move(work)]() mutable {
        WorkerResult<T> result;
        try {
            result.value = work();
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        } catch (...) {
            result.error = QStringLiteral("unknown failure");
        }
        promise->addResult(std::move(result));
        promise->finish();
    }).detach();
    return detail::awaitWorker<T>(std::move(future), limit);
}

}  // namespace harlix
