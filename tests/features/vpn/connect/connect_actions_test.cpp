// The row, group and batch actions over the real stores: action lists, the selection bar, each
// batch operation, edits and what follows them, the dialogs' answers, group and subscription
// actions, update results and the reorder rules.
#include "actions_fixture.h"

#include "core/l10n/text_format.h"
#include "vpn_core/parse/connection_keys.h"

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

using Tab = ConnectScreenState::Tab;

// The actions take this link for an information row. The tests below expect it to offer no connect
// and no ping, to come with a hint and to be passed over when rows are saved to the imported list.
const QString kInfo =
    QStringLiteral("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1?type=tcp#Info%20line");

// In a vmess link the name sits in the "ps" field of the encoded JSON, not in a fragment. Both
// arguments go into the JSON as they are, so a quote or a backslash in them would break it.
QString vmessLink(const QString& host, const QString& ps) {
    const QByteArray json =
        QStringLiteral(
            R"({"v":"2","ps":"%1","add":"%2","port":"443","id":"11111111-2222-3333-4444-555555555555","aid":"0","net":"tcp","type":"none","tls":""})")
            .arg(ps, host)
            .toUtf8();
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64());
}

// Row lists ---------------------------------------------------------------------------------

struct RowListCase {
    const char* name;
    const char* where;  // "sub", "imported", "free"
    // Puts kInfo in the place of the first link, in the imported list and in the subscription
    // alike.
    bool info;
    bool selecting;
    VpnState tunnel;
    // False does not mean there is no tunnel: it has the same state but runs on the other link, so
    // the row in question is not the live one.
    bool tunnelOnRow;
    QStringList keys;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of a dump of its bytes.
void PrintTo(const RowListCase& c, std::ostream* out) { *out << c.name; }

class RowLists : public ::testing::TestWithParam<RowListCase> {};

// The same two links go into the imported list and into subscription s1, so one setup serves all
// the places. Only the RowPlace passed to list() says where the row is taken to be.
TEST_P(RowLists, OfferWhatTheRowAllows) {
    const RowListCase& c = GetParam();
    ActionsWorld w;
    const QString link = vless(11, "Alpha");
    const QString other = vless(12, "Beta");
    w.importLinks({c.info ? kInfo : link, other});
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", {c.info ? kInfo : link, other})}));
    w.open();
    const QString rowLink = c.info ? kInfo : link;
    // The selection is opened on the subscriptions tab with the other link, while the case that
    // needs it asks about an imported row. So selectSeveral disappears because a selection is open
    // at all, not because this row is part of it.
    if (c.selecting) w.screen->_beginSelection(Tab::subs, QStringLiteral("sub_s1"), other);
    w.setTunnel(tunnelIn(c.tunnel, c.tunnelOnRow ? rowLink : other));
    // The remark stays "Alpha" even when the link is kInfo, so it is the link and not the name
    // that marks a row as information.
    PingedConfig row;
    row.entry = ConfigEntry{QStringLiteral("Alpha"), rowLink};
    const QString where = QString::fromLatin1(c.where);
    // A subscription row is placed by its group's id, which is "sub_" before the subscription's
    // id. The two flags after it mean the free list and the imported list.
    RowPlace place{where == QLatin1String("sub") ? QStringLiteral("sub_s1") : where,
                   where == QLatin1String("free"), where == QLatin1String("imported")};
    EXPECT_EQ(keysOf(w.actions.rows->list(row, place)), c.keys);
}

// The order counts too, because the lists are compared whole.
const QStringList kSubRow = {"connect", "ping", "selectSeveral", "copyUri", "showQr", "editConfig"};
const QStringList kImportedRow = {"connect", "ping",       "selectSeveral", "copyUri",
                                  "showQr",  "editConfig", "moveToGroup",   "delete"};

// Connect turns into disconnect only when the tunnel is connected and runs on this very row; while
// it is still connecting the row keeps connect. An information row loses connect and ping but can
// still be copied, edited and selected. Moving to a group and deleting are offered for imported
// rows alone.
INSTANTIATE_TEST_SUITE_P(
    Table, RowLists,
    ::testing::Values(
        RowListCase{"subRowIdle", "sub", false, false, VpnState::disconnected, false, kSubRow},
        RowListCase{"importedRowIdle", "imported", false, false, VpnState::disconnected, false, kImportedRow},
        RowListCase{"freeRowOnlyConnectsAndPings",
                    "free",
                    false,
                    false,
                    VpnState::disconnected,
                    false,
                    {"connect", "ping"}},
        RowListCase{"liveRowDisconnects",
                    "sub",
                    false,
                    false,
                    VpnState::connected,
                    true,
                    {"disconnect", "ping", "selectSeveral", "copyUri", "showQr", "editConfig"}},
        RowListCase{"connectingRowStillConnects", "sub", false, false, VpnState::connecting, true, kSubRow},
        RowListCase{"liveElsewhereConnects", "imported", false, false, VpnState::connected, false,
                    kImportedRow},
        RowListCase{"selectingHidesSelectSeveral",
                    "imported",
                    false,
                    true,
                    VpnState::disconnected,
                    false,
                    {"connect", "ping", "copyUri", "showQr", "editConfig", "moveToGroup", "delete"}},
        RowListCase{"infoRowOfImportedList",
                    "imported",
                    true,
                    false,
                    VpnState::disconnected,
                    false,
                    {"selectSeveral", "copyUri", "showQr", "editConfig", "moveToGroup", "delete"}},
        RowListCase{"infoRowOfSubscription",
                    "sub",
                    true,
                    false,
                    VpnState::disconnected,
                    false,
                    {"selectSeveral", "copyUri", "showQr", "editConfig"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Labels have to be the shown English texts, not their keys. Delete is expected last and is the
// one entry marked as dangerous; the row test after this one relies on that position.
TEST(RowActionsTest, LabelsDangerAndHintAreShownTexts) {
    ActionsWorld w;
    w.importLinks({vless(11, "Alpha"), kInfo});
    w.open();
    const std::vector<RowAction> list = w.actions.rows->list(
        w.importedRow(vless(11, "Alpha")), RowPlace{QStringLiteral("imported"), false, true});
    // front() and back() on an empty vector are undefined, so an empty list has to end the test
    // here.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().label, QStringLiteral("Connect"));
    EXPECT_EQ(list.back().key, QStringLiteral("delete"));
    EXPECT_EQ(list.back().label, QStringLiteral("Delete"));
    for (const RowAction& a : list)
        EXPECT_EQ(a.danger, a.key == QLatin1String("delete")) << a.key.toStdString();
    // An ordinary row has no hint, and the information row gets the text that explains it.
    EXPECT_TRUE(w.actions.rows->hint(w.importedRow(vless(11, "Alpha"))).isEmpty());
    EXPECT_EQ(w.actions.rows->hint(w.importedRow(kInfo)),
              Strings(QLocale(QLocale::English)).t("infoRowHint"));
}

// Deleting one row from its own menu asks for no confirmation, unlike deleteSelected() further
// down. The tunnel runs on the deleted link, so exactly one disconnect is expected.
TEST(RowActionsTest, DeleteFromTheRowAsksNothingAndStopsItsTunnel) {
    ActionsWorld w;
    const QString a = vless(11, "Alpha");
    w.importLinks({a, vless(12, "Beta")});
    w.open();
    w.setTunnel(tunnelIn(VpnState::connected, a, QStringLiteral("Alpha")));
    const std::vector<RowAction> list =
        w.actions.rows->list(w.importedRow(a), {QStringLiteral("imported"), false, true});
    // The delete entry is the last one of the list. No answers are passed, since no dialog should
    // open.
    w.run(list.back().run());
    EXPECT_TRUE(w.dialogsShown.empty());
    EXPECT_EQ(w.tunnelCalls, QStringList{"disconnect"});
    EXPECT_EQ(w.importedLinks(), QStringList{vless(12, "Beta")});
    // Looks at the stored configurations as well, so a deletion made only in memory would fail.
    EXPECT_EQ(w.reread().configs.size(), 1u);
}

// The toast has to follow a successful copy. The second copy is refused by the clipboard, so the
// list of toasts stays at the single entry from the first.
TEST(RowActionsTest, CopyToastsOnlyWhenTheClipboardTookIt) {
    ActionsWorld w;
    const QString a = vless(11, "Alpha");
    w.importLinks({a});
    w.open();
    // Builds the list anew on each call and runs the copy entry by its key, so it does not depend
    // on where the entry stands.
    const auto copy = [&] {
        for (const RowAction& r :
             w.actions.rows->list(w.importedRow(a), {QStringLiteral("imported"), false, true}))
            if (r.key == QLatin1String("copyUri")) w.run(r.run());
    };
    copy();
    EXPECT_EQ(w.clipboard, QStringList{a});
    EXPECT_EQ(w.toasts, QStringList{"copied"});
    w.clipboardTakes = false;
    copy();
    EXPECT_EQ(w.toasts, QStringList{"copied"});
}

// The selection bar ---------------------------------------------------------------------------

struct BarCase {
    const char* name;
    Tab tab;
    int selected;       // how many of the three rows
    bool firstGrouped;  // the first imported row sits in a group
    bool pinging;       // a selected row is being measured
    QStringList buttons;
};

void PrintTo(const BarCase& c, std::ostream* out) { *out << c.name; }

class SelectionBar : public ::testing::TestWithParam<BarCase> {};

// Selects the first rows of one tab and compares the bar's count, text and buttons. All three
// links are in the imported list and in the subscription, so the same indexes work for both tabs.
TEST_P(SelectionBar, ShowsTheButtonsOfItsTab) {
    const BarCase& c = GetParam();
    ActionsWorld w;
    const QStringList links = {vless(11, "A"), vless(12, "B"), vless(13, "C")};
    // Here the first link sits in "Work" and the other two are ungrouped. A selection of two is
    // then mixed, and one grouped row is enough to bring up removeFromGroup.
    if (c.firstGrouped) {
        w.importLinks({links[0]}, QStringLiteral("Work"));
        w.importLinks({links[1], links[2]});
    } else {
        w.importLinks(links);
    }
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", links)}));
    w.open();
    const QString scope = c.tab == Tab::imported ? QStringLiteral("imported") : QStringLiteral("sub_s1");
    w.screen->_beginSelection(c.tab, scope, links[0]);
    // Starts at 1 because _beginSelection() has already taken the first link; a count of 3 toggles
    // the links at 1 and 2.
    for (int i = 1; i < c.selected; ++i) w.screen->_toggleSelected(scope, links[i]);
    w.settleScreen();
    // A copy, so the pinging flags below are seen by bar() alone and no measurement has to run.
    ConfigsState state = *w.configs->state();
    if (c.pinging) {
        // Marks the first link only, which is part of the selection in each case.
        for (PingedConfig& r : state.importedConfigs) r.pinging = r.entry.uri == links[0];
        for (ConfigGroup& g : state.groups)
            for (PingedConfig& r : g.configs) r.pinging = r.entry.uri == links[0];
    }
    const SelectionBarView bar = w.actions.batch->bar(c.tab, state);
    EXPECT_EQ(bar.count, c.selected);
    EXPECT_EQ(bar.text, QStringLiteral("%1 selected").arg(c.selected));
    EXPECT_EQ(keysOf(bar.buttons), c.buttons);
}

// Manage shows up for a single selected row only. While a selected row is being measured,
// cancelShort takes the place of ping. The subscriptions tab offers saving to the imported list
// where the imported tab offers moving and deleting.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionBar,
    ::testing::Values(
        BarCase{"oneImportedUngrouped",
                Tab::imported,
                1,
                false,
                false,
                {"clearSelection", "manage", "ping", "moveToGroup", "delete"}},
        BarCase{"twoImportedOneGrouped",
                Tab::imported,
                2,
                true,
                false,
                {"clearSelection", "ping", "moveToGroup", "removeFromGroup", "delete"}},
        BarCase{"threeImportedUngrouped",
                Tab::imported,
                3,
                false,
                false,
                {"clearSelection", "ping", "moveToGroup", "delete"}},
        BarCase{
            "subscriptionRows", Tab::subs, 2, false, false, {"clearSelection", "ping", "saveToMyConfigs"}},
        BarCase{"measuringCancels",
                Tab::subs,
                1,
                false,
                true,
                {"clearSelection", "manage", "cancelShort", "saveToMyConfigs"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The selection may still name a row that a newer state no longer has. Two rows are selected, the
// first is erased from the copied state, and the bar has to count 1 while selectedRows() returns
// the second.
TEST(SelectionBarTest, CountsOnlyRowsThatStillExist) {
    ActionsWorld w;
    const QStringList links = {vless(11, "A"), vless(12, "B")};
    w.importLinks(links);
    w.open();
    w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), links[0]);
    w.screen->_toggleSelected(QStringLiteral("imported"), links[1]);
    ConfigsState state = *w.configs->state();
    // Erases links[0], because the imported list keeps the order in which the links were given.
    state.importedConfigs.erase(state.importedConfigs.begin());
    EXPECT_EQ(w.actions.batch->bar(Tab::imported, state).count, 1);
    EXPECT_EQ(w.actions.batch->selectedRows(state).front().row.entry.uri, links[1]);
}

// Batch operations --------------------------------------------------------------------------

struct StopCase {
    const char* name;
    VpnState state;
    // False puts the tunnel on the third link, the one that is not deleted.
    bool onDeleted;
    QStringList calls;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class BatchDelete : public ::testing::TestWithParam<StopCase> {};

// Deletes the first two of three rows after one confirmation. What changes from case to case is
// the tunnel's state and whether it runs on a deleted row; the rows left over are the same each
// time.
TEST_P(BatchDelete, AsksRemovesInOneWriteAndStopsOnlyALiveTunnelOnIt) {
    const StopCase& c = GetParam();
    ActionsWorld w;
    const QStringList links = {vless(11, "A"), vless(12, "B"), vless(13, "C")};
    w.importLinks(links);
    w.open();
    w.setTunnel(tunnelIn(c.state, c.onDeleted ? links[1] : links[2]));
    w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), links[0]);
    w.screen->_toggleSelected(QStringLiteral("imported"), links[1]);
    // The list holds the answers for the dialogs in the order they open; here the confirmation
    // gets a yes.
    w.run(w.actions.batch->deleteSelected(), {true});
    // One dialog for the whole batch, not one for each row.
    ASSERT_EQ(w.dialogKinds(), QStringList{"confirm"});
    EXPECT_EQ(w.dialogsShown[0]["title"], "Delete");
    EXPECT_EQ(w.dialogsShown[0]["confirmLabel"], "Delete");
    EXPECT_EQ(w.tunnelCalls, c.calls);
    EXPECT_EQ(w.importedLinks(), QStringList{links[2]});
    EXPECT_EQ(w.reread().configs.size(), 1u);
    // With the rows gone, the selection has to be closed as well.
    EXPECT_FALSE(w.screen->selectingTabValue());
}

// A disconnect is asked for when the tunnel is connected or still connecting on a deleted row. In
// the error state, and when it is already disconnecting, it is left alone. A tunnel on the row
// that stays is not touched either.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchDelete,
    ::testing::Values(StopCase{"connectedOnDeleted", VpnState::connected, true, {"disconnect"}},
                      StopCase{"connectingOnDeleted", VpnState::connecting, true, {"disconnect"}},
                      StopCase{"errorOnDeletedLeftAlone", VpnState::error, true, {}},
                      StopCase{"disconnectingLeftAlone", VpnState::disconnecting, true, {}},
                      StopCase{"connectedElsewhere", VpnState::connected, false, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// A no and a dialog closed without an answer have to end alike: the rows are kept and the
// selection stays open for another try. An empty answer list stands for the dismissal.
TEST(BatchActionsTest, DeclinedOrDismissedDeleteKeepsEverything) {
    for (const std::vector<Json>& answers : {std::vector<Json>{false}, std::vector<Json>{}}) {
        ActionsWorld w;
        const QStringList links = {vless(11, "A")};
        w.importLinks(links);
        w.open();
        w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), links[0]);
        w.run(w.actions.batch->deleteSelected(), answers);
        // One selected row has a text of its own, without a number.
        EXPECT_EQ(w.dialogsShown.at(0)["body"],
                  Strings(QLocale(QLocale::English)).t("deleteOneConfigBody").toStdString());
        EXPECT_EQ(w.importedLinks(), links);
        EXPECT_TRUE(w.screen->selectingTabValue());
    }
}

// Selects the first and the third of three rows, so the 2 in the text is the size of the selection
// and not of the list. The answer is no, as only the wording matters here.
TEST(BatchActionsTest, DeleteOfSeveralCountsThemInTheBody) {
    ActionsWorld w;
    const QStringList links = {vless(11, "A"), vless(12, "B"), vless(13, "C")};
    w.importLinks(links);
    w.open();
    w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), links[0]);
    w.screen->_toggleSelected(QStringLiteral("imported"), links[2]);
    w.run(w.actions.batch->deleteSelected(), {false});
    EXPECT_EQ(w.dialogsShown.at(0)["body"],
              fmt(Strings(QLocale(QLocale::English)).t("deleteConfigsBody"), 2).toStdString());
}

struct PickCase {
    const char* name;
    // An empty list dismisses the picker, which is not the same as the answer "", the choice of
    // the ungrouped list.
    std::vector<Json> answers;
    bool imports;
    QString group;  // the group the new configurations went to ("" ungrouped)
    QString toast;
    bool exits;
};

void PrintTo(const PickCase& c, std::ostream* out) { *out << c.name; }

class SaveToConfigs : public ::testing::TestWithParam<PickCase> {};

// Saves two subscription rows to the imported list, where "Work" is already a group. The answer
// decides whether they are imported, where they go, which toast appears and whether the selection
// closes.
TEST_P(SaveToConfigs, TheAnswerOfThePickerDecides) {
    const PickCase& c = GetParam();
    ActionsWorld w;
    const QStringList links = {vless(21, "S1"), vless(22, "S2")};
    w.importLinks({vless(99, "Other")}, QStringLiteral("Work"));
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", links)}));
    w.open();
    w.screen->_beginSelection(Tab::subs, QStringLiteral("sub_s1"), links[0]);
    w.screen->_toggleSelected(QStringLiteral("sub_s1"), links[1]);
    // Group ids exist only once the world is set up, so the table writes "WORK" and the real id is
    // put in here.
    std::vector<Json> answers = c.answers;
    if (!answers.empty() && answers[0] == "WORK")
        answers[0] = w.imported->state()->groups.at(0).id.toStdString();
    w.run(w.actions.batch->saveToConfigs(), answers);
    ASSERT_FALSE(w.dialogKinds().isEmpty());
    EXPECT_EQ(w.dialogKinds().front(), QStringLiteral("picker"));
    // The choices come in a fixed order: ungrouped first, then the existing groups, then the entry
    // for a new one.
    EXPECT_EQ(w.dialogsShown[0]["items"], Json::array({"Ungrouped", "Work", "New group"}));
    for (const QString& l : links) {
        bool found = false;
        for (const CustomConfig& cc : w.imported->state()->configs) {
            if (cc.uri != l) continue;
            found = true;
            // A new group is put at the front of the list. With "Work" as the one group from
            // before, it is the last entry in both situations, and "NEW" is the first. Any other
            // value is the group id itself, which is empty for ungrouped.
            const QString expected = c.group == QLatin1String("WORK") ? w.imported->state()->groups.back().id
                                     : c.group == QLatin1String("NEW")
                                         ? w.imported->state()->groups.front().id
                                         : c.group;
            EXPECT_EQ(cc.groupId, expected);
        }
        // For the cases that import nothing, the group check above is not reached and this is what
        // fails if a link got in.
        EXPECT_EQ(found, c.imports) << l.toStdString();
    }
    EXPECT_EQ(w.toastTexts, c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
    EXPECT_EQ(!w.screen->selectingTabValue(), c.exits);
}

// A new group's name is trimmed, so "  Trip  " appears as "Trip" in the toast. A blank name gives
// a toast that asks for one; as no further answer follows, nothing is imported and the selection
// stays open.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveToConfigs,
    ::testing::Values(
        PickCase{"ungroupedIsTheEmptyAnswer", {""}, true, "", "2 configs added", true},
        PickCase{"dismissedImportsNothing", {}, false, "", "", false},
        PickCase{"anExistingGroup", {"WORK"}, true, "WORK", "2 configs added to «Work»", true},
        PickCase{
            "aNewGroupByName", {Json{{"new", "  Trip  "}}}, true, "NEW", "2 configs added to «Trip»", true},
        PickCase{
            "aNewGroupLeftUnnamed", {Json{{"new", "   "}}}, false, "", "Type a name for the group", false}),
    [](const auto& p) { return std::string(p.param.name); });

// The selected row is an information line, so nothing is left to save and the picker must not
// open. An answer is ready all the same, so a picker opened by mistake would get one and the
// import check would notice it.
TEST(BatchActionsTest, SavingOnlyInformationRowsOpensNoPicker) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", {kInfo, vless(21, "S1")})}));
    w.open();
    w.screen->_beginSelection(Tab::subs, QStringLiteral("sub_s1"), kInfo);
    w.run(w.actions.batch->saveToConfigs(), {""});
    EXPECT_TRUE(w.dialogsShown.empty());
    EXPECT_TRUE(w.imported->state()->configs.empty());
}

// The link is selected twice and is already in the imported list. The count therefore stays at one
// and the toast says 0, yet the action counts as done and closes the selection.
TEST(BatchActionsTest, SavingRowsAlreadyImportedToastsNoneAddedAndExits) {
    ActionsWorld w;
    const QString link = vless(21, "S1");
    w.importLinks({link});
    // The same link in two groups, selected in both: one import.
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", {link}),
                           subItem("s2", "Second", "http://127.0.0.1:9/b", {link})}));
    w.open();
    w.screen->_beginSelection(Tab::subs, QStringLiteral("sub_s1"), link);
    w.screen->_toggleSelected(QStringLiteral("sub_s2"), link);
    w.run(w.actions.batch->saveToConfigs(), {""});
    EXPECT_EQ(w.imported->state()->configs.size(), 1u);
    EXPECT_EQ(w.toastTexts, QStringList{"0 configs added"});
    EXPECT_FALSE(w.screen->selectingTabValue());
}

