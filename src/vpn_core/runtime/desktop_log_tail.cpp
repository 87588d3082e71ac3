#include "vpn_core/runtime/desktop_log_tail.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <utility>

namespace harlix {

namespace {

// The first file a tail meets is followed from this far before its end.
constexpr qint64 kFirstFileTail = 16384;
// A reader further behind than this skips ahead; also the most one tick reads.
constexpr qint64 kMaxUnread = 262144;

QString withoutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

// The complete lines of a window: the last piece is an unfinished line (or empty).
QStringList completeLines(const QString& window) {
    QStringList lines = window.split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

}  // namespace

struct DesktopLogTail::State {
    EmitLine emit;
    LogPath logPath;
    UsesService usesService;
    ServiceLog serviceLog;

    bool busy = false;
    bool stopped = false;

    std::optional<QString> currentFile;
    qint64 offset = -1;
    QString partial;
    // Keeps a UTF-8 sequence cut by the end of one read for the next.
    QStringDecoder decoder{QStringDecoder::Utf8};

    QString lastWindow;
};

DesktopLogTail::DesktopLogTail(EmitLine emit, LogPath logPath, UsesService usesService, ServiceLog serviceLog,
                               DesktopLogTailPeriods periods)
    : state_(std::make_shared<State>()), periods_(periods) {
    state_->emit = std::move(emit);
    state_->logPath = std::move(logPath);
    state_->usesService = std::move(usesService);
    state_->serviceLog = std::move(serviceLog);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

DesktopLogTail::~DesktopLogTail() { stop(); }

void DesktopLogTail::start() {
    if (state_->stopped) return;
    const bool service = state_->usesService && state_->usesService();
    tick();
    if (state_->stopped) return;  // the first tick may already have ended the tail
    timer_.start(service ? periods_.service : periods_.file);
}

void DesktopLogTail::stop() {
    state_->stopped = true;
    timer_.stop();
}

QCoro::Task<void> DesktopLogTail::tick() {
    // Only the shared state is used past the first wait: the tail may be gone by then.
    std::shared_ptr<State> s = state_;
    if (s->busy || s->stopped) co_return;
    s->busy = true;
    try {
        if (s->usesService && s->usesService()) {
            auto step = _serviceTick(s);
            co_await step;
        } else {
            _fileTick(*s);
        }
    } catch (...) {
        // A failed tick hands on nothing; the next one tries again.
    }
    s->busy = false;
}

QCoro::Task<void> DesktopLogTail::_serviceTick(std::shared_ptr<State> s) {
    std::optional<QString> window;
    if (s->serviceLog) {
        auto request = s->serviceLog();
        window = co_await request;
    }
    if (s->stopped) co_return;
    // Without an answer the last window stays: forgetting it would hand the whole window on again.
    if (!window) co_return;
    const QStringList lines = newTailLines(s->lastWindow, *window);
    for (const QString& line : lines) {
        if (s->stopped) co_return;
        _hand(*s, line);
    }
    s->lastWindow = *window;
}

void DesktopLogTail::_fileTick(State& s) {
    if (!s.logPath) return;
    const std::optional<QString> path = s.logPath();
    if (!path || path->isEmpty()) return;
    QFile file(*path);
    if (!file.exists()) return;
    const qint64 length = QFileInfo(*path).size();
    qint64 from = s.offset;
    bool dropFirst = false;

    if (s.currentFile != *path || from < 0 || length < from) {
        const bool hadFile = s.currentFile.has_value();
        s.currentFile = *path;
        s.partial.clear();
        s.decoder.resetState();
        from = !hadFile && length > kFirstFileTail ? length - kFirstFileTail : 0;
        dropFirst = from > 0;  // most likely the middle of a line
    }
    if (length - from > kMaxUnread) {
        s.partial.clear();
        s.decoder.resetState();
        from = length - kMaxUnread;
        dropFirst = true;
    }
    if (length == from) {
        s.offset = from;
        return;
    }
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) return;
    const QByteArray bytes = file.read(length - from);
    if (s.stopped) return;
    s.offset = from + bytes.size();

    const QString text = s.decoder.decode(bytes);
    Chunk chunk = splitChunk(s.partial, text);
    s.partial = std::move(chunk.partial);
    for (qsizetype i = dropFirst ? 1 : 0; i < chunk.lines.size(); ++i) {
        if (s.stopped) return;
        _hand(s, chunk.lines.at(i));
    }
}

void DesktopLogTail::_hand(State& s, const QString& raw) {
    const QString line = withoutTrailingSpace(stripAnsi(raw));
    if (!line.isEmpty() && s.emit) s.emit(line);
}

QString DesktopLogTail::stripAnsi(const QString& text) {
    static const QRegularExpression& colour =
        *new QRegularExpression(QStringLiteral("\x1B\\[[0-9;?]*[ -/]*[@-~]"));
    if (!text.contains(QChar(0x1B))) return text;
    QString out = text;
    out.remove(colour);
    return out;
}

QStringList DesktopLogTail::newTailLines(const QString& previous, const QString& current) {
    if (current.isEmpty() || current == previous) return {};
    const QStringList now = completeLines(current);
    const QStringList before = completeLines(previous);
    if (before.isEmpty()) return now;

    // Until the service's window is full it only grows: what follows the old window is new, even
    // when the lines repeat the anchor.
    const qsizetype seen = previous.lastIndexOf(QLatin1Char('\n')) + 1;
    if (current.size() >= seen && QStringView(current).left(seen) == QStringView(previous).left(seen))
        return now.mid(before.size());

    const QStringList anchor = before.mid(before.size() >= 2 ? before.size() - 2 : 0);
    for (qsizetype at = now.size() - anchor.size(); at >= 0; --at) {
        bool match = true;
        for (qsizetype k = 0; k < anchor.size() && match; ++k) match = now.at(at + k) == anchor.at(k);
        if (match) return now.mid(at + anchor.size());
    }
    return now;  // the window moved past everything seen before
}

DesktopLogTail::Chunk DesktopLogTail::splitChunk(const QString& partial, const QString& text) {
    QStringList pieces = (partial + text).split(QLatin1Char('\n'));
    Chunk chunk;
    chunk.partial = pieces.takeLast();
    for (QString& line : pieces) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        chunk.lines.append(std::move(line));
    }
    return chunk;
}

}  // namespace harlix
