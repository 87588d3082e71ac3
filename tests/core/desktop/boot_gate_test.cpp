/*
 * Tests which of three views is shown while and after the app boots. The table checks the plain
 * function from boot outcome and wizard flag to view. The fixture then puts a boot step that waits
 * for the test's answer under the real gate, so each test chooses whether the gate is made before
 * or after that answer. It also counts the boot's runs, as a gate must share the container's one
 * boot and not start another.
 */
#include "core/desktop/boot_gate.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/async_result.h"
#include "core/desktop/app_boot.h"
#include "support/qt_app.h"

namespace harlix {
namespace {

// The switch has no default, so a compiler that warns about unhandled values points here when a
// view is added.
const char* nameOf(BootView v) {
    switch (v) {
        case BootView::splash:
            return "splash";
        case BootView::onboarding:
            return "onboarding";
        case BootView::dashboard:
            return "dashboard";
    }
    return "?";
}

TEST(BootGate, TheViewForEachOutcome) {
    struct Case {
        const char* name;
        // No value means that the boot is still running; a failed boot does have a value, one that
        // carries an error.
        std::optional<Computed<bool>> boot;
        bool closed;
        BootView view;
    };
    const Case cases[] = {
        {"running", std::nullopt, false, BootView::splash},
        {"running, wizard closed (cannot happen) still waits", std::nullopt, true, BootView::splash},
        {"wizard asked for", Computed<bool>{true, {}}, false, BootView::onboarding},
        {"wizard closed in this run", Computed<bool>{true, {}}, true, BootView::dashboard},
        {"no wizard", Computed<bool>{false, {}}, false, BootView::dashboard},
        {"failed", Computed<bool>::failed("boom"), false, BootView::dashboard},
        {"failed, closed", Computed<bool>::failed("boom"), true, BootView::dashboard},
    };
    for (const Case& c : cases) EXPECT_STREQ(nameOf(bootViewFor(c.boot, c.closed)), nameOf(c.view)) << c.name;
}

// A container whose boot step answers when the test says.
class GateOverBoot : public ::testing::Test {
protected:
    GateOverBoot() {
        test::qtApp();
        container.override(appBootProvider, [this](ProviderRef) -> QCoro::Task<Computed<bool>> {
            ++runs;
            const Computed<bool>& outcome = co_await answer;
            Computed<bool> copy = outcome;
            co_return copy;
        });
    }
    // A boot still waiting gets an answer here, while all members exist, so its coroutine can run
    // to its end.
    ~GateOverBoot() override {
        if (!answer.isSet()) answer.set(Computed<bool>::failed("test over"));
    }

    // The provider's lambda uses this and the counter, so both stand before the container and
    // outlive it.
    AsyncResult<Computed<bool>> answer;
    int runs = 0;
    ProviderContainer container;
};

TEST_F(GateOverBoot, SplashThenWizardThenDashboard) {
    std::shared_ptr<BootGate> gate = container.get(bootGateProvider);
    std::vector<const char*> seen;
    // The gate is also the context object of the connection, so the connection ends with it.
    QObject::connect(gate.get(), &NotifierBase::changed, gate.get(),
                     [&] { seen.push_back(nameOf(gate->view())); });
    EXPECT_STREQ(nameOf(gate->view()), "splash");
    answer.set(Computed<bool>{true, {}});
    EXPECT_STREQ(nameOf(gate->view()), "onboarding");
    gate->onboardingDone();
    EXPECT_TRUE(container.get(onboardingClosedProvider));
    EXPECT_EQ(seen, (std::vector<const char*>{"onboarding", "dashboard"}));
    // Done twice is still the dashboard, announced once.
    gate->onboardingDone();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(runs, 1);
}

TEST_F(GateOverBoot, AFailedBootShowsTheDashboard) {
    std::shared_ptr<BootGate> gate = container.get(bootGateProvider);
    answer.set(Computed<bool>::failed("settings exploded"));
    EXPECT_STREQ(nameOf(gate->view()), "dashboard");
}

TEST_F(GateOverBoot, AGateMadeAfterTheBootTakesItsAnswerAtOnce) {
    auto first = container.get(appBootProvider);
    answer.set(Computed<bool>{false, {}});
    EXPECT_STREQ(nameOf(container.get(bootGateProvider)->view()), "dashboard");
    EXPECT_EQ(runs, 1);
    (void)first;
}

TEST_F(GateOverBoot, AGateDroppedBeforeTheAnswerIsNotKept) {
    // The returned pointer is a temporary that goes at the end of this statement. The gate is gone
    // at once only if its wait for the boot holds no owning pointer to it.
    std::weak_ptr<BootGate> weak = BootGate::create(container);
    EXPECT_TRUE(weak.expired());
    answer.set(Computed<bool>{true, {}});
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace harlix
