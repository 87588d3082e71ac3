#include "service/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "service/errors.h"

namespace harlix::service {

LaunchResult spawnProcess(const LaunchSpec& spec) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {std::nullopt, "output pipe: " + lastErrnoText()};
    UniqueFd readEnd(out[0]), writeEnd(out[1]);
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return {std::nullopt, "status pipe: " + lastErrnoText()};
    UniqueFd statusRead(status[0]), statusWrite(status[1]);

    // Everything the child touches is prepared before fork: only async-signal-safe calls after it.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* workDir = spec.workDir.empty() ? nullptr : spec.workDir.c_str();
    pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid < 0) return {std::nullopt, lastErrnoText()};
    if (pid == 0) {
        auto fail = [&](int code) {
            int e = code;
            (void)!::write(statusWrite.get(), &e, sizeof e);
            ::_exit(127);
        };
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull < 0 || ::dup2(devnull, 0) < 0) fail(errno);
        if (::dup2(writeEnd.get(), 1) < 0 || ::dup2(writeEnd.get(), 2) < 0) fail(errno);
        if (workDir != nullptr && ::chdir(workDir) != 0) fail(errno);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv.data());
        fail(errno);
    }
    ::setpgid(pid, pid);  // also here, so the group exists before anyone signals it
    writeEnd.reset();
    statusWrite.reset();
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(statusRead.get(), &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        return {std::nullopt, errnoText(childErr)};
    }
    LaunchResult result;
    result.process = LaunchedProcess{pid, std::move(readEnd)};
    return result;
}

PosixProcessLauncher::PosixProcessLauncher() : thread_([this] { run(); }) {}

PosixProcessLauncher::~PosixProcessLauncher() {
    {
        std::lock_guard lock(mu_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void PosixProcessLauncher::run() {
    for (;;) {
        std::function<void()> job;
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

LaunchResult PosixProcessLauncher::launch(const LaunchSpec& spec) {
    auto task = std::make_shared<std::packaged_task<LaunchResult()>>([&spec] { return spawnProcess(spec); });
    auto result = task->get_future();
    {
        std::lock_guard lock(mu_);
        jobs_.push_back([task] { (*task)(); });
    }
    cv_.notify_one();
    return result.get();
}

bool PosixProcessLauncher::signalGroup(pid_t pgid, int sig) { return pgid > 0 && ::kill(-pgid, sig) == 0; }

}  // namespace harlix::service
