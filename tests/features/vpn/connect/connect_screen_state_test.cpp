// The connect screen's state over the real settings on a temporary data file: the choice kept
// over a restart, what is published and when, the tabs, the multi-selection, held rows, the
// quick-connect wait, the automatic-choice watch and the toasts of the tunnel's changes.
#include "connect_screen_state_fixture.h"

#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/imported_rows_model.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

using namespace test;

QString uriA() { return vless(1, QStringLiteral("A")); }
QString uriB() { return vless(2, QStringLiteral("B")); }
QString uriC() { return vless(3, QStringLiteral("C")); }

// Most tests start from these lists, and some index into them: groups[0].configs[0] is A at 50 and
// [1] is B at 30. List order is thus A, B and best first is B, A, which tells the two orders
// apart. With two groups the screen makes no choice of its own.
ConfigsState twoGroups() {
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("Mine"),
                        {row(1, QStringLiteral("A"), 50), row(2, QStringLiteral("B"), 30)}),
                  group(QStringLiteral("sub_2"), QStringLiteral("Work"), {row(4, QStringLiteral("D"), 80)})},
                 {row(3, QStringLiteral("C"))});
}

// Gives an empty list both when the choice has no candidates and when its candidate list is empty;
// a test that must tell these apart checks candidates itself.
QStringList candidateLinks(const SelectedConnect& choice) {
    QStringList links;
    if (choice.candidates) {
        for (const ConfigEntry& e : *choice.candidates) links.append(e.uri);
    }
    return links;
}

// A restart is played by two screens, one after the other, over the same DataHome. The first makes
// the choice and goes away, and the second has nothing but the stored settings to find it by.
TEST(ConnectScreenState, TheChoiceComesBackAfterARestart) {
    struct Case {
        const char* name;
        std::function<void(ConnectScreenState&)> choose;
        QString key;
        QString groupId;
        bool candidates;
    };
    const std::vector<Case> cases = {
        {"a row of a group", [](ConnectScreenState& s) { s.tapRow("sub_1", uriA()); }, uriA(), "sub_1",
         false},
        {"an imported row", [](ConnectScreenState& s) { s.tapRow("imported", uriC()); }, uriC(), "imported",
         false},
        {"a group's automatic choice", [](ConnectScreenState& s) { s.tapAuto("sub_1"); }, "auto:sub_1",
         "sub_1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        {
            Screen first;
            first.lists->set(twoGroups());
            first.open();
            c.choose(*first.state);
            first.settle();
            // The choice is stored some time after the tap. The first screen may not go before
            // that, or the second could start without the key; hence an ASSERT and not an EXPECT.
            ASSERT_TRUE(settleUntil([&] { return first.storedKey() == c.key; }));
            first.state->dispose();
        }
        Screen again;
        again.lists->set(twoGroups());
        again.open();
        EXPECT_EQ(again.state->selectedKeyText(), c.key);
        // A restored choice counts as the user's, not as a pick of the screen's own. The
        // difference matters for storing: the orb does not write the screen's own pick over a
        // stored key.
        EXPECT_FALSE(again.state->autoChosen());
        EXPECT_TRUE(again.state->selectionRestored());
        EXPECT_EQ(again.state->savedGroup(), c.groupId);
        const std::optional<SelectedConnect> p = again.published();
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->key, c.key);
        EXPECT_EQ(p->groupId, c.groupId);
        EXPECT_TRUE(p->persist);
        EXPECT_FALSE(p->isFree);
        // Candidates come with a group's automatic choice alone. A single row, in a group or
        // imported, is published by its key without a list.
        EXPECT_EQ(p->candidates.has_value(), c.candidates);
    }
}

