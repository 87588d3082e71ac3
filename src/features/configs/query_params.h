#pragma once

#include "vpn_core/parse/uri_reading.h"

#include <QList>
#include <QPair>
#include <QString>

namespace harlix {

// The link's query split at "&" and the first "=", "+" read as a blank, escapes as UTF-8; empty
// as a whole when any escape does not decode (such a query counts as having no parameters).
QList<QPair<QString, QString>> strictQueryParams(const UriReading& uri);

}  // namespace harlix
