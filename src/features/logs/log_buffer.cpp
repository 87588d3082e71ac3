/*
 * Keeps the log's lines in a bounded queue and publishes snapshots of it. App lines are cleaned
 * and stored at once; core lines take the same way unless a replay is open, when they wait in a
 * pending queue until _endReplay sorts out the repeats. Both ways end in _store, which trims the
 * queue and either arms the flush timer or, with nobody listening, only marks the published list
 * as stale. The next listener then gets the fresh list through _listenerAdded.
 */
#include "features/logs/log_buffer.h"

#include <QStringList>

namespace harlix {

namespace {
constexpr auto kFlushDelay = std::chrono::milliseconds(250);
constexpr auto kReplayQuiet = std::chrono::milliseconds(300);
constexpr auto kReplayLimit = std::chrono::microseconds(2'000'000);

std::shared_ptr<LogBuffer>& processBuffer() {
    static std::shared_ptr<LogBuffer> buffer;
    return buffer;
}
}  // namespace

LogBuffer::LogBuffer() : Notifier<QList<LogEntry>>(QList<LogEntry>()), _replayStart(Clock::now()) {
    _flushTimer.setSingleShot(true);
    _flushTimer.setInterval(kFlushDelay);
    QObject::connect(&_flushTimer, &QTimer::timeout, this, [this] { flushNow(); });
    _replayTimer.setSingleShot(true);
    _replayTimer.setInterval(kReplayQuiet);
    QObject::connect(&_replayTimer, &QTimer::timeout, this, [this] { _endReplay(); });
}

LogBuffer::~LogBuffer() = default;

std::shared_ptr<LogBuffer> LogBuffer::current() {
    auto& buffer = processBuffer();
    // Empty on first use and again after dispose, which clears the slot.
    if (!buffer) buffer = std::make_shared<LogBuffer>();
    return buffer;
}

void appLog(LogLevel level, const QString& text) { LogBuffer::current()->add(LogSource::app, level, text); }

ObjectProvider<LogBuffer> logBufferProvider("logBufferProvider",
                                            [](ProviderRef&) { return LogBuffer::current(); });

LogEntry LogBuffer::_entry(LogSource source, LogLevel level, QString cleaned) {
    return LogEntry{QDateTime::currentMSecsSinceEpoch(), source, level, std::move(cleaned)};
}

void LogBuffer::add(LogSource source, LogLevel level, const QString& text) {
    if (!mounted()) return;
    QString cleaned = clean(text);
    if (cleaned.isEmpty()) return;
    _store(_entry(source, level, std::move(cleaned)));
}

void LogBuffer::_store(LogEntry entry) {
    if (entry.source == LogSource::core) _lastCoreText = entry.text;
    _entries.push_back(std::move(entry));
    while (_entries.size() > std::size_t(maxEntries)) _entries.pop_front();
    if (!hasListeners()) {
        // Copying up to 1000 entries for nobody is put off until a listener arrives.
        _dirty = true;
    } else if (!_flushTimer.isActive()) {
        // A running timer is not restarted, or a steady stream of lines would postpone the flush
        // for ever.
        _flushTimer.start();
    }
}

void LogBuffer::flushNow() {
    _flushTimer.stop();
    _dirty = false;
    if (!mounted()) return;
    publish(QList<LogEntry>(_entries.begin(), _entries.end()));
}

void LogBuffer::_listenerAdded() {
    // The newcomer starts from the latest entries; nobody else listened, so nobody else is told.
    if (!_dirty || !mounted()) return;
    _flushTimer.stop();
    _dirty = false;
    _replaceQuietly(std::make_shared<const QList<LogEntry>>(_entries.begin(), _entries.end()));
}

void LogBuffer::clear() {
    // _lastCoreText stays, so a replay begun after a clear still drops the lines that were
    // cleared.
    _entries.clear();
    flushNow();
}

void LogBuffer::beginCoreReplay() {
    // Lines still pending from an earlier replay are stored first, since that can move
    // _lastCoreText, the next anchor.
    _endReplay();
    _replayAnchor = _lastCoreText;
    _replayStart = Clock::now();
}

void LogBuffer::addCore(const QString& line) {
    // With no core line kept so far there is nothing to repeat, and lines go straight in.
    if (!_replayAnchor) {
        add(LogSource::core, levelOf(line), line);
        return;
    }
    if (!mounted()) return;
    QString cleaned = clean(line);
    if (cleaned.isEmpty()) return;
    _replayPending.push_back(_entry(LogSource::core, levelOf(line), std::move(cleaned)));
    _replayTimer.stop();
    // Each line restarts the 300 ms wait for quiet; 1000 pending lines, or a line arriving 2 s
    // after the start, end the replay at once.
    if (_replayPending.size() < std::size_t(maxEntries) && Clock::now() - _replayStart < kReplayLimit)
        _replayTimer.start();
    else
        _endReplay();
}

void LogBuffer::_endReplay() {
    _replayTimer.stop();
    // Taking the anchor closes the replay: later core lines are stored directly.
    const std::optional<QString> anchor = std::exchange(_replayAnchor, std::nullopt);
    if (_replayPending.empty()) return;
    std::deque<LogEntry> pending = std::exchange(_replayPending, {});
    if (!mounted()) return;
    auto from = pending.begin();
    // The last match wins: with anchor B and pending A B C B D, only D is stored. Without a match
    // all are stored.
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (anchor && it->text == *anchor) from = std::next(it);
    for (auto it = from; it != pending.end(); ++it) _store(std::move(*it));
}

void LogBuffer::dispose() {
    _flushTimer.stop();
    _replayTimer.stop();
    // The process may hold the last reference: keep this alive to the end of the call.
    std::shared_ptr<LogBuffer> keep;
    auto& buffer = processBuffer();
    // Only its own slot is emptied, so a newer process buffer stays in place.
    if (buffer.get() == this) keep = std::move(buffer);
    NotifierBase::dispose();
}

QString LogBuffer::exportText(const QList<LogEntry>& entries) {
    QStringList lines;
    lines.reserve(entries.size());
    for (const LogEntry& entry : entries) lines.append(entry.format());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace harlix
