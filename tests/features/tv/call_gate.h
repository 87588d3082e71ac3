#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <chrono>
#include <memory>

namespace harlix::test {

// Where a scripted call holds until the test opens it. The held call looks again on each turn
// of the event loop, so a test spins the loop (settle) before it checks what followed.
class CallGate {
public:
    void open() { open_ = true; }
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

// Completes on the first turn of the event loop after the gate opened.
inline QCoro::Task<void> heldUntilOpen(std::shared_ptr<CallGate> gate, std::shared_ptr<int> held) {
    ++*held;
    while (!gate->isOpen()) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    --*held;
}

// Spins the event loop until no call holds any more.
inline void settle(const std::shared_ptr<int>& held) {
    (void)QTest::qWaitFor([&] { return *held == 0; }, 5000);
}

}  // namespace harlix::test
