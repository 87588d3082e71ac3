#pragma once

// Helpers shared by the service tests: temporary install and state folders, engines copied in
// under their product names, a socket client, and the real service program run as a child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/service_paths.h"
#include "support/poll.h"
#include "support/socket_probe.h"
#include "support/test_paths.h"

namespace harlix::service::testing {

namespace fs = std::filesystem;

using harlix::test::pollUntil;

inline fs::path binDir() { return harlix::test::binaryDir() / "bin"; }
inline fs::path standinProgram() { return binDir() / "singbox-standin"; }
inline fs::path pipeClientProgram() { return binDir() / "harlix_pipe_client"; }
inline fs::path serviceProgram() { return binDir() / "harlix-service"; }

// A sing-box document the service accepts: its one tun inbound and a direct outbound.
inline constexpr char kTunDoc[] =
    R"({"inbounds":[{"type":"tun","tag":"tun-in"}],"outbounds":[{"type":"direct","tag":"direct"}]})";

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const fs::path& p, const std::string& text,
                      fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(p, perms);
}

inline void writeScript(const fs::path& p, const std::string& body) {
    writeText(p, "#!/bin/sh\n" + body,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
}

inline void copyProgram(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// An install folder and a state folder under one temporary folder.
struct ServiceFolders {
    harlix::test::TempDir root{"harlix-service-test"};
    ServicePaths paths;

    ServiceFolders() {
        paths.installDir = root / "install";
        paths.stateRoot = root / "state" / "Harlix";
        paths.systemOpenvpn = "/usr/sbin/openvpn";
        fs::create_directories(paths.installDir);
        fs::permissions(paths.installDir, fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    }
    fs::path install(const std::string& name) const { return paths.installDir / name; }
};

// One connection to a Unix socket, for sending lines and reading reply lines.
class SocketClient {
public:
    explicit SocketClient(const std::string& path, int attempts = 200) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        for (int i = 0; i < attempts; ++i) {
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                connected_ = true;
                break;
            }
            if (i + 1 < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        timeval tv{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~SocketClient() { ::close(fd_); }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    void endWriting() { ::shutdown(fd_, SHUT_WR); }
    bool readableWithin(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
    }
    // The next reply line without its "\n"; none when the server closed (or nothing came in time).
    std::optional<std::string> readLine() {
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            char chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }
    // True when the server has closed the connection within the limit: end of stream, or a reset
    // when it closed with our request still unread.
    bool closedByServer() {
        char c;
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }
    std::optional<std::string> request(const std::string& line) {
        if (!send(line + "\n")) return std::nullopt;
        return readLine();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buf_;
};

// A program started with its standard output on a pipe; the first line it prints is its reply.
struct Child {
    pid_t pid = -1;
    std::string reply;

    Child(const fs::path& program, std::vector<std::string> args, uid_t asUid = ::geteuid()) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            if (asUid != ::geteuid() && (::setgid(asUid) != 0 || ::setuid(asUid) != 0)) ::_exit(126);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            std::fprintf(stderr, "exec %s: %s\n", program.c_str(), std::strerror(errno));
            ::_exit(127);
        }
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') reply += c;
        ::close(out[0]);
    }
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Child() { end(); }
};

// The real harlix-service program run as `harlix-service <args>` with its socket and state folder
// in temporary places (HARLIX_PIPE, ProgramData), its standard error kept in a file. Ended with
// SIGTERM when the object goes; it also dies with the test.
class ServiceProcess {
public:
    // env: more NAME=value entries for the program, such as INVOCATION_ID to run as under systemd.
    ServiceProcess(const fs::path& program, std::vector<std::string> args, const fs::path& socket,
                   const fs::path& programData, const fs::path& errFile, std::vector<std::string> env = {})
        : socket_(socket), errFile_(errFile) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::dup2(fd, 2);
            ::setenv("HARLIX_PIPE", socket.c_str(), 1);
            ::setenv("ProgramData", programData.c_str(), 1);
            ::unsetenv("INVOCATION_ID");
            for (auto& e : env) ::putenv(e.data());
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~ServiceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the socket takes connections (or false when the program ended first).
    bool waitUntilServing(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return pollUntil([&] { return exited() || harlix::test::unixSocketAnswers(socket_.string()); },
                         limit) &&
               !exited();
    }
    // The exit code once the program ended within the limit (128 + signal for a signal).
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        pollUntil([&] { return exited(); }, limit);
        return code_;
    }
    std::optional<int> terminate(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        return waitExit(limit);
    }
    std::string errors() const { return readText(errFile_); }

private:
    bool exited() {
        if (pid_ <= 0) return true;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
        code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = -1;
        return true;
    }

    fs::path socket_;
    fs::path errFile_;
    pid_t pid_ = -1;
    std::optional<int> code_;
};

// A temporary folder with an install folder in it (0755, as the service wants it) that holds a copy
// of harlix-service; the socket, the state folder and the program's standard error go beside it.
// Tests copy in the engines and clients they need.
struct InstalledService {
    harlix::test::TempDir dir;
    fs::path install = dir / "install";

    explicit InstalledService(const std::string& prefix = "harlix-test") : dir(prefix) {
        fs::create_directories(install);
        fs::permissions(install, fs::perms(0755));
        copyProgram(serviceProgram(), program());
    }
    fs::path program() const { return install / "harlix-service"; }
    fs::path pipe() const { return dir / "pipe"; }
    std::unique_ptr<ServiceProcess> start(std::vector<std::string> args,
                                          std::vector<std::string> env = {}) const {
        return std::make_unique<ServiceProcess>(program(), std::move(args), pipe(), dir / "data",
                                                dir / "stderr", std::move(env));
    }
};

}  // namespace harlix::service::testing
