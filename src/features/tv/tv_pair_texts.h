#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace harlix {

// The time from `now` to `expiry` as the panel shows it: empty without an expiry, "0:00" once it
// has passed, else minutes, ":" and two-digit seconds ("9:05").
QString tvLeftText(const std::optional<QDateTime>& expiry, const QDateTime& now);

// The pair URL's host followed by "/tv"; the URL itself when it has no host.
QString tvShortUrl(const QString& url);

// Six digits as "482 913": the first three, a blank, the rest.
QString tvCodeShown(const QString& code);

// Whether a created session can be reached by a sender: a code of six ASCII digits and an id,
// a poll token and a pair URL that are not empty.
bool tvSessionUsable(const QString& id, const QString& code, const QString& pollToken,
                     const QString& pairUrl);

// Whether a link sent to the TV may be offered: a subscription URL as the add sheet reads it
// (not an app link, a message or a proxy link), with a host, at most 2,048 UTF-16 units. `link`
// is already trimmed.
bool tvOfferableLink(const QString& link);

// The link's host in ASCII-compatible form ("xn--..." for a non-ASCII name).
QString tvLinkHost(const QString& link);

}  // namespace harlix
