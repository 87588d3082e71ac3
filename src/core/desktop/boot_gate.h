#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/state/notifier.h"

namespace harlix {

// What the boot gate shows:
//   splash      the boot step is still running;
//   onboarding  the boot step asked for the wizard and it has not finished in this run;
//   dashboard   the boot step did not ask for the wizard, the wizard finished, or the step failed.
// Splash -> onboarding -> dashboard, or splash -> dashboard; never back.
enum class BootView { splash, onboarding, dashboard };

// The view for the boot step's outcome (none while it runs) and the wizard's closing.
BootView bootViewFor(const std::optional<Computed<bool>>& boot, bool onboardingClosed);

// The gate's state over one container: the boot step's outcome, awaited once, and
// onboardingClosedProvider, followed. Publishes on each change of view.
class BootGate final : public Notifier<BootView>, public std::enable_shared_from_this<BootGate> {
public:
    // Starts the boot step (or joins the one running). The container outlives the gate.
    static std::shared_ptr<BootGate> create(ProviderContainer& container);

    BootView view() const { return *state(); }
    // The wizard's completion callback: the gate moves on to the dashboard.
    void onboardingDone();

private:
    explicit BootGate(ProviderContainer& container);
    QCoro::Task<void> _awaitBoot();
    void _update();

    ProviderContainer* container_;
    std::optional<Computed<bool>> boot_;
};

// The container's one gate.
extern ObjectProvider<BootGate> bootGateProvider;

}  // namespace harlix