// One screen is taken through a chain of steps, each building on the lists and the choice left by
// the one before, so the order of the blocks matters.
TEST(ConnectScreenState, WhatIsPublished) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open();
    // Two groups and nothing stored: no choice of the screen's own, nothing published.
    std::optional<SelectedConnect> p = s.published();
    EXPECT_FALSE(p.has_value());

    s.state->tapAuto("sub_1");
    s.settle();
    p = s.published();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->key, QStringLiteral("auto:sub_1"));
    EXPECT_EQ(p->label, QStringLiteral("\u26A1 Mine"));
    EXPECT_EQ(p->groupId, QStringLiteral("sub_1"));
    EXPECT_TRUE(p->persist);
    EXPECT_EQ(candidateLinks(*p), (QStringList{uriB(), uriA()}));

    // Rebuilds that find the same choice publish nothing.
    const int before = s.publications;
    // Each round passes newly built lists with equal content, so the choice must be compared by
    // value: five rebuilds and no publication.
    for (int i = 0; i < 5; ++i) s.setLists(twoGroups());
    EXPECT_EQ(s.publications, before);

    // A new latency order is a new candidate list.
    ConfigsState reordered = twoGroups();
    // A goes from 50 to 10 and so ahead of B at 30. Key, label and group stay the same; the
    // changed order of candidates alone is reason for exactly one more publication.
    reordered.groups[0].configs[0].ping = 10;
    s.setLists(reordered);
    EXPECT_EQ(s.publications, before + 1);
    EXPECT_EQ(candidateLinks(*s.published()), (QStringList{uriA(), uriB()}));

    // A stalled server counts as unmeasured, however low its stored latency.
    ConfigsState stalled = reordered;
    // The entry is keyed by the link. A keeps its latency of 10 but now sorts behind B at 30, so
    // the candidates turn back to B, A.
    stalled.stalled.insert(uriA(), QStringLiteral("stalled"));
    s.setLists(stalled);
    EXPECT_EQ(candidateLinks(*s.published()), (QStringList{uriB(), uriA()}));
}

TEST(ConnectScreenState, AFallbackMatchPublishesTheFoundLink) {
    DataHome home;
    Screen s;
    // Stored under an older link of the same server and name: the list now has another form.
    const QString old = QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@192.0.2.1:443?type=tcp&encryption=none#A");
    QCoro::waitFor(s.settings->setLastSelection(old, QStringLiteral("sub_1")));
    s.lists->set(twoGroups());
    s.open();
    const std::optional<SelectedConnect> p = s.published();
    ASSERT_TRUE(p.has_value());
    // What is published is the link as the list has it now, not the stored text, so that whoever
    // reads the choice can find it among the rows.
    EXPECT_EQ(p->key, uriA());
    EXPECT_EQ(p->groupId, QStringLiteral("sub_1"));
}

TEST(ConnectScreenState, NothingIsPublishedWithoutLists) {
    DataHome home;
    Screen s;
    s.lists->set(lists({}));
    s.open();
    EXPECT_FALSE(s.published().has_value());
    // The count shows that an empty choice is not published on the way either, which the missing
    // value alone would not tell.
    EXPECT_EQ(s.publications, 0);
}

TEST(ConnectScreenState, TheDesktopTabsFollowTheStoredIndexAndTheFreeList) {
    struct Case {
        const char* name;
        // An index into the full order free 0, subs 1, imported 2, whether or not free is showing.
        // Values outside it must still open a tab: 7 gives imported and -1 gives subs while free
        // is hidden.
        int storedIndex;
        bool freeLater;    // free rows appear after the first build
        bool userMovesTo;  // the user picks imported before they do
        QStringList tabsAfter;
        const char* tabAfter;
    };
    const std::vector<Case> cases = {
        {"a stored 7 opens imported", 7, false, false, {"subs", "imported"}, "imported"},
        {"a stored free tab shows subs while free is hidden", -1, false, false, {"subs", "imported"}, "subs"},
        {"and moves to free once it shows", 0, true, false, {"free", "subs", "imported"}, "free"},
        {"unless the user moved first", 0, true, true, {"free", "subs", "imported"}, "imported"},
        {"a stored subs tab", 1, true, false, {"free", "subs", "imported"}, "subs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        QCoro::waitFor(s.settings->loaded());
        QCoro::waitFor(s.settings->setLastConnectTabIndex(c.storedIndex));
        s.lists->set(twoGroups());
        s.open(true);
        // The user's move has to come before the free rows. It cancels the pending return to the
        // stored free tab, so the later list adds the tab without taking the user away from
        // imported.
        if (c.userMovesTo) s.state->goSection("imported");
        s.settle();
        if (c.freeLater) {
            ConfigsState withFree = twoGroups();
            // One free row is enough to bring up the free tab, and it goes in front of the others.
            withFree.freeConfigs.push_back(row(9, QStringLiteral("F")));
            s.setLists(withFree);
        }
        EXPECT_EQ(s.state->tabNames(), c.tabsAfter);
        EXPECT_EQ(s.state->currentTabName().toStdString(), c.tabAfter);
    }
}

TEST(ConnectScreenState, ATabChangeIsStoredAndLeavesTheMultiSelection) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open(true);
    // The selection belongs to the tab it was begun on. Moving to another tab must drop both the
    // mode and the keys, or hidden rows would stay selected.
    s.state->_beginSelection(ConnectScreenState::Tab::subs, "sub_1", uriA());
    s.settle();
    EXPECT_EQ(s.state->selectingTabName(), QStringLiteral("subs"));
    s.state->goSection("imported");
    s.settle();
    EXPECT_EQ(s.state->currentTabName(), QStringLiteral("imported"));
    EXPECT_TRUE(s.state->selectingTabName().isEmpty());
    EXPECT_TRUE(s.state->selection().isEmpty());
    // Stored as 2, although imported is the second of the two tabs shown here: the index counts
    // the hidden free tab, so it means the same tab once free appears.
    EXPECT_TRUE(settleUntil([&] { return s.settings->state()->lastConnectTabIndex == 2; }));
    // home is never among the tabs: asking for it changes nothing.
    s.state->goSection("home");
    s.settle();
    EXPECT_EQ(s.state->currentTabName(), QStringLiteral("imported"));
}

