// The wizard's state over the real settings controller on a temporary store: the steps and their
// buttons, the taps that move between pages, the looks' setters in order, the one finish with and
// without the add request, a state gone before its write ends, and the notifications page.
#include "features/onboarding/onboarding_state.h"

#include "core/app_storage.h"
#include "core/async_result.h"
#include "features/connect/dashboard_requests.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace harlix {
namespace {

using onboarding::Look;

// Each test gets its own temporary store, settings controller and provider container. The stored
// page lives in the container and the finished flag in the settings, so a test can drop the state
// and still check what it left behind.
class OnboardingOnStore : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        storage = std::make_shared<AppStorage>();
        // The factory lambda holds its own shared pointer to this store. Clearing the storage
        // member therefore does not release the store while the controller still keeps the lambda,
        // which is why tests that reopen the store clear settings first.
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        test::await(settings->loaded());
    }
    // The state goes first, so settle() finds none and just runs the event loop for its short
    // pause, which gives writes still under way time to end before the temporary directory is
    // removed.
    void TearDown() override {
        state.reset();
        settle();
    }

    // The callbacks capture the fixture and record what they are given instead of acting on it:
    // modes keeps the picks in order and asked counts the requests to the platform.
    OnboardingParts parts() {
        OnboardingParts p;
        p.container = &container;
        p.settings = settings;
        p.changeMode = [this](ConnectionMode mode) { modes.push_back(mode); };
        p.requestNotifications = [this]() -> QCoro::Task<bool> {
            ++asked;
            // With a gate set, the request stays suspended until the test calls set() on it, so
            // the time while the platform answers can be inspected. Without one it is refused at
            // once.
            if (answer) co_return co_await *answer;
            co_return false;
        };
        return p;
    }
    // The new state is built before the assignment destroys the previous one, so a reference from
    // an earlier make() dangles after this call. The spy is replaced as well, and its count starts
    // at zero for the new state.
    OnboardingState& make() {
        state = std::make_unique<OnboardingState>(parts());
        dones = std::make_unique<QSignalSpy>(state.get(), &OnboardingState::done);
        return *state;
    }
    // Every write the state started has ended.
    void settle() {
        if (state) {
            EXPECT_TRUE(test::spinUntil([&] { return state->pendingWrites() == 0; }));
        }
        // The predicate never holds, so this runs the event loop for the full 50 ms and lets work
        // queued behind the last write be delivered. It is also the whole wait when there is no
        // state.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    // Reads the text back through the storage, not the controller's memory, so a test sees what
    // was really written. Call settle() first, since the state's writes end later than the call
    // that starts them.
    Json storedJson() {
        const auto text = test::await(storage->read(QString::fromLatin1(SettingsController::kStorageKey)));
        return parseJson(text.value_or(QString())).value_or(Json());
    }

    // The declaration order matters: the environment values are built from dir, and they are in
    // place before SetUp creates the storage. Destruction runs in reverse, so the directory
    // outlives the settings and the store.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    ProviderContainer container;
    std::unique_ptr<OnboardingState> state;
    std::unique_ptr<QSignalSpy> dones;
    std::vector<ConnectionMode> modes;
    // Points to a gate on the test's own stack and owns nothing. A test that sets it must clear it
    // before the gate goes out of scope.
    AsyncResult<bool>* answer = nullptr;
    int asked = 0;
};

