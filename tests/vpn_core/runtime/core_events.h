/*
 * Records the status events a core broadcasts together with their arrival times, and runs the Qt
 * event loop while a test waits for them. Events subscribes in its constructor, and its listener
 * fills two parallel vectors; the waits test a condition over those vectors between rounds of
 * event processing.
 */
#pragma once

// What a tunnel core reported, for the tests of the full-tunnel core.
#include "vpn_core/runtime/vpn_core.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace harlix {

inline void PrintTo(VpnState state, std::ostream* os) { *os << static_cast<int>(state); }

namespace test {

// Runs the event loop until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        // The condition is tested before the time, so one that came true during the last round
        // still counts, and a limit of zero tests it once.
        if (waited.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void spinFor(std::chrono::milliseconds span) {
    spinUntil([] { return false; }, span);
}

// Every status event of a core, with the time it arrived.
class Events {
public:
    explicit Events(VpnCore& core)
        : subscription_(core.status().listen(&context_, [this](const VpnStatus& event) {
              seen_.push_back(event);
              at_.push_back(clock_.elapsed());
          })) {
        clock_.start();
    }

    const std::vector<VpnStatus>& seen() const { return seen_; }
    std::vector<VpnState> states() const {
        std::vector<VpnState> out;
        for (const VpnStatus& event : seen_) out.push_back(event.state);
        return out;
    }
    qint64 at(std::size_t index) const { return at_.at(index); }
    std::size_t count(VpnState state) const {
        std::size_t n = 0;
        for (const VpnStatus& event : seen_) n += event.state == state ? 1 : 0;
        return n;
    }
    // Needs at least one event, since back() on an empty vector is undefined.
    const VpnStatus& last() const { return seen_.back(); }
    bool waitFor(const std::function<bool(const Events&)>& condition, std::chrono::milliseconds limit) {
        return spinUntil([&] { return condition(*this); }, limit);
    }
    // Counts from construction on, so a state seen earlier satisfies the wait at once; pass the
    // old count plus one to wait for a further event.
    bool waitForState(VpnState state, std::chrono::milliseconds limit, std::size_t times = 1) {
        return waitFor([&](const Events& e) { return e.count(state) >= times; }, limit);
    }

private:
    QObject context_;
    std::vector<VpnStatus> seen_;
    std::vector<qint64> at_;
    QElapsedTimer clock_;
    // Declared last, so the vectors it fills exist before it listens and it is gone before they
    // are destroyed.
    Broadcast<VpnStatus>::Subscription subscription_;
};

}  // namespace test
}  // namespace harlix
