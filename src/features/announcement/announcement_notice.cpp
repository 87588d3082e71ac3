/*
 * Fetches the notice, shows it through the presenter and waits until its dialog is done. A press
 * on the action button starts _openUrl beside that wait: it asks the user, closes a dismissible
 * dialog and hands the link to the opener. Both check context.alive() after waiting, because the
 * screen or the container may have gone meanwhile.
 */
#include "features/announcement/announcement_notice.h"

#include <QUrl>

#include "core/l10n/text_format.h"
#include "core/providers/providers.h"
#include "core/telemetry/announcement_service.h"
#include "features/announcement/announcement_dialog.h"
#include "features/logs/log_buffer.h"

namespace harlix {

QCoro::Task<bool> AnnouncementNotice::maybeShowAnnouncement(NoticeContext context) {
    if (!context.alive()) co_return false;
    auto fetching = context.announcement
                        ? context.announcement()
                        : context.container.get()->get(announcementServiceProvider)->fetchToShow();
    const std::optional<Announcement> notice = co_await fetching;
    if (!notice || !context.alive()) co_return false;

    const bool rtl = context.screenLocale().textDirection() == Qt::RightToLeft;
    auto dialog = std::make_shared<AnnouncementDialog>(*notice, rtl);
    // The connection lives on the dialog itself, so a shared pointer captured in it would keep the
    // dialog alive through its own connection.
    std::weak_ptr<AnnouncementDialog> weak = dialog;
    QObject::connect(dialog.get(), &AnnouncementDialog::actionRequested, dialog.get(), [weak, context] {
        if (auto d = weak.lock()) _openUrl(d, context);  // not awaited: the dialog stays responsive
    });
    auto showing = context.presenter->showAnnouncement(dialog);
    co_await showing;
    // The action holds the context, which may hold the dialog through its presenter: once the
    // dialog is done the action goes with the step.
    QObject::disconnect(dialog.get(), &AnnouncementDialog::actionRequested, nullptr, nullptr);
    co_return true;
}

QCoro::Task<void> AnnouncementNotice::_openUrl(std::shared_ptr<AnnouncementDialog> dialog,
                                               NoticeContext context) {
    const QUrl link(dialog->link(), QUrl::StrictMode);
    const Strings strings = context.strings();
    OpenQuestion question{fmt(strings.t("noticeOpenAsk"), link.host()), strings.t("noticeOpen"),
                          dialog->closeWord(), dialog->link()};
    // While the question is open act() ignores further presses; clearing the flag right after the
    // answer makes the button usable again when the user declines.
    dialog->setBusy(true);
    auto asking = context.presenter->askOpen(std::move(question));
    const bool open = co_await asking;
    dialog->setBusy(false);
    // The dialog can be closed while the question waits; the link then stays unopened even if the
    // answer was yes.
    if (!open || !context.alive() || dialog->closed()) co_return;
    // Does nothing for a notice that cannot be dismissed, which stays open while the link goes
    // out.
    dialog->closeByAction();
    if (!context.opener->open(link))
        appLog(LogLevel::warn, QStringLiteral("notice link not opened: ") + link.host());
}

}  // namespace harlix
