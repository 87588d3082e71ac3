#include "service/service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "service/errors.h"

namespace harlix::service {

namespace {

// Not through a link (O_NOFOLLOW), not blocking on a FIFO someone left there, and only a regular
// file; owner-only even when it was there before.
int openLogFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    if ((st.st_mode & 07777) != 0600 && st.st_uid == ::geteuid()) ::fchmod(fd, 0600);
    return fd;
}

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string stamped(const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    return stamp + message + "\n";
}

}  // namespace

ServiceLog::ServiceLog() = default;

ServiceLog::~ServiceLog() {
    if (fd_ > 2) ::close(fd_);
}

bool ServiceLog::openFile(const std::string& path) {
    int fd = openLogFile(path);
    if (fd < 0) return false;
    std::lock_guard lock(mu_);
    if (fd_ > 2) ::close(fd_);
    fd_ = fd;
    path_ = path;
    return true;
}

void ServiceLog::line(const std::string& message) {
    std::string text = stamped(message);
    std::lock_guard lock(mu_);
    if (!path_.empty()) {
        // Asked each time, so that what another writer appended counts too.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
            st.st_size + static_cast<off_t>(text.size()) > kServiceLogLimit)
            rotateLocked();
    }
    writeAll(fd_, text);
}

// rename() moves the name, never what a link at "<path>.1" points to. When the full file cannot be
// moved aside it is emptied instead: the cap matters more than the old lines.
void ServiceLog::rotateLocked() {
    std::string kept = path_ + ".1";
    if (::rename(path_.c_str(), kept.c_str()) != 0) {
        std::string why = lastErrnoText();
        ::ftruncate(fd_, 0);
        writeAll(fd_, stamped("rotate log: rename to " + kept + ": " + why + "; older lines dropped"));
        return;
    }
    ::close(fd_);
    fd_ = openLogFile(path_);
    if (fd_ >= 0) return;
    // As when the first open fails: standard error, rather than a file that grows past the cap.
    std::string why = lastErrnoText();
    fd_ = 2;
    writeAll(fd_, stamped("rotate log: open " + path_ + ": " + why + "; logging to standard error"));
    path_.clear();
}

}  // namespace harlix::service
