#pragma once

#include <mutex>
#include <string>

namespace harlix::service {

// The service's own log: one line per message, "YYYY/MM/DD HH:MM:SS message", to standard error
// until a file is opened. Safe to call from any thread.
class ServiceLog {
public:
    ServiceLog();
    ~ServiceLog();
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // Appends to path from now on, creating it owner-only; false (and standard error kept) on failure.
    bool openFile(const std::string& path);
    void line(const std::string& message);

private:
    std::mutex mu_;
    int fd_ = 2;
};

}  // namespace harlix::service
