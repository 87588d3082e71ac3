#include "core/state/app_activity.h"

#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace harlix {
namespace {

// A lifecycle the test drives: reports `now`, and fails to listen while `refuse` is set.
class StandInLifecycle final : public LifecycleSource {
public:
    std::optional<LifecycleState> now;
    bool refuse = false;
    bool throwOnListen = false;
    int listens = 0;
    std::function<void(LifecycleState)> onChange;

    std::optional<LifecycleState> current() const override { return now; }
    std::unique_ptr<QObject> listen(std::function<void(LifecycleState)> callback) override {
        ++listens;
        if (throwOnListen) throw std::runtime_error("no toolkit");
        if (refuse) return nullptr;
        onChange = std::move(callback);
        return std::make_unique<QObject>();
    }
    void change(LifecycleState state) {
        now = state;
        if (onChange) onChange(state);
    }
};

class AppActivityTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        AppActivity::useLifecycle(lifecycle);
        AppActivity::_set(true, true);
    }
    void TearDown() override { AppActivity::useLifecycle(toolkitLifecycle()); }

    StandInLifecycle lifecycle;
};

// Runs first in a fresh process: nothing has changed the value yet.
TEST(AppActivityStart, VisibleAndFocusedBeforeAnyEvent) {
    EXPECT_EQ(AppActivity::current().value(), (AppActivityState{true, true}));
}

struct EventCase {
    const char* name;
    std::vector<std::string> events;
    AppActivityState expected;
    int notifications;
};

void play(const std::string& event) {
    if (event == "shown") AppActivity::windowShown();
    if (event == "hidden") AppActivity::windowHidden();
    if (event == "blurred") AppActivity::windowBlurred();
    if (event.rfind("life:", 0) == 0)
        AppActivity::apply(*lifecycleStateFromName(QString::fromStdString(event.substr(5))));
}

TEST_F(AppActivityTest, WindowAndLifecycleEventsSetVisibilityAndFocus) {
    const EventCase cases[] = {
        {"minimise hides and unfocuses", {"hidden"}, {false, false}, 1},
        {"restore after minimise shows and focuses", {"hidden", "shown"}, {true, true}, 2},
        {"another app takes focus: still visible", {"blurred"}, {true, false}, 1},
        {"blur while hidden keeps it hidden", {"hidden", "blurred"}, {false, false}, 1},
        {"lifecycle inactive: visible, unfocused", {"life:inactive"}, {true, false}, 1},
        {"lifecycle hidden", {"life:hidden"}, {false, false}, 1},
        {"lifecycle paused", {"life:paused"}, {false, false}, 1},
        {"lifecycle detached", {"life:detached"}, {false, false}, 1},
        {"lifecycle resumed after paused", {"life:paused", "life:resumed"}, {true, true}, 2},
        {"repeated focus events tell nobody", {"shown", "shown", "life:resumed"}, {true, true}, 0},
        {"repeated blurs tell once", {"blurred", "blurred", "life:inactive"}, {true, false}, 1},
    };
    for (const EventCase& c : cases) {
        AppActivity::_set(true, true);
        int heard = 0;
        QObject listener;
        QObject::connect(&AppActivity::current(), &NotifierBase::changed, &listener, [&heard] { ++heard; });
        for (const std::string& e : c.events) play(e);
        EXPECT_EQ(AppActivity::current().value(), c.expected) << c.name;
        EXPECT_EQ(heard, c.notifications) << c.name;
    }
}

TEST(AppActivityState, TextFormAndCopy) {
    EXPECT_EQ(AppActivityState({true, false}).toString(), "AppActivityState(visible: true, focused: false)");
    const AppActivityState s{true, true};
    EXPECT_EQ(s.copyWith(false, std::nullopt), (AppActivityState{false, true}));
    EXPECT_EQ(s.copyWith(std::nullopt, false), (AppActivityState{true, false}));
    EXPECT_EQ(s.copyWith(std::nullopt, std::nullopt), s);
}

TEST_F(AppActivityTest, ListeningAppliesTheReportedStateThenFollowsChangesOnce) {
    lifecycle.now = LifecycleState::inactive;
    AppActivity::ensureListening();
    EXPECT_TRUE(AppActivity::listening());
    EXPECT_EQ(AppActivity::current().value(), (AppActivityState{true, false}));
    lifecycle.change(LifecycleState::paused);
    EXPECT_EQ(AppActivity::current().value(), (AppActivityState{false, false}));
    AppActivity::ensureListening();
    EXPECT_EQ(lifecycle.listens, 1) << "installed once";
}

TEST_F(AppActivityTest, AFailedListenLeavesItMissingAndALaterCallTriesAgain) {
    lifecycle.refuse = true;
    AppActivity::ensureListening();
    EXPECT_FALSE(AppActivity::listening());
    lifecycle.refuse = false;
    lifecycle.throwOnListen = true;
    AppActivity::ensureListening();
    EXPECT_FALSE(AppActivity::listening()) << "a throw is swallowed";
    lifecycle.throwOnListen = false;
    AppActivity::ensureListening();
    EXPECT_TRUE(AppActivity::listening());
    EXPECT_EQ(lifecycle.listens, 3);
}

TEST_F(AppActivityTest, TheToolkitHasNoStateWithoutAGuiApplication) {
    EXPECT_FALSE(toolkitLifecycle().current().has_value());
    EXPECT_EQ(toolkitLifecycle().listen([](LifecycleState) {}), nullptr);
    AppActivity::useLifecycle(toolkitLifecycle());
    AppActivity::ensureListening();
    EXPECT_FALSE(AppActivity::listening());
}

TEST_F(AppActivityTest, TheNotifierMirrorsTheValueUntilDisposed) {
    auto notifier = std::make_shared<AppActivityNotifier>();
    EXPECT_TRUE(AppActivity::listening()) << "a new notifier makes sure the lifecycle is heard";
    EXPECT_EQ(*notifier->state(), (AppActivityState{true, true}));
    int heard = 0;
    QObject::connect(notifier.get(), &NotifierBase::changed, [&heard] { ++heard; });
    AppActivity::windowBlurred();
    EXPECT_EQ(*notifier->state(), (AppActivityState{true, false}));
    AppActivity::windowBlurred();
    EXPECT_EQ(heard, 1);
    notifier->dispose();
    AppActivity::windowHidden();
    EXPECT_EQ(*notifier->state(), (AppActivityState{true, false})) << "a disposed notifier no longer follows";
    EXPECT_EQ(heard, 1);
}

TEST_F(AppActivityTest, TheProviderBuildsOneNotifierPerContainerAndTellsItsWatchers) {
    ProviderContainer container;
    auto first = container.get(appActivityProvider);
    EXPECT_EQ(first, container.get(appActivityProvider));
    ProviderContainer other;
    EXPECT_NE(first, other.get(appActivityProvider));
    int changed = 0;
    QObject::connect(&container.entry(appActivityProvider), &ProviderEntry::changed,
                     [&changed] { ++changed; });
    AppActivity::windowHidden();
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(first->state()->visible);
}

}  // namespace
}  // namespace harlix
