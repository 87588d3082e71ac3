#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace harlix::service {

// A file log stays under this size: the line that would take it past is written to a fresh file,
// and the full one is kept as "<path>.1" (replacing the one kept before).
inline constexpr off_t kServiceLogLimit = 1 << 20;

// The service's own log: one line per message, "YYYY/MM/DD HH:MM:SS message", to standard error
// until a file is opened. Safe to call from any thread.
class ServiceLog {
public:
    ServiceLog();
    ~ServiceLog();
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // Appends to path from now on, creating it owner-only; false (and standard error kept) on failure,
    // also when path is a link or anything but a regular file.
    bool openFile(const std::string& path);
    void line(const std::string& message);

private:
    void rotateLocked();

    std::mutex mu_;
    int fd_ = 2;
    std::string path_;  // empty while on standard error
};

}  // namespace harlix::service
