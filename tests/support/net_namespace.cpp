/*
 * Runs programs by fork and exec with their three standard streams on pipes, and builds on that a
 * network namespace driven through the ip command. The ip calls go through runProgram, while check
 * forks by itself and enters the namespace through its handle under /run/netns. error_ keeps the
 * first failure met by the constructor or by ip().
 */
#include "support/net_namespace.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace harlix::test {

namespace {

// Shared by the objects of this process, so two with the same tag still get different names.
std::atomic<int> counter{0};

// One write may take fewer bytes than asked, so the next goes on from done. Any error ends it
// quietly; with SIGPIPE ignored by the caller, a reader that closed early is such an error.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// args must hold at least the program's name, or copy.at(0) throws. The code is 127 when neither
// exec found a program, and -1 when a pipe or the fork failed or a signal ended the child.
RunResult runProgram(const std::vector<std::string>& args, const std::string& input) {
    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    // exec takes writable pointers ended by a null. They point into copy, which must not change
    // from here on.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Built before the fork, so the child has nothing to allocate. It is the second try, for a
    // tool in /usr/sbin when PATH does not list that folder.
    const std::string sbin = "/usr/sbin/" + copy.at(0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::execv(sbin.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    RunResult result;
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // A program that stops reading early must not stop the test: SIGPIPE is ignored meanwhile.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    writeAll(in[1], input);
    ::close(in[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    // Both streams at once, so that a full pipe of one never holds up the other.
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    // A stream at its end reads 0 bytes. Its descriptor then becomes -1, which poll passes over,
    // and the loop ends once both are closed.
    while (open > 0 && ::poll(streams, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Tag "a" in process 4321 gives "hx-a-4321-0" for the first object and a higher last number for
// later ones.
NetNamespace::NetNamespace(const std::string& tag)
    : name_("hx-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)) {
    RunResult added = runProgram({"ip", "netns", "add", name_});
    if (added.code != 0 && added.errors.find("File exists") != std::string::npos) {
        // Left by an ended test program whose process id this one now has: no live program can
        // own a name made of this process's id.
        runProgram({"ip", "netns", "del", name_});
        // Deleting a namespace leaves its /etc/netns folder, and an old hosts file there would
        // show up in the new one.
        std::filesystem::remove_all("/etc/netns/" + name_);
        added = runProgram({"ip", "netns", "add", name_});
    }
    if (added.code != 0) {
        error_ = "ip netns add " + name_ + ": " + added.errors;
        return;
    }
    ip({"link", "set", "lo", "up"});
}

NetNamespace::~NetNamespace() {
    if (hosts_) std::filesystem::remove_all("/etc/netns/" + name_);
    runProgram({"ip", "netns", "del", name_});
}

std::vector<std::string> NetNamespace::inside(std::vector<std::string> args) const {
    args.insert(args.begin(), {"ip", "netns", "exec", name_});
    return args;
}

RunResult NetNamespace::run(const std::vector<std::string>& args, const std::string& input) const {
    return runProgram(inside(args), input);
}

bool NetNamespace::ip(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"ip", "-n", name_};
    line.insert(line.end(), args.begin(), args.end());
    const RunResult r = runProgram(line);
    if (r.code == 0) return true;
    std::string text;
    for (const auto& a : line) text += a + " ";
    if (error_.empty()) error_ = text + ": " + r.errors;
    return false;
}

// Only the child changes its namespace. The probe works on the child's copy of memory, so
// variables it sets are lost to the caller and just its answer returns, as exit code 0 or 1. Code
// 2, for a namespace that could not be entered, also reads as false.
bool NetNamespace::check(const std::function<bool()>& probe) const {
    const std::string path = "/run/netns/" + name_;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(2);
        ::_exit(probe() ? 0 : 1);
    }
    if (pid < 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void NetNamespace::setHosts(const std::string& text) {
    const std::filesystem::path folder = "/etc/netns/" + name_;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "hosts", std::ios::trunc) << text;
    // Tells the destructor that there is a folder to remove.
    hosts_ = true;
}

}  // namespace harlix::test
