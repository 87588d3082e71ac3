#pragma once

#include "features/logs/log_entry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace harlix {

// The entries a logs view lists: those of the source (any when none) whose level is the filter's
// or more severe; debug lines are never listed, whatever the filter.
QList<LogEntry> listedEntries(const QList<LogEntry>& entries, std::optional<LogSource> source,
                              LogLevel level);

// A line as the list shows it: the clock, a blank, the five-column source tag when every source
// is listed, then the text.
QString shownLine(const LogEntry& entry, bool showSource);

// "harlix-log-YYYYMMDD-HHMMSS.txt" of a local moment.
QString logFileName(const QDateTime& at);

// Writes the text as UTF-8 over the file at the path; a failed write leaves an old file whole.
// None when written, else why not.
std::optional<QString> writeLogFile(const QString& path, const QString& text);

}  // namespace harlix
