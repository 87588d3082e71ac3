#include "vpn_core/measure/warm_probe_thread.h"

#include <QMetaObject>

#include <map>
#include <string>

#include <unistd.h>

namespace harlix {

QFuture<bool> CancelQuestion::post(const std::shared_ptr<CancelQuestion>& self) {
    QPromise<bool> settled;
    settled.start();
    if (!test_) {
        settled.addResult(false);
        settled.finish();
        return settled.future();
    }
    auto promise = std::make_shared<QPromise<bool>>(std::move(settled));
    QFuture<bool> pending = promise->future();
    const std::lock_guard lock(mutex_);
    if (gone_) {
        promise->addResult(true);
        promise->finish();
        return pending;
    }
    // A question left unanswered when the context ends drops its promise, which cancels it.
    QMetaObject::invokeMethod(
        context_,
        [self, promise] {
            promise->addResult(self->test_());
            promise->finish();
        },
        Qt::QueuedConnection);
    return pending;
}

QCoro::Task<bool> CancelQuestion::answer(QFuture<bool> pending) {
    auto answering = off_loop::finishes(pending, std::nullopt);
    co_await answering;
    co_return pending.resultCount() == 0 || pending.result();
}

QCoro::Task<bool> CancelQuestion::ask(std::shared_ptr<CancelQuestion> self) {
    auto answering = answer(post(self));
    co_return co_await answering;
}

void CancelQuestion::callerGone() {
    const std::lock_guard lock(mutex_);
    gone_ = true;
}

namespace {

// Which network and mount namespaces the calling thread is in.
std::string namespacesOfThisThread() {
    std::string key;
    for (const char* path : {"/proc/thread-self/ns/net", "/proc/thread-self/ns/mnt"}) {
        char target[64];
        const ssize_t n = ::readlink(path, target, sizeof target);
        if (n > 0) key.append(target, static_cast<std::size_t>(n));
    }
    return key;
}

}  // namespace

QThreadPool& probe_thread::pool() {
    // A thread joins the namespaces of the thread that makes it, and a pool's threads are made by
    // its callers; so callers in other namespaces (tests enter their own) get a pool of their own.
    // Never destroyed: a probe still running at exit must not be waited for.
    static std::mutex mutex;
    static auto* const pools = new std::map<std::string, QThreadPool*>;
    const std::string key = namespacesOfThisThread();
    const std::lock_guard lock(mutex);
    QThreadPool*& threads = (*pools)[key];
    if (!threads) {
        threads = new QThreadPool;
        threads->setMaxThreadCount(256);
        threads->setExpiryTimeout(30000);
    }
    return *threads;
}

probe_thread::Ending::~Ending() {
    question->callerGone();
    context.reset();
}

}  // namespace harlix
