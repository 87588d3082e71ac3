/*
 * Opens the add sheet through ConnectScreenState with a fake sheet behind it, and checks both what
 * the sheet was asked for and what the screen does once it closes. The fake changes the test's own
 * subscription list, imported count and live set while it is open, and the screen reads them back
 * through callbacks. Comparing the values before and after is what decides the tab, the measuring
 * and the refresh.
 */
#include "features/vpn/connect/connect_screen_state_fixture.h"

#include "core/providers/provider_container.h"
#include "features/connect/dashboard_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace harlix {
namespace {

using test::group;
using test::lists;
using test::row;
using Tab = ConnectScreenState::Tab;

// What the sheet did while open: the subscriptions and imported count it left behind.
struct Outcome {
    QStringList subsAfter;
    int importedAfter = 1;
    QSet<QString> live;
};

// Records the calls the screen makes. The callbacks write to it by reference, so it is declared
// before the screen and outlives it.
struct Opened {
    std::vector<AddSheetRequest> requests;
    std::vector<QSet<QString>> pinged;
    int softRefreshes = 0;
};

// Everything but whileOpen is captured by reference, so the caller's variables must live as long
// as the returned screen. whileOpen is copied because the parameter itself is gone once this
// function returns.
std::unique_ptr<test::Screen> screenFor(Opened& seen, QStringList& subs, int& importedCount,
                                        QSet<QString>& live, std::function<void()> whileOpen) {
    return std::make_unique<test::Screen>([&, whileOpen](ConnectScreenParts& p) {
        p.softRefresh = [&seen] { ++seen.softRefreshes; };
        // whileOpen runs before the task finishes, so the changes are already in place when the
        // screen resumes after the sheet.
        p.addSheet.show = [&seen, whileOpen](AddSheetRequest r) -> QCoro::Task<void> {
            seen.requests.push_back(r);
            whileOpen();
            co_return;
        };
        p.addSheet.subscriptionIds = [&subs] { return subs; };
        p.addSheet.importedCount = [&importedCount] { return importedCount; };
        p.addSheet.liveAddedSubIds = [&live] { return live; };
        p.addSheet.pingNewSubs = [&seen](QSet<QString> ids) -> QCoro::Task<void> {
            seen.pinged.push_back(ids);
            co_return;
        };
    });
}

struct FollowCase {
    const char* name;
    Tab startOn;
    Outcome outcome;
    Tab landsOn;
    std::vector<QSet<QString>> pinged;
    int softRefreshes;  // entering the Subscriptions tab refreshes it too
};

// Each row starts with subscription a and one imported configuration. Gaining n lands on the
// subscriptions tab, and n is measured only if it is missing from the live set. Going from 1 to 3
// configurations with no new subscription lands on the imported tab. If neither differs
// afterwards, the tab stays and nothing refreshes.
TEST(OpenAddSheet, AfterTheSheetClosesTheScreenLandsWhereTheNewItemsAre) {
    const std::vector<FollowCase> cases = {
        {"a live subscription: its tab, no second measuring",
         Tab::imported,
         {{"a", "n"}, 1, {"n"}},
         Tab::subs,
         {},
         1},
        {"a subscription not added live: its tab, then measured",
         Tab::imported,
         {{"a", "n"}, 1, {}},
         Tab::subs,
         {{"n"}},
         1},
        {"configurations only: the imported tab and a soft refresh",
         Tab::subs,
         {{"a"}, 3, {}},
         Tab::imported,
         {},
         1},
        {"one added, one deleted elsewhere: no jump", Tab::subs, {{"a"}, 1, {}}, Tab::subs, {}, 0},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Opened seen;
        QStringList subs{QStringLiteral("a")};
        int importedCount = 1;
        QSet<QString> live;
        auto screen = screenFor(seen, subs, importedCount, live, [&] {
            subs = c.outcome.subsAfter;
            importedCount = c.outcome.importedAfter;
            live = c.outcome.live;
        });
        screen->open(true);
        // These rows only fill the two tabs. The ids compared around the sheet come from subs, so
        // sub_a here and a there need not match.
        screen->setLists(
            lists({group(QStringLiteral("sub_a"), QStringLiteral("A"), {row(1, QStringLiteral("x"))})},
                  {row(2, QStringLiteral("y"))}));
        screen->state->_jumpToTab(c.startOn);
        screen->settle();
        // Stops the row if the starting tab was not reached, since the landing check would then
        // prove nothing about a jump.
        ASSERT_EQ(screen->state->currentTab(), c.startOn);
        test::await(screen->state->_openAddSheet());
        screen->settle();
        EXPECT_EQ(screen->state->currentTab(), c.landsOn);
        EXPECT_EQ(seen.pinged, c.pinged);
        EXPECT_EQ(seen.softRefreshes, c.softRefreshes);
    }
}

struct FormCase {
    const char* name;
    bool desktop;
    bool pointer;
    bool asDialog;
    bool manual;
    std::optional<QString> groupId;
};

// Every call passes group g, manual true and the same prefill, so any difference comes from the
// layout. The dialog needs both a desktop layout and a pointer; it keeps manual and drops the
// group. The sheet does the reverse, and the prefill survives in both.
TEST(OpenAddSheet, TheLayoutChoosesTheForm) {
    const std::vector<FormCase> cases = {
        {"desktop with a pointer: the dialog, manual kept, no group", true, true, true, true, std::nullopt},
        {"desktop driven by touch or remote: the sheet, never manual", true, false, false, false,
         QStringLiteral("g")},
        {"portrait: the sheet", false, true, false, false, QStringLiteral("g")},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        Opened seen;
        QStringList subs;
        int importedCount = 0;
        QSet<QString> live;
        auto screen = screenFor(seen, subs, importedCount, live, [] {});
        screen->open(c.desktop);
        test::await(
            screen->state->_openAddSheet(QStringLiteral("g"), true, QStringLiteral("ss://x"), c.pointer));
        ASSERT_EQ(seen.requests.size(), 1u);
        EXPECT_EQ(seen.requests[0].asDialog, c.asDialog);
        EXPECT_EQ(seen.requests[0].manual, c.manual);
        EXPECT_EQ(seen.requests[0].groupId, c.groupId);
        EXPECT_EQ(seen.requests[0].prefill, std::optional<QString>(QStringLiteral("ss://x")));
    }
}

// The flag has to be false again after the sheet opens, because one left at true could not tell a
// new request from the one already served.
TEST(OpenAddSheet, AnotherScreensRequestOpensItOnceAndIsCleared) {
    Opened seen;
    QStringList subs;
    int importedCount = 0;
    QSet<QString> live;
    auto screen = screenFor(seen, subs, importedCount, live, [] {});
    screen->open(false);
    screen->container.set(openAddSheetOnHomeProvider, true);
    screen->settle();
    EXPECT_EQ(seen.requests.size(), 1u);
    EXPECT_FALSE(screen->container.get(openAddSheetOnHomeProvider));
}

}  // namespace
}  // namespace harlix
