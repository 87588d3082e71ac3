#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/engine_core.h"
#include "service/engine_supervisor.h"

namespace harlix::service {

namespace {

constexpr size_t kFirstBuffer = 16384;
constexpr size_t kLongestLine = 1048576;
constexpr int kDrainWaits = 5;

}  // namespace

// Copies the core's output line by line into the tail and core.log. A line longer than the
// longest taken is cut there and the rest of it skipped, so the core never blocks on its output.
void EngineSupervisor::pump(std::shared_ptr<Core> core) {
    std::string pending;
    std::vector<char> buf(kFirstBuffer);
    bool skipping = false;
    auto emit = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::lock_guard lock(mu_);
        if (cmd_ != core) return;
        tail_.append(line);
        tail_.append("\n");
        if (logf_.valid()) {
            std::string out(line);
            out += "\r\n";
            (void)!::write(logf_.get(), out.data(), out.size());
        }
    };
    for (;;) {
        pollfd fds[2] = {{core->output.get(), POLLIN, 0}, {core->pumpCancel.get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) break;
        ssize_t n = ::read(core->output.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        {
            std::lock_guard lock(core->pumpMu);
            ++core->pumpReads;
        }
        size_t start = 0;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            if (buf[i] != '\n') continue;
            if (!skipping) {
                pending.append(&buf[start], i - start);
                emit(pending);
            }
            pending.clear();
            skipping = false;
            start = i + 1;
        }
        if (!skipping) pending.append(&buf[start], static_cast<size_t>(n) - start);
        if (pending.size() > kLongestLine) {
            emit(std::string_view(pending).substr(0, kLongestLine));
            pending.clear();
            skipping = true;
        }
        if (pending.size() > buf.size() / 2 && buf.size() < kLongestLine) buf.resize(buf.size() * 2);
    }
    if (!pending.empty() && !skipping) emit(pending);
    core->output.reset();
    {
        std::lock_guard lock(core->pumpMu);
        core->pumpDone = true;
    }
    core->pumpCv.notify_all();
}

// Records the core's exit once its output has been read to the end, so the last lines before a
// crash are in the tail. The exit is seen without releasing the pid first, and marked under the
// record's lock, so no signal can reach a process that took the pid over.
void EngineSupervisor::reap(std::shared_ptr<Core> core) {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(core->pid), &info, WEXITED | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    {
        std::lock_guard lock(mu_);
        core->exited = true;
    }
    std::int64_t code = -1;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(core->pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == core->pid) {
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            code = 128 + WTERMSIG(status);  // as a shell reports it
    }
    {
        // The output is read to its end while it still flows (a busy machine reads a long last
        // burst slowly), for at most a few waits; one quiet wait means something the core left
        // behind holds the output open: stop reading it.
        std::unique_lock lock(core->pumpMu);
        for (int waits = 0; !core->pumpDone; ++waits) {
            const std::uint64_t before = core->pumpReads;
            if (core->pumpCv.wait_for(lock, options_.drainWait, [&] { return core->pumpDone; })) break;
            if (core->pumpReads == before || waits + 1 >= kDrainWaits) {
                std::uint64_t one = 1;
                (void)!::write(core->pumpCancel.get(), &one, sizeof one);
                core->pumpCv.wait(lock, [&] { return core->pumpDone; });
            }
        }
    }
    {
        std::lock_guard lock(mu_);
        if (cmd_ == core) exitCode_ = code;
    }
    core->donePromise.set_value();
}

void EngineSupervisor::watchClient(std::shared_ptr<UniqueFd> pidfd, pid_t pid, std::uint64_t gen,
                                   std::shared_ptr<UniqueFd> cancel) {
    if (!pidfd || !pidfd->valid()) {
        log_.line("cannot watch client pid " + std::to_string(pid) + ": no process handle");
        return;
    }
    for (;;) {
        pollfd fds[2] = {{pidfd->get(), POLLIN, 0}, {cancel->get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            log_.line("watch client pid " + std::to_string(pid) + ": " + lastErrnoText());
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;
    }
    {
        std::lock_guard lock(mu_);
        if (gen != gen_ || !cmd_) return;
    }
    log_.line("client pid " + std::to_string(pid) + " exited with a tunnel up; stopping");
    std::lock_guard op(opMu_);
    std::unique_lock lock(mu_);
    if (gen == gen_) stopLocked(lock);
}

}  // namespace harlix::service