// Moving a single row from its menu is silent, while moving a selection names the target group and
// the number of rows.
TEST(BatchActionsTest, MovingOneGivesNoToastMovingTwoNamesTheGroup) {
    ActionsWorld w;
    const QStringList links = {vless(11, "A"), vless(12, "B")};
    w.importLinks({vless(90, "Z")}, QStringLiteral("Work"));
    w.importLinks(links);
    w.open();
    const QString work = w.imported->state()->groups.at(0).id;
    const std::vector<RowAction> rowList =
        w.actions.rows->list(w.importedRow(links[0]), {QStringLiteral("imported"), false, true});
    for (const RowAction& a : rowList)
        if (a.key == QLatin1String("moveToGroup")) w.run(a.run(), {work.toStdString()});
    // The row has changed its group, and that is all the user gets to see.
    EXPECT_TRUE(w.toasts.isEmpty());
    EXPECT_EQ(w.importedNamed("A")->groupId, work);

    w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), links[0]);
    w.screen->_toggleSelected(QStringLiteral("imported"), links[1]);
    // The empty answer is the ungrouped list. The first row leaves "Work" again and the second had
    // no group before, yet the toast counts both, 2.
    w.run(w.actions.batch->moveToGroup(), {""});
    EXPECT_EQ(w.toastTexts, QStringList{"2 configs added to «Ungrouped»"});
    EXPECT_TRUE(w.importedNamed("A")->groupId.isEmpty());
    EXPECT_FALSE(w.screen->selectingTabValue());
}

