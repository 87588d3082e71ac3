#include "service/tool_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "service/process_launcher.h"

namespace harlix::service {

ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout) {
    std::string resolved = program;
    if (program.find('/') == std::string::npos) {
        // Look the program up on PATH, as a shell would, without running one.
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
        size_t pos = 0;
        while (pos <= dirs.size()) {
            size_t end = dirs.find(':', pos);
            if (end == std::string::npos) end = dirs.size();
            std::filesystem::path candidate = std::filesystem::path(dirs.substr(pos, end - pos)) / program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                resolved = candidate.string();
                break;
            }
            pos = end + 1;
        }
    }
    std::string name = std::filesystem::path(program).filename().string();
    LaunchResult launched = spawnProcess({resolved, args, {}});
    if (!launched.process) return {{}, "exec " + name + ": " + launched.error};
    pid_t pid = launched.process->pid;
    int fd = launched.process->output.get();
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    if (timedOut) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) return {{}, name + " timed out"};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {output, std::nullopt};
    if (WIFEXITED(status)) return {output, "exit status " + std::to_string(WEXITSTATUS(status))};
    return {output, "signal: " + std::to_string(WTERMSIG(status))};
}

}  // namespace harlix::service
