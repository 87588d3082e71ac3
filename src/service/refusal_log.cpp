#include "service/refusal_log.h"

namespace harlix::service {

RefusalLog::RefusalLog(ServiceLog& log, MonotonicClock clock) : log_(log), clock_(std::move(clock)) {}

RefusalLog::~RefusalLog() {
    std::lock_guard lock(mu_);
    sweepLocked(clock_(), true);
}

std::string RefusalLog::more(std::uint64_t count, Key key) {
    return std::to_string(count) + (count == 1 ? " more refusal of " : " more refusals of ") +
           (key < 0 ? "an unknown uid" : "uid " + std::to_string(key)) + " since the last such line";
}

void RefusalLog::note(std::optional<uid_t> uid, const std::string& reason) {
    auto now = clock_();
    Key key = uid ? static_cast<Key>(*uid) : -1;
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end() || now - it->second.lastLine >= kWindow) {
        std::string text = "refused pipe client: " + reason;
        if (it != entries_.end() && it->second.counted > 0)
            text += " (" + more(it->second.counted, key) + ")";
        log_.line(text);
        entries_[key] = Entry{now, 0, {}};
    } else {
        ++it->second.counted;
        it->second.lastReason = reason;
    }
    sweepLocked(now, false);
}

void RefusalLog::sweep() {
    auto now = clock_();
    std::lock_guard lock(mu_);
    sweepLocked(now, false);
}

// Quiet uids are forgotten, so the table holds only those refused within the last minute.
void RefusalLog::sweepLocked(std::chrono::steady_clock::time_point now, bool all) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        if (!all && now - e.lastLine < kWindow) {
            ++it;
            continue;
        }
        if (e.counted == 0) {
            it = entries_.erase(it);
            continue;
        }
        log_.line("refused pipe client: " + more(e.counted, it->first) + ", the last: " + e.lastReason);
        e = Entry{now, 0, {}};
        ++it;
    }
}

}  // namespace harlix::service
