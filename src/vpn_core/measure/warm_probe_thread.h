#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

#include "core/off_loop.h"

namespace harlix {

// The caller's cancel test, asked from a probe's thread: the test reads state of the caller's
// thread, so it is run there, at the moment the probe asks.
class CancelQuestion {
public:
    CancelQuestion(std::function<bool()> test, QObject* callerContext)
        : test_(std::move(test)), context_(callerContext) {}

    // On the probe's thread: the test's answer; false without a test, true once the caller has
    // gone away.
    QCoro::Task<bool> ask(std::shared_ptr<CancelQuestion> self);
    // The same in two steps, so that the probe need not stand still while the caller's thread,
    // busy with other probes, gets round to answering: the question goes out now and the answer
    // is taken when it is needed.
    QFuture<bool> post(const std::shared_ptr<CancelQuestion>& self);
    static QCoro::Task<bool> answer(QFuture<bool> pending);
    // On the caller's thread, before its context ends: later questions are answered "cancelled".
    void callerGone();

private:
    std::function<bool()> test_;
    std::mutex mutex_;  // keeps the context from ending while a question is being posted to it
    QObject* context_;
    bool gone_ = false;
};

namespace probe_thread {

// The probes' threads: as many as run at once (a sweep's workers, stall checks, a speed test's
// links), never queued behind one another.
QThreadPool& pool();

// Tells the question that the caller is done, then ends the context its questions are posted
// to; also when the caller goes away before the probe ends.
struct Ending {
    std::shared_ptr<CancelQuestion> question;
    std::shared_ptr<QObject> context;
    ~Ending();
};

}  // namespace probe_thread

// Runs a probe on a thread of its own with an event loop of its own, so that its connection,
// TLS handshake and requests never hold the caller's loop; the caller resumes on its own thread
// with the value. The threads come from a pool of the probes' own and live on for a while after
// a probe, so a sweep does not make and end a thread (and its event loop) per probe. They are
// made by the first caller's thread and so share its network namespace.
// Not a coroutine itself, so that the callable stays out of coroutine frames.
template <typename T>
QCoro::Task<T> onProbeThread(std::function<QCoro::Task<T>(std::shared_ptr<CancelQuestion>)> body,
                             std::function<bool()> cancelled);

namespace probe_thread {

template <typename T>
QCoro::Task<T> await(QFuture<T> result, std::shared_ptr<QObject> context,
                     std::shared_ptr<CancelQuestion> question) {
    const Ending ending{std::move(question), std::move(context)};
    auto finishing = off_loop::finishes(result, std::nullopt);
    co_await finishing;
    T value = result.takeResult();
    co_return value;
}

}  // namespace probe_thread

template <typename T>
QCoro::Task<T> onProbeThread(std::function<QCoro::Task<T>(std::shared_ptr<CancelQuestion>)> body,
                             std::function<bool()> cancelled) {
    auto context = std::make_shared<QObject>();
    auto question = std::make_shared<CancelQuestion>(std::move(cancelled), context.get());
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> result = promise->future();
    promise->start();
    probe_thread::pool().start([body = std::move(body), question, promise] {
        T value = QCoro::waitFor(body(question));
        promise->addResult(std::move(value));
        promise->finish();
        // What the probe left for deletion goes now, not when the thread next runs a loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    return probe_thread::await(std::move(result), std::move(context), std::move(question));
}

}  // namespace harlix
