/*
 * Tests the start-up sequence twice: as a bare function over scripted parts, and as a provider
 * over real settings, endpoint manager and links channel. The scripted parts write each step into
 * one list, so the tests compare the order of calls as well as the outcome, which is whether the
 * wizard is shown. A failing part adds a report and the sequence goes on. The tests on a real
 * store run it in a temporary folder, and some open a second container over the same folder to see
 * what the next start reads.
 */
#include "core/desktop/app_boot.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_storage.h"
#include "core/async_result.h"
#include "core/builtin_values.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/providers/providers.h"
#include "core/win_store.h"
#include "features/links/link_intake_provider.h"
#include "features/settings/settings_providers.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

// Parts that note each step as it runs and fail where a case says.
struct Script {
    bool needs = false;
    bool tv = false;
    bool loadFails = false;
    bool endpointsFail = false;
    bool rememberFails = false;
    // Holds the names of the parts in the order they ran; the reports are kept apart, so a report
    // never shifts the order.
    std::vector<std::string> steps;
    std::vector<QString> reports;

    // The lambdas hold a pointer to this Script, so it must outlive the boot that uses them.
    // Copies of the returned parts still write into the same lists.
    AppBootParts parts() {
        AppBootParts p;
        // No value means success and a text is the reason of the failure. The step is noted before
        // the outcome is chosen, so a failed load still appears in the list.
        p.loadSettings = [this]() -> QCoro::Task<std::optional<QString>> {
            steps.push_back("load");
            co_return loadFails ? std::optional<QString>(QStringLiteral("store unreadable")) : std::nullopt;
        };
        p.isTv = [this] {
            steps.push_back("tv");
            return tv;
        };
        p.needsOnboarding = [this] {
            steps.push_back("needs");
            return needs;
        };
        // Here true means stored, unlike the load and the endpoints, whose failure is a text.
        p.setOnboardingDone = [this]() -> QCoro::Task<bool> {
            steps.push_back("remember");
            co_return !rememberFails;
        };
        p.initializeEndpoints = [this]() -> QCoro::Task<std::optional<QString>> {
            steps.push_back("endpoints");
            co_return endpointsFail ? std::optional<QString>(QStringLiteral("no pool")) : std::nullopt;
        };
        p.stashEarly = [this] { steps.push_back("stash"); };
        p.report = [this](const QString& text) { reports.push_back(text); };
        return p;
    }
};

TEST(AppBoot, TheStepsRunInOrderAndFailuresAreOnlyReported) {
    struct Case {
        const char* name;
        bool needs, tv, loadFails, endpointsFail, rememberFails;
        bool showWizard;
        std::vector<std::string> steps;
        // Only the beginnings are compared, as a reason may follow: a failed endpoint start is
        // reported with ": no pool" at its end.
        std::vector<std::string> reportsStartWith;
    };
    // The lists differ after "needs". The early links are stashed only when the wizard will be
    // shown, and the skip is remembered only when a TV still needed onboarding.
    const std::vector<std::string> desktopFirst = {"load", "tv", "needs", "endpoints", "stash"};
    const std::vector<std::string> plain = {"load", "tv", "needs", "endpoints"};
    const std::vector<std::string> tvFirst = {"load", "tv", "needs", "remember", "endpoints"};
    const Case cases[] = {
        {"first start on a desktop shows the wizard",
         true,
         false,
         false,
         false,
         false,
         true,
         desktopFirst,
         {}},
        {"finished onboarding goes to the dashboard", false, false, false, false, false, false, plain, {}},
        {"a TV skips the wizard and remembers it", true, true, false, false, false, false, tvFirst, {}},
        {"a TV that finished onboarding stores nothing", false, true, false, false, false, false, plain, {}},
        {"a failing settings load is ignored",
         true,
         false,
         true,
         false,
         false,
         true,
         desktopFirst,
         {"settings did not load"}},
        {"a failing endpoint start is ignored",
         false,
         false,
         false,
         true,
         false,
         false,
         plain,
         {"endpoint manager did not start: no pool"}},
        {"both failing still ask for the wizard",
         true,
         false,
         true,
         true,
         false,
         true,
         desktopFirst,
         {"settings did not load", "endpoint manager did not start"}},
        {"a TV whose skip is not stored goes on",
         true,
         true,
         false,
         false,
         true,
         false,
         tvFirst,
         {"a TV's skipped onboarding was not stored"}},
    };
    for (const Case& c : cases) {
        Script s;
        s.needs = c.needs;
        s.tv = c.tv;
        s.loadFails = c.loadFails;
        s.endpointsFail = c.endpointsFail;
        s.rememberFails = c.rememberFails;
        // The expected answer is true just where onboarding is needed and the device is no TV. The
        // three failure flags never change it.
        EXPECT_EQ(test::await(runAppBoot(s.parts())), c.showWizard) << c.name;
        EXPECT_EQ(s.steps, c.steps) << c.name;
        // This check has to stop the test, since the loop below uses the index of a report to read
        // the expected list.
        ASSERT_EQ(s.reports.size(), c.reportsStartWith.size()) << c.name;
        for (std::size_t i = 0; i < s.reports.size(); ++i)
            EXPECT_TRUE(s.reports[i].startsWith(QString::fromStdString(c.reportsStartWith[i])))
                << c.name << ": " << s.reports[i].toStdString();
    }
}