TEST_F(OnboardingOnStore, EachStepShowsItsButtons) {
    struct Case {
        std::string name;
        bool ask;
        int page;
        const char* step;
        bool skip;
        const char* secondary;
        const char* primary;
    };
    // Without the notifications page there are five steps, indices 0 to 4, so a stored 9 is shown
    // as 4 (ready) and -3 as 0 (welcome). With it a sixth step enters at index 3, which moves mode
    // from 3 to 4 and ready from 4 to 5.
    const Case cases[] = {
        {"welcome starts alone", false, 0, "welcome", false, "", "onbStart"},
        {"language goes back or on", false, 1, "language", true, "onbBack", "onbNext"},
        {"theme goes back or on", false, 2, "theme", true, "onbBack", "onbNext"},
        {"mode follows theme without the notifications page", false, 3, "mode", true, "onbBack", "onbNext"},
        {"ready finishes either way", false, 4, "ready", false, "onbLater", "onbAdd"},
        {"a stored page past the end shows the last step", false, 9, "ready", false, "onbLater", "onbAdd"},
        {"a negative stored page shows the first", false, -3, "welcome", false, "", "onbStart"},
        {"notifications sit between theme and mode", true, 3, "notifications", true, "onbLater",
         "onbNotifAllow"},
        {"mode after the notifications page", true, 4, "mode", true, "onbBack", "onbNext"},
        {"six pages end on ready", true, 5, "ready", false, "onbLater", "onbAdd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.set(_onbAskNotificationsProvider, c.ask);
        container.set(_onbPageProvider, c.page);
        OnboardingState& s = make();
        EXPECT_EQ(s.stepName().toStdString(), c.step);
        EXPECT_EQ(s.stepNames().size(), c.ask ? 6 : 5);
        EXPECT_EQ(s.skipShown(), c.skip);
        EXPECT_EQ(s.secondaryKey().toStdString(), c.secondary);
        EXPECT_EQ(s.primaryKey().toStdString(), c.primary);
    }
}

TEST_F(OnboardingOnStore, TapsMoveThroughThePagesWithinTheList) {
    struct Case {
        std::string name;
        int from;
        std::vector<const char*> taps;
        const char* step;
        int stored;
    };
    // A tap counts only if the current step shows that key. Three onbNext after onbStart go 1, 2,
    // 3, 4, while on welcome the back, next, add and skip keys leave the page at 0. In the last
    // case a stored 7 is shown as ready, where onbLater finishes instead of moving, so 7 stays
    // stored: the range is applied when the page is read, not written back.
    const Case cases[] = {
        {"start goes to the language page", 0, {"onbStart"}, "language", 1},
        {"back on the language page returns to welcome", 1, {"onbBack"}, "welcome", 0},
        {"next walks to the last page", 0, {"onbStart", "onbNext", "onbNext", "onbNext"}, "ready", 4},
        {"a key the step does not show is ignored",
         0,
         {"onbBack", "onbNext", "onbAdd", "onbSkip"},
         "welcome",
         0},
        {"the notifications keys mean nothing without that page",
         2,
         {"onbNotifAllow", "onbLater"},
         "theme",
         2},
        {"a stored page past the end goes back from the last", 7, {"onbLater"}, "ready", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.set(_onbPageProvider, c.from);
        OnboardingState& s = make();
        for (const char* key : c.taps) s.tap(QString::fromLatin1(key));
        EXPECT_EQ(s.stepName().toStdString(), c.step);
        EXPECT_EQ(container.get(_onbPageProvider), c.stored);
        // The last case has started a finishing write, so each round drops its state and gives the
        // loop time before the next one begins.
        state.reset();
        settle();
    }
}

TEST_F(OnboardingOnStore, GoToHoldsTheIndexInRange) {
    OnboardingState& s = make();
    // A page change makes neither the pages nor their lists anew.
    QSignalSpy steps(&s, &OnboardingState::stepsChanged);
    QSignalSpy shown(&s, &OnboardingState::settingsChanged);
    QSignalSpy page(&s, &OnboardingState::pageChanged);
    s.goTo(42);
    EXPECT_EQ(container.get(_onbPageProvider), 4);
    s.goTo(-1);
    EXPECT_EQ(container.get(_onbPageProvider), 0);
    s.back();
    EXPECT_EQ(container.get(_onbPageProvider), 0);
    // The index changes twice, from 0 to 4 and back to 0, yet three signals are expected: back()
    // on the first page leaves 0 stored and still counts. A listener must not take the signal as
    // proof that the index differs.
    EXPECT_EQ(page.count(), 3);
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(shown.count(), 0);
    // Nor does a setting the pages do not show.
    test::await(settings->setAutoPing(!settings->state()->autoPing));
    // autoPing was flipped from its current value, so the settings did change and the silence
    // comes from the state's own filtering, not from a setter that had nothing to do.
    EXPECT_EQ(shown.count(), 0);
}

// The page index is kept in the container, not in the state. Start stores 1 and next stores 2, so
// a second state built after the first is gone opens on theme.
TEST_F(OnboardingOnStore, AStateMadeAgainResumesOnTheStoredPage) {
    make().tap(QStringLiteral("onbStart"));
    state->tap(QStringLiteral("onbNext"));
    state.reset();
    EXPECT_EQ(make().stepName(), QStringLiteral("theme"));
}

using LookRecord = std::tuple<ThemeMode, DarkPalette, AppAccent>;

TEST_F(OnboardingOnStore, LooksApplyTheirSettersInOrder) {
    struct Case {
        std::string name;
        LookRecord before;
        Look look;
        std::vector<LookRecord> published;  // one record per setter that changed something
    };
    const auto light = ThemeMode::light;
    const auto dark = ThemeMode::dark;
    // A setter that changes nothing publishes nothing, so the starting records are chosen to make
    // the expected steps visible. Dark blue from light, classic and amber gives three records:
    // dark mode, then the blue palette, then the blue accent. Light and dark never touch the
    // accent, and light leaves the palette alone too.
    const Case cases[] = {
        {"light only changes the mode",
         {dark, DarkPalette::blue, AppAccent::rose},
         Look::light,
         {{light, DarkPalette::blue, AppAccent::rose}}},
        {"dark sets the mode, then the classic palette, and keeps the accent",
         {light, DarkPalette::blue, AppAccent::blue},
         Look::dark,
         {{dark, DarkPalette::blue, AppAccent::blue}, {dark, DarkPalette::classic, AppAccent::blue}}},
        {"dark blue: mode, palette, then the blue accent",
         {light, DarkPalette::classic, AppAccent::amber},
         Look::darkBlue,
         {{dark, DarkPalette::classic, AppAccent::amber},
          {dark, DarkPalette::blue, AppAccent::amber},
          {dark, DarkPalette::blue, AppAccent::blue}}},
        {"night violet: mode, palette, then violet",
         {light, DarkPalette::classic, AppAccent::cyan},
         Look::darkSeller,
         {{dark, DarkPalette::classic, AppAccent::cyan},
          {dark, DarkPalette::seller, AppAccent::cyan},
          {dark, DarkPalette::seller, AppAccent::violet}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values are awaited before the listener is connected, so their own change
        // signals cannot end up in seen.
        test::await(settings->setThemeMode(std::get<0>(c.before)));
        test::await(settings->setDarkPalette(std::get<1>(c.before)));
        test::await(settings->setAccent(std::get<2>(c.before)));
        OnboardingState& s = make();
        std::vector<LookRecord> seen;
        auto wire = QObject::connect(settings.get(), &NotifierBase::changed, [&] {
            const auto& now = *settings->state();
            seen.emplace_back(now.themeMode, now.darkPalette, now.accent);
        });
        s.pickLook(onboarding::memberName(c.look));
        // The controller outlives the round while the lambda refers to this round's seen, so the
        // connection must end here. Nothing has run the event loop since pickLook, which means the
        // records have to be published within that call.
        QObject::disconnect(wire);
        EXPECT_EQ(seen, c.published);
        EXPECT_EQ(s.lookName(), onboarding::memberName(c.look));
        // The published state changes at once but the write ends later, so the stored text is read
        // after the wait.
        settle();
        const Json stored = storedJson();
        EXPECT_EQ(stored.value("darkPalette", ""), memberName(std::get<1>(c.published.back())).toStdString());
        EXPECT_EQ(stored.value("accent", ""), memberName(std::get<2>(c.published.back())).toStdString());
    }
}

// Dark blue sets the blue accent, and dark then changes the palette to classic without restoring
// the earlier accent. A later accent pick is free of the look.
TEST_F(OnboardingOnStore, DarkAfterDarkBlueKeepsTheBlueAccent) {
    OnboardingState& s = make();
    s.pickLook(QStringLiteral("darkBlue"));
    s.pickLook(QStringLiteral("dark"));
    EXPECT_EQ(settings->state()->accent, AppAccent::blue);
    EXPECT_EQ(settings->state()->darkPalette, DarkPalette::classic);
    s.pickAccent(2);
    EXPECT_EQ(settings->state()->accent, AppAccent::rose);
    EXPECT_EQ(s.accentIndex(), 2);
    // An unknown look name and an accent index past the list are ignored, so rose from index 2
    // stays.
    s.pickLook(QStringLiteral("sepia"));
    s.pickAccent(9);
    EXPECT_EQ(settings->state()->accent, AppAccent::rose);
}

TEST_F(OnboardingOnStore, FinishingMarksOnboardingDoneAndAnnouncesItOnce) {
    struct Case {
        std::string name;
        int page;
        std::vector<const char*> taps;
        bool openAdd;
    };
    // The first tap that counts decides the outcome, and taps during the running finish change
    // nothing. In the last case add comes first, so the request for the add sheet survives the
    // onbSkip after it.
    const Case cases[] = {
        {"skip on the language page", 1, {"onbSkip", "onbSkip"}, false},
        {"not now on the last page", 4, {"onbLater", "onbLater", "onbAdd"}, false},
        {"add on the last page asks for the add sheet", 4, {"onbAdd", "onbAdd", "onbLater"}, true},
        {"skip then add while the first finish runs", 4, {"onbAdd", "onbSkip"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.set(openAddSheetOnHomeProvider, false);
        // A fresh, not yet done record each round.
        settings = nullptr;
        // The controller has just been released, and with it the store pointer in its factory, so
        // this drops the old store before a new one opens the same place.
        storage.reset();
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        // The false must be written out before the controller loads, because a record without this
        // key reads as onboarding already done and the wizard would not be needed.
        test::await(store->write(QString::fromLatin1(SettingsController::kStorageKey),
                                 QStringLiteral("{\"onboardingDone\":false}")));
        settings = SettingsController::create([store] { return store; });
        test::await(settings->loaded());
        ASSERT_TRUE(settings->needsOnboarding());
        container.set(_onbPageProvider, c.page);
        OnboardingState& s = make();
        for (const char* key : c.taps) s.tap(QString::fromLatin1(key));
        // No event loop has run since the taps, so finished() turns true at once while done still
        // waits for the write. settle() must then run before the state is reset, or the signal
        // would have no sender left.
        EXPECT_TRUE(s.finished());
        EXPECT_EQ(dones->count(), 0) << "announced before the write ended";
        settle();
        EXPECT_EQ(dones->count(), 1);
        EXPECT_EQ(container.get(openAddSheetOnHomeProvider), c.openAdd);
        EXPECT_TRUE(storedJson().value("onboardingDone", false));
        state.reset();
    }
}

TEST_F(OnboardingOnStore, AStateGoneBeforeTheWriteEndsAnnouncesNothingAndOnboardingIsStillDone) {
    test::await(storage->write(QString::fromLatin1(SettingsController::kStorageKey),
                               QStringLiteral("{\"onboardingDone\":false}")));
    settings = nullptr;
    storage.reset();
    auto store = std::make_shared<AppStorage>();
    storage = store;
    settings = SettingsController::create([store] { return store; });
    test::await(settings->loaded());
    int announced = 0;
    {
        // The inner block destroys the state with its write still under way. Welcome shows no
        // skip, so the tap on onbStart is needed before onbSkip counts.
        OnboardingState gone(parts());
        QObject::connect(&gone, &OnboardingState::done, [&] { ++announced; });
        gone.tap(QStringLiteral("onbStart"));
        gone.tap(QStringLiteral("onbSkip"));
    }
    // There is no state left to ask for pending writes, so a fixed wait gives the write time to
    // end and a wrong announcement time to show up.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(settings->needsOnboarding());
    EXPECT_TRUE(storedJson().value("onboardingDone", false));
}

TEST_F(OnboardingOnStore, AllowMovesOnOnceThePlatformHasAnsweredWhateverTheAnswer) {
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        AsyncResult<bool> gate;
        answer = &gate;
        asked = 0;
        container.set(_onbAskNotificationsProvider, true);
        container.set(_onbPageProvider, 3);
        OnboardingState& s = make();
        ASSERT_EQ(s.stepName(), QStringLiteral("notifications"));
        s.tap(QStringLiteral("onbNotifAllow"));
        s.tap(QStringLiteral("onbNotifAllow"));
        EXPECT_EQ(asked, 1) << "a second tap while the platform answers asks again";
        EXPECT_EQ(s.stepName(), QStringLiteral("notifications"));
        // The step is checked on the very next line without running the event loop, so set() has
        // to resume the waiting request directly. Page 3 then becomes 4, mode, for a grant and a
        // refusal alike.
        gate.set(granted);
        EXPECT_EQ(s.stepName(), QStringLiteral("mode"));
        answer = nullptr;
    }
    // Later skips the request.
    container.set(_onbPageProvider, 3);
    asked = 0;
    make().tap(QStringLiteral("onbLater"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(state->stepName(), QStringLiteral("mode"));
}

TEST_F(OnboardingOnStore, AStateGoneWhileThePlatformAnswersMovesNothing) {
    AsyncResult<bool> gate;
    answer = &gate;
    container.set(_onbAskNotificationsProvider, true);
    container.set(_onbPageProvider, 3);
    make().tap(QStringLiteral("onbNotifAllow"));
    // The state goes while its request is suspended on the gate. The later answer resumes a
    // request whose state no longer exists, and the page still stored as 3 shows that it moved
    // nothing.
    state.reset();
    gate.set(true);
    EXPECT_EQ(container.get(_onbPageProvider), 3);
    answer = nullptr;
}

TEST_F(OnboardingOnStore, ALanguagePickedSpeaksAtOnceAndIsStored) {
    struct Case {
        std::string name;
        const char* value;
        const char* language;
        bool rightToLeft;
        const char* systemLabel;
    };
    const Case cases[] = {
        {"Persian reads right to left", "fa", "fa", true, "خودکار (سیستم)"},
        {"German", "de", "de", false, nullptr},
        {"English", "en", "en", false, "Automatic (system)"},
        {"an unknown value changes nothing", "xx", "en", false, "Automatic (system)"},
    };
    // One state serves all the cases, so their order matters: the unknown value is expected to
    // leave the English picked just before it.
    OnboardingState& s = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(&s, &OnboardingState::settingsChanged);
        s.pickLanguage(QString::fromLatin1(c.value));
        EXPECT_EQ(s.languageName().toStdString(), c.language);
        EXPECT_EQ(s.rightToLeft(), c.rightToLeft);
        // A value that was accepted equals the resulting language and must signal once. For xx the
        // language stays en, the two differ, and no signal is expected.
        EXPECT_EQ(changed.count(), std::string(c.value) == c.language ? 1 : 0);
        const QVariantList rows = s.languages();
        ASSERT_EQ(rows.size(), 7);
        int checked = 0;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            if (m.value("selected").toBool()) {
                ++checked;
                EXPECT_EQ(m.value("value").toString().toStdString(), c.language);
            }
        }
        EXPECT_EQ(checked, 1);
        if (c.systemLabel) {
            EXPECT_EQ(rows[0].toMap().value("label").toString().toStdString(), c.systemLabel);
        }
        // A language is listed by its own name, so this row reads the same whichever language was
        // picked, unlike the system row, whose label is translated.
        EXPECT_EQ(rows[3].toMap().value("label").toString(), QStringLiteral("Русский"));
        settle();
        EXPECT_EQ(storedJson().value("language", ""), c.language);
    }
}

// Picks are handed to the changeMode callback in the order they were made. An unknown name is
// dropped before the callback, so two of the three calls arrive.
TEST_F(OnboardingOnStore, TheModePageHandsItsPickToTheOneModeChange) {
    OnboardingState& s = make();
    s.pickMode(QStringLiteral("proxy"));
    s.pickMode(QStringLiteral("sideways"));
    s.pickMode(QStringLiteral("tun"));
    EXPECT_EQ(modes, (std::vector<ConnectionMode>{ConnectionMode::proxy, ConnectionMode::tun}));
}

}  // namespace
}  // namespace harlix
