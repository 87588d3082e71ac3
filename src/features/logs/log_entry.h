#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace harlix {

// Most severe first: a filter on a level shows that level and every one before it.
enum class LogLevel { error, warn, info, debug };

enum class LogSource { app, core };

QString memberName(LogLevel level);  // "error", "warn", "info", "debug"

// One kept line of the in-app log; its text is already cleaned and never empty.
struct LogEntry {
    std::int64_t msecsSinceEpoch = 0;  // when the line was taken in
    LogSource source = LogSource::app;
    LogLevel level = LogLevel::info;
    QString text;

    QDateTime time() const { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch); }
    // "HH:MM:SS" of the local time.
    QString clock() const;
    // The clock, "app " or "core", the level upper-cased in five columns, then the text.
    QString format() const;
};

}  // namespace harlix
