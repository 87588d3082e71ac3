/*
 * Asks Qt's font database for the system's fixed font family.
 */
#include "features/logs/screen/log_fonts.h"

#include <QFontDatabase>

namespace harlix {

QString LogFonts::fixedFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

}  // namespace harlix
