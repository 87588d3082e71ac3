/*
 * Forks a child that turns into an Xvfb server, learns the display number that server chose
 * through a pipe, and ends the child again on destruction. start() has to return true before
 * display() holds anything. The pid is kept even when start() gives up waiting, so the destructor
 * still stops and reaps the child.
 */
#pragma once

// Xvfb for the screen benchmarks, on a display number it picks itself (-displayfd), ended by pid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace harlix::bench {

class OwnXvfb {
public:
    bool start(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-dpi", "96", "-screen", "0", screen.c_str(),
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The number is complete only at its newline, as a read may bring just part of it. Polling
        // in 100 ms steps keeps the 20 s limit in force while the server is silent. If the exec
        // fails, the child's exit closes the last write end and read() returns 0, which ends the
        // wait early.
        while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (got.find('\n') == std::string::npos) return false;
        // "12\n" becomes ":12", the form DISPLAY takes.
        display_ = ":" + got.substr(0, got.find('\n'));
        return true;
    }
    ~OwnXvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace harlix::bench