// The portrait form has a single tab, and the groups are pages inside it, in list order with the
// imported rows last. The dashboard's own tab is set before opening to show that it has no say in
// this.
TEST(ConnectScreenState, ThePortraitScreenStartsOnSubsWhateverTheDashboardShows) {
    for (NavTab nav : {NavTab::home, NavTab::speed, NavTab::configs}) {
        SCOPED_TRACE(navTabName(nav).toStdString());
        DataHome home;
        Screen s;
        s.container.set(dashboardTabProvider, nav);
        s.lists->set(twoGroups());
        s.open(false);
        EXPECT_EQ(s.state->tabNames(), QStringList{"subs"});
        EXPECT_EQ(s.state->currentTabName(), QStringLiteral("subs"));
        EXPECT_EQ(s.state->subPageIds(), (QStringList{"sub_1", "sub_2", "imported"}));
    }
}

TEST(ConnectScreenState, TheMultiSelectionIsPrunedToRowsThatStillExist) {
    struct Case {
        const char* name;
        ConnectScreenState::Tab tab;
        QString scope;
        QString link;
        ConfigsState after;
        bool selectingAfter;
    };
    ConfigsState withoutSub1 = twoGroups();
    // Takes away sub_1 and leaves sub_2, so one list serves both the case that loses its rows and
    // the case that keeps them.
    withoutSub1.groups.erase(withoutSub1.groups.begin());
    ConfigsState withoutImported = twoGroups();
    withoutImported.importedConfigs.clear();
    const std::vector<Case> cases = {
        {"the group's removal ends selection mode", ConnectScreenState::Tab::subs, "sub_1", uriA(),
         withoutSub1, false},
        {"another group's removal keeps it", ConnectScreenState::Tab::subs, "sub_2", vless(4, "D"),
         withoutSub1, true},
        {"an imported row that went", ConnectScreenState::Tab::imported, "imported", uriC(), withoutImported,
         false},
        // The same link selected in sub_1 is another key than in sub_2.
        {"a key is its group and link", ConnectScreenState::Tab::subs, "sub_2", uriA(), twoGroups(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        s.lists->set(twoGroups());
        s.open(true);
        // The last case selects A under sub_2, where A is not a row. The lists that follow are
        // unchanged, yet the key sub_2 with A matches no row and is pruned; comparing by link
        // alone would keep it because A exists in sub_1.
        s.state->_beginSelection(c.tab, c.scope, c.link);
        s.settle();
        s.setLists(c.after);
        // Mode and keys have to end together: a mode without keys would leave the screen selecting
        // nothing.
        EXPECT_EQ(!s.state->selectingTabName().isEmpty(), c.selectingAfter);
        EXPECT_EQ(!s.state->selection().isEmpty(), c.selectingAfter);
    }
}

// Here select starts over with a single key, while toggle adds or removes one and returns whether
// the row is selected afterwards.
TEST(ConnectScreenState, ConfigSelectionKeysAndToggles) {
    ConfigSelection sel;
    sel.select("sub_1", "x");
    // A null character separates group id and link, so the two parts cannot run together into the
    // key of another pair. It is added as a QChar because in a plain C string literal it would end
    // the text.
    EXPECT_EQ(sel.keys(), QStringList{QStringLiteral("sub_1") + QChar(u'\0') + "x"});
    EXPECT_TRUE(sel.toggle("sub_2", "x"));
    EXPECT_TRUE(sel.contains("sub_2", "x"));
    EXPECT_FALSE(sel.toggle("sub_1", "x"));
    EXPECT_FALSE(sel.contains("sub_1", "x"));
    // The key of sub_2 with x is still in the set at this point. The size of 1 afterwards shows
    // that select replaces what was there.
    sel.select("imported", "y");
    EXPECT_EQ(sel.keys().size(), 1);
    sel.retainAll({});
    EXPECT_TRUE(sel.isEmpty());
}

// The selected set goes from A to A and B, then to B, then to empty. The mode survives removing
// the row it was begun on and ends with the last row, whichever that is.
TEST(ConnectScreenState, TogglingTheLastRowOffEndsSelectionMode) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open(true);
    s.state->_beginSelection(ConnectScreenState::Tab::subs, "sub_1", uriA());
    s.state->_toggleSelected("sub_1", uriB());
    s.state->_toggleSelected("sub_1", uriA());
    EXPECT_EQ(s.state->selectingTabName(), QStringLiteral("subs"));
    s.state->_toggleSelected("sub_1", uriB());
    EXPECT_TRUE(s.state->selectingTabName().isEmpty());
}

// The links of a flat group's rows, in the order shown: keys are group id | link | n.
QStringList shownLinks(const GroupRowsModel& m) {
    QStringList links;
    // The keys exist for a flat list alone, so a test that reads links from here first turns off
    // grouping by protocol.
    if (!m.flatRowKeys()) return links;
    for (const QString& key : *m.flatRowKeys()) {
        const qsizetype from = key.indexOf(QLatin1Char('|')) + 1;
        links.append(key.mid(from, key.lastIndexOf(QLatin1Char('|')) - from));
    }
    return links;
}

// The portrait rows cost a third of a desktop rebuild, and the desktop list plans its own: a
// desktop state builds them only while a portrait form shows, and at once when one comes back.
TEST(ConnectScreenState, PortraitRowsAreBuiltOnlyWhileAPortraitFormShows) {
    struct Case {
        const char* name;
        bool desktop;
        bool shown;  // the portrait form over it
        bool built;
    };
    const std::vector<Case> cases = {
        {"portrait", false, false, true},
        {"desktop", true, false, false},
        {"desktop under a portrait form", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        s.lists->set(lists({group("sub_1", "One", {row(1, "A", 30), row(2, "B", 20)})}, {row(9, "Mine")}));
        // The state is made by hand and not through open(), because whether a portrait form shows
        // has to be set before start() runs the first build.
        s.state = std::make_unique<ConnectScreenState>(s.parts, c.desktop);
        s.state->setPortraitShown(c.shown);
        s.state->start();
        QCoro::waitFor(s.settings->loaded());
        s.settle();
        QCoro::waitFor(s.settings->setGroupByProtocol(false));
        s.settle();
        // Makes sure that a build took place. Without it the desktop case, which expects no model
        // and no rows, would also pass for a state that had built nothing.
        ASSERT_GT(s.state->rebuilds(), 0);
        GroupRowsModel* m = s.state->groupModel("sub_1");
        EXPECT_EQ(m != nullptr, c.built);
        // Unlike a group's model, the imported one is there in each case, so its row count and not
        // a null pointer tells whether the rows were built.
        EXPECT_EQ(s.state->importedModel()->rowCount() > 0, c.built);
        if (m) {
            // B has the lower latency, 20 against 30, but comes second: the flat rows keep the
            // order of the list.
            EXPECT_EQ(shownLinks(*m), (QStringList{vless(1, "A"), vless(2, "B")}));
        }
    }
}

TEST(ConnectScreenState, APortraitFormShownAgainGetsTheRowsAtOnce) {
    DataHome home;
    Screen s;
    s.lists->set(lists({group("sub_1", "One", {row(1, "A", 30)})}));
    s.open(true);
    QCoro::waitFor(s.settings->setGroupByProtocol(false));
    s.settle();
    ASSERT_EQ(s.state->groupModel("sub_1"), nullptr);
    s.state->setPortraitShown(true);
    // Not a turn later: the form reads them as it shows.
    ASSERT_NE(s.state->groupModel("sub_1"), nullptr);
    EXPECT_EQ(shownLinks(*s.state->groupModel("sub_1")), QStringList{vless(1, "A")});
    // The build ran inside the call and did not go through the queue, so no second one is left
    // waiting.
    EXPECT_FALSE(s.state->pending());

    // Hidden, the rows stay as they were however the lists change; back, they are the lists'.
    s.state->setPortraitShown(false);
    // The model already made for the hidden form is kept but not updated. Anyone reading it while
    // the form is hidden gets the old rows, here A without B.
    s.setLists(lists({group("sub_1", "One", {row(1, "A", 30), row(2, "B", 20)})}));
    EXPECT_EQ(shownLinks(*s.state->groupModel("sub_1")), QStringList{vless(1, "A")});
    s.state->setPortraitShown(true);
    EXPECT_EQ(shownLinks(*s.state->groupModel("sub_1")), (QStringList{vless(1, "A"), vless(2, "B")}));
}

// A rebuild run directly (a test's, a benchmark's) takes the place of the one already asked for.
TEST(ConnectScreenState, ADirectRebuildStandsInForTheQueuedOne) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open(true);
    const int before = s.state->rebuilds();
    // Asks for a rebuild at the end of the turn. The direct call that follows must cancel it, so
    // after settling the count has grown by one and not by two.
    s.lists->set(twoGroups());
    s.state->rebuild();
    s.settle();
    EXPECT_EQ(s.state->rebuilds(), before + 1);
}

// Changing the order while the user presses or scrolls would put another row under the finger. The
// new order is therefore kept back until the hold ends; each case is one way of holding with its
// way of letting go.
TEST(ConnectScreenState, RowsHoldStillUnderAFingerAndSlideAfter) {
    struct Case {
        const char* name;
        std::function<void(ConnectScreenState&)> hold;
        std::function<void(ConnectScreenState&)> release;
    };
    const std::vector<Case> cases = {
        {"a finger", [](ConnectScreenState& s) { s.pointerDown(); },
         [](ConnectScreenState& s) { s.pointerUp(); }},
        {"a cancelled pointer", [](ConnectScreenState& s) { s.pointerDown(); },
         [](ConnectScreenState& s) { s.pointerCancel(); }},
        {"a scroll", [](ConnectScreenState& s) { s.scrollStarted(); },
         [](ConnectScreenState& s) { s.scrollEnded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        s.lists->set(twoGroups());
        s.open(true);
        s.state->setPortraitShown(true);  // the group rows are the portrait form's
        QCoro::waitFor(s.settings->setGroupByProtocol(false));
        s.settle();
        GroupRowsModel* m = s.state->groupModel("sub_1");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(shownLinks(*m), (QStringList{uriA(), uriB()}));
        const int epoch = m->epoch();
        c.hold(*s.state);
        ConfigsState swapped = twoGroups();
        // The same rows in another order, with none added or removed. This is the kind of change
        // that is held back.
        std::swap(swapped.groups[0].configs[0], swapped.groups[0].configs[1]);
        s.setLists(swapped);
        EXPECT_EQ(shownLinks(*m), (QStringList{uriA(), uriB()}));
        EXPECT_TRUE(s.state->resortHeld());
        // A second pointer going up while one stays down releases nothing.
        if (std::string(c.name) == "a finger") {
            // The pointers are counted: 1 from the hold, 2 after this press, 1 after the release.
            // Only at 0 may the rows move, so the order must still be A, B.
            s.state->pointerDown();
            s.state->pointerUp();
            s.settle();
            EXPECT_EQ(shownLinks(*m), (QStringList{uriA(), uriB()}));
        }
        c.release(*s.state);
        s.settle();
        EXPECT_EQ(shownLinks(*m), (QStringList{uriB(), uriA()}));
        EXPECT_FALSE(s.state->resortHeld());
        // The epoch grows when the held order is applied, which lets a reader of the model tell a
        // new order from the one it has.
        EXPECT_GT(m->epoch(), epoch);
        // Never below zero: a stray up does not make the next finger count as none.
        s.state->pointerUp();
        // All pointers are up by now, so the extra release would give -1 if it were counted, and
        // the next finger would bring the count to 0 and hold nothing.
        EXPECT_EQ(s.state->pointersDown(), 0);
    }
}

TEST(ConnectScreenState, ANewRowShowsAtOnceUnderAFinger) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open(true);
    s.state->setPortraitShown(true);  // the group rows are the portrait form's
    QCoro::waitFor(s.settings->setGroupByProtocol(false));
    s.settle();
    s.state->pointerDown();
    ConfigsState more = twoGroups();
    // E goes in front, so both other rows move although a pointer is down. A changed set of rows
    // is shown at once; the hold covers a new order of the same rows, and so nothing is left held.
    more.groups[0].configs.insert(more.groups[0].configs.begin(), row(5, QStringLiteral("E"), 5));
    s.setLists(more);
    EXPECT_EQ(shownLinks(*s.state->groupModel("sub_1")), (QStringList{vless(5, "E"), uriA(), uriB()}));
    EXPECT_FALSE(s.state->resortHeld());
}

TEST(ConnectScreenState, AGroupThatLeftLosesItsModel) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open(true);
    s.state->setPortraitShown(true);  // the group rows are the portrait form's
    EXPECT_EQ(s.state->groupIds(), (QStringList{"sub_1", "sub_2"}));
    ConfigsState one = twoGroups();
    one.groups.pop_back();
    s.setLists(one);
    EXPECT_EQ(s.state->groupIds(), QStringList{"sub_1"});
    // The model of a group that left must go with it, so callers have to expect null for an id
    // that was valid before the last lists.
    EXPECT_EQ(s.state->groupModel("sub_2"), nullptr);
}

TEST(ConnectScreenState, RebuildsAreCoalescedToOnePerTurn) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.open(true);
    const int before = s.state->rebuilds();
    // Ten list changes and a tunnel change fall into one turn of the event loop, before settle()
    // lets it run. They share a single queued rebuild, which reads the values as they are by then.
    for (int i = 0; i < 10; ++i) s.lists->set(twoGroups());
    s.tunnel->set(tunnelIn(VpnState::connecting));
    s.settle();
    EXPECT_EQ(s.state->rebuilds(), before + 1);
}

