/*
 * Supplies one-shot timers in two forms, one on Qt's event loop and one on a clock moved by hand.
 * In both, the returned object owns the pending shot, and destroying it cancels the callback. The
 * virtual form keeps its callbacks in an ordered map shared with its timers through weak pointers,
 * and advancing the clock takes them out one at a time.
 */
#include "features/vpn/blocks/line_note_timers.h"

#include <QTimer>

#include <algorithm>

namespace harlix {

namespace {

class QtTimer final : public LineNoteTimer {
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
        timer_.setSingleShot(true);
        // The connection ends with timer_, so destroying this object is enough to cancel the
        // callback.
        QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<LineNoteTimer> QtLineNoteTimers::start(std::chrono::milliseconds delay,
                                                       std::function<void()> fire) {
    return std::make_unique<QtTimer>(delay, std::move(fire));
}

namespace {

// Holds its clock weakly, so a timer may outlive the clock it came from.
template <typename Clock, typename Key>
class VirtualTimer final : public LineNoteTimer {
public:
    VirtualTimer(std::weak_ptr<Clock> clock, Key key) : clock_(std::move(clock)), key_(key) {}
    ~VirtualTimer() override {
        // Erasing by key does nothing once the timer has fired, since advanceTo has already
        // removed the entry.
        if (const std::shared_ptr<Clock> c = clock_.lock()) c->pending.erase(key_);
    }

private:
    std::weak_ptr<Clock> clock_;
    Key key_;
};

}  // namespace

VirtualLineNoteTimers::VirtualLineNoteTimers() : clock_(std::make_shared<Clock>()) {}

std::unique_ptr<LineNoteTimer> VirtualLineNoteTimers::start(std::chrono::milliseconds delay,
                                                            std::function<void()> fire) {
    const auto key =
        std::make_pair(clock_->now + std::max(delay, std::chrono::milliseconds(0)), clock_->nextId++);
    clock_->pending.emplace(key, std::move(fire));
    return std::make_unique<VirtualTimer<Clock, decltype(key)>>(clock_, key);
}

std::chrono::milliseconds VirtualLineNoteTimers::now() const { return clock_->now; }

std::optional<std::chrono::milliseconds> VirtualLineNoteTimers::nextDue() const {
    if (clock_->pending.empty()) return std::nullopt;
    return clock_->pending.begin()->first.first;
}

void VirtualLineNoteTimers::advanceTo(std::chrono::milliseconds until) {
    // A local share keeps the map alive even if a callback destroys this object.
    const std::shared_ptr<Clock> clock = clock_;
    // The map is read afresh each round because callbacks may add or cancel timers. Moving from 0
    // to 100 with a timer at 30 that starts another of 50 fires that one at 80 too; one of 80
    // would stay pending for 110.
    while (!clock->pending.empty() && clock->pending.begin()->first.first <= until) {
        auto first = clock->pending.begin();
        clock->now = std::max(clock->now, first->first.first);
        // Taken out before it runs: the timer that owned it is now spent, and a new start from
        // inside lands in the map on its own key.
        std::function<void()> fire = std::move(first->second);
        clock->pending.erase(first);
        fire();
    }
    // max keeps the clock from going back when `until` is already past or a callback has advanced
    // it further.
    clock->now = std::max(clock->now, until);
}

}  // namespace harlix