// Taking rows out of their group loses nothing, so there is neither a question nor a toast, but
// the selection still closes.
TEST(BatchActionsTest, UngroupAsksNothingAndLeavesSelection) {
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a}, QStringLiteral("Work"));
    w.open();
    w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), a);
    w.run(w.actions.batch->ungroup());
    EXPECT_TRUE(w.dialogsShown.empty());
    EXPECT_TRUE(w.toasts.isEmpty());
    EXPECT_TRUE(w.importedNamed("A")->groupId.isEmpty());
    EXPECT_FALSE(w.screen->selectingTabValue());
}

// Edits ---------------------------------------------------------------------------------------

TEST(EditTest, RenameOnlyLeavesLinkSelectionAndTunnel) {
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a});
    w.open();
    // The tunnel is live on the edited row, so a needless relabel or switch would show up in
    // tunnelCalls.
    w.setTunnel(tunnelIn(VpnState::connected, a, QStringLiteral("A")));
    // The editor gives back the same link and a new name with blanks around it, which has to be
    // stored trimmed.
    w.run(w.actions.rows->editImported(*w.importedNamed("A")),
          {Json{{"link", a.toStdString()}, {"name", " Home "}}});
    ASSERT_TRUE(w.importedNamed("Home"));
    EXPECT_EQ(w.importedNamed("Home")->uri, a);
    EXPECT_TRUE(w.tunnelCalls.isEmpty());
}

