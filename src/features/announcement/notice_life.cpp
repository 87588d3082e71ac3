/*
 * Turns timer ticks into results a coroutine can await, with one flag that ends it all. nextPoll
 * waits for a tick or for endedNow, whichever comes first, so the poll must be running for it to
 * give true, and end() releases a wait that no further tick would reach.
 */
#include "features/announcement/notice_life.h"

#include "core/async_result.h"

namespace harlix {

NoticeLife::NoticeLife() { poll_.setTimerType(Qt::PreciseTimer); }

void NoticeLife::end() {
    if (ended_) return;
    // Set before the signal, so code resumed by it already sees the life as ended and a new
    // nextPoll returns false at once.
    ended_ = true;
    poll_.stop();
    Q_EMIT endedNow();
}

void NoticeLife::startPolling(std::chrono::milliseconds every) {
    poll_.stop();
    poll_.start(every);
}

QCoro::Task<bool> NoticeLife::nextPoll(std::shared_ptr<NoticeLife> self) {
    if (self->ended_) co_return false;
    auto result = std::make_shared<AsyncResult<bool>>();
    auto settle = [result](bool ticked) {
        // The first signal decides; the other finds the result set and is ignored.
        if (!result->isSet()) result->set(ticked);
    };
    const auto tick = connect(&self->poll_, &QTimer::timeout, self.get(), [settle] { settle(true); });
    const auto end = connect(self.get(), &NoticeLife::endedNow, self.get(), [settle] { settle(false); });
    const bool ticked = co_await *result;
    disconnect(tick);
    disconnect(end);
    co_return ticked;
}

}  // namespace harlix
