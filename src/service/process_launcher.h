#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/unique_fd.h"

namespace harlix::service {

struct LaunchSpec {
    std::string program;
    std::vector<std::string> args;  // without the program itself
    std::string workDir;
};

struct LaunchedProcess {
    pid_t pid = 0;    // also the id of its own process group
    UniqueFd output;  // read end of its merged standard output and error
};

struct LaunchResult {
    std::optional<LaunchedProcess> process;
    std::string error;
};

// Starting engines and signalling their process groups.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual LaunchResult launch(const LaunchSpec& spec) = 0;
    // Sends sig to the whole process group; false when it could not be sent.
    virtual bool signalGroup(pid_t pgid, int sig) = 0;
};

// Children get their own process group, no standard input, and PR_SET_PDEATHSIG(SIGKILL) so they
// die with the service. The death signal follows the thread that forked, so every fork happens on
// one thread that lives as long as this object.
class PosixProcessLauncher : public ProcessLauncher {
public:
    PosixProcessLauncher();
    ~PosixProcessLauncher() override;

    LaunchResult launch(const LaunchSpec& spec) override;
    bool signalGroup(pid_t pgid, int sig) override;

private:
    void run();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    std::thread thread_;
};

// Forks and executes on the calling thread (used by the launcher's own thread).
LaunchResult spawnProcess(const LaunchSpec& spec);

}  // namespace harlix::service
