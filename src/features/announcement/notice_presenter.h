#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace harlix {

class AnnouncementDialog;

// How the update page closed.
enum class UpdateChoice { update, later, dismissed };

// What the update page shows.
struct UpdatePageView {
    QString title;  // "Version 1.4.6 is out"
    QString line;   // running " → " latest, laid out left to right
    QString body;
    QString updateWord;
    QString laterWord;
};

// What the what's-new sheet shows.
struct WhatsNewView {
    QString title;
    QStringList lines;
    QString okWord;
};

// The question before a notice's link goes to the browser.
struct OpenQuestion {
    QString text;  // "Open example.com in your browser?"
    QString openWord;
    QString closeWord;
    QString link;
};

// Opens the notices' pages, sheets and dialogs. The screen serves it with its views; tests and
// the inspect tool answer it themselves. Each task completes when its view has closed, and also
// when the screen went with the view still open.
class NoticePresenter {
public:
    virtual ~NoticePresenter() = default;

    // Until the dialog has closed (the dialog tells how), or the screen is gone.
    virtual QCoro::Task<void> showAnnouncement(std::shared_ptr<AnnouncementDialog> dialog) = 0;
    // True when the user chose to open the link.
    virtual QCoro::Task<bool> askOpen(OpenQuestion question) = 0;
    virtual QCoro::Task<void> showWhatsNew(WhatsNewView view) = 0;
    virtual QCoro::Task<UpdateChoice> showUpdatePage(UpdatePageView view) = 0;
    // The small on-demand form of the update offer: true when its button was pressed.
    virtual QCoro::Task<bool> showUpdateSheet(UpdatePageView view) = 0;
    // A toast with an error icon.
    virtual void toastError(QString text) = 0;
};

}  // namespace harlix
