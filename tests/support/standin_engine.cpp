#include "support/standin_engine.h"

#include "support/poll.h"
#include "support/socket_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace harlix::test {
namespace fs = std::filesystem;

fs::path standinProgram() { return binaryDir() / "bin" / "singbox-standin"; }

fs::path installStandin(const fs::path& folder) {
    fs::create_directories(folder);
    fs::path target = folder / "sing-box";
    fs::copy_file(standinProgram(), target, fs::copy_options::overwrite_existing);
    // Replaces whatever mode the copy came with by 0755, so the target can be executed and its
    // owner can overwrite it later.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target;
}

// Binding port 0 makes the kernel choose a port, which getsockname reads back. The socket is
// closed before returning, so another process can take the port before the caller does; 0 means
// failure.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool waitForLoopbackPort(int port, std::chrono::milliseconds limit) {
    return pollUntil([&] { return tcpPortAnswers("127.0.0.1", port); }, limit, std::chrono::milliseconds(20));
}

StandinEngine::StandinEngine() : dir_("harlix-standin") { program_ = installStandin(dir_.path()); }

StandinEngine::~StandinEngine() { stop(std::chrono::seconds(2)); }

nlohmann::json StandinEngine::document(int port, const std::string& secret) {
    nlohmann::json api = {{"external_controller", "127.0.0.1:" + std::to_string(port)}};
    if (!secret.empty()) api["secret"] = secret;
    // The extra pair of braces around the outbound makes an array holding one object; with one
    // pair less it would be a plain object.
    return {{"log", {{"level", "info"}}},
            {"outbounds", {{{"type", "direct"}, {"tag", "direct"}}}},
            {"experimental", {{"clash_api", api}}}};
}

bool StandinEngine::start(const nlohmann::json& doc) {
    // A child that has ended still blocks a new start until running(), waitExit() or stop() has
    // reaped it and cleared pid_.
    if (pid_ > 0) return false;
    fs::path config = dir_.path() / "config.json";
    // The temporary stream is closed at the end of this statement, so the whole document is on
    // disk before the child reads it.
    std::ofstream(config) << doc.dump();
    std::string log = (dir_.path() / "output.log").string();
    std::string prog = program_.string(), configArg = config.string();
    char* argv[] = {const_cast<char*>("sing-box"), const_cast<char*>("run"), const_cast<char*>("-c"),
                    configArg.data(), nullptr};
    // Taken before the fork so the child can compare it with its own view of the parent.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The engine must not outlive a test that crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come; a changed parent
        // pid shows that case.
        if (::getppid() != parent) ::_exit(127);
        // Appending keeps the output of earlier runs when the same object is started again.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int null = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (null >= 0) ::dup2(null, 0);
        // A signal mask survives execv, so SIGTERM blocked in the test process would otherwise
        // stay blocked in the engine and stop() would have to wait for SIGKILL.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(prog.c_str(), argv);
        ::_exit(127);
    }
    pid_ = pid;
    exitCode_.reset();
    return true;
}

bool StandinEngine::startAndWait(const nlohmann::json& doc, int port, std::chrono::milliseconds limit) {
    if (!start(doc)) return false;
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Waiting in slices of 50 ms lets an engine that exits early fail at once instead of using up
    // the limit. When the limit passes, the process is left running.
    while (std::chrono::steady_clock::now() < deadline) {
        if (!running()) return false;
        if (waitForLoopbackPort(port, std::chrono::milliseconds(50))) return true;
    }
    return false;
}

bool StandinEngine::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // A normal exit keeps its code, 127 if execv failed; death by SIGKILL, signal 9, gives 128 + 9
    // = 137.
    if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
}

std::optional<int> StandinEngine::waitExit(std::chrono::milliseconds limit) {
    // An empty result means the process is still running at the limit, or that no exit code was
    // ever recorded.
    if (!pollUntil([&] { return !running(); }, limit)) return std::nullopt;
    return exitCode_;
}

std::optional<int> StandinEngine::stop(std::chrono::milliseconds grace) {
    // A child that already ended is reaped here, so its code is returned and no signal is sent.
    if (!running()) return exitCode_;
    ::kill(pid_, SIGTERM);
    if (auto code = waitExit(grace)) return code;
    ::kill(pid_, SIGKILL);
    return waitExit(std::chrono::seconds(5));
}

std::string StandinEngine::output() const {
    std::ifstream in(dir_.path() / "output.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace harlix::test
