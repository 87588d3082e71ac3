/*
 * Finds out which process is at the other end of a socket and gathers what /proc tells about it.
 * SocketPeerCheck::peerOf takes the pid and a pidfd from the socket, reads the image, environment
 * and status by pid, and asks the pidfd last whether the process still runs. The two text parsers
 * work on plain strings and touch no files. Only a failed SO_PEERCRED gives no result; later
 * failures are recorded inside PeerInfo, so callers have to look at its error fields and at ended.
 */
#include "service/peer_check.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "service/errors.h"

#ifndef SO_PEERPIDFD
// Lets the code build with headers that lack the name. A kernel that does not know the option
// makes getsockopt fail, and peerOf then uses openPidfd.
#define SO_PEERPIDFD 77
#endif

namespace harlix::service {

namespace {

std::optional<std::string> readProcFile(const std::string& path, std::string& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        error = "open " + path + ": " + lastErrnoText();
        return std::nullopt;
    }
    std::string text;
    char buf[8192];
    // Reads until end of file, because /proc files do not report their real size and an
    // environment can exceed one buffer.
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "read " + path + ": " + lastErrnoText();
            return std::nullopt;
        }
        if (n == 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

// A pidfd polls readable once its process has exited.
bool stillRuns(const UniqueFd& pidfd) {
    // poll skips a negative descriptor and would return 0 for it, which reads as running, so
    // peerOf tests valid() first.
    pollfd p{pidfd.get(), POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 0;
}

}  // namespace

UniqueFd openPidfd(pid_t pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

std::vector<std::string> loaderVariablesIn(std::string_view environment) {
    std::vector<std::string> found;
    for (const char* name : kLoaderVariables) {
        std::string_view n(name);
        for (size_t at = 0; at < environment.size();) {
            size_t end = environment.find('\0', at);
            if (end == std::string_view::npos) end = environment.size();
            std::string_view entry = environment.substr(at, end - at);
            // The name must match in full up to the "=": "LD_PRELOAD=" counts with its empty
            // value, "LD_PRELOADX=1" does not. The size test comes first and keeps the index in
            // range.
            if (entry.size() > n.size() && entry.substr(0, n.size()) == n && entry[n.size()] == '=') {
                found.emplace_back(name);
                break;
            }
            at = end + 1;
        }
    }
    return found;
}

std::optional<pid_t> tracerPidIn(std::string_view status) {
    constexpr std::string_view key = "TracerPid:";
    for (size_t at = 0; at < status.size();) {
        size_t end = status.find('\n', at);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(at, end - at);
        if (line.substr(0, key.size()) == key) {
            line.remove_prefix(key.size());
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            pid_t pid = 0;
            auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), pid);
            // The rest of the line must be one number: "TracerPid:\t0" gives 0, while an empty or
            // mixed value gives none.
            if (ec != std::errc() || p != line.data() + line.size()) return std::nullopt;
            return pid;
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<PeerInfo> SocketPeerCheck::peerOf(int socketFd, std::string& error) const {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        error = "SO_PEERCRED: " + lastErrnoText();
        return std::nullopt;
    }
    PeerInfo info;
    info.pid = cred.pid;
    info.uid = cred.uid;
    int pidfd = -1;
    socklen_t plen = sizeof pidfd;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &plen) == 0 && pidfd >= 0)
        info.pidfd = std::make_shared<UniqueFd>(pidfd);
    else
        info.pidfd = std::make_shared<UniqueFd>(openPidfd(cred.pid));
    std::string proc = "/proc/" + std::to_string(cred.pid);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(proc + "/exe", ec);
    if (ec)
        info.imageError = "readlink " + proc + "/exe: " + ec.message();
    else
        info.image = exe.string();
    if (auto environment = readProcFile(proc + "/environ", info.processError))
        info.loaderVariables = loaderVariablesIn(*environment);
    // Status is read only if the environment was, so the first error is kept. tracerPid then stays
    // 0, which means "nobody" only while processError is empty.
    if (info.processError.empty()) {
        if (auto status = readProcFile(proc + "/status", info.processError)) {
            if (auto tracer = tracerPidIn(*status))
                info.tracerPid = *tracer;
            else
                info.processError = proc + "/status has no TracerPid";
        }
    }
    // Without a handle nothing ties the /proc data to the peer, so this reason replaces an earlier
    // one.
    if (!info.pidfd->valid())
        info.processError = "no pidfd for pid " + std::to_string(cred.pid);
    else if (!stillRuns(*info.pidfd))
        info.ended = true;
    return info;
}

}  // namespace harlix::service
