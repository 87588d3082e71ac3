/*
 * Passes the link to the desktop through Qt and returns Qt's answer.
 */
#include <QDesktopServices>

#include "features/announcement/notice_link_opener.h"

namespace harlix {

bool DesktopNoticeLinkOpener::open(const QUrl& link) { return QDesktopServices::openUrl(link); }

}  // namespace harlix
