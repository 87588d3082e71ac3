#include "platform/child_process.h"

#include <QPointer>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_launcher.h"

namespace harlix {

namespace {

constexpr qsizetype kReadChunk = 64 * 1024;
constexpr qsizetype kReadPerWake = 1024 * 1024;

// Reaps a child through its pidfd; the answer is what waitid saw, none when it failed.
std::optional<siginfo_t> reap(int pidfd, bool wait) {
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | (wait ? 0 : WNOHANG));
    } while (r < 0 && errno == EINTR);
    if (r < 0 || info.si_pid == 0) return std::nullopt;
    return info;
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int OwnedFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ChildProcess::ChildProcess(Handles handles)
    : pid_(handles.pid),
      pidfd_(std::move(handles.pidfd)),
      guardPidfd_(std::move(handles.guardPidfd)),
      out_{ChildOutput::Stream::Out, std::move(handles.out)},
      err_{ChildOutput::Stream::Err, std::move(handles.err)} {
    // The exit may be seen before the pipes in the same wake; it reads them first.
    exitNotifier_ = new QSocketNotifier(pidfd_.get(), QSocketNotifier::Read, this);
    connect(exitNotifier_, &QSocketNotifier::activated, this, &ChildProcess::_onExited);
    for (Channel* c : {&out_, &err_}) {
        c->notifier = new QSocketNotifier(c->fd.get(), QSocketNotifier::Read, this);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { _onReadable(*c); });
    }
    guardNotifier_ = new QSocketNotifier(guardPidfd_.get(), QSocketNotifier::Read, this);
    connect(guardNotifier_, &QSocketNotifier::activated, this, &ChildProcess::_onGuardExited);
}

ChildProcess::~ChildProcess() {
    if (running()) {
        // Blocking is brief: SIGKILL cannot be caught, so the child is about to be a zombie.
        _signalGroup(SIGKILL);
        ChildLauncher::_released(pid_);
        reap(pidfd_.get(), true);
    }
    _reapGuard(true);
}

bool ChildProcess::terminate() { return _signalGroup(SIGTERM); }

bool ChildProcess::kill() { return _signalGroup(SIGKILL); }

// Also after the leader's exit: members it left in its group still count as the child's. The
// group id cannot be taken by another process while any member lives.
bool ChildProcess::_signalGroup(int sig) { return pid_ > 0 && ::kill(-static_cast<pid_t>(pid_), sig) == 0; }

void ChildProcess::_onReadable(Channel& channel) {
    std::vector<ChildOutput> pieces;
    _drain(channel, pieces);
    for (const ChildOutput& piece : pieces) Q_EMIT output(piece);
}

void ChildProcess::_drain(Channel& channel, std::vector<ChildOutput>& pieces) {
    if (!channel.fd.valid()) return;
    QByteArray bytes;
    bool ended = false;
    char buffer[kReadChunk];
    while (bytes.size() < kReadPerWake) {
        ssize_t n = ::read(channel.fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    QString text = channel.decoder.decode(bytes);
    if (!text.isEmpty()) pieces.push_back({channel.stream, std::move(text)});
    if (ended) _close(channel);
}

void ChildProcess::_close(Channel& channel) {
    delete channel.notifier;
    channel.notifier = nullptr;
    channel.fd.reset();
}

void ChildProcess::_onExited() {
    exitNotifier_->setEnabled(false);
    // What the child wrote before it ended is in the pipes by now; it comes before the exit.
    std::vector<ChildOutput> pieces;
    _drain(out_, pieces);
    _drain(err_, pieces);
    // Later writes of members it left behind are not the child's output any more.
    _close(out_);
    _close(err_);
    ChildLauncher::_released(pid_);
    std::optional<siginfo_t> info = reap(pidfd_.get(), false);
    ChildExit exit;
    if (!info) {
        exit.code = -1;  // someone else in this process reaped it: the status is lost
    } else if (info->si_code == CLD_EXITED) {
        exit.code = info->si_status;
    } else {
        exit.signal = info->si_status;
    }
    exit_ = exit;
    pidfd_.reset();
    delete exitNotifier_;
    exitNotifier_ = nullptr;
    // A slot may delete this object.
    QPointer<ChildProcess> alive(this);
    for (const ChildOutput& piece : pieces) {
        Q_EMIT output(piece);
        if (!alive) return;
    }
    Q_EMIT finished(exit);
}

void ChildProcess::_onGuardExited() { _reapGuard(false); }

void ChildProcess::_reapGuard(bool wait) {
    if (!guardPidfd_.valid()) return;
    // Only this object's destructor asks to wait, and then the guard may still be watching.
    if (wait) ::syscall(SYS_pidfd_send_signal, guardPidfd_.get(), SIGKILL, nullptr, 0);
    if (!reap(guardPidfd_.get(), wait)) return;
    delete guardNotifier_;
    guardNotifier_ = nullptr;
    guardPidfd_.reset();
}

}  // namespace harlix
