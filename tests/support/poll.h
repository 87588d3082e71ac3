#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace harlix::test {

// Checks the condition every interval until it holds or the timeout has passed, and once more at
// the end, so a zero timeout still looks once; true when it held.
inline bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    return condition();
}

}  // namespace harlix::test