TEST(ConnectScreenState, TheQuickConnectWaitsForTheRestoredChoice) {
    struct Case {
        const char* name;
        QString stored;
        ConfigsState lists;
        VpnRuntime tunnel;
        QStringList calls;
        int addSheets;
    };
    ConfigsState loadingFree = lists({});
    // No rows yet, but more may come, so the wait cannot give up early as it can with plain empty
    // lists. The rows stay out, and the add sheet follows once the polls are used up.
    loadingFree.freeLoading = true;
    const std::vector<Case> cases = {
        {"a stored row connects",
         uriC(),
         twoGroups(),
         tunnelIn(VpnState::disconnected),
         {"connectWithAds C"},
         0},
        {"nothing to connect: the add sheet after the wait",
         {},
         lists({}),
         tunnelIn(VpnState::disconnected),
         {},
         1},
        {"a free list still loading holds the wait to its end",
         {},
         loadingFree,
         tunnelIn(VpnState::disconnected),
         {},
         1},
        {"a live tunnel is left alone",
         uriC(),
         twoGroups(),
         tunnelIn(VpnState::connected, uriC(), "C"),
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        QCoro::waitFor(s.settings->loaded());
        if (!c.stored.isEmpty()) QCoro::waitFor(s.settings->setLastSelection(c.stored, QString()));
        // The request is there before the screen opens, as when the app is started by it. The
        // state has to notice it at its start and not just as a later change.
        s.container.set(quickConnectRequestProvider, true);
        s.lists->set(c.lists);
        s.tunnel->set(c.tunnel);
        s.open(false);
        // Served once: the flag is cleared before the wait.
        EXPECT_FALSE(s.container.get(quickConnectRequestProvider));
        // The wait goes on after open() returns, so calls and add sheets are polled together until
        // both are as expected.
        EXPECT_TRUE(settleUntil([&] { return s.gate->calls == c.calls && s.addSheets == c.addSheets; }))
            << s.gate->calls.join(';').toStdString();
    }
}

TEST(ConnectScreenState, AQuickConnectRequestWhileOpenIsServed) {
    DataHome home;
    Screen s;
    QCoro::waitFor(s.settings->loaded());
    QCoro::waitFor(s.settings->setLastSelection(uriA(), QStringLiteral("sub_1")));
    s.lists->set(twoGroups());
    s.open(false);
    // A restored choice by itself connects nothing. This makes sure that the call seen below comes
    // from the request.
    EXPECT_TRUE(s.gate->calls.isEmpty());
    s.container.set(quickConnectRequestProvider, true);
    EXPECT_TRUE(settleUntil([&] { return s.gate->calls == QStringList{"connectWithAds A"}; }));
}

TEST(ConnectScreenState, TheStateGoneDuringTheQuickConnectWaitDoesNothing) {
    DataHome home;
    // A free list that stays loading holds the wait far longer than the test runs, however slow
    // the start: the wait can only end by finding its state gone.
    Screen s([](ConnectScreenParts& p) {
        p.quickPollEvery = 5ms;
        // 4000 polls of 5 ms make at least 20 seconds, far beyond the loop below, so the wait
        // cannot run out by itself during the test.
        p.quickPolls = 4000;
        p.quickFreeWaitPolls = 4000;
    });
    ConfigsState loading = lists({});
    loading.freeLoading = true;
    s.container.set(quickConnectRequestProvider, true);
    s.lists->set(loading);
    s.open(false);
    s.state.reset();
    // With the lists empty and no longer loading, a wait that was still alive would find nothing
    // to connect and ask for the add sheet. That makes the zero below mean something.
    s.lists->set(lists({}));
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoro::waitFor(QCoro::sleepFor(5ms));
    }
    EXPECT_TRUE(s.gate->calls.isEmpty());
    EXPECT_EQ(s.addSheets, 0);
}

