/*
 * Translates the toolkit's application state into the app's lifecycle states and converts those
 * states to and from their names. The source looks the application up on every call, so it can be
 * obtained before a GUI application exists and begins to answer once there is one.
 */
#include "platform/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <array>

namespace harlix {

namespace {
// Indexed by the enum's value, so the order must match LifecycleState: paused is 3 and gives
// "paused".
constexpr std::array<const char*, 5> kNames = {"resumed", "inactive", "hidden", "paused", "detached"};

LifecycleState fromToolkit(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return LifecycleState::resumed;
        case Qt::ApplicationInactive:
            return LifecycleState::inactive;
        case Qt::ApplicationHidden:
            return LifecycleState::hidden;
        case Qt::ApplicationSuspended:
            return LifecycleState::paused;
    }
    return LifecycleState::resumed;
}

// Null without an application object, and also when it is a plain QCoreApplication.
QGuiApplication* guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

class ToolkitLifecycle final : public LifecycleSource {
public:
    std::optional<LifecycleState> current() const override {
        if (guiApp() == nullptr) return std::nullopt;
        return fromToolkit(QGuiApplication::applicationState());
    }

    std::unique_ptr<QObject> listen(std::function<void(LifecycleState)> onChange) override {
        QGuiApplication* app = guiApp();
        if (app == nullptr) return nullptr;
        auto listener = std::make_unique<QObject>();
        // The listener is the connection's context: deleting it ends the calls and frees the
        // stored callback.
        QObject::connect(
            app, &QGuiApplication::applicationStateChanged, listener.get(),
            [onChange = std::move(onChange)](Qt::ApplicationState state) { onChange(fromToolkit(state)); });
        return listener;
    }
};
}  // namespace

QString lifecycleStateName(LifecycleState state) {
    return QString::fromLatin1(kNames[static_cast<std::size_t>(state)]);
}

// Matches exactly, including case; an unknown or empty name gives none.
std::optional<LifecycleState> lifecycleStateFromName(const QString& name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i])) return static_cast<LifecycleState>(i);
    return std::nullopt;
}

LifecycleSource& toolkitLifecycle() {
    static ToolkitLifecycle source;
    return source;
}

}  // namespace harlix
