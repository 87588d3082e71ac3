/*
 * Keeps what one notice dialog offers and how it ended, apart from the view that draws it. The
 * constructor settles once whether there is an action button; the words, the button list and the
 * allowed ways to close follow from that and from the dismissible flag. The view closes through
 * close(), the link step through closeByAction(), and both end in _closeAs, where a non-empty
 * closedBy_ marks the dialog closed.
 */
#include "features/announcement/announcement_dialog.h"

#include <QUrl>

namespace harlix {

bool noticeLinkOpenable(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https") &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

AnnouncementDialog::AnnouncementDialog(Announcement announcement, bool rightToLeft, QObject* parent)
    : QObject(parent),
      a_(std::move(announcement)),
      rtl_(rightToLeft),
      hasAction_(a_.hasButton() && noticeLinkOpenable(a_.buttonUrl)) {}

QString AnnouncementDialog::okWord() const { return rtl_ ? QStringLiteral("باشه") : QStringLiteral("OK"); }

QString AnnouncementDialog::closeWord() const {
    return rtl_ ? QStringLiteral("بستن") : QStringLiteral("Close");
}

QStringList AnnouncementDialog::buttons() const {
    QStringList texts;
    if (hasAction_) texts << a_.buttonLabel;
    if (hasPlainButton()) texts << plainWord();
    return texts;
}

// A notice that cannot be dismissed but has an action gets an empty list, so close() refuses every
// request.
QStringList AnnouncementDialog::closeWays() const {
    if (a_.dismissible) {
        QStringList ways{QStringLiteral("icon"), QStringLiteral("button"), QStringLiteral("barrier"),
                         QStringLiteral("back")};
        if (hasAction_) ways << QStringLiteral("action");
        return ways;
    }
    // Without a way out a notice that cannot be dismissed keeps its plain button.
    return hasAction_ ? QStringList() : QStringList{QStringLiteral("button")};
}

bool AnnouncementDialog::close(const QString& way) {
    // The closed() test keeps the first way on record; a later request cannot overwrite closedBy_.
    if (closed() || way == QLatin1String("action") || !closeWays().contains(way)) return false;
    _closeAs(way);
    return true;
}

void AnnouncementDialog::act() {
    // The busy test keeps a second press from asking the same question twice.
    if (!hasAction_ || busy_ || closed()) return;
    Q_EMIT actionRequested();
}

void AnnouncementDialog::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void AnnouncementDialog::closeByAction() {
    if (!closed() && a_.dismissible) _closeAs(QStringLiteral("action"));
}

void AnnouncementDialog::_closeAs(const QString& way) {
    closedBy_ = way;
    Q_EMIT closedChanged();
}

}  // namespace harlix
