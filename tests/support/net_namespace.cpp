#include "support/net_namespace.h"

#include <fcntl.h>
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

std::atomic<int> counter{0};

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& args, const std::string& input) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string sbin = "/usr/sbin/" + copy.at(0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::execv(sbin.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    RunResult result;
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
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
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

NetNamespace::NetNamespace(const std::string& tag)
    : name_("hx-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)) {
    const RunResult added = runProgram({"ip", "netns", "add", name_});
    if (added.code != 0) {
        error_ = "ip netns add " + name_ + ": " + added.output;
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
    if (error_.empty()) error_ = text + ": " + r.output;
    return false;
}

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
    hosts_ = true;
}

}  // namespace harlix::test
