#pragma once

// The standard reading of a link (RFC 3986 generic syntax), shared by the link readers and the
// identity keys.
//
//   std::optional<UriReading> r = readUri(text);   // none: the reader refuses the link
//   r->scheme      lower case ("" for a reference without scheme)
//   r->userInfo    as written (percent-encoded); r->hasUserInfo tells "@" apart from no "@"
//   r->host        registered name lower-cased; IPv6 literal without its brackets
//   r->port        the written port, or none ("host:" counts as none)
//   r->path        as written
//   r->query       as written, without "?"; r->fragment as written, without "#"
//   r->params      decoded pairs in order ("+" is a blank, escapes as UTF-8, "%" without a
//                  valid escape stands for itself); param(key) gives the last value of a key
//
// Refused: an illegal scheme, a port that is not a number (or above 65535), a bad IPv6
// literal, a "[" or "]" inside a registered name.
//
// Percent-decoding helpers: percentDecodeStrict gives none for a "%" that does not begin an
// escape or escapes that are not UTF-8; percentDecodeLenient never fails.

#include "vpn_core/model/proxy_profile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <optional>

namespace harlix {

struct UriReading {
    QString scheme;
    QString userInfo;
    bool hasUserInfo = false;
    bool hasAuthority = false;
    QString host;
    bool ipv6Host = false;
    std::optional<int> port;
    QString path;
    QString query;
    bool hasQuery = false;
    QString fragment;
    bool hasFragment = false;
    QList<QPair<QString, QString>> params;

    // Last value of a key (case-sensitive), or none.
    OptText param(QStringView key) const;
    bool hasParam(QStringView key) const;
    // Keys and their last values, in the order of first appearance.
    TextMap paramMap() const;
};

std::optional<UriReading> readUri(const QString& text);

// The scheme syntax: a letter, then letters, digits, "+", "-" or ".".
bool isValidScheme(QStringView scheme);

std::optional<QString> percentDecodeStrict(QStringView text);
// Invalid escapes stand for themselves; invalid UTF-8 becomes U+FFFD. "+" stays "+" unless
// plusAsBlank.
QString percentDecodeLenient(QStringView text, bool plusAsBlank = false);

}  // namespace harlix
