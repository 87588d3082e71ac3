#pragma once

#include <cstddef>
#include <string>

namespace harlix::service {

// The last max bytes of a core's output.
class RingBuffer {
public:
    explicit RingBuffer(size_t max = 65536) : max_(max) {}

    void append(std::string_view bytes);
    void Reset();
    // Once bytes were dropped, the text starts after the first line feed, so it begins at a line start.
    std::string String() const;
    size_t size() const { return buf_.size(); }

private:
    std::string buf_;
    size_t max_;
    bool full_ = false;
};

}  // namespace harlix::service
