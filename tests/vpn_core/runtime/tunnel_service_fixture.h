#pragma once

// The real harlix-service for client tests: copied with the stand-in engine into a temporary
// install folder and run under `debug`, with its socket and state folder in the same place.
#include "support/poll.h"
#include "support/socket_probe.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace harlix::test {

namespace fs = std::filesystem;

inline void makeExecutable(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

inline void writeScript(const fs::path& p, const std::string& body) {
    std::ofstream(p, std::ios::trunc) << "#!/bin/sh\n" << body;
    makeExecutable(p);
}

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gone, or a zombie that nobody has reaped yet.
inline bool processGone(pid_t pid) {
    std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class TunnelServiceFolders {
public:
    TunnelServiceFolders() : root_("harlix-client") {
        fs::create_directories(installDir());
        fs::permissions(installDir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(binaryDir() / "bin" / "harlix-service", servicePath());
        makeExecutable(servicePath());
        installStandin(installDir());
    }
    ~TunnelServiceFolders() { stopService(); }
    TunnelServiceFolders(const TunnelServiceFolders&) = delete;
    TunnelServiceFolders& operator=(const TunnelServiceFolders&) = delete;

    const fs::path& root() const { return root_.path(); }
    fs::path installDir() const { return root_ / "install"; }
    fs::path servicePath() const { return installDir() / "harlix-service"; }
    // The stand-in engine's test controls, read beside the engine program: the service refuses
    // a document that carries them.
    void setStandinControls(const std::string& json) const {
        std::ofstream(installDir() / "standin.json", std::ios::trunc) << json;
    }
    fs::path stateDir() const { return root_ / "state"; }
    std::string pipePath() const { return (root_ / "pipe").string(); }
    fs::path serviceOutput() const { return root_ / "service.out"; }

    // The shell line that runs the service in the background and notes its pid, for scripts that
    // stand for the system starting it.
    std::string backgroundStartLine() const {
        return "HARLIX_PIPE='" + pipePath() + "' ProgramData='" + stateDir().string() + "' '" +
               servicePath().string() + "' debug >>'" + serviceOutput().string() + "' 2>&1 &\necho $! >'" +
               pidFile().string() + "'\n";
    }

    // Runs `harlix-service debug` as a child and waits until its socket answers.
    bool startService() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HARLIX_PIPE=", 12) != 0 && std::strncmp(*e, "ProgramData=", 12) != 0)
                env.emplace_back(*e);
        env.push_back("HARLIX_PIPE=" + pipePath());
        env.push_back("ProgramData=" + stateDir().string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = servicePath().string(), debug = "debug", out = serviceOutput().string();
        char* argv[] = {program.data(), debug.data(), nullptr};
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            // Dies with a test program that aborts before it could end the service.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(fd);
        if (pid < 0) return false;
        child_ = pid;
        return waitForService();
    }

    bool waitForService(std::chrono::milliseconds limit = std::chrono::seconds(15)) const {
        return pollUntil([&] { return unixSocketAnswers(pipePath()); }, limit);
    }

    // Ends the service, the child and any one that a script started in the background.
    void stopService() {
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
            if (!pollUntil([&] { return processGone(child_); }, std::chrono::seconds(10)))
                ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
        std::string noted = readText(pidFile());
        if (!noted.empty()) {
            pid_t pid = static_cast<pid_t>(std::stol(noted));
            ::kill(pid, SIGTERM);
            if (!pollUntil([&] { return processGone(pid); }, std::chrono::seconds(10))) ::kill(pid, SIGKILL);
            fs::remove(pidFile());
        }
    }

private:
    fs::path pidFile() const { return root_ / "service.pid"; }

    TempDir root_;
    pid_t child_ = -1;
};

// Collects the debug console's lines while it lives.
class ConsoleLines {
public:
    ConsoleLines() {
        current() = this;
        previous_ = qInstallMessageHandler(&ConsoleLines::handle);
    }
    ~ConsoleLines() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines() const {
        QMutexLocker lock(&mu_);
        return lines_;
    }
    bool contains(const QString& line) const { return lines().contains(line); }

private:
    static ConsoleLines*& current() {
        static ConsoleLines* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (ConsoleLines* self = current()) {
            QMutexLocker lock(&self->mu_);
            self->lines_ << text;
        }
    }

    mutable QMutex mu_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace harlix::test
