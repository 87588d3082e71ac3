#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "service/service_log.h"

namespace harlix::service {

// The time refusals are measured by; handed in so that tests can drive it.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steadyClock() { return std::chrono::steady_clock::now(); }

// Anyone may connect to the socket, so refusals are merged to keep one user from filling the log:
// at most one "refused pipe client: ..." line per peer uid per minute.
//
// A uid whose last line is a minute old or more (or that has none) gets its refusal logged at
// once. Refusals within the minute after a line are only counted. The count goes out with the next
// line of that uid:
//   - its next refusal after the minute:
//     "refused pipe client: <reason> (12 more refusals of uid 1000 since the last such line)"
//   - else a summary, at the first note() or sweep() after the minute (the pipe server makes one
//     for every connection) or when the log object goes:
//     "refused pipe client: 12 more refusals of uid 1000 since the last such line, the last: <reason>"
// A summary is a line too, so the uid's next refusal within a minute of it is counted in turn.
// Refusals whose peer is unknown (no uid) share one such count.
class RefusalLog {
public:
    static constexpr std::chrono::seconds kWindow{60};

    explicit RefusalLog(ServiceLog& log, MonotonicClock clock = steadyClock);
    // Writes the counts still open.
    ~RefusalLog();
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;

    void note(std::optional<uid_t> uid, const std::string& reason);
    // Writes the summaries that are due and forgets quiet uids; cheap enough for every connection.
    void sweep();

private:
    struct Entry {
        std::chrono::steady_clock::time_point lastLine;
        std::uint64_t counted = 0;
        std::string lastReason;
    };
    using Key = std::int64_t;  // a uid, or -1 for no uid

    void sweepLocked(std::chrono::steady_clock::time_point now, bool all);
    static std::string more(std::uint64_t count, Key key);

    ServiceLog& log_;
    MonotonicClock clock_;
    std::mutex mu_;
    std::map<Key, Entry> entries_;
};

}  // namespace harlix::service
