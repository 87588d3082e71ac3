#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace harlix {

// A pending one-shot timer: dropping it cancels it.
class LineNoteTimer {
public:
    virtual ~LineNoteTimer() = default;
};

// Where the line note takes its one-shot timers from: the event loop in the app, a clock that
// moves only when told in tests and tools.
class LineNoteTimers {
public:
    virtual ~LineNoteTimers() = default;
    // Runs `fire` once after `delay`, unless the returned timer is dropped first.
    virtual std::unique_ptr<LineNoteTimer> start(std::chrono::milliseconds delay,
                                                 std::function<void()> fire) = 0;
};

// One-shot QTimers on the calling thread's event loop.
class QtLineNoteTimers final : public LineNoteTimers {
public:
    std::unique_ptr<LineNoteTimer> start(std::chrono::milliseconds delay,
                                         std::function<void()> fire) override;
};

// A virtual clock: timers fire only while the clock is moved on, in the order of their times and,
// at the same time, of their starts. A timer started while firing runs in the same move when it
// falls due within it.
class VirtualLineNoteTimers final : public LineNoteTimers {
public:
    VirtualLineNoteTimers();

    std::unique_ptr<LineNoteTimer> start(std::chrono::milliseconds delay,
                                         std::function<void()> fire) override;

    std::chrono::milliseconds now() const;
    // Moves the clock to `until` (never back), firing every timer due on the way.
    void advanceTo(std::chrono::milliseconds until);
    // The time of the next pending timer; none when nothing is pending.
    std::optional<std::chrono::milliseconds> nextDue() const;

    // co_await clock.after(d): resumes when the clock has moved on by d.
    struct After {
        VirtualLineNoteTimers& clock;
        std::chrono::milliseconds delay;
        std::unique_ptr<LineNoteTimer> timer{};
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) {
            timer = clock.start(delay, [waiting] { waiting.resume(); });
        }
        void await_resume() const noexcept {}
    };
    After after(std::chrono::milliseconds delay) { return After{*this, delay}; }

private:
    struct Clock {
        std::chrono::milliseconds now{0};
        std::uint64_t nextId = 0;
        std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> pending;
    };
    std::shared_ptr<Clock> clock_;
};

}  // namespace harlix
