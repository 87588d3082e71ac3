#include "service/service_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace harlix::service {

ServiceLog::ServiceLog() = default;

ServiceLog::~ServiceLog() {
    if (fd_ > 2) ::close(fd_);
}

bool ServiceLog::openFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::lock_guard lock(mu_);
    if (fd_ > 2) ::close(fd_);
    fd_ = fd;
    return true;
}

void ServiceLog::line(const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    std::string text = stamp + message + "\n";
    std::lock_guard lock(mu_);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace harlix::service
