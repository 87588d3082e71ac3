#pragma once

#include <QObject>
#include <QString>
#include <QStringDecoder>

#include <optional>
#include <vector>

class QSocketNotifier;

namespace harlix {

// One piece of a child's output as it arrived, decoded as UTF-8 (a character split across two
// reads is joined, not replaced).
struct ChildOutput {
    enum class Stream { Out, Err };
    Stream stream = Stream::Out;
    QString text;
};

// How a child ended: by itself with an exit code, or by a signal.
struct ChildExit {
    int code = 0;    // the exit code; 0 when a signal ended it, -1 when the status was lost
    int signal = 0;  // the signal that ended it; 0 when it exited by itself
};

// A file descriptor that closes with its owner.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// A running child that ChildLauncher started, seen from the event loop of the thread that made
// this object: its output and its exit arrive as signals, woken by the pipes and a pidfd.
// The child leads its own process group; terminate() and kill() signal the whole group.
// Destroying the object while the child runs kills the group and reaps the child.
class ChildProcess final : public QObject {
    Q_OBJECT
public:
    struct Handles {
        qint64 pid = 0;
        OwnedFd pidfd;  // of the child, for its exit
        OwnedFd out;    // read ends of its standard output and error
        OwnedFd err;
        OwnedFd guardPidfd;  // of the watcher that kills the group when the app dies
    };

    explicit ChildProcess(Handles handles);
    ~ChildProcess() override;

    qint64 pid() const { return pid_; }
    bool running() const { return !exit_.has_value(); }
    std::optional<ChildExit> exitStatus() const { return exit_; }

    // SIGTERM / SIGKILL to the child's process group; false when nothing received it.
    bool terminate();
    bool kill();

Q_SIGNALS:
    // Pieces of both streams in the order this loop read them; all of them come before finished.
    void output(const harlix::ChildOutput& piece);
    void finished(const harlix::ChildExit& exit);

private:
    struct Channel {
        ChildOutput::Stream stream;
        OwnedFd fd;
        QSocketNotifier* notifier = nullptr;
        QStringDecoder decoder{QStringDecoder::Utf8};
    };

    void _onReadable(Channel& channel);
    void _onExited();
    void _onGuardExited();
    // Reads what the pipe holds now (up to a bound, so a chatty child cannot hold the loop).
    void _drain(Channel& channel, std::vector<ChildOutput>& pieces);
    void _close(Channel& channel);
    void _reapGuard(bool wait);
    bool _signalGroup(int sig);

    qint64 pid_;
    OwnedFd pidfd_;
    QSocketNotifier* exitNotifier_ = nullptr;
    OwnedFd guardPidfd_;
    QSocketNotifier* guardNotifier_ = nullptr;
    Channel out_;
    Channel err_;
    std::optional<ChildExit> exit_;
};

}  // namespace harlix
