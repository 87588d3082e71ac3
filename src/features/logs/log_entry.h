#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>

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

    LogEntry() = default;
    // The clock is read here, in the zone of the moment the line is taken in, and every copy
    // carries it: a list re-reading its rows asks for it a few times per line per publication.
    LogEntry(std::int64_t msecs, LogSource from, LogLevel severity, QString line)
        : msecsSinceEpoch(msecs), source(from), level(severity), text(std::move(line)) {
        clock();
    }

    QDateTime time() const { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch); }
    // "HH:MM:SS" of the local time; kept after the first read until the time field changes.
    // Entries live on the main thread, where the first read fills the kept text.
    QString clock() const;
    // The clock, "app " or "core", the level upper-cased in five columns, then the text.
    QString format() const;

    // The clock worked out now, kept by nothing.
    static QString clockAt(std::int64_t msecsSinceEpoch);

private:
    mutable QString clock_;
    mutable std::int64_t clockFor_ = 0;
};

}  // namespace harlix
