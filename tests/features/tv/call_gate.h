#pragma once

#include <coroutine>
#include <utility>

namespace harlix::test {

// Where a scripted call holds until the test opens it: co_await it, open() resumes the caller at
// once. Opening twice, or before anyone waits, is harmless.
class CallGate {
public:
    bool await_ready() const noexcept { return open_; }
    void await_suspend(std::coroutine_handle<> caller) noexcept { waiting_ = caller; }
    void await_resume() const noexcept {}

    void open() {
        open_ = true;
        if (auto caller = std::exchange(waiting_, {})) caller.resume();
    }

private:
    bool open_ = false;
    std::coroutine_handle<> waiting_;
};

}  // namespace harlix::test
