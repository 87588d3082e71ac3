#include "vpn_core/runtime/wrapper_process.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace harlix {

namespace {

// glibc 2.36 declares pidfd_open without C linkage for C++, so the call goes to the kernel itself.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

WrapperProcess::Started WrapperProcess::start(const QString& program, const QStringList& arguments,
                                              const QString& folder, std::function<void()> onExit) {
    // Everything the child needs is made before fork: it may only call what is safe there.
    std::vector<std::string> args{QFile::encodeName(program).toStdString()};
    for (const QString& a : arguments) args.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path.data(), nullptr};
    const std::string dir = QFile::encodeName(folder).toStdString();

    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return {nullptr, QStringLiteral("pipe: ") + errnoText(errno)};
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(status[0]);
        ::close(status[1]);
        return {nullptr, QStringLiteral("fork: ") + errnoText(err)};
    }
    if (pid == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        int err = 0;
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) err = errno;
        if (err == 0) {
            ::execve(argv[0], argv.data(), envp);
            err = errno;
        }
        ssize_t ignored = ::write(status[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(status[1]);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        return {nullptr, QStringLiteral("start %1: %2").arg(program, errnoText(err))};
    }
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        // Running, but its end cannot be watched: it still stops its engine by itself.
        const int why = errno;
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return {nullptr, QStringLiteral("pidfd_open: ") + errnoText(why)};
    }
    return {std::unique_ptr<WrapperProcess>(new WrapperProcess(pid, pidfd, std::move(onExit))), QString()};
}

WrapperProcess::WrapperProcess(pid_t pid, int pidfd, std::function<void()> onExit)
    : pid_(pid),
      pidfd_(pidfd),
      onExit_(std::move(onExit)),
      notifier_(std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { _onExited(); });
}

WrapperProcess::~WrapperProcess() {
    notifier_.reset();
    ::close(pidfd_);
    if (!reaped_) {
        const pid_t pid = pid_;
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }
}

void WrapperProcess::_onExited() {
    if (reaped_) return;
    pid_t r;
    do {
        r = ::waitpid(pid_, nullptr, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return;  // woken early; the pidfd stays readable until it has ended
    reaped_ = true;
    notifier_->setEnabled(false);
    // Called from the loop's next turn: the callback may drop this object, and with it the
    // notifier that is still delivering its signal now.
    if (std::function<void()> onExit = std::move(onExit_)) QTimer::singleShot(0, std::move(onExit));
}

}  // namespace harlix
