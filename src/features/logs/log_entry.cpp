#include "features/logs/log_entry.h"

namespace harlix {

QString memberName(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return QStringLiteral("error");
        case LogLevel::warn:
            return QStringLiteral("warn");
        case LogLevel::info:
            return QStringLiteral("info");
        case LogLevel::debug:
            return QStringLiteral("debug");
    }
    return {};
}

QString LogEntry::clock() const {
    const QTime t = time().time();
    auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

QString LogEntry::format() const {
    const QString from = source == LogSource::app ? QStringLiteral("app ") : QStringLiteral("core");
    return clock() + QLatin1Char(' ') + from + QLatin1Char(' ') +
           memberName(level).toUpper().leftJustified(5) + QLatin1Char(' ') + text;
}

}  // namespace harlix
