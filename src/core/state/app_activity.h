#pragma once

#include "core/providers/provider_container.h"
#include "core/state/notifier.h"
#include "platform/app_lifecycle.h"

#include <QString>

#include <memory>
#include <optional>

namespace harlix {

// Whether the window is on screen (not minimised, not hidden to the tray, lifecycle not hidden or
// paused) and whether it has the input focus.
struct AppActivityState {
    bool visible = true;
    bool focused = true;

    bool operator==(const AppActivityState&) const = default;
    // "AppActivityState(visible: true, focused: false)"
    QString toString() const;
    AppActivityState copyWith(std::optional<bool> visible, std::optional<bool> focused) const;
};

// The process-wide value: tells its listeners only when a new value differs from the old one.
class AppActivityValue final : public Notifier<AppActivityState> {
public:
    AppActivityValue() : Notifier<AppActivityState>(AppActivityState{}) {}
    const AppActivityState& value() const { return *state(); }
    // True when the value changed (and the listeners were told).
    bool set(AppActivityState next);
};

// Visibility and focus of the app's window, fed by the toolkit's lifecycle and by the desktop
// window's own events. Everything runs on the UI thread.
class AppActivity {
public:
    AppActivity() = delete;

    // Starts visible and focused.
    static AppActivityValue& current();

    // Installs the lifecycle listener once, first applying the state the source reports now. When
    // the source has nothing to listen to yet, the listener stays missing and a later call tries
    // again.
    static void ensureListening();
    // Hands in the lifecycle source (the toolkit's by default) and drops a listener installed from
    // the previous one.
    static void useLifecycle(LifecycleSource& source);
    static bool listening();

    // Focus gained, restored, shown from the tray: visible and focused.
    static void windowShown();
    // Minimised or hidden to the tray: neither.
    static void windowHidden();
    // Focus lost: not focused, visibility kept.
    static void windowBlurred();
    // resumed: visible and focused; inactive: visible, not focused; hidden, paused, detached: neither.
    static void apply(LifecycleState state);
    // Replaces focused, and visible when given; true when the value changed.
    static bool _set(bool focused, std::optional<bool> visible = std::nullopt);
};

// A view's copy of AppActivity::current, one per container.
class AppActivityNotifier final : public Notifier<AppActivityState> {
public:
    // Starts at the current value, makes sure the lifecycle is listened to and follows the value.
    AppActivityNotifier();
    void dispose() override;

private:
    QMetaObject::Connection follow_;
};

extern ObjectProvider<AppActivityNotifier> appActivityProvider;

}  // namespace harlix
