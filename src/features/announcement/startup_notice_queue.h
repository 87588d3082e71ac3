#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "features/announcement/notice_context.h"
#include "features/announcement/notice_life.h"
#include "features/announcement/notice_link_opener.h"
#include "features/announcement/notice_presenter.h"
#include "features/announcement/notice_queue.h"

namespace harlix {

class ProviderContainer;

enum class NoticeStep { announcement, whatsNew, update };
const char* memberName(NoticeStep step);  // "announcement", "whatsNew", "update"

// One step of the queue as it ended.
struct NoticeStepReport {
    NoticeStep step;
    bool shown = false;
    qint64 beganMs = 0;  // since the queue began
};

// What the queue runs on. Only `container`, `presenter` and `opener` are required.
struct NoticeQueueParts {
    ContainerLink container;  // the app's
    std::shared_ptr<NoticePresenter> presenter;
    std::shared_ptr<NoticeLinkOpener> opener;
    std::optional<QLocale> locale;   // none: the app's language
    std::function<bool()> sweeping;  // a latency sweep runs; none: never
    std::function<qint64()> nowMs;   // none: the system clock
    std::function<void(const NoticeStepReport&)> report;
    std::function<void()> finished;           // after the last step
    std::function<void(const QString&)> log;  // none: the app's log
    AnnouncementFetch announcement;           // none: the backend's
};

// The queue of the dashboard: the announcement, what's new and the update notice, one after the
// other, each after a calm moment.
std::unique_ptr<NoticeQueue> makeNoticeQueue(NoticeQueueParts parts);

class StartupNoticeQueue final : public NoticeQueue {
public:
    static constexpr int kPollMs = 150;
    static constexpr qint64 kApartMs = 600;
    static constexpr qint64 kSweepLimitMs = 45000;

    explicit StartupNoticeQueue(NoticeQueueParts parts);
    ~StartupNoticeQueue() override;

    void start() override;

private:
    struct StepEnd;
    static QCoro::Task<void> _popupQueue(NoticeQueueParts parts, std::shared_ptr<NoticeLife> life);
    // True once calm; false when the screen went first.
    static QCoro::Task<bool> _calm(std::function<bool()> sweeping, std::shared_ptr<NoticeLife> life);

    NoticeQueueParts parts_;
    std::shared_ptr<NoticeLife> life_;
    bool started_ = false;
};

}  // namespace harlix
