// The router between the connect screen's forms and its actions, on the real stores: the bar
// follows the selection and its count, an import group's menu runs the chosen edit, a row's
// request opens the menu at a point and the sheet without one, and a desktop list handed in runs
// its own menus through the same dialogs.
#include "features/vpn/actions/action_router.h"
#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/actions/screen_actions.h"

#include "../connect/actions_fixture.h"
#include "features/vpn/actions/action_view_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

// Holds the stores, the actions over them and the router under test. Members are destroyed in
// reverse order, so the router goes first, then acts, then the world both of them read.
struct Routed {
    ActionsWorld w;
    std::unique_ptr<ScreenActions> acts;
    ActionRouter router;

    // fill puts the links and subscriptions in before open(), so the screen opens on stores that
    // already hold them. w.screen is read after open() for the same reason of order.
    explicit Routed(const std::function<void(ActionsWorld&)>& fill) {
        fill(w);
        w.open();
        ActionParts parts = w.actionParts();
        // Cleared in the local parts before ScreenActions is built from them, so these tests run
        // without that part.
        parts.sendToTv = nullptr;
        acts = std::make_unique<ScreenActions>(parts);
        acts->setScreen(w.screen.get());
        router.setActions(acts.get());
    }
    // A destructor's body runs before its members are destroyed, so the router lets go of acts
    // while acts still exists.
    ~Routed() { router.setActions(nullptr); }
    ActionDialogHost* host() const { return acts->dialogs(); }
    // Reduces menu, sheet or bar entries to their keys in the order given. An entry without a key
    // gives an empty string rather than being skipped, so a position here is also the index that
    // answers the menu.
    QStringList keys(const QVariantList& entries) const {
        QStringList out;
        for (const QVariant& e : entries) out.append(e.toMap().value(QStringLiteral("key")).toString());
        return out;
    }
};

TEST(ActionRouterTest, TheBarShowsOnlyInTheSelectionsTab) {
    const QString a = vless(11, "A"), b = vless(12, "B");
    Routed r([&](ActionsWorld& w) {
        w.importLinks({a, b});
        w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
    });
    // Attached before the first selection so that it counts the whole run, which is checked at the
    // end.
    QSignalSpy changes(&r.router, &ActionRouter::barChanged);
    r.w.screen->goSection(QStringLiteral("imported"));
    r.w.settleScreen();
    EXPECT_FALSE(r.router.barShown());

    // Starts the selection with A already in it, which is why the text reads "1 selected" without
    // a further toggle.
    r.w.screen->_beginSelection(ConnectScreenState::Tab::imported, QStringLiteral("imported"), a);
    r.w.settleScreen();
    ASSERT_TRUE(r.router.barShown());
    EXPECT_EQ(r.router.barText(), QStringLiteral("1 selected"));
    const QStringList keys = r.keys(r.router.barButtons());
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first(), QStringLiteral("clearSelection"));
    EXPECT_TRUE(keys.contains(QStringLiteral("delete"))) << keys.join(',').toStdString();

    // B was not selected, so toggling adds it and the count goes from 1 to 2.
    r.w.screen->_toggleSelected(QStringLiteral("imported"), b);
    r.w.settleScreen();
    EXPECT_EQ(r.router.barText(), QStringLiteral("2 selected"));

    // Another tab ends the selection, and the bar goes with it.
    r.w.screen->goSection(QStringLiteral("subs"));
    r.w.settleScreen();
    ASSERT_EQ(r.w.screen->currentTabName(), QStringLiteral("subs"));
    EXPECT_FALSE(r.router.barShown());
    EXPECT_TRUE(r.router.barButtons().isEmpty());

    r.w.screen->goSection(QStringLiteral("imported"));
    r.w.settleScreen();
    // The tab change dropped the earlier selection, so a new one is begun here to end it the other
    // way, through the bar's own button.
    r.w.screen->_beginSelection(ConnectScreenState::Tab::imported, QStringLiteral("imported"), b);
    r.w.settleScreen();
    ASSERT_TRUE(r.router.barShown());
    r.router.barButton(QStringLiteral("clearSelection"));
    r.w.settleScreen();
    EXPECT_FALSE(r.router.barShown());
    // The bar changes five times here: one selected, two selected, gone, shown again, gone. The
    // bound asks for three signals at least, so the test does not depend on the exact number
    // emitted per change.
    EXPECT_GE(changes.count(), 3);
}

