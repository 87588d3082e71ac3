#pragma once

#include <QColor>
#include <QString>

namespace harlix {

// The short protocol label a row shows for a configuration text ("VLESS", "WG", "JSON"...);
// "?" for text that fits no kind. Never fails.
QString configTypeLabel(const QString& text);

// A label's colour in each brightness; the token entries read the look in force.
QColor typeColorLight(const QString& label);
QColor typeColorDark(const QString& label);
// The label's colour in the brightness in force.
QColor typeColor(const QString& label);

}  // namespace harlix
