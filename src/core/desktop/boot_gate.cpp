#include "core/desktop/boot_gate.h"

#include "core/desktop/app_boot.h"

namespace harlix {

BootView bootViewFor(const std::optional<Computed<bool>>& boot, bool onboardingClosed) {
    if (!boot) return BootView::splash;
    if (boot->ok() && *boot->value && !onboardingClosed) return BootView::onboarding;
    return BootView::dashboard;
}

BootGate::BootGate(ProviderContainer& container)
    : Notifier<BootView>(BootView::splash), container_(&container) {}

std::shared_ptr<BootGate> BootGate::create(ProviderContainer& container) {
    std::shared_ptr<BootGate> gate(new BootGate(container));
    QObject::connect(&container.entry(onboardingClosedProvider), &ProviderEntry::changed, gate.get(),
                     [g = gate.get()] { g->_update(); });
    gate->_awaitBoot();
    return gate;
}

void BootGate::onboardingDone() { container_->set(onboardingClosedProvider, true); }

QCoro::Task<void> BootGate::_awaitBoot() {
    // Weak: a gate dropped while the boot step runs is not kept for its answer.
    std::weak_ptr<BootGate> weak = weak_from_this();
    auto booting = container_->get(appBootProvider);
    Computed<bool> outcome = co_await booting;
    std::shared_ptr<BootGate> self = weak.lock();
    if (!self) co_return;
    boot_ = std::move(outcome);
    _update();
}

void BootGate::_update() {
    const BootView next = bootViewFor(boot_, container_->get(onboardingClosedProvider));
    if (next != *state()) publish(next);
}

ObjectProvider<BootGate> bootGateProvider("bootGateProvider",
                                          [](ProviderRef& ref) { return BootGate::create(ref.container()); });

}  // namespace harlix
