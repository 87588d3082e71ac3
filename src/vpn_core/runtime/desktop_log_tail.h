#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

// How often a tail looks for new lines, by source.
struct DesktopLogTailPeriods {
    std::chrono::milliseconds service{2000};  // the service's copy of the engine output
    std::chrono::milliseconds file{1000};     // the log file of a run without the service
};

// Follows the engine's log for the full-tunnel core and hands each new line on once, from the
// service's log window or from a log file, whichever the source says is in use at each tick.
class DesktopLogTail {
public:
    using EmitLine = std::function<void(const QString& line)>;
    using LogPath = std::function<std::optional<QString>()>;  // the current log file, if any
    using UsesService = std::function<bool()>;                // true while the service is the source
    // The service's window of the engine output (the log of its status reply); absent without an
    // answer. The core hands in its service client's status request.
    using ServiceLog = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Chunk {
        QStringList lines;  // complete lines, without their line feed and one trailing CR
        QString partial;    // text after the last line feed
        bool operator==(const Chunk&) const = default;
    };

    DesktopLogTail(EmitLine emit, LogPath logPath, UsesService usesService, ServiceLog serviceLog,
                   DesktopLogTailPeriods periods = {});
    ~DesktopLogTail();
    DesktopLogTail(const DesktopLogTail&) = delete;
    DesktopLogTail& operator=(const DesktopLogTail&) = delete;

    // One tick at once, then one per period (chosen by the source in use now).
    void start();
    // No line is handed on after this, not even by a tick in progress.
    void stop();

    // One look for new lines; skipped while another runs or after stop().
    QCoro::Task<void> tick();

    static QString stripAnsi(const QString& text);
    // The complete lines of `current` after what `previous` held.
    static QStringList newTailLines(const QString& previous, const QString& current);
    static Chunk splitChunk(const QString& partial, const QString& text);

private:
    struct State;
    static QCoro::Task<void> _serviceTick(std::shared_ptr<State> state);
    static void _fileTick(State& state);
    static void _hand(State& state, const QString& raw);

    std::shared_ptr<State> state_;
    DesktopLogTailPeriods periods_;
    QTimer timer_;
};

}  // namespace harlix
