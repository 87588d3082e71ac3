/*
 * Wires a SpeedScreenState to state that a test changes by hand: phase() and status() publish
 * altered copies of the current values, and the screen's calls to start, cancel or accept come
 * back as counters. The callbacks capture the rig's address, so a rig must not be moved or copied
 * while its screen is in use.
 */
#pragma once

// A speed screen over a published speed state and connection, with a recording controller and
// the sweep poll on a virtual clock, shared by the screen's tests.
#include <QLocale>

#include <functional>
#include <memory>

#include "features/speed/screen/speed_screen_state.h"
#include "support/qt_app.h"

namespace harlix::test {

template <typename T>
class Published final : public Notifier<T> {
public:
    explicit Published(T initial) : Notifier<T>(std::move(initial)) {}
    void set(T value) { this->publish(std::move(value)); }
};

struct SpeedRig {
    std::shared_ptr<Published<SpeedState>> speed = std::make_shared<Published<SpeedState>>(SpeedState{});
    std::shared_ptr<Published<VpnRuntime>> vpn = std::make_shared<Published<VpnRuntime>>(VpnRuntime{});
    std::shared_ptr<VirtualLineNoteTimers> timers = std::make_shared<VirtualLineNoteTimers>();
    // mode and sweep are read anew at each callback, so a test may change them after the screen is
    // built.
    SpeedTestMode mode = SpeedTestMode::full;
    bool sweep = false;
    int starts = 0;
    int cancels = 0;
    int accepts = 0;
    // What a start and a cancel do besides being counted.
    std::function<void()> onStart;
    std::function<void()> onCancel;
    // Declared last, so it is destroyed first, while the fields its callbacks use still exist.
    std::unique_ptr<SpeedScreenState> screen;

    explicit SpeedRig(QLocale locale = QLocale(QLocale::English)) {
        qtApp();
        SpeedScreenParts p;
        p.speed = speed;
        p.vpn = vpn;
        p.mode = [this] { return mode; };
        p.sweepBusy = [this] { return sweep; };
        p.start = [this]() -> QCoro::Task<void> {
            ++starts;
            // Runs after the count, so the hook already sees the new number; an empty
            // std::function would throw if called.
            if (onStart) onStart();
            co_return;
        };
        p.cancel = [this] {
            ++cancels;
            if (onCancel) onCancel();
        };
        p.acceptNote = [this]() -> QCoro::Task<void> {
            ++accepts;
            speed->set(speed->state()->copyWith({.noteSeen = true}));
            co_return;
        };
        p.timers = timers;
        p.strings = [locale] { return Strings(locale); };
        p.now = [] { return QDateTime::currentDateTime(); };
        screen = std::make_unique<SpeedScreenState>(p);
    }

    // Leaving out mbps sets the rate back to 0 rather than keeping the last one.
    void phase(SpeedPhase ph, double mbps = 0) {
        speed->set(speed->state()->copyWith({.phase = ph, .mbps = mbps}));
    }
    void status(VpnState s, bool reconnecting = false) {
        VpnRuntime r = *vpn->state();
        r.status = s;
        r.reconnecting = reconnecting;
        vpn->set(r);
    }
};

}  // namespace harlix::test
