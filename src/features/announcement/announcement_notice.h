#pragma once

#include <QCoro/QCoroTask>

#include <memory>

#include "features/announcement/notice_context.h"

namespace harlix {

class AnnouncementDialog;

// The backend's notice in a modal dialog; nothing is remembered, so it shows at every start
// while the backend serves it.
class AnnouncementNotice {
public:
    // True when the dialog was shown. Fetch failures and invalid notices show nothing.
    static QCoro::Task<bool> maybeShowAnnouncement(NoticeContext context);

    // The action button: asks before the link goes to the browser; a dismissible notice closes
    // first. A link the desktop does not take does nothing visible.
    static QCoro::Task<void> _openUrl(std::shared_ptr<AnnouncementDialog> dialog, NoticeContext context);
};

}  // namespace harlix
