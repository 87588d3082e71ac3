#pragma once

#include <atomic>
#include <cstdint>

namespace standin {

// Bytes the inbounds really forwarded since start: up from clients to servers, down back.
struct TrafficMeter {
    std::atomic<int64_t> up{0};
    std::atomic<int64_t> down{0};
};

}  // namespace standin
