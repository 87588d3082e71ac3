#include "core/l10n/text_format.h"

#include <cmath>

namespace harlix {

QString fmt(QStringView templ, const QList<FmtArg>& args) {
    QString out;
    out.reserve(templ.size() + 16 * args.size());
    qsizetype next = 0;
    qsizetype from = 0;
    while (next < args.size()) {
        const qsizetype at = templ.indexOf(u"%s", from);
        if (at < 0) break;
        out.append(templ.mid(from, at - from));
        out.append(args[next++].text());
        from = at + 2;
    }
    out.append(templ.mid(from));
    return out;
}

QString formatBytes(std::int64_t bytes) {
    if (bytes <= 0) return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    const QString name = QString::fromLatin1(units[unit]);
    if (unit == 0) return QString::number(bytes) + u' ' + name;
    // Halves round up: the quotient of a count by a power of 1024 is exact, so 1.25 is exactly
    // halfway and shows as 1.3 (printf would give 1.2).
    const auto tenths = static_cast<std::int64_t>(std::floor(value * 10 + 0.5));
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u' ' + name;
}

QString formatSpeed(std::int64_t bytesPerSecond) {
    return formatBytes(bytesPerSecond) + QStringLiteral("/s");
}

}  // namespace harlix
