#include "design/shell/shell_text.h"

namespace harlix {

QString ltrRun(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

namespace {

char32_t latinOf(char32_t c) {
    if (c >= 0x06F0 && c <= 0x06F9) return U'0' + (c - 0x06F0);
    if (c >= 0x0660 && c <= 0x0669) return U'0' + (c - 0x0660);
    if (c == 0x066B) return U'.';
    if (c == 0x066C) return U',';
    return c;
}

}  // namespace

QString latinDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    // By code points: a surrogate pair is copied whole (no digit lies outside the basic plane),
    // and a lone surrogate stays as it was.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(unit);
            out.append(text.at(++i));
            continue;
        }
        out.append(QChar(static_cast<char16_t>(latinOf(unit.unicode()))));
    }
    return out;
}

}  // namespace harlix
