/*
 * Passes the link to Qt's desktop services and returns their answer.
 */
#include "app/shells/link_opener.h"

#include <QDesktopServices>

namespace harlix {

bool DesktopLinkOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace harlix