// The wizard decision is read only once the load has completed, and the links are stashed only
// once the endpoint manager has started.
TEST(AppBoot, WaitsForTheLoadAndTheEndpointsBeforeGoingOn) {
    Script s;
    s.needs = true;
    AsyncResult<bool> loaded;
    AsyncResult<bool> started;
    AppBootParts parts = s.parts();
    // The step is noted after the wait, so in this test "load" marks the end of the loading, not
    // its beginning. The endpoints part below does the same.
    parts.loadSettings = [&]() -> QCoro::Task<std::optional<QString>> {
        co_await loaded;
        s.steps.push_back("load");
        co_return std::nullopt;
    };
    parts.initializeEndpoints = [&]() -> QCoro::Task<std::optional<QString>> {
        co_await started;
        s.steps.push_back("endpoints");
        co_return std::nullopt;
    };
    test::qtApp();
    std::optional<bool> result;
    // A coroutine made from a lambda reaches its captures through the lambda object, so that
    // object is kept in a variable until the task has ended.
    auto run = [&]() -> QCoro::Task<void> {
        auto booting = runAppBoot(parts);
        result = co_await booting;
    };
    auto task = run();
    // The task runs at once up to its first wait, so the boot is already under way here and held
    // by the load.
    EXPECT_TRUE(s.steps.empty());
    // Setting the result resumes the waiting boot inside this call. That is why the steps can be
    // compared on the next line without running the event loop.
    loaded.set(true);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"load", "tv", "needs"}));
    EXPECT_FALSE(result);
    started.set(true);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"load", "tv", "needs", "endpoints", "stash"}));
    EXPECT_EQ(result, true);
    test::await(std::move(task));
}

// The provider over the app's own settings, endpoint manager and links channel, on a store in a
// temporary folder; the built-in backend addresses answer nowhere, so the start-up check ends fast.
class AppBootOnStore : public ::testing::Test {
protected:
    AppBootOnStore() { test::qtApp(); }

    // Call this before anything in the container is read. Only the built-in values are replaced;
    // the settings, the store and the endpoint manager stay the app's own.
    void prepare(ProviderContainer& c) {
        const Json builtin = {{"defaultBackendOrigin", "https://127.0.0.1:1"},
                              {"frontOrigin", "https://127.0.0.1:2"},
                              {"frontIp", "127.0.0.1"},
                              {"bootstrapSources", {"https://127.0.0.1:3/endpoints.json"}},
                              {"dohResolvers", {"127.0.0.1"}}};
        c.override(builtinValuesProvider,
                   [builtin](ProviderRef&) { return std::make_shared<const BuiltinValues>(builtin); });
    }
    // The boot's answer comes before all background work is over. Waiting for the start-up check
    // and for the store keeps that work from running on into the end of the test or into the next
    // container. The store pointer can be null, hence the check.
    Computed<bool> boot(ProviderContainer& c) {
        Computed<bool> outcome = test::await(c.get(appBootProvider));
        test::await(c.get(endpointManagerProvider)->startupCheckDone());
        if (WinStore* store = c.get(appStorageProvider)->store()) test::await(store->settled());
        return outcome;
    }

    // Declared before the three variables because their values are built from its path; it is also
    // removed after them.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

TEST_F(AppBootOnStore, AFirstStartShowsTheWizardAndHoldsEarlyLinks) {
    ProviderContainer c;
    prepare(c);
    // Without this check a handler that was there from the start would make the later one pass
    // without any stash.
    ASSERT_FALSE(c.get(linksChannelProvider)->hasAppHandler());
    const Computed<bool> outcome = boot(c);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(*outcome.value);
    EXPECT_TRUE(c.get(linksChannelProvider)->hasAppHandler());  // the stash takes links in
    EXPECT_FALSE(c.get(settingsProvider)->state()->onboardingDone);
}

TEST_F(AppBootOnStore, RunsOncePerContainer) {
    ProviderContainer c;
    prepare(c);
    const Computed<bool> first = boot(c);
    ASSERT_TRUE(first.ok());
    // The stored answer changes; the container's boot result does not.
    test::await(c.get(settingsProvider)->setOnboardingDone());
    const Computed<bool> again = boot(c);
    // A second run would give false, as onboarding is done by now; the same value shows that the
    // first result was kept.
    EXPECT_EQ(again.value, first.value);
}

TEST_F(AppBootOnStore, FinishedOnboardingGoesToTheDashboardNextStart) {
    {
        // The inner block ends the first container before the second one opens the same folder, so
        // the answer below must have come through the disk.
        ProviderContainer c;
        prepare(c);
        test::await(c.get(settingsProvider)->loaded());
        ASSERT_TRUE(test::await(c.get(settingsProvider)->setOnboardingDone()));
        if (WinStore* store = c.get(appStorageProvider)->store()) test::await(store->settled());
    }
    ProviderContainer c;
    prepare(c);
    const Computed<bool> outcome = boot(c);
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(*outcome.value);
    EXPECT_FALSE(c.get(linksChannelProvider)->hasAppHandler());
}

TEST_F(AppBootOnStore, ATvStoresThatOnboardingIsDone) {
    {
        ProviderContainer c;
        prepare(c);
        c.override(deviceIsTvProvider, [](ProviderRef&) { return true; });
        const Computed<bool> outcome = boot(c);
        ASSERT_TRUE(outcome.ok());
        EXPECT_FALSE(*outcome.value);
        EXPECT_TRUE(c.get(settingsProvider)->state()->onboardingDone);
    }
    ProviderContainer c;
    // This container has no TV override, so only the flag stored by the first start can make
    // needsOnboarding() false.
    prepare(c);
    test::await(c.get(settingsProvider)->loaded());
    EXPECT_FALSE(c.get(settingsProvider)->needsOnboarding());
}

}  // namespace
}  // namespace harlix
