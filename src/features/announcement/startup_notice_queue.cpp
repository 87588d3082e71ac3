/*
 * Runs the start-up notices one after the other in a coroutine that nobody awaits. Before a step,
 * _calm polls until enough time has passed and no sweep is in the way; runStep then runs the step
 * and puts its outcome into a shared result the queue waits on. A failed step is logged and the
 * next one follows, while the end of the life stops the queue at either wait. The coroutine has
 * its own copies of the parts and the life, so it does not need the queue object that started it.
 */
#include "features/announcement/startup_notice_queue.h"

#include <QElapsedTimer>

#include <exception>

#include "core/async_result.h"
#include "features/announcement/announcement_notice.h"
#include "features/announcement/notice_context.h"
#include "features/announcement/update_notice.h"
#include "features/announcement/whats_new.h"
#include "features/logs/log_buffer.h"

namespace harlix {

const char* memberName(NoticeStep step) {
    switch (step) {
        case NoticeStep::announcement:
            return "announcement";
        case NoticeStep::whatsNew:
            return "whatsNew";
        case NoticeStep::update:
            return "update";
    }
    return "?";
}

std::unique_ptr<NoticeQueue> makeNoticeQueue(NoticeQueueParts parts) {
    return std::make_unique<StartupNoticeQueue>(std::move(parts));
}

// How the wait for a step ended: by the step itself, with shown or a failure text, or by the
// screen going, with ended set.
struct StartupNoticeQueue::StepEnd {
    bool shown = false;
    bool ended = false;  // the screen went while the step ran
    QString failure;
};

namespace {

QCoro::Task<bool> stepTask(NoticeStep step, NoticeContext context) {
    switch (step) {
        case NoticeStep::announcement:
            return AnnouncementNotice::maybeShowAnnouncement(std::move(context));
        case NoticeStep::whatsNew:
            return WhatsNew::maybeShowWhatsNew(std::move(context));
        case NoticeStep::update:
            return UpdateNotice::maybeShowUpdateBanner(std::move(context));
    }
    return WhatsNew::maybeShowWhatsNew(std::move(context));
}

// StepEnd is private to the queue, so this free function cannot name it and has the type deduced
// from the result passed in.
template <typename End>
QCoro::Task<void> runStep(NoticeStep step, NoticeContext context, std::shared_ptr<AsyncResult<End>> into) {
    End end;
    // This coroutine is not awaited: an exception leaving it would not reach the queue, which
    // would go on waiting for a result that is not set.
    try {
        auto running = stepTask(step, std::move(context));
        end.shown = co_await running;
    } catch (const std::exception& e) {
        end.failure = QString::fromUtf8(e.what());
    } catch (...) {
        end.failure = QStringLiteral("an unknown error");
    }
    // If the screen went first the result is already set, and the late outcome of the step is
    // dropped.
    if (!into->isSet()) into->set(std::move(end));
}

}  // namespace

StartupNoticeQueue::StartupNoticeQueue(NoticeQueueParts parts)
    : parts_(std::move(parts)), life_(std::make_shared<NoticeLife>()) {}

// Releases whichever wait the coroutine is in; it then logs where it stopped and returns.
StartupNoticeQueue::~StartupNoticeQueue() { life_->end(); }

void StartupNoticeQueue::start() {
    if (started_ || life_->ended()) return;
    started_ = true;
    _popupQueue(parts_, life_);  // runs on by itself; the life ends it
}

QCoro::Task<bool> StartupNoticeQueue::_calm(std::function<bool()> sweeping,
                                            std::shared_ptr<NoticeLife> life) {
    life->startPolling(std::chrono::milliseconds(kPollMs));
    QElapsedTimer watch;
    watch.start();
    for (;;) {
        auto polling = NoticeLife::nextPoll(life);
        if (!co_await polling) co_return false;
        const qint64 ms = watch.elapsed();
        // With ticks on time, those at 150, 300 and 450 ms are too early and the one at about 600
        // ms is the first that can pass.
        if (ms < kApartMs) continue;
        // A sweep holds the notice back up to the limit: the tick at 45000 ms still waits, the one
        // at 45150 ms goes ahead although the sweep runs on. The watch is not restarted, so a
        // sweep that ends at 5000 ms lets the next tick through.
        if (sweeping && sweeping() && ms <= kSweepLimitMs) continue;
        life->stopPolling();
        co_return true;
    }
}

QCoro::Task<void> StartupNoticeQueue::_popupQueue(NoticeQueueParts parts, std::shared_ptr<NoticeLife> life) {
    // The reference is to the coroutine's own copy of the parts, which lasts across its waits.
    auto log = [&parts](const QString& line) {
        if (parts.log)
            parts.log(line);
        else
            appLog(LogLevel::warn, line);
    };
    NoticeContext context{parts.container,   parts.presenter, parts.opener, parts.locale, parts.nowMs, life,
                          parts.announcement};
    QElapsedTimer began;
    began.start();
    for (NoticeStep step : {NoticeStep::announcement, NoticeStep::whatsNew, NoticeStep::update}) {
        auto calming = _calm(parts.sweeping, life);
        if (!co_await calming) {
            log(QStringLiteral("start-up notices ended: the screen went before the %1 notice")
                    .arg(QString::fromLatin1(memberName(step))));
            co_return;
        }
        // Taken after the calm wait and counted from the start of the queue, so it includes the
        // earlier steps and waits.
        const qint64 at = began.elapsed();
        // Shared by the queue, the connection and runStep, so a step that finishes after the queue
        // has returned still has somewhere to put its outcome.
        auto done = std::make_shared<AsyncResult<StepEnd>>();
        // The screen going ends the wait for the step, which finishes on its own.
        QObject::connect(
            life.get(), &NoticeLife::endedNow, life.get(),
            [done] {
                // Connections of finished steps stay until the life ends; the test keeps them from
                // setting their result a second time.
                if (!done->isSet()) done->set(StepEnd{false, true, {}});
            },
            Qt::SingleShotConnection);
        runStep(step, context, done);
        const StepEnd end = co_await *done;
        if (end.ended) {
            log(QStringLiteral("start-up notices ended: the screen went during the %1 notice")
                    .arg(QString::fromLatin1(memberName(step))));
            co_return;
        }
        if (!end.failure.isEmpty())
            log(QStringLiteral("start-up notice %1 failed: %2")
                    .arg(QString::fromLatin1(memberName(step)), end.failure));
        // A failed step is reported too, with shown false; a step cut off by the screen going is
        // not.
        if (parts.report) parts.report(NoticeStepReport{step, end.shown, at});
    }
    if (parts.finished) parts.finished();
}

}  // namespace harlix