TEST(ActionRouterTest, AnImportGroupsMenuRunsTheChosenEdit) {
    QString group;
    const QString a = vless(11, "A");
    Routed r([&](ActionsWorld& w) { group = w.importLinks({a}, QStringLiteral("Work")); });
    // A copy, so it keeps the name "Work" while the store's group is renamed further down.
    const ImportGroup g = r.w.imported->state()->groups.at(0);
    const std::vector<RowAction> menu = r.router.importGroupMenu(g, 0);
    // Stops the test on a wrong size, because the loop below indexes entries 0 to 2.
    ASSERT_EQ(menu.size(), 3u);
    struct Want {
        const char* key;
        const char* label;
        bool danger;
    };
    // The order matters as well as the texts: menus are answered by index, so 0 must stay the
    // rename. Just the entry that also removes the configs is marked as dangerous.
    const Want want[] = {{"renameGroup", "Rename group", false},
                         {"removeGroup", "Remove group", false},
                         {"removeGroupWithConfigs", "Remove group and its configs", true}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(menu[i].key, QLatin1String(want[i].key));
        EXPECT_EQ(menu[i].label, QLatin1String(want[i].label));
        EXPECT_EQ(menu[i].danger, want[i].danger);
    }

    // At a point: the pointer menu; "Rename group" then a name.
    QSignalSpy menus(r.host(), &ActionDialogHost::menuRequested);
    QSignalSpy prompts(r.host(), &ActionDialogHost::promptRequested);
    r.router.headerMenu(QPointF(40, 60), group);
    // Checked without turning the event loop: the request is emitted within the headerMenu call
    // itself.
    ASSERT_EQ(menus.count(), 1);
    // The signal carries the request's id at 0, the point at 1 and the entries at 2. The id has to
    // be handed back with the answer.
    EXPECT_EQ(menus.at(0).at(1).toPointF(), QPointF(40, 60));
    EXPECT_EQ(r.keys(menus.at(0).at(2).toList()),
              (QStringList{"renameGroup", "removeGroup", "removeGroupWithConfigs"}));
    r.host()->answerMenu(menus.at(0).at(0).toInt(), 0);
    // The prompt comes as a second request after the menu's answer, so it is waited for rather
    // than expected at once.
    ASSERT_TRUE(spin([&] { return prompts.count() == 1; }));
    r.host()->answerPrompt(prompts.at(0).at(0).toInt(), QStringLiteral("Office"));
    // Reads the state afresh on each turn, since the rename reaches the store some time after the
    // prompt is answered.
    ASSERT_TRUE(spin([&] { return r.w.imported->state()->groups.at(0).name == QStringLiteral("Office"); }));

    // Without a point: the same entries as a sheet; dismissed, nothing changes.
    QSignalSpy sheets(r.host(), &ActionDialogHost::sheetRequested);
    // The point (-1, -1) means there is no pointer position, and that selects the sheet instead of
    // the menu.
    r.router.headerMenu(QPointF(-1, -1), group);
    ASSERT_EQ(sheets.count(), 1);
    // In a sheet request the entries are argument 4, not 2 as in a menu request.
    EXPECT_EQ(r.keys(sheets.at(0).at(4).toList()).size(), 3);
    // An index of -1 is the answer for a dismissal.
    r.host()->answerSheet(sheets.at(0).at(0).toInt(), -1);
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // wrongly started edit time to show before the state is checked.
    settle(20);
    EXPECT_EQ(r.w.imported->state()->groups.size(), 1u);
    EXPECT_TRUE(r.host()->openIds().isEmpty());
}

