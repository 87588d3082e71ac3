#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

// The app's lifecycle as the toolkit reports it. Declared in this order; `detached` is the state of
// an app with no view, which a desktop toolkit never reports.
enum class LifecycleState { resumed, inactive, hidden, paused, detached };

QString lifecycleStateName(LifecycleState state);  // "resumed", "inactive", ...
std::optional<LifecycleState> lifecycleStateFromName(const QString& name);

// Where lifecycle states come from. One per process in the app; tests hand in their own.
class LifecycleSource {
public:
    virtual ~LifecycleSource() = default;
    // The state reported now; none when the toolkit reports none.
    virtual std::optional<LifecycleState> current() const = 0;
    // Calls `onChange` with each later state for as long as the returned object lives; null when
    // there is nothing to listen to yet (the caller tries again later).
    virtual std::unique_ptr<QObject> listen(std::function<void(LifecycleState)> onChange) = 0;
};

// The toolkit's: QGuiApplication's application state, active -> resumed, inactive -> inactive,
// hidden -> hidden, suspended -> paused. Without a GUI application there is no state and no
// listener.
LifecycleSource& toolkitLifecycle();

}  // namespace harlix
