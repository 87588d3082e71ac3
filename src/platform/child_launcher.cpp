#include "platform/child_launcher.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace harlix {

namespace {

// Where a child stopped before its program ran, as it reports it through the status pipe.
enum class Stage : int { Setup, Folder, Exec };

struct ChildFailure {
    int stage = 0;
    int error = 0;
};

struct Prepared {
    std::string path;
    std::vector<std::string> argv;  // with the program as argv[0]
    std::vector<std::string> envp;
    std::string workDir;
};

struct Spawned {
    pid_t pid = 0;
    OwnedFd pidfd, out, err, guardPidfd;
    pid_t guardPid = 0;
    std::string error;  // set when nothing runs
};

std::string errnoText(int e) { return std::strerror(e); }

// glibc 2.36 declares pidfd_open without C linkage for C++, so the call goes to the kernel itself.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The one thread that forks; it lives until the app's static objects go.
class Forker {
public:
    Forker() : thread_([this] { _run(); }) {}
    ~Forker() {
        {
            std::lock_guard lock(mu_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    Spawned call(std::function<Spawned()> work) {
        std::packaged_task<Spawned()> task(std::move(work));
        auto result = task.get_future();
        {
            std::lock_guard lock(mu_);
            jobs_.push_back(std::move(task));
        }
        cv_.notify_one();
        return result.get();
    }

private:
    void _run() {
        // Children start with every signal blocked, so none of the app's handlers can run in
        // them between fork and exec; they unblock only once the dispositions are default.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        for (;;) {
            std::packaged_task<Spawned()> job;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::packaged_task<Spawned()>> jobs_;
    bool quit_ = false;
    std::thread thread_;
};

Forker& forker() {
    static Forker instance;
    return instance;
}

// Live children by pid, with the pid of the watcher of each.
struct Registry {
    std::mutex mu;
    std::unordered_map<pid_t, pid_t> guards;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// waitid without reaping: true while `pid` is a child of this process that has not ended.
bool runningChild(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void reapBlocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool readByte(int fd) {
    char b = 0;
    ssize_t n;
    do {
        n = ::read(fd, &b, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

// Only async-signal-safe calls from here on: the app has other threads.
[[noreturn]] void childSide(const char* path, char* const* argv, char* const* envp, const char* workDir,
                            pid_t owner, int goFd, int statusFd, int outFd, int errFd) {
    auto fail = [&](Stage stage) {
        ChildFailure f{static_cast<int>(stage), errno};
        (void)!::write(statusFd, &f, sizeof f);
        ::_exit(127);
    };
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(Stage::Setup);
    // The owner may have died before the death signal was set; then it never comes.
    if (::getppid() != owner) ::_exit(127);
    // The watcher is in place once this byte comes; without it, no program runs.
    if (!readByte(goFd)) ::_exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull < 0 || ::dup2(devnull, 0) < 0) fail(Stage::Setup);
    if (::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) fail(Stage::Setup);
    if (workDir != nullptr && ::chdir(workDir) != 0) fail(Stage::Folder);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    fail(Stage::Exec);
    ::_exit(127);
}

void closeAllBut(std::vector<int> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned from = 0;
    for (int fd : keep) {
        if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// The watcher: a fork of the app that runs no program. It ends with the child; when the app dies
// first, its death signal wakes it and it kills the child's group. All signals stay blocked, so
// the terminal's or the session's signals to the app's group do not end it early.
[[noreturn]] void guardSide(pid_t child, int childPidfd, int readyFd, pid_t owner) {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    sigset_t death;
    sigemptyset(&death);
    sigaddset(&death, SIGUSR1);
    int sigFd = ::signalfd(-1, &death, SFD_CLOEXEC);
    if (sigFd < 0 || ::prctl(PR_SET_PDEATHSIG, SIGUSR1) != 0) ::_exit(1);
    if (::getppid() != owner) {
        ::kill(-child, SIGKILL);
        ::_exit(0);
    }
    // Not even the app's standard streams: a reader waiting for their end must not wait on it.
    closeAllBut({childPidfd, sigFd, readyFd});
    char ready = 1;
    if (::write(readyFd, &ready, 1) != 1) ::_exit(1);
    ::close(readyFd);
    pollfd fds[2] = {{childPidfd, POLLIN, 0}, {sigFd, POLLIN, 0}};
    int r;
    do {
        r = ::poll(fds, 2, -1);
    } while (r < 0 && errno == EINTR);
    if (r > 0 && (fds[1].revents & POLLIN) != 0) ::kill(-child, SIGKILL);
    ::_exit(0);
}

bool makePipe(OwnedFd& readEnd, OwnedFd& writeEnd, int readFlags) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = OwnedFd(fds[0]);
    writeEnd = OwnedFd(fds[1]);
    return readFlags == 0 || ::fcntl(fds[0], F_SETFL, readFlags) == 0;
}

// Runs on the launcher thread.
Spawned spawn(const Prepared& p) {
    Spawned s;
    OwnedFd outRead, outWrite, errRead, errWrite, statusRead, statusWrite, readyRead, readyWrite;
    if (!makePipe(outRead, outWrite, O_NONBLOCK) || !makePipe(errRead, errWrite, O_NONBLOCK) ||
        !makePipe(statusRead, statusWrite, 0) || !makePipe(readyRead, readyWrite, 0)) {
        s.error = "pipe: " + errnoText(errno);
        return s;
    }
    // A socket, not a pipe: writing to a child that already gave up must not raise SIGPIPE.
    int go[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
        s.error = "socketpair: " + errnoText(errno);
        return s;
    }
    OwnedFd goChild(go[0]), goParent(go[1]);

    std::vector<char*> argv, envp;
    for (const auto& a : p.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : p.envp) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* workDir = p.workDir.empty() ? nullptr : p.workDir.c_str();
    const pid_t owner = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        s.error = "fork: " + errnoText(errno);
        return s;
    }
    if (pid == 0) {
        childSide(p.path.c_str(), argv.data(), envp.data(), workDir, owner, goChild.get(), statusWrite.get(),
                  outWrite.get(), errWrite.get());
    }
    ::setpgid(pid, pid);  // also here, so the group exists before anyone signals it
    outWrite.reset();
    errWrite.reset();
    statusWrite.reset();
    goChild.reset();
    auto abandon = [&](std::string why) {
        ::kill(pid, SIGKILL);
        reapBlocking(pid);
        s.error = std::move(why);
        return std::move(s);
    };

    OwnedFd pidfd(pidfdOpen(pid));
    if (!pidfd.valid()) return abandon("pidfd_open: " + errnoText(errno));
    const pid_t guard = ::fork();
    if (guard < 0) return abandon("fork: " + errnoText(errno));
    if (guard == 0) guardSide(pid, pidfd.get(), readyWrite.get(), owner);
    readyWrite.reset();
    OwnedFd guardPidfd(pidfdOpen(guard));
    if (!readByte(readyRead.get()) || !guardPidfd.valid()) {
        ::kill(guard, SIGKILL);
        reapBlocking(guard);
        return abandon("the group's watcher did not start");
    }

    char goByte = 1;
    (void)!::send(goParent.get(), &goByte, 1, MSG_NOSIGNAL);
    goParent.reset();
    ChildFailure failure;
    ssize_t n;
    do {
        n = ::read(statusRead.get(), &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    if (n != 0) {
        reapBlocking(pid);
        reapBlocking(guard);  // it ends with the child
        switch (static_cast<Stage>(failure.stage)) {
            case Stage::Folder:
                s.error = "working folder " + p.workDir + ": " + errnoText(failure.error);
                break;
            case Stage::Exec:
                s.error = errnoText(failure.error);
                break;
            case Stage::Setup:
                s.error = "setup: " + errnoText(failure.error);
                break;
        }
        return s;
    }
    {
        std::lock_guard lock(registry().mu);
        registry().guards[pid] = guard;
    }
    s.pid = pid;
    s.pidfd = std::move(pidfd);
    s.out = std::move(outRead);
    s.err = std::move(errRead);
    s.guardPid = guard;
    s.guardPidfd = std::move(guardPidfd);
    return s;
}

std::string local(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The program's path as exec wants it; empty when there is none.
QString resolveProgram(const ChildSpec& spec) {
    if (spec.program.isEmpty()) return {};
    if (spec.program.contains(QLatin1Char('/'))) return QFileInfo(spec.program).absoluteFilePath();
    QStringList dirs;
    if (spec.environment.contains(QStringLiteral("PATH"))) {
        dirs = spec.environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    return QStandardPaths::findExecutable(spec.program, dirs);
}

}  // namespace

ChildStart ChildLauncher::start(const ChildSpec& spec) const {
    const QString failed = QStringLiteral("cannot start %1: ").arg(spec.program);
    const QString path = resolveProgram(spec);
    if (path.isEmpty()) return {nullptr, failed + QStringLiteral("no such program")};
    Prepared p;
    p.path = local(path);
    p.argv.push_back(local(spec.program));
    for (const QString& a : spec.arguments) p.argv.push_back(local(a));
    for (const QString& e : spec.environment.toStringList()) p.envp.push_back(local(e));
    p.workDir = local(spec.workingFolder);
    Spawned s = forker().call([&p] { return spawn(p); });
    if (!s.error.empty()) return {nullptr, failed + QString::fromLocal8Bit(s.error)};
    ChildProcess::Handles handles;
    handles.pid = s.pid;
    handles.pidfd = std::move(s.pidfd);
    handles.out = std::move(s.out);
    handles.err = std::move(s.err);
    handles.guardPidfd = std::move(s.guardPidfd);
    return {std::make_unique<ChildProcess>(std::move(handles)), {}};
}

bool ChildLauncher::_diesWithApp(qint64 pid) {
    if (pid <= 0) return false;
    pid_t guard;
    {
        std::lock_guard lock(registry().mu);
        auto it = registry().guards.find(static_cast<pid_t>(pid));
        if (it == registry().guards.end()) return false;
        guard = it->second;
    }
    const auto child = static_cast<pid_t>(pid);
    return runningChild(child) && ::getpgid(child) == child && runningChild(guard);
}

void ChildLauncher::_released(qint64 pid) {
    std::lock_guard lock(registry().mu);
    registry().guards.erase(static_cast<pid_t>(pid));
}

}  // namespace harlix
