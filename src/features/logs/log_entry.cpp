/*
 * Turns a log entry into text: its level's name, its local clock time and the full line for
 * export. The clock text is cached beside the moment it was made for, and format builds on it.
 */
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

QString LogEntry::clockAt(std::int64_t msecsSinceEpoch) {
    const QTime t = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).time();
    // Each field is split into tens and units: 9:05:07 gives "09:05:07", always eight characters.
    const char16_t digits[] = {char16_t(u'0' + t.hour() / 10),   char16_t(u'0' + t.hour() % 10),   u':',
                               char16_t(u'0' + t.minute() / 10), char16_t(u'0' + t.minute() % 10), u':',
                               char16_t(u'0' + t.second() / 10), char16_t(u'0' + t.second() % 10)};
    return QString(reinterpret_cast<const QChar*>(digits), 8);
}

QString LogEntry::clock() const {
    // A changed msecsSinceEpoch makes the cached text stale, so both are compared.
    if (clock_.isEmpty() || clockFor_ != msecsSinceEpoch) {
        clock_ = clockAt(msecsSinceEpoch);
        clockFor_ = msecsSinceEpoch;
    }
    return clock_;
}

QString LogEntry::format() const {
    const QString from = source == LogSource::app ? QStringLiteral("app ") : QStringLiteral("core");
    // The padding aligns the texts: "09:05:07 core WARN  text" and "09:05:07 app  ERROR text".
    return clock() + QLatin1Char(' ') + from + QLatin1Char(' ') +
           memberName(level).toUpper().leftJustified(5) + QLatin1Char(' ') + text;
}

}  // namespace harlix
