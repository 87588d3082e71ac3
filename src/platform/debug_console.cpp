/*
 * Puts the area in brackets before a text, as in "[ping] text", and writes it to Qt's debug
 * output.
 */
#include "platform/debug_console.h"

#include <QDebug>

namespace harlix::dbg {

QString line(QStringView area, const QString& text) {
    return QLatin1Char('[') + area.toString() + QStringLiteral("] ") + text;
}

// Without noquote() QDebug would quote and escape the line.
void print(QStringView area, const QString& text) { qDebug().noquote() << line(area, text); }

}  // namespace harlix::dbg
