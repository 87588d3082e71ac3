#pragma once

#include <QString>

namespace harlix {

// The connection identity of a configuration text, and the coarser key of its server.
QString connKey(const QString& text);
QString serverKey(const QString& text);

}  // namespace harlix