struct EditCase {
    const char* name;
    VpnState tunnel;
    // Told apart from the tunnel's state, because a tunnel that is reconnecting can be in the
    // error state.
    bool reconnecting;
    QString newLink;
    QString newName;
    // Relabel keeps the connection and changes its name; switch moves it to another server and
    // carries the session id.
    QString call;  // what the tunnel is asked, with %1 the new link
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class EditFollows : public ::testing::TestWithParam<EditCase> {};

// Edits the link that the tunnel runs on and compares the single call that follows. The link is
// stored trimmed, and the call has to carry the trimmed form too.
TEST_P(EditFollows, TheLiveTunnelFollowsTheEditedLink) {
    const EditCase& c = GetParam();
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a});
    w.open();
    VpnRuntime r = tunnelIn(c.tunnel, a, QStringLiteral("A"));
    r.reconnecting = c.reconnecting;
    // The id is expected back at the end of the switch calls, which ties a switch to the session
    // it replaces.
    r.activeSessionId = QStringLiteral("sess-1");
    w.setTunnel(r);
    w.run(w.actions.rows->editImported(*w.importedNamed("A")),
          {Json{{"link", c.newLink.toStdString()}, {"name", c.newName.toStdString()}}});
    EXPECT_EQ(w.importedLinks(), QStringList{c.newLink.trimmed()});
    // An empty call means that no call is made, so it becomes an empty list and not a list with an
    // empty text.
    EXPECT_EQ(w.tunnelCalls, c.call.isEmpty() ? QStringList{} : QStringList{c.call.arg(c.newLink.trimmed())});
}

