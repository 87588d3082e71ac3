/*
 * Stands in for the real views and the browser, so that notice logic can run without QML. Each
 * request is first added to the record with its time and words and then answered from preset
 * fields. Announcements, the what's-new view and the update page can be kept open with hold; the
 * question, the update sheet and toasts do not wait.
 */
#pragma once

// Header-only: a presenter the tests answer, and an opener that records what it was given.
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/async_result.h"
#include "features/announcement/announcement_dialog.h"
#include "features/announcement/notice_link_opener.h"
#include "features/announcement/notice_presenter.h"

namespace harlix::test {

struct Shown {
    QString kind;  // "announcement", "whatsNew", "update", "ask", "toast"
    qint64 atMs = 0;
    QString title;
    QStringList texts;  // buttons, lines or the question's words
};

class RecordingPresenter final : public NoticePresenter {
public:
    RecordingPresenter() { clock.start(); }

    // How the dialog is answered: by default it closes its first way.
    std::function<void(AnnouncementDialog&)> onAnnouncement = [](AnnouncementDialog& d) {
        // With no closing way, the dialog stays open although the view's task still finishes.
        if (!d.closeWays().isEmpty()) d.close(d.closeWays().first());
    };
    bool openAnswer = true;
    UpdateChoice updateAnswer = UpdateChoice::later;
    bool failWhatsNew = false;
    // While set, every view stays open until release().
    bool hold = false;

    std::vector<Shown> shown;
    std::shared_ptr<AnnouncementDialog> lastDialog;
    QElapsedTimer clock;

    // The new gate is in place before the old one opens, so a view shown by a resumed waiter waits
    // on the new gate. hold is not cleared here.
    void release() {
        auto h = std::exchange(held_, std::make_shared<AsyncResult<bool>>());
        h->set(true);
    }
    // Stays true after release(), as neither the record nor hold is reset there.
    bool holding() const { return !shown.empty() && hold; }

    QCoro::Task<void> showAnnouncement(std::shared_ptr<AnnouncementDialog> dialog) override {
        // Recorded before the wait, so a test can see the notice while it is held.
        shown.push_back({"announcement", clock.elapsed(), dialog->title(), dialog->buttons()});
        lastDialog = dialog;
        co_await waitIfHeld();
        onAnnouncement(*dialog);
    }
    QCoro::Task<bool> askOpen(OpenQuestion q) override {
        shown.push_back({"ask", clock.elapsed(), q.text, {q.openWord, q.closeWord, q.link}});
        co_return openAnswer;
    }
    QCoro::Task<void> showWhatsNew(WhatsNewView view) override {
        shown.push_back({"whatsNew", clock.elapsed(), view.title, view.lines});
        // Thrown after recording, so the failed attempt still counts as shown.
        if (failWhatsNew) throw std::runtime_error("the sheet could not be shown");
        co_await waitIfHeld();
    }
    QCoro::Task<UpdateChoice> showUpdatePage(UpdatePageView view) override {
        shown.push_back(
            {"update", clock.elapsed(), view.title, {view.line, view.updateWord, view.laterWord}});
        co_await waitIfHeld();
        co_return updateAnswer;
    }
    bool sheetAnswer = true;
    QCoro::Task<bool> showUpdateSheet(UpdatePageView view) override {
        // Recorded under its own kind, apart from the page's "update".
        shown.push_back({"updateSheet", clock.elapsed(), view.title, {view.line, view.updateWord}});
        co_return sheetAnswer;
    }
    void toastError(QString text) override { shown.push_back({"toast", clock.elapsed(), text, {}}); }

    QStringList kinds() const {
        QStringList k;
        for (const Shown& s : shown) k << s.kind;
        return k;
    }

private:
    QCoro::Task<void> waitIfHeld() {
        if (!hold) co_return;
        // The copy keeps this gate alive when release() replaces the member.
        auto h = held_;
        co_await *h;
    }
    std::shared_ptr<AsyncResult<bool>> held_ = std::make_shared<AsyncResult<bool>>();
};

class RecordingOpener final : public NoticeLinkOpener {
public:
    bool answer = true;
    QStringList opened;
    bool open(const QUrl& link) override {
        // Recorded even when the answer is false.
        opened << link.toString();
        return answer;
    }
};

}  // namespace harlix::test
