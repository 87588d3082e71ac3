#include "service/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "service/errors.h"

namespace harlix::service {

LineReader::LineReader(int fd, size_t bufferSize) : fd_(fd), buf_(bufferSize) {}

LineReader::Result LineReader::readLimitedLine(size_t limit, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        if (start_ < end_) {
            auto first = buf_.begin() + static_cast<std::ptrdiff_t>(start_);
            auto last = buf_.begin() + static_cast<std::ptrdiff_t>(end_);
            auto nl = std::find(first, last, '\n');
            size_t take = static_cast<size_t>(nl - first) + (nl != last ? 1 : 0);
            line.append(&buf_[start_], take);
            start_ += take;
            if (line.size() > limit) return {Status::TooLong, {}, {}};
            if (nl != last) return {Status::Line, std::move(line), {}};
        }
        start_ = end_ = 0;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return {Status::TimedOut, {}, {}};
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return {Status::Failed, {}, lastErrnoText()};
        if (ready == 0) return {Status::TimedOut, {}, {}};
        ssize_t n = ::read(fd_, buf_.data(), buf_.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && (errno == ECONNRESET || errno == EPIPE)) n = 0;
        if (n < 0) return {Status::Failed, {}, lastErrnoText()};
        if (n == 0) {
            if (line.empty()) return {Status::End, {}, {}};
            return {Status::Line, std::move(line), {}};
        }
        end_ = static_cast<size_t>(n);
    }
}

}  // namespace harlix::service