// A change in the fragment alone leaves the server the same, so the tunnel is only relabelled.
// Port 8443 in place of 443 is another server and needs a switch, also while connecting or
// reconnecting. A disconnected tunnel gets no call. With a vmess link and an empty name the stored
// name "A" is kept rather than the "ps" inside the link.
INSTANTIATE_TEST_SUITE_P(
    Table, EditFollows,
    ::testing::Values(EditCase{"sameServerRelabels", VpnState::connected, false, vless(11, "Renamed"),
                               "Renamed", "relabel Renamed %1"},
                      EditCase{"newPortSwitches", VpnState::connected, false,
                               vless(11, "A").replace(":443", ":8443"), "", "switch A %1 sess-1"},
                      EditCase{"connectingSwitches", VpnState::connecting, false,
                               vless(11, "A").replace(":443", ":8443"), "", "switch A %1 sess-1"},
                      EditCase{"reconnectingSwitches", VpnState::error, true,
                               vless(11, "A").replace(":443", ":8443"), "", "switch A %1 sess-1"},
                      EditCase{"disconnectedIsLeftAlone", VpnState::disconnected, false,
                               vless(11, "A").replace(":443", ":8443"), "", ""},
                      EditCase{"vmessKeepsTheStoredName", VpnState::connected, false,
                               "  " + vmessLink("192.0.2.50", "ps") + " ", "", "switch A %1 sess-1"}),
    [](const auto& p) { return std::string(p.param.name); });

// The first answer is the link of B under another fragment, so two links count as the same entry
// even when their names differ. That attempt gives a toast and writes nothing, not even the new
// name, and the editor stays open for the second answer.
TEST(EditTest, ALinkAnotherEntryHasWritesNothingAndKeepsTheEditorOpen) {
    ActionsWorld w;
    const QString a = vless(11, "A");
    const QString b = vless(12, "B");
    w.importLinks({a, b}, QStringLiteral("Work"));
    w.open();
    // Taken by value before the edit, so the group can be compared afterwards.
    const CustomConfig before = *w.importedNamed("A");
    // The second answer is what the still open editor gets next.
    w.run(w.actions.rows->editImported(before),
          {Json{{"link", vless(12, "Other name").toStdString()}, {"name", "Changed"}},
           Json{{"link", a.toStdString()}, {"name", "A2"}}});
    EXPECT_EQ(w.toasts, QStringList{"alreadyAdded"});
    ASSERT_TRUE(w.importedNamed("A2"));
    EXPECT_EQ(w.importedNamed("A2")->uri, a);
    EXPECT_EQ(w.importedNamed("A2")->groupId, before.groupId);
    // Both links are still there in their old order, so the refused attempt has not replaced or
    // moved either.
    EXPECT_EQ(w.importedLinks(), (QStringList{a, b}));
}

// A selected row is identified by its link. When an edit changes the link, both the selection on
// the screen and the last selected link in the settings have to take over the new one, or they
// would point at a row that no longer exists.
TEST(EditTest, TheSelectionFollowsAndIsStored) {
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a});
    w.open();
    w.screen->tapRow(QStringLiteral("imported"), a);
    w.settleScreen();
    const QString moved = vless(11, "A").replace(":443", ":8443");
    w.run(w.actions.rows->editImported(*w.importedNamed("A")),
          {Json{{"link", moved.toStdString()}, {"name", "A"}}});
    EXPECT_EQ(w.screen->selectedKey(), std::optional<QString>(moved));
    EXPECT_EQ(w.settings->state()->lastSelectedUri, moved);
    // Following the edit must not start a connection.
    EXPECT_TRUE(w.gate->calls.empty());
}

// Replaces one link within the subscription's list and keeps its position. The name is left empty,
// so the label comes from the fragment "S2 new". The server is unchanged, which is why the live
// tunnel is relabelled and not switched.
TEST(EditTest, ASubscriptionLinkIsReplacedInItsList) {
    ActionsWorld w;
    const QStringList links = {vless(21, "S1"), vless(22, "S2")};
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", links)}));
    w.open();
    w.setTunnel(tunnelIn(VpnState::connected, links[1], QStringLiteral("S2")));
    PingedConfig row;
    row.entry = ConfigEntry{QStringLiteral("S2"), links[1]};
    const QString changed = vless(22, "S2 new");
    w.run(w.actions.rows->editSubLink(QStringLiteral("sub_s1"), row),
          {Json{{"link", changed.toStdString()}, {"name", ""}}});
    EXPECT_EQ(w.subs->state()->front().configUris, (QStringList{links[0], changed}));
    EXPECT_EQ(w.tunnelCalls, QStringList{QStringLiteral("relabel S2 new %1").arg(changed)});
}

// Dialogs ---------------------------------------------------------------------------------------

TEST(PromptsTest, ABlankNameIsRefusedInPlace) {
    ActionsWorld w;
    w.open();
    std::optional<QString> got;
    // The blank answer is refused with a toast and the question stays open, so the second answer
    // is used and comes back trimmed.
    w.dialogs->answers = {"   ", "  Trip  "};
    got = QCoro::waitFor(w.actions.prompts->promptGroupName(QStringLiteral("New group"), QString()));
    EXPECT_EQ(got, std::optional<QString>(QStringLiteral("Trip")));
    EXPECT_EQ(w.toasts, QStringList{"groupNameEmpty"});
    // With no answers left the dialog is dismissed, and the result is nullopt rather than an empty
    // name.
    w.dialogs->answers = {};
    EXPECT_FALSE(QCoro::waitFor(w.actions.prompts->promptGroupName(QStringLiteral("New group"), QString())));
}

// A group with a blank name is shown under a default name numbered by its position. New groups go
// to the front, so "Work" is at index 0 and the blank one at index 1, which makes the number 2. An
// id that no group has is labelled as ungrouped.
TEST(PromptsTest, GroupLabels) {
    ActionsWorld w;
    w.importLinks({vless(11, "A")}, QStringLiteral("  "));
    w.importLinks({vless(12, "B")}, QStringLiteral("Work"));
    w.open();
    const std::vector<ImportGroup>& groups = w.imported->state()->groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(w.actions.prompts->importGroupLabel(groups[0], 0), QStringLiteral("Work"));
    EXPECT_EQ(w.actions.prompts->importGroupLabelById(groups[1].id),
              fmt(Strings(QLocale(QLocale::English)).t("groupDefaultName"), 2));
    EXPECT_EQ(w.actions.prompts->importGroupLabelById(QStringLiteral("gone")), QStringLiteral("Ungrouped"));
}

// Group names are matched without regard to case: "WORK" typed as a new name gives the id of the
// existing "Work", and no second group appears.
TEST(PromptsTest, ANewGroupOfAnExistingNameIsThatGroup) {
    ActionsWorld w;
    w.importLinks({vless(11, "A")}, QStringLiteral("Work"));
    w.open();
    w.dialogs->answers = {Json{{"new", "WORK"}}};
    const std::optional<QString> got = QCoro::waitFor(w.actions.prompts->pickImportGroup());
    EXPECT_EQ(got, std::optional<QString>(w.imported->state()->groups.at(0).id));
    EXPECT_EQ(w.imported->state()->groups.size(), 1u);
}