TEST(ConnectScreenState, TheOpenAddRequestIsConsumed) {
    DataHome home;
    Screen s;
    s.lists->set(twoGroups());
    s.container.set(openAddSheetOnHomeProvider, true);
    s.open(false);
    EXPECT_EQ(s.addSheets, 1);
    EXPECT_FALSE(s.container.get(openAddSheetOnHomeProvider));
    // The request is cleared after being served, so setting it again is a new change, and the open
    // screen answers it without being reopened.
    s.container.set(openAddSheetOnHomeProvider, true);
    s.settle();
    EXPECT_EQ(s.addSheets, 2);
}

TEST(ConnectScreenState, JumpingToImportedFromAnotherDashboardTab) {
    DataHome home;
    Screen s;
    s.container.set(dashboardTabProvider, NavTab::speed);
    s.lists->set(twoGroups());
    s.open(false);
    s.state->jumpToTab("imported");
    s.settle();
    // Imported is a page of the subs tab in the portrait form, so jumping there has to bring the
    // dashboard from speed to subs first.
    EXPECT_EQ(s.container.get(dashboardTabProvider), NavTab::subs);
}

TEST(ConnectScreenState, TheAutomaticWatchNamesTheServerInUse) {
    DataHome home;
    Screen s;
    QCoro::waitFor(s.settings->loaded());
    QCoro::waitFor(s.settings->setLastSelection("auto:sub_1", "sub_1"));
    // The order matters: the engine answers with a node name whose number counts from 0 in this
    // list, so node_1 is the second member, A.
    s.members = {{QStringLiteral("B"), uriB()}, {QStringLiteral("A"), uriA()}};
    s.urltest = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("node_1"); };
    s.lists->set(twoGroups());
    s.open(false);
    EXPECT_FALSE(s.state->autoPickWatching());
    // No link and the group's label: this is how a best-of connection looks, and what starts the
    // watch for the stored automatic choice.
    s.setTunnel(tunnelIn(VpnState::connected, std::nullopt, QStringLiteral("\u26A1 Mine")));
    EXPECT_TRUE(s.state->autoPickWatching());
    ASSERT_TRUE(settleUntil([&] { return s.state->autoPickRemark() == QStringLiteral("A"); }));
    // The pick is shown on the group's automatic row.
    EXPECT_TRUE(settleUntil([&] {
        const GroupRowsModel* m = s.state->groupModel("sub_1");
        return m && m->autoRow().line == AutoLine::liveNow;
    }));
    // While the app is hidden the timer runs but asks nothing.
    s.shown = false;
    // The count is taken after hiding. At least 100 ms of event loop must then leave it unchanged,
    // while the watch itself stays on and can go on asking when the app is shown again.
    const int asked = s.urltests;
    for (int i = 0; i < 10; ++i) QCoro::waitFor(QCoro::sleepFor(10ms));
    EXPECT_EQ(s.urltests, asked);
    EXPECT_TRUE(s.state->autoPickWatching());
    // A single-server connection is not the group's: the watch stops and the pick goes.
    s.setTunnel(tunnelIn(VpnState::connected, uriA(), "A"));
    // A is one of the group's servers, but the tunnel now carries its link, so it was dialled
    // alone. The old pick must be cleared too, or the automatic row would go on naming a server it
    // no longer uses.
    EXPECT_FALSE(s.state->autoPickWatching());
    EXPECT_TRUE(s.state->autoPickRemark().isEmpty());
}

