#include "vpn_core/measure/warm_probe_thread.h"

#include <QMetaObject>

namespace harlix {

QCoro::Task<bool> CancelQuestion::ask(std::shared_ptr<CancelQuestion> self) {
    if (!test_) co_return false;
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    {
        const std::lock_guard lock(mutex_);
        if (gone_) co_return true;
        // A question left unanswered when the context ends drops its promise, which cancels it.
        QMetaObject::invokeMethod(
            context_,
            [self, promise] {
                promise->addResult(self->test_());
                promise->finish();
            },
            Qt::QueuedConnection);
    }
    promise.reset();
    auto answering = off_loop::finishes(answer, std::nullopt);
    co_await answering;
    co_return answer.resultCount() == 0 || answer.result();
}

void CancelQuestion::callerGone() {
    const std::lock_guard lock(mutex_);
    gone_ = true;
}

probe_thread::Ending::~Ending() {
    question->callerGone();
    context.reset();
}

}  // namespace harlix