// Group actions -----------------------------------------------------------------------------------

struct SubListCase {
    const char* name;
    bool tv;
    bool support;
    bool secondSub;
    // False gives the group an id that no subscription has, so the entries that need one have to
    // go.
    bool hasSubscription;
    QStringList keys;
};

void PrintTo(const SubListCase& c, std::ostream* out) { *out << c.name; }

class SubLists : public ::testing::TestWithParam<SubListCase> {};

// Builds one or two subscriptions, with or without a support address, and asks for the actions of
// the first group.
TEST_P(SubLists, OfferWhatTheGroupAllows) {
    const SubListCase& c = GetParam();
    ActionsWorld w;
    w.tv = c.tv;
    Json items =
        Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")},
                             c.support ? std::optional<QString>("https://t.me/help") : std::nullopt)});
    if (c.secondSub) items.push_back(subItem("s2", "Second", "https://sub.example/b", {vless(22, "S2")}));
    w.addSubs(items);
    w.open();
    // A copy, so the changed id reaches subActions() alone and the stores keep the real group.
    ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    if (!c.hasSubscription) g.id = QStringLiteral("sub_gone");
    EXPECT_EQ(keysOf(w.actions.groups->subActions(g)), c.keys);
}

// Support needs an address and moving needs a second group. On a TV the entries for the web page,
// the support chat and sending to a TV are missing. Without a subscription only moving can remain,
// and for a lone group the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, SubLists,
    ::testing::Values(SubListCase{"single",
                                  false,
                                  false,
                                  false,
                                  true,
                                  {"renameSubscription", "editSubLink", "openSubPage", "copySubLink",
                                   "sendTvTitle", "delete"}},
                      SubListCase{"withSupportAndAnother",
                                  false,
                                  true,
                                  true,
                                  true,
                                  {"renameSubscription", "editSubLink", "openSubPage", "subSupport",
                                   "copySubLink", "sendTvTitle", "moveSub", "delete"}},
                      SubListCase{"onTv",
                                  true,
                                  true,
                                  true,
                                  true,
                                  {"renameSubscription", "editSubLink", "copySubLink", "moveSub", "delete"}},
                      SubListCase{"noSubscriptionTwoGroups", false, true, true, false, {"moveSub"}},
                      SubListCase{"noSubscriptionAlone", false, false, false, false, {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct OpenCase {
    const char* name;
    const char* url;
    bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class OpenPage : public ::testing::TestWithParam<OpenCase> {};

// An address is opened only when its scheme is on a short list, and a web address needs a host as
// well. The count of opened addresses shows whether the request was passed on.
TEST_P(OpenPage, OnlyWebPagesWithAHostAndTelegram) {
    ActionsWorld w;
    w.open();
    w.actions.groups->openSubPage(QString::fromUtf8(GetParam().url));
    EXPECT_EQ(w.opened.size(), GetParam().opens ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenPage,
                         ::testing::Values(OpenCase{"https", "https://sub.example/page", true},
                                           OpenCase{"http", "http://sub.example", true},
                                           OpenCase{"telegram", "tg://resolve?domain=help", true},
                                           OpenCase{"fileScheme", "file:///etc/passwd", false},
                                           OpenCase{"httpWithoutHost", "http:///path", false},
                                           OpenCase{"script", "javascript:alert(1)", false},
                                           OpenCase{"handlerScheme", "steam://run/1", false},
                                           OpenCase{"notAUrl", "not a url at all", false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct MenuCase {
    const char* name;
    const char* target;  // "row" or "sub"
    std::vector<Json> answers;
    QStringList clipboard;  // what the run copied
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class PointerMenus : public ::testing::TestWithParam<MenuCase> {};

// The pop-up menus list what the sheets list, at the asked point, and run the chosen entry.
TEST_P(PointerMenus, ShowTheSheetsListAtThePointAndRunTheChoice) {
    const MenuCase& c = GetParam();
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a});
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
    w.open();
    // Compared as std::string, because == on two char pointers would compare addresses and not
    // text.
    const bool row = std::string(c.target) == "row";
    const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    const RowPlace place{QStringLiteral("imported"), false, true};
    // The expected entries come from the same functions that fill the sheets, so the menus cannot
    // drift from them without failing here.
    const QStringList listed =
        row ? keysOf(w.actions.rows->list(w.importedRow(a), place)) : keysOf(w.actions.groups->subActions(g));
    // Both targets go through the same checks below; they differ in the call that opens the menu.
    if (row) {
        w.run(w.actions.rows->openMenu(QPointF(31, 47), w.importedRow(a), place), c.answers);
    } else {
        w.run(w.actions.groups->subActionsMenu(QPointF(31, 47), g), c.answers);
    }
    ASSERT_EQ(w.dialogsShown.size(), 1u);
    EXPECT_EQ(w.dialogsShown[0]["dialog"], "menu");
    EXPECT_EQ(w.dialogsShown[0]["at"], Json::array({31.0, 47.0}));
    QStringList shown;
    for (const Json& k : w.dialogsShown[0]["items"])
        shown.append(QString::fromStdString(k.get<std::string>()));
    EXPECT_EQ(shown, listed);
    // The copied text proves that the chosen entry was run. For a dismissed menu the expected list
    // is empty.
    EXPECT_EQ(w.clipboard, c.clipboard);
}

INSTANTIATE_TEST_SUITE_P(Table, PointerMenus,
                         ::testing::Values(MenuCase{"rowCopy", "row", {"copyUri"}, {vless(11, "A")}},
                                           MenuCase{"rowDismissed", "row", {}, {}},
                                           MenuCase{
                                               "subCopy", "sub", {"copySubLink"}, {"https://sub.example/a"}},
                                           MenuCase{"subDismissed", "sub", {}, {}}),
                         [](const auto& p) { return std::string(p.param.name); });

// With an unknown id and no second group the list of actions is empty, and an empty menu must not
// be opened.
TEST(GroupActionsTest, AGroupWithNoActionsOpensNoMenu) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
    w.open();
    ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    // Cuts the group off from its subscription; only this copy changes.
    g.id = QStringLiteral("sub_gone");
    w.run(w.actions.groups->subActionsMenu(QPointF(1, 1), g));
    EXPECT_TRUE(w.dialogsShown.empty());
}

// The remaining quota and the subtitle are joined by a middle dot with two spaces on each side.
// The Persian digits of the label come out as 12, and U+2066 and U+2069 keep that part left to
// right inside a right-to-left line.
TEST(GroupActionsTest, SheetMetaJoinsQuotaAndSubtitle) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
    w.open();
    ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    g.remainingLabel = QStringLiteral("\u06F1\u06F2 GB");
    g.subtitle = QStringLiteral("3 days");
    const SubSheetView v = w.actions.groups->subSheet(g);
    EXPECT_EQ(v.title, QStringLiteral("First"));
    EXPECT_EQ(v.meta, QStringLiteral("\u206612 GB\u2069  \u00B7  3 days"));
}

// The new name "second" clashes with "Second" because case is ignored, so it is stored as "second
// 2". A declined delete keeps both subscriptions, and a confirmed one removes the subscription and
// its group.
TEST(GroupActionsTest, RenameAndDeleteSubscription) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")}),
                           subItem("s2", "Second", "https://sub.example/b", {vless(22, "S2")})}));
    w.open();
    const Subscription first = w.subs->state()->at(0);
    w.run(w.actions.groups->renameSub(first), {"second"});
    EXPECT_EQ(w.subs->state()->at(0).name, QStringLiteral("second 2"));
    w.run(w.actions.groups->deleteSub(w.subs->state()->at(0)), {false});
    EXPECT_EQ(w.subs->state()->size(), 2u);
    // The subscription is read from the store again for each call, so the action gets it with its
    // current name.
    w.run(w.actions.groups->deleteSub(w.subs->state()->at(0)), {true});
    ASSERT_EQ(w.subs->state()->size(), 1u);
    EXPECT_EQ(w.dialogsShown.back()["title"], "Delete this subscription?");
    EXPECT_FALSE(w.group(QStringLiteral("sub_s1")));
}

// The new address is fetched before the change can stand. The test counts on nothing listening at
// port 9 of the local machine, so the fetch fails, a toast tells of it and the old address is back
// in place.
TEST(GroupActionsTest, AFailingNewLinkPutsTheOldOneBack) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
    w.open();
    w.run(w.actions.groups->editSubLinkSheet(w.subs->state()->at(0)), {"  http://127.0.0.1:9/nothing  "});
    EXPECT_EQ(w.toasts, QStringList{"subFetchFailed"});
    EXPECT_EQ(w.subs->state()->at(0).url, QStringLiteral("https://sub.example/a"));
    // Unchanged or empty: nothing asked of the store.
    w.run(w.actions.groups->editSubLinkSheet(w.subs->state()->at(0)), {" https://sub.example/a "});
    w.run(w.actions.groups->editSubLinkSheet(w.subs->state()->at(0)), {"   "});
    // Still the one toast of the first attempt, so neither of the two later edits has started a
    // fetch.
    EXPECT_EQ(w.toasts, QStringList{"subFetchFailed"});
}