// Each refresh of a subscription parses its links into new texts; the automatic choice asks
// about every one of them, and what it remembers must not grow refresh after refresh.
TEST(ConnectScreenState, RefreshedListsKeepTheLinkMemoToTheLinksInUse) {
    DataHome home;
    Screen s;
    QCoro::waitFor(s.settings->loaded());
    QCoro::waitFor(s.settings->setLastSelection("auto:sub_1", "sub_1"));
    auto refreshed = [](int round) {
        std::vector<PingedConfig> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back(row(1 + i % 250, QStringLiteral("N%1").arg(i), 100 + round));
        return lists({group(QStringLiteral("sub_1"), QStringLiteral("Mine"), std::move(rows))});
    };
    s.lists->set(refreshed(0));
    s.open(false);
    for (int round = 1; round <= 12; ++round) s.setLists(refreshed(round));
    ASSERT_TRUE(s.state->selectedKey() == QStringLiteral("auto:sub_1"));
    EXPECT_GT(s.state->linksRemembered(), 0);
    // Room for two rounds of 200 links and a margin of 64, which is 464. Thirteen lists went in,
    // so keeping the links of every round would come to 2600.
    EXPECT_LE(s.state->linksRemembered(), 2 * 200 + 64);
}

TEST(ConnectScreenState, ALateEngineAnswerAfterTeardownDoesNothing) {
    DataHome home;
    Screen s;
    QCoro::waitFor(s.settings->loaded());
    QCoro::waitFor(s.settings->setLastSelection("auto:sub_1", "sub_1"));
    s.members = {{QStringLiteral("B"), uriB()}, {QStringLiteral("A"), uriA()}};
    s.urltest = []() -> QCoro::Task<std::optional<QString>> {
        // The delay leaves the question open long enough for the state to be destroyed between
        // asking and answering.
        co_await QCoro::sleepFor(40ms);
        co_return QStringLiteral("node_1");
    };
    s.lists->set(twoGroups());
    s.tunnel->set(tunnelIn(VpnState::connected, std::nullopt, QStringLiteral("\u26A1 Mine")));
    s.open(false);
    ASSERT_TRUE(settleUntil([&] { return s.urltests > 0; }));
    // The engine has been asked and its answer is still to come. The loop below runs for at least
    // 100 ms, longer than the 40 ms delay, so the answer arrives when the state is gone and must
    // not touch it.
    s.state.reset();
    for (int i = 0; i < 10; ++i) QCoro::waitFor(QCoro::sleepFor(10ms));
    SUCCEED();
}

