#pragma once

#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

namespace harlix {

// A value that several coroutines on one thread can await; each resumes, in the order it began
// waiting, once the value is set. Used where callers share one operation in flight.
template <typename T>
class AsyncResult {
public:
    bool isSet() const { return value_.has_value(); }
    const T& value() const { return *value_; }

    void set(T value) {
        value_ = std::move(value);
        auto waiters = std::exchange(waiters_, {});
        for (auto h : waiters) h.resume();
    }

    auto operator co_await() {
        struct Awaiter {
            AsyncResult& self;
            bool await_ready() const noexcept { return self.isSet(); }
            void await_suspend(std::coroutine_handle<> h) { self.waiters_.push_back(h); }
            const T& await_resume() const { return self.value(); }
        };
        return Awaiter{*this};
    }

private:
    std::optional<T> value_;
    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace harlix
