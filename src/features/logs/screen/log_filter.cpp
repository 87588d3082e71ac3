/*
 * Picks the entries a logs view lists, words them as lines, and names and writes the saved file.
 */
#include "features/logs/screen/log_filter.h"

#include <QSaveFile>

namespace harlix {

QList<LogEntry> listedEntries(const QList<LogEntry>& entries, std::optional<LogSource> source,
                              LogLevel level) {
    // A debug filter is lowered to info, which keeps debug lines out.
    const LogLevel most = level == LogLevel::debug ? LogLevel::info : level;
    QList<LogEntry> kept;
    kept.reserve(entries.size());
    for (const LogEntry& e : entries) {
        if (source && e.source != *source) continue;
        // Relies on LogLevel's order: a warn filter (1) keeps error (0) and warn (1) and drops
        // info (2).
        if (static_cast<int>(e.level) > static_cast<int>(most)) continue;
        kept.append(e);
    }
    return kept;
}

QString shownLine(const LogEntry& entry, bool showSource) {
    QString line = entry.clock() + QLatin1Char(' ');
    if (showSource)
        line += entry.source == LogSource::app ? QStringLiteral("app  ") : QStringLiteral("core ");
    return line + entry.text;
}

QString logFileName(const QDateTime& at) {
    // In this format MM is the month and mm the minute.
    return QStringLiteral("harlix-log-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".txt");
}

std::optional<QString> writeLogFile(const QString& path, const QString& text) {
    // QSaveFile writes to a temporary file that replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    const QByteArray bytes = text.toUtf8();
    // Compared in UTF-8 bytes, which can outnumber the text's characters.
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelling, so the reason given is the write's own.
        const QString why = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, why);
    }
    if (!file.commit()) return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

}  // namespace harlix
