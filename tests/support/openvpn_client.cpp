/*
 * Starts openvpn on files written into the object's temporary folder and stops it by pid. The
 * constructor picks the port, writes profile and password, then forks; running() and the
 * destructor share pid_ and reaped_, so a child whose exit was already collected is neither waited
 * for nor signalled again.
 */
#include "support/openvpn_client.h"

#include "support/poll.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace harlix::test {

namespace {

void writeOwnerOnly(const std::filesystem::path& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    // write() may take fewer bytes than asked, so each round goes on from `done`; an error ends
    // the loop with the file cut short.
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
}

}  // namespace

OpenVpnClient::OpenVpnClient(const std::string& profile, const std::string& managementPassword,
                             std::vector<std::string> extraArgs) {
    port_ = freeLoopbackPort();
    if (port_ == 0) return;
    const std::string config = (dir_ / "client.ovpn").string();
    const std::string pwFile = (dir_ / "mgmt.pw").string();
    const std::string log = (dir_ / "client.log").string();
    writeOwnerOnly(config, profile);
    writeOwnerOnly(pwFile, managementPassword + "\n");

    std::vector<std::string> args = {
        "openvpn",           "--config", config, "--management", "127.0.0.1", std::to_string(port_), pwFile,
        "--management-hold", "--verb",   "3"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change between here and the
    // exec.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execvp("openvpn", argv.data());
        ::_exit(127);
    }
}

OpenVpnClient::~OpenVpnClient() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    // The poll itself reaps the child, so SIGKILL and the blocking wait are reached only after
    // five seconds without an exit.
    if (pollUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5),
                  std::chrono::milliseconds(20)))
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool OpenVpnClient::signal(int sig) { return running() && ::kill(pid_, sig) == 0; }

bool OpenVpnClient::running() {
    if (pid_ <= 0 || reaped_) return false;
    // Reaping gives the pid back to the system, so this is remembered to keep later signals from
    // hitting another process.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

std::string OpenVpnClient::log() const {
    std::ifstream in(dir_ / "client.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace harlix::test
