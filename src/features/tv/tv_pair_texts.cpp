/*
 * Formats the time left, the address and the code for the pairing panel, and decides whether a
 * session or a received link can be used.
 */
#include "features/tv/tv_pair_texts.h"

#include <QUrl>

#include "features/configs/add_input.h"

namespace harlix {

QString tvLeftText(const std::optional<QDateTime>& expiry, const QDateTime& now) {
    if (!expiry) return {};
    const qint64 ms = now.msecsTo(*expiry);
    if (ms <= 0) return QStringLiteral("0:00");
    // Whole seconds, rounded down: 65,900 ms give 65 and so "1:05". Minutes aren't split into
    // hours, so 3,661 s read "61:01".
    const qint64 seconds = ms / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString tvShortUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return url;
    return parsed.host() + QStringLiteral("/tv");
}

QString tvCodeShown(const QString& code) {
    if (code.size() <= 3) return code;
    return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

bool tvSessionUsable(const QString& id, const QString& code, const QString& pollToken,
                     const QString& pairUrl) {
    if (id.isEmpty() || pollToken.isEmpty() || pairUrl.isEmpty() || code.size() != 6) return false;
    // Compared by value because `QChar::isDigit` would also accept digits of other scripts.
    for (const QChar c : code)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return true;
}

bool tvOfferableLink(const QString& link) {
    if (link.isEmpty() || link.size() > 2048) return false;
    const AddVerdict verdict = classifyAddInput(link);
    // The same URL back: an app link or a message around a URL would come back as its inner URL.
    if (verdict.kind != AddKind::subLink || verdict.url != link) return false;
    return !QUrl(link, QUrl::StrictMode).host().isEmpty();
}

QString tvLinkHost(const QString& link) {
    const QUrl url(link);
    // The ASCII form, in which a name with accented or non-Latin letters shows as an "xn--" label
    // instead of passing for a similar one.
    return QString::fromLatin1(QUrl::toAce(url.host()));
}

}  // namespace harlix
