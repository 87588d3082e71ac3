// The blocks placed around the lists: what the free block shows for each state of the free list,
// the empty states, an information line, and their two actions reaching the lists and the sheet.
#include "connect_screen_state_fixture.h"

#include "features/vpn/connect/list_blocks.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

using namespace test;

// The language is fixed here, so the expected texts do not depend on the locale of the machine
// that runs the tests.
Strings english() { return Strings(QLocale(QLocale::English)); }

// The text is both the remark and the tail of the uri, so the same text gives the same uri each
// time. A test can therefore build the row again to get the uri it looks up.
PingedConfig infoRow(const QString& text) {
    PingedConfig r;
    r.entry =
        ConfigEntry{text, QStringLiteral("vless://11111111-2222-3333-4444-555555555555@0.0.0.0:1#") + text};
    return r;
}

TEST(ListBlocks, TheFreeBlockFollowsTheFreeList) {
    struct Case {
        const char* name;
        ConfigsState state;
        FreeSegmentKind kind;
        QString icon;
        // Empty for the spinner and the list; only the empty states carry a message, named by its
        // key.
        QString textKey;
        bool retry;
        bool busy;
        int count;
    };
    // Starts from a default state and changes only the named fields, so each case shows just what
    // sets it apart.
    const auto with = [](ConfigsState::Changes c) { return ConfigsState{}.copyWith(std::move(c)); };
    PingedConfig measuring = row(2, QStringLiteral("B"));
    measuring.pinging = true;
    // Rows win over the loading flag: with rows a reload keeps the list and marks it busy, without
    // them it gives the spinner. With no rows and no load running, the block is empty once a fetch
    // has happened, and the failure flag decides between the gift and the cloud with its retry.
    const std::vector<Case> cases = {
        {"never fetched: a spinner", ConfigsState{}, FreeSegmentKind::spinner, {}, {}, false, false, 0},
        {"loading after a fetch: still a spinner",
         with({.freeLoading = true, .freeFetchedOnce = true}),
         FreeSegmentKind::spinner,
         {},
         {},
         false,
         false,
         0},
        {"fetched and empty: the gift and no retry", with({.freeFetchedOnce = true}), FreeSegmentKind::empty,
         QStringLiteral("gift"), QStringLiteral("noFreeVpn"), false, false, 0},
        {"the fetch failed: the cloud and a retry", with({.freeFetchedOnce = true, .freeFetchFailed = true}),
         FreeSegmentKind::empty, QStringLiteral("cloudOff"), QStringLiteral("freeFetchFailed"), true, false,
         0},
        {"rows, idle",
         with({.freeConfigs = std::vector{row(1, QStringLiteral("A")), row(2, QStringLiteral("B"))}}),
         FreeSegmentKind::list,
         QStringLiteral("gift"),
         {},
         false,
         false,
         2},
        {"rows while a sweep runs",
         with({.freeConfigs = std::vector{row(1, QStringLiteral("A"))}, .sweeping = true}),
         FreeSegmentKind::list,
         QStringLiteral("gift"),
         {},
         false,
         true,
         1},
        {"rows while one row is measured",
         with({.freeConfigs = std::vector{row(1, QStringLiteral("A")), measuring}}),
         FreeSegmentKind::list,
         QStringLiteral("gift"),
         {},
         false,
         true,
         2},
        {"rows while the list reloads",
         with({.freeConfigs = std::vector{row(1, QStringLiteral("A"))}, .freeLoading = true}),
         FreeSegmentKind::list,
         QStringLiteral("gift"),
         {},
         false,
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FreeSegment block = freeSegmentOf(c.state, english());
        EXPECT_EQ(block.kind, c.kind);
        EXPECT_EQ(block.icon, c.icon);
        EXPECT_EQ(block.textKey, c.textKey);
        EXPECT_EQ(block.retry, c.retry);
        // The button's text is there exactly when a retry is offered, and below, the title exactly
        // when the block is a list.
        EXPECT_EQ(block.retryText.isEmpty(), !c.retry);
        EXPECT_EQ(block.busy, c.busy);
        EXPECT_EQ(block.count, c.count);
        EXPECT_EQ(block.title.isEmpty(), c.kind != FreeSegmentKind::list);
    }
    EXPECT_EQ(freeSegmentOf(with({.freeFetchedOnce = true}), english()).text,
              QStringLiteral("No free configs available right now"));
}

TEST(ListBlocks, TheEmptyStatesInTheLanguage) {
    const Strings persian(QLocale(QLocale::Persian));
    const EmptyBlock imported = importedEmpty(persian);
    EXPECT_EQ(imported.icon, QStringLiteral("bookmark"));
    EXPECT_EQ(imported.text, persian.t("noImportedConfigs"));
    EXPECT_EQ(imported.actionText, persian.t("add"));
    // The checks above compare against the same lookup, so they would also hold if Persian gave
    // the English text; this one would not.
    EXPECT_NE(imported.text, english().t("noImportedConfigs"));
    const EmptyBlock inline_ = emptyTabInline(QStringLiteral("Nothing here"));
    EXPECT_EQ(inline_.icon, QStringLiteral("cloudOff"));
    EXPECT_EQ(inline_.text, QStringLiteral("Nothing here"));
    // The inline form offers no action, unlike the imported page's empty state with its "add".
    EXPECT_TRUE(inline_.actionText.isEmpty());
}

TEST(ListBlocks, TheStateDescribesInformationLinesOnlyForInformationRows) {
    Screen s;
    s.open();
    s.setLists(lists({group(QStringLiteral("sub_1"), QStringLiteral("Mine"),
                            {infoRow(QStringLiteral("Traffic: 10 GB")), row(1, QStringLiteral("A"))})}));
    const QString info = infoRow(QStringLiteral("Traffic: 10 GB")).entry.uri;
    // The row is found by group and uri together. The third argument is not part of the search; it
    // comes back unchanged as the line's key.
    const QVariantMap line = s.state->infoLine(QStringLiteral("sub_1"), info, QStringLiteral("k1"));
    EXPECT_EQ(line.value(QStringLiteral("text")).toString(), QStringLiteral("Traffic: 10 GB"));
    EXPECT_EQ(line.value(QStringLiteral("key")).toString(), QStringLiteral("k1"));
    EXPECT_EQ(line.value(QStringLiteral("icon")).toString(), QStringLiteral("info"));
    EXPECT_TRUE(s.state->infoLine(QStringLiteral("sub_1"), vless(1, QStringLiteral("A")), {}).isEmpty())
        << "a server row is not an information line";
    EXPECT_TRUE(s.state->infoLine(QStringLiteral("sub_2"), info, {}).isEmpty()) << "another group";
}

TEST(ListBlocks, RetryPingsTheFreeListAndAddOpensTheSheet) {
    int pings = 0;
    // The callback writes to pings by reference, so the counter is declared before the screen and
    // outlives it.
    Screen s([&](ConnectScreenParts& p) { p.pingFreeAll = [&] { ++pings; }; });
    s.open();
    s.setLists(lists({}));
    EXPECT_EQ(s.state->freeSegment().value(QStringLiteral("kind")).toString(), QStringLiteral("spinner"));
    // Reaches the callback even while the block shows its spinner, and is counted at once; the add
    // sheet below is counted after a settle.
    s.state->retryFree();
    EXPECT_EQ(pings, 1);
    s.state->addFromEmpty();
    s.settle();
    EXPECT_EQ(s.addSheets, 1);
    // The state object remains after dispose and may still be called, but a retry no longer
    // reaches the callback, so the count stays at 1.
    s.state->dispose();
    s.state->retryFree();
    EXPECT_EQ(pings, 1) << "nothing after teardown";
}

}  // namespace
}  // namespace harlix