TEST(ActionRouterTest, ARowAsksForTheMenuAtAPointAndTheSheetWithoutOne) {
    const QString a = vless(11, "A");
    Routed r([&](ActionsWorld& w) { w.importLinks({a}); });
    QSignalSpy menus(r.host(), &ActionDialogHost::menuRequested);
    QSignalSpy sheets(r.host(), &ActionDialogHost::sheetRequested);
    r.router.rowMenu(QPointF(100, 200), QStringLiteral("imported"), a, false, true);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_TRUE(r.keys(menus.at(0).at(2).toList()).contains(QStringLiteral("delete")));
    // Dismissed before the next request, so that the final check for open dialogs covers both of
    // them.
    r.host()->answerMenu(menus.at(0).at(0).toInt(), -1);
    r.router.rowMenu(QPointF(-1, -1), QStringLiteral("imported"), a, false, true);
    ASSERT_EQ(sheets.count(), 1);
    r.host()->answerSheet(sheets.at(0).at(0).toInt(), -1);
    // A row no longer there asks for nothing.
    r.router.rowSheet(QStringLiteral("imported"), vless(99, "Gone"), false, true);
    // Still the one sheet from the request above: the missing link added no second.
    EXPECT_EQ(sheets.count(), 1);
    settle(20);
    EXPECT_TRUE(r.host()->openIds().isEmpty());
}

TEST(ActionRouterTest, ADesktopListHandedInRunsItsMenusThroughTheSameDialogs) {
    const QString a = vless(11, "A");
    Routed r([&](ActionsWorld& w) { w.importLinks({a}); });
    r.w.screen->goSection(QStringLiteral("imported"));
    r.w.settleScreen();
    DesktopList desk;
    desk.setScreen(r.w.screen.get());
    // Counts the list's own request signal, which has to stay silent once the router holds the
    // list.
    QSignalSpy asked(&desk, &DesktopList::rowMenuRequested);
    r.router.setDesk(&desk);
    QString key;
    // Blocks include group headers as well as rows, so both the kind and the link are compared to
    // find A's key.
    for (const DesktopBlock& b : desk.model()->blocks())
        if (b.kind == DesktopBlock::Kind::row && b.uri == a) key = b.key;
    ASSERT_FALSE(key.isEmpty());

    QSignalSpy menus(r.host(), &ActionDialogHost::menuRequested);
    QSignalSpy confirms(r.host(), &ActionDialogHost::confirmRequested);
    desk.openRowMenu(QPointF(30, 40), key);
    ASSERT_EQ(menus.count(), 1);
    // The menu went through the router's dialogs, so the list did not also ask for one by its
    // signal.
    EXPECT_EQ(asked.count(), 0);
    // The index of "delete" is looked up instead of fixed. Were the key missing, indexOf would
    // give -1, which dismisses the menu, and the wait for a confirmation below would fail.
    const QStringList keys = r.keys(menus.at(0).at(2).toList());
    // Delete from the list's menu asks first.
    r.host()->answerMenu(menus.at(0).at(0).toInt(), int(keys.indexOf(QStringLiteral("delete"))));
    ASSERT_TRUE(spin([&] { return confirms.count() == 1; }));
    EXPECT_EQ(confirms.at(0).at(3).toString(), QStringLiteral("Delete"));
    r.host()->answerConfirm(confirms.at(0).at(0).toInt(), true);
    // The link leaves the store after the confirmation is answered, so this too is waited for.
    ASSERT_TRUE(spin([&] { return r.w.importedLinks().isEmpty(); }));
    // desk is declared after r and is therefore destroyed before it, so the router has to give up
    // its pointer here.
    r.router.setDesk(nullptr);
}

}  // namespace
}  // namespace harlix::test
