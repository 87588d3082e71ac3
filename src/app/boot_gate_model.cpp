/*
 * Turns the container's boot gate into a value and a signal that QML can bind to, reading the gate
 * afresh on each call so that no copy here can go stale.
 */
#include "app/boot_gate_model.h"

#include "core/providers/app_scope.h"

namespace harlix {

BootGateModel::BootGateModel(ProviderContainer* container, QObject* parent) : QObject(parent) {
    if (!container) {
        qWarning("Harlix.App: the boot gate has no container (AppScope::set before loading it)");
        return;
    }
    gate_ = container->get(bootGateProvider);
    connect(gate_.get(), &NotifierBase::changed, this, &BootGateModel::viewChanged);
}

BootGateModel* BootGateModel::create(QQmlEngine*, QJSEngine*) {
    return new BootGateModel(AppScope::container());
}

BootGateModel::View BootGateModel::view() const {
    if (!gate_) return Splash;
    switch (gate_->view()) {
        case BootView::splash:
            return Splash;
        case BootView::onboarding:
            return Onboarding;
        case BootView::dashboard:
            return Dashboard;
    }
    // The switch has no default case, so a compiler can warn of an unhandled view; this return
    // covers a value outside the enumerators.
    return Splash;
}

void BootGateModel::onboardingDone() {
    if (gate_) gate_->onboardingDone();
}

}  // namespace harlix
