#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include "core/providers/provider_container.h"
#include "features/announcement/notice_presenter.h"
#include "features/announcement/notice_queue.h"

#include <functional>

namespace harlix {

class ProviderContainer;

// The notices' views in QML over a screen: the dialogs and the update page as popups owned by
// the screen (so they go with it), the what's-new sheet through the shared bottom sheet, the
// toast through the shared toast.
class QuickNoticePresenter final : public NoticePresenter {
public:
    explicit QuickNoticePresenter(QPointer<QQuickItem> screen) : screen_(std::move(screen)) {}

    QCoro::Task<void> showAnnouncement(std::shared_ptr<AnnouncementDialog> dialog) override;
    QCoro::Task<bool> askOpen(OpenQuestion question) override;
    QCoro::Task<void> showWhatsNew(WhatsNewView view) override;
    QCoro::Task<UpdateChoice> showUpdatePage(UpdatePageView view) override;
    QCoro::Task<bool> showUpdateSheet(UpdatePageView view) override;
    void toastError(QString text) override;

    // The view's close code, or NoticeViewResult::gone; at once when it cannot be shown.
    static QCoro::Task<int> _present(QPointer<QQuickItem> screen, QString file, QVariantMap properties);

private:
    QPointer<QQuickItem> screen_;
};

// The dashboard's queue: its views over `screen`, its links to the desktop's browser, in the app's
// language; `sweeping` tells whether a latency sweep runs.
std::unique_ptr<NoticeQueue> makeScreenNoticeQueue(ContainerLink container, QPointer<QQuickItem> screen,
                                                   std::function<bool()> sweeping);

}  // namespace harlix
