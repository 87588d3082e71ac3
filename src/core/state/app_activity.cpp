#include "core/state/app_activity.h"

namespace harlix {

namespace {
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

struct Lifecycle {
    LifecycleSource* source = &toolkitLifecycle();
    std::unique_ptr<QObject> listener;
};

Lifecycle& lifecycle() {
    static Lifecycle state;
    return state;
}
}  // namespace

QString AppActivityState::toString() const {
    return QStringLiteral("AppActivityState(visible: %1, focused: %2)").arg(flag(visible), flag(focused));
}

AppActivityState AppActivityState::copyWith(std::optional<bool> nextVisible,
                                            std::optional<bool> nextFocused) const {
    return AppActivityState{nextVisible.value_or(visible), nextFocused.value_or(focused)};
}

bool AppActivityValue::set(AppActivityState next) {
    if (next == value()) return false;
    publish(next);
    return true;
}

AppActivityValue& AppActivity::current() {
    static AppActivityValue* value = new AppActivityValue();  // lives to the process end
    return *value;
}

void AppActivity::ensureListening() {
    Lifecycle& life = lifecycle();
    if (life.listener) return;
    try {
        if (auto now = life.source->current()) apply(*now);
        life.listener = life.source->listen([](LifecycleState state) { apply(state); });
    } catch (...) {
        // A source that fails leaves the listener missing; the next call tries again.
        life.listener.reset();
    }
}

void AppActivity::useLifecycle(LifecycleSource& source) {
    Lifecycle& life = lifecycle();
    life.listener.reset();
    life.source = &source;
}

bool AppActivity::listening() { return lifecycle().listener != nullptr; }

void AppActivity::windowShown() { _set(true, true); }
void AppActivity::windowHidden() { _set(false, false); }
void AppActivity::windowBlurred() { _set(false); }

void AppActivity::apply(LifecycleState state) {
    switch (state) {
        case LifecycleState::resumed:
            _set(true, true);
            return;
        case LifecycleState::inactive:
            _set(false, true);
            return;
        case LifecycleState::hidden:
        case LifecycleState::paused:
        case LifecycleState::detached:
            _set(false, false);
            return;
    }
}

bool AppActivity::_set(bool focused, std::optional<bool> visible) {
    AppActivityValue& value = current();
    return value.set(value.value().copyWith(visible, focused));
}

AppActivityNotifier::AppActivityNotifier() : Notifier<AppActivityState>(AppActivity::current().value()) {
    AppActivity::ensureListening();
    AppActivityValue* source = &AppActivity::current();
    follow_ =
        QObject::connect(source, &NotifierBase::changed, this, [this, source] { publish(source->state()); });
}

void AppActivityNotifier::dispose() {
    QObject::disconnect(follow_);
    Notifier<AppActivityState>::dispose();
}

ObjectProvider<AppActivityNotifier> appActivityProvider("appActivityProvider", [](ProviderRef& ref) {
    auto notifier = std::make_shared<AppActivityNotifier>();
    ref.notifyWhen(notifier.get(), &NotifierBase::changed);
    return notifier;
});

}  // namespace harlix