// Runs the three actions of an imported group one after another on the same world, so each step
// builds on what the last one left behind.
TEST(GroupActionsTest, ImportGroupMenu) {
    ActionsWorld w;
    w.importLinks({vless(11, "A"), vless(12, "B"), vless(13, "C")}, QStringLiteral("Work"));
    w.importLinks({vless(14, "D")}, QStringLiteral("Home"));
    w.open();
    // "Home" was imported later and stands in front, which leaves "Work" at index 1. It is held by
    // value because the list changes below.
    const ImportGroup work = w.imported->state()->groups.at(1);
    ASSERT_EQ(work.name, QStringLiteral("Work"));
    // The answer is no: the question has to name the group and its 3 configurations, and all 4 in
    // the list have to remain.
    w.run(w.actions.groups->onImportedGroupAction(work, QStringLiteral("Work"), QStringLiteral("removeAll")),
          {false});
    EXPECT_EQ(w.dialogsShown.back()["body"], "\u00ABWork\u00BB\n3 configs");
    EXPECT_EQ(w.dialogsShown.back()["title"], "Remove group and its configs");
    EXPECT_EQ(w.imported->state()->configs.size(), 4u);

    // Plain removal takes away the group only; its configuration D stays and becomes ungrouped.
    const ImportGroup home = w.imported->state()->groups.at(0);
    w.run(w.actions.groups->onImportedGroupAction(home, QStringLiteral("Home"), QStringLiteral("remove")),
          {true});
    EXPECT_EQ(w.imported->state()->groups.size(), 1u);
    EXPECT_TRUE(w.importedNamed("D")->groupId.isEmpty());

    // The copy made at the start is still good for this, and with "Home" gone the renamed group is
    // now at index 0.
    w.run(w.actions.groups->onImportedGroupAction(work, QStringLiteral("Work"), QStringLiteral("rename")),
          {" Office "});
    EXPECT_EQ(w.imported->state()->groups.at(0).name, QStringLiteral("Office"));

    w.run(
        w.actions.groups->onImportedGroupAction(work, QStringLiteral("Office"), QStringLiteral("removeAll")),
        {true});
    EXPECT_TRUE(w.imported->state()->groups.empty());
    // removeAll takes the group together with its three configurations, so D, which had been
    // ungrouped before, is the only link left.
    EXPECT_EQ(w.importedLinks(), QStringList{vless(14, "D")});
}

// Reorder -----------------------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    int from;
    int to;
    // nullopt means that there is nothing to move, as opposed to a list in its old order.
    std::optional<QStringList> result;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class ReorderRules : public ::testing::TestWithParam<MoveCase> {};

// Checks the pure move on the lines a, b, c, without any store behind it.
TEST_P(ReorderRules, MoveOneLine) {
    EXPECT_EQ(SortSheetModel::moved({"a", "b", "c"}, GetParam().from, GetParam().to), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReorderRules,
    ::testing::Values(MoveCase{"firstBelowLastIsClamped", 0, 9, QStringList{"b", "c", "a"}},
                      MoveCase{"lastToTop", 2, 0, QStringList{"c", "a", "b"}},
                      MoveCase{"negativeTargetIsTheTop", 1, -3, QStringList{"b", "a", "c"}},
                      MoveCase{"fromOutsideDoesNothing", 3, 0, std::nullopt},
                      MoveCase{"fromNegativeDoesNothing", -1, 0, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// Groups are put in the order of the given ids, unknown ids are skipped, and groups that are not
// named follow after them. They are imported as C, B, A because each new group goes to the front,
// which makes the list read A, B, C.
TEST(ReorderTest, GroupsByIdsIsOneOrderAndOthersFollow) {
    ActionsWorld w;
    w.importLinks({vless(13, "C")}, QStringLiteral("C"));
    w.importLinks({vless(12, "B")}, QStringLiteral("B"));
    w.importLinks({vless(11, "A")}, QStringLiteral("A"));
    w.open();
    // Returns the names of the groups, which are easier to compare than their generated ids.
    const auto ids = [&] {
        QStringList out;
        for (const ImportGroup& g : w.imported->state()->groups) out.append(g.name);
        return out;
    };
    ASSERT_EQ(ids(), (QStringList{"A", "B", "C"}));
    const QString a = w.imported->state()->groups[0].id, b = w.imported->state()->groups[1].id;
    // An id that went meanwhile shifts nothing: moving index by index would have given B, C, A.
    QCoro::waitFor(w.imported->reorderGroupsByIds({b, QStringLiteral("gone"), a}));
    // C was not in the request and therefore comes after the two that were.
    EXPECT_EQ(ids(), (QStringList{"B", "A", "C"}));
    QStringList stored;
    for (const ImportGroup& g : w.reread().groups) stored.append(g.name);
    EXPECT_EQ(stored, (QStringList{"B", "A", "C"}));
}

// The first line cannot go up and the last cannot go down. After a move the sheet shows the order
// it gets back from the store, so the test also compares the groups of the configuration state.
TEST(ReorderTest, TheSheetFollowsTheStoreAndDisablesTheEnds) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")}),
                           subItem("s2", "Second", "https://sub.example/b", {vless(22, "S2")})}));
    w.open();
    const std::shared_ptr<SortSheetModel> m = w.actions.groups->subsSortModel();
    ASSERT_EQ(m->count(), 2);
    const auto flag = [&](int row, int role) { return m->data(m->index(row), role).toBool(); };
    EXPECT_FALSE(flag(0, SortSheetModel::CanMoveUpRole));
    EXPECT_TRUE(flag(0, SortSheetModel::CanMoveDownRole));
    EXPECT_TRUE(flag(1, SortSheetModel::CanMoveUpRole));
    EXPECT_FALSE(flag(1, SortSheetModel::CanMoveDownRole));
    // Remembered before the move, because row 0 holds another item afterwards.
    const QString firstBefore = m->items()[0].id;
    m->moveDown(0);
    // The move reaches the model through the store and not at once, so the test has to wait for
    // it.
    ASSERT_TRUE(settleUntil([&] { return m->items()[1].id == firstBefore; }));
    EXPECT_EQ(w.configs->state()->groups[1].id, firstBefore);
}

