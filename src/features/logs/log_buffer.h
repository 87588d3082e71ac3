#pragma once

#include "core/providers/provider_container.h"
#include "core/state/notifier.h"
#include "features/logs/log_entry.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace harlix {

// The process's one in-memory log: the app's own lines and, while the logs screen shows, the
// engine's. Lines are cleaned of colour codes and secrets before they are kept, so the log can be
// shown, copied and saved as it is. Publishes the kept entries, oldest first, at most every
// 250 ms while someone listens and not at all while nobody does.
class LogBuffer final : public Notifier<QList<LogEntry>> {
public:
    static constexpr int maxEntries = 1000;

    LogBuffer();
    ~LogBuffer() override;

    // The process-wide instance, made on first use (again after it was disposed).
    static std::shared_ptr<LogBuffer> current();

    void add(LogSource source, LogLevel level, const QString& text);
    // One line of the engine's log stream, its level read from the line as received.
    void addCore(const QString& line);
    // Before each subscription to the engine's stream, which starts by repeating recent lines:
    // those already kept are dropped.
    void beginCoreReplay();
    void flushNow();
    void clear();
    void dispose() override;

    static QString exportText(const QList<LogEntry>& entries);
    static LogLevel levelOf(const QString& line);
    static QString redact(const QString& text);
    static QString stripAnsi(const QString& text);
    // stripAnsi, redact, trailing white space off; empty means the line is dropped.
    static QString clean(const QString& text);

protected:
    void _listenerAdded() override;

private:
    using Clock = std::chrono::steady_clock;

    void _store(LogEntry entry);
    void _endReplay();
    static LogEntry _entry(LogSource source, LogLevel level, QString cleaned);

    std::deque<LogEntry> _entries;
    QTimer _flushTimer;
    bool _dirty = false;
    std::optional<QString> _lastCoreText;
    std::optional<QString> _replayAnchor;
    std::deque<LogEntry> _replayPending;
    QTimer _replayTimer;
    Clock::time_point _replayStart;
};

// The app's one way into the log; lines are English, cleaned and redacted by the log itself.
void appLog(LogLevel level, const QString& text);

// Hands out LogBuffer::current. Its value is the notifier: listening to the entries is connecting
// to its `changed`, so that holding the provider alone keeps nobody listening.
extern ObjectProvider<LogBuffer> logBufferProvider;

}  // namespace harlix