TEST(ConnectScreenState, TheTunnelsChangesToast) {
    struct Case {
        const char* name;
        std::vector<VpnRuntime> steps;
        QStringList toasts;
    };
    VpnRuntime failed = tunnelIn(VpnState::error);
    failed.error = QStringLiteral("vpnStartFailed");
    // Copies change the text and keep the error state, so the cases show that a toast depends on
    // the text: the same one twice is told once, a different one is told again.
    VpnRuntime otherError = failed;
    otherError.error = QStringLiteral("coreCrashed");
    VpnRuntime credentials = failed;
    credentials.error = QStringLiteral("openVpnNeedsCredentials");
    VpnRuntime noNet = tunnelIn(VpnState::connected, uriA(), "A");
    noNet.internetOk = false;
    // Working internet in between ends the turn and allows the warning again. The steps without,
    // without, with, without therefore give two toasts and not three.
    VpnRuntime fine = noNet;
    fine.internetOk = true;
    const std::vector<Case> cases = {
        {"an error", {failed}, {"vpnStartFailed"}},
        {"the same error again is not told twice", {failed, failed}, {"vpnStartFailed"}},
        {"another error text is", {failed, otherError}, {"vpnStartFailed", "coreCrashed"}},
        {"missing credentials open their own sheet", {credentials}, {}},
        {"no internet once per turn",
         {noNet, noNet, fine, noNet},
         {"noInternetWarning", "noInternetWarning"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        s.lists->set(twoGroups());
        s.open(false);
        for (const VpnRuntime& r : c.steps) s.setTunnel(r);
        // The whole list is compared in order, so a toast too many fails as well as a missing one.
        EXPECT_EQ(s.toasts, c.toasts);
    }
}

}  // namespace
}  // namespace harlix
