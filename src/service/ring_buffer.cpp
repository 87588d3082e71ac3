#include "service/ring_buffer.h"

namespace harlix::service {

void RingBuffer::append(std::string_view bytes) {
    buf_.append(bytes);
    if (buf_.size() > max_) {
        buf_.erase(0, buf_.size() - max_);
        full_ = true;
    }
}

void RingBuffer::Reset() {
    buf_.clear();
    full_ = false;
}

std::string RingBuffer::String() const {
    if (full_ && buf_.size() > 1) {
        size_t nl = buf_.find('\n');
        if (nl != std::string::npos && nl < buf_.size() - 1) return buf_.substr(nl + 1);
    }
    return buf_;
}

}  // namespace harlix::service