// Update runs -----------------------------------------------------------------------------------

TEST(UpdateRunsTest, AFailedUpdateShowsForAWhileThenTheOrdinaryLine) {
    ActionsWorld w;
    // The address is not answered, so the update fails and the old links stay. One of the two is
    // an information row, which is why the result below counts 1 server and not 2.
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", {kInfo, vless(21, "S1")})}));
    w.open();
    const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    w.run(w.actions.updates->run(g));
    // Has to hold before the at() calls below, which throw for a missing id.
    ASSERT_EQ(w.actions.updates->updateResults().count(g.id), 1u);
    EXPECT_FALSE(w.actions.updates->updateResults().at(g.id).ok);
    EXPECT_EQ(w.actions.updates->updateResults().at(g.id).servers, 1);
    UpdateLine line = w.actions.updates->line(g);
    EXPECT_EQ(line.key, QStringLiteral("updateFailedShort"));
    // A failed update offers another try on its line.
    EXPECT_TRUE(line.again);
    // Nothing clears the result by hand here; it has to go away by itself, and then the line has
    // no key any more.
    EXPECT_TRUE(settleUntil([&] { return w.actions.updates->updateResults().empty(); }));
    EXPECT_TRUE(w.actions.updates->line(g).key.isEmpty());
}

// The update is started without waiting for it, so that the cancel comes while it is still under
// way. A cancelled run leaves no result, and its mark among the cancelled ones has to be gone as
// well, or it could affect a later run.
TEST(UpdateRunsTest, ACancelledUpdateShowsNoResult) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", {vless(21, "S1")})}));
    w.open();
    const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    auto running = startVoid(w.actions.updates->run(g));
    w.actions.updates->cancel(g);
    ASSERT_TRUE(settleUntil([&] { return running.done(); }));
    EXPECT_TRUE(w.actions.updates->updateResults().empty());
    EXPECT_TRUE(w.actions.updates->cancelledUpdates().isEmpty());
}

// Destroys the screen while an update is running. The run still has to come to an end, and it must
// not record a result that no screen is there to show.
TEST(UpdateRunsTest, TheScreenGoingDuringAnUpdateLeavesNothingBehind) {
    ActionsWorld w;
    w.addSubs(Json::array({subItem("s1", "First", "http://127.0.0.1:9/a", {vless(21, "S1")})}));
    w.open();
    // Held by value, so it outlives the screen that is reset below.
    const ConfigGroup g = *w.group(QStringLiteral("sub_s1"));
    auto running = startVoid(w.actions.updates->run(g));
    w.screen.reset();
    ASSERT_TRUE(settleUntil([&] { return running.done(); }));
    EXPECT_TRUE(w.actions.updates->updateResults().empty());
}

// Teardown ----------------------------------------------------------------------------------------

// A confirmation that stays open until the test closes it.
class HeldConfirm final : public ActionDialogs {
public:
    // Completed by the test at the moment when the user would press the button.
    CompletionSignal closed;
    // Tells the test that the dialog is really open, since the action runs on its own.
    int asked = 0;

    QCoro::Task<std::optional<QString>> pick(QString, std::vector<PickerItem>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> prompt(QString, QString, QString, bool,
                                               std::function<bool(const QString&)>) override {
        co_return std::nullopt;
    }
    // Waits for the signal and then says yes. A no would prevent the deletion by itself and prove
    // nothing about the missing screen.
    QCoro::Task<bool> confirm(QString, QString, QString) override {
        ++asked;
        // The wait is kept in a local, which lives in the coroutine's frame until the await is
        // over.
        auto waiting = closed.wait();
        co_await std::move(waiting);
        co_return true;
    }
    QCoro::Task<void> editor(QString, QString, QString, EditorSave) override { co_return; }
    void showQr(QString, QString) override {}
    QCoro::Task<std::optional<int>> actionSheet(QString, QString, QString, std::vector<RowAction>) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> sortSheet(std::shared_ptr<SortSheetModel>) override { co_return; }
};

// The user confirms a deletion after its screen has been destroyed. The action has to finish
// without touching the list or the tunnel, even though the answer is yes.
TEST(TeardownTest, AConfirmAnsweredAfterTheScreenWentDoesNothing) {
    ActionsWorld w;
    auto held = std::make_shared<HeldConfirm>();
    w.otherDialogs = held;
    const QString a = vless(11, "A");
    w.importLinks({a});
    w.open();
    // The tunnel runs on the row to be deleted, so an action that went on would also show up as a
    // disconnect.
    w.setTunnel(tunnelIn(VpnState::connected, a));
    w.screen->_beginSelection(Tab::imported, QStringLiteral("imported"), a);
    auto deleting = startVoid(w.actions.batch->deleteSelected());
    // The dialog has to be open before the screen goes; otherwise the action might stop earlier
    // and the late answer would not be tested.
    ASSERT_TRUE(settleUntil([&] { return held->asked == 1; }));
    w.screen.reset();
    // The order matters: first the screen is gone, then the answer arrives.
    held->closed.complete();
    ASSERT_TRUE(settleUntil([&] { return deleting.done(); }));
    EXPECT_EQ(w.importedLinks(), QStringList{a});
    EXPECT_TRUE(w.tunnelCalls.isEmpty());
}

}  // namespace
}  // namespace harlix::test
