// The imported page's rows as the connect screen's state keeps them: a row per imported
// configuration in the lists' order, sections by import group from the imported store, the
// choice and the multi-selection marks, the "Ping test" targets, and updates that keep the
// delegates when only a mark or a latency changes.
#include "connect_screen_state_fixture.h"

#include "features/vpn/connect/imported_rows_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace harlix {
namespace {

using namespace test;

// Starts from an empty ImportedState, so a test that never calls set has rows in the lists and
// none in the store. Such rows come out in one run without section headers and without a drag
// handle, which the lines below show as d-1.
class StoreSource final : public Notifier<ImportedState> {
public:
    StoreSource() : Notifier<ImportedState>(ImportedState{}) {}
    void set(ImportedState s) { publish(std::move(s)); }
};

// The stored entry takes the row's own uri, so the store and the lists speak of the same
// configuration. An empty groupId puts it among the ungrouped.
CustomConfig stored(const PingedConfig& r, const QString& groupId) {
    CustomConfig c;
    c.id = r.entry.remark;
    c.uri = r.entry.uri;
    c.groupId = groupId;
    return c;
}

// "kind key-tail title" per line: a header by its section key, a row by its remark and marks.
QStringList lines(const ImportedRowsModel& m) {
    // Only the marks that are set are written, so a chosen row with the first handle reads "R A
    // active d0" and a ticked one without a handle "R B ticked d-1". Comparing whole lists checks
    // order, sections and marks at once.
    QStringList out;
    for (const ImportedRowItem& i : m.items()) {
        if (i.kind == QLatin1String("header")) {
            out.append(QStringLiteral("H %1 %2 %3%4")
                           .arg(i.key, i.title)
                           .arg(i.count)
                           .arg(i.collapsed ? " folded" : ""));
        } else if (i.kind == QLatin1String("info")) {
            out.append(QStringLiteral("N ") + i.title);
        } else {
            out.append(QStringLiteral("R %1%2%3 d%4")
                           .arg(i.title, i.active ? QStringLiteral(" active") : QString(),
                                i.checked ? QStringLiteral(" ticked") : QString())
                           .arg(i.dragIndex));
        }
    }
    return out;
}

// The order of the members matters: the screen is built last because its callbacks copy the store
// and write to pings, cancels and moves, and it is destroyed first, while these still exist. The
// callbacks capture this, so an object of this type must stay where it was built.
struct Imported {
    DataHome home;
    std::shared_ptr<StoreSource> store = std::make_shared<StoreSource>();
    std::vector<std::vector<RowTarget>> pings;
    int cancels = 0;
    QStringList moves;  // "group from to"
    Screen screen{[this](ConnectScreenParts& p) {
        // The callback returns a copy of the current state and holds the store by its own shared
        // pointer. The same store is given as the source of changes below, so a set both notifies
        // the screen and is what the next read returns.
        p.imported = [s = store] { return *s->state(); };
        p.importedChanges = store;
        p.pingTargets = [this](std::vector<RowTarget> t) { pings.push_back(std::move(t)); };
        p.cancelRefresh = [this] { ++cancels; };
        // Only records the request; the store is left as it was, so each move in a test starts
        // from the same places.
        p.reorderImported = [this](QString g, int from, int to) {
            moves.append(QStringLiteral("%1 %2 %3").arg(g).arg(from).arg(to));
        };
    }};
    ImportedRowsModel& model() { return *screen.state->importedModel(); }
};

TEST(ImportedRows, AnAddedConfigurationIsARowOfTheImportedPageAndItsRemovalEmptiesIt) {
    Imported t;
    // The lists are set before open, so the screen starts with them. Later changes go through
    // setLists, after which the tests read the model with no settle of their own.
    t.screen.lists->set(lists({}));
    t.screen.open();
    ImportedRowsModel& m = t.model();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.rowCount(), 0);

    const PingedConfig berlin = row(7, QStringLiteral("Berlin"), 42);
    t.screen.setLists(lists({}, {berlin}));
    // The imported page exists only while there is an imported row; the end of the test expects
    // the ids to be empty again once Berlin is gone.
    EXPECT_EQ(t.screen.state->subPageIds(), QStringList{QStringLiteral("imported")});
    EXPECT_EQ(t.screen.state->pageRows(QStringLiteral("imported")), &m);
    const QVariantList pages = t.screen.state->pages();
    ASSERT_EQ(pages.size(), 1);
    // The page hands out the same model object that importedModel returns, so the reference taken
    // before the first row arrived still serves here.
    EXPECT_EQ(pages[0].toMap().value(QStringLiteral("rows")).value<QObject*>(), &m);
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_FALSE(m.empty());
    // What the shared row delegate reads.
    const QModelIndex at = m.index(0);
    const QHash<int, QByteArray> roles = m.roleNames();
    // Looks a role up by its name, as QML does. QHash::key gives 0 for a name that is not there,
    // which is Qt::DisplayRole, so a renamed role shows as a wrong value and not as a failed
    // lookup.
    const auto role = [&](const char* name) { return m.data(at, roles.key(name)); };
    EXPECT_EQ(role("kind").toString(), QStringLiteral("server"));
    EXPECT_EQ(role("title").toString(), QStringLiteral("Berlin"));
    EXPECT_EQ(role("uri").toString(), berlin.entry.uri);
    EXPECT_EQ(role("group").toString(), QStringLiteral("imported"));
    // The row key is "imp_", the import group's id, "_" and the uri. This row has no group, which
    // leaves the two underscores side by side.
    EXPECT_EQ(role("key").toString(), QStringLiteral("imp__") + berlin.entry.uri);
    EXPECT_EQ(role("latency").toInt(), 42);
    // The only configuration is chosen, under the imported list.
    EXPECT_EQ(t.screen.state->selectedKeyText(), berlin.entry.uri);
    EXPECT_TRUE(role("active").toBool());
    EXPECT_TRUE(role("selected").toBool());

    t.screen.setLists(lists({}));
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_TRUE(t.screen.state->subPageIds().isEmpty());
}

TEST(ImportedRows, ATapChoosesTheImportedRowUnderTheImportedKey) {
    Imported t;
    const PingedConfig a = row(1, QStringLiteral("A")), b = row(2, QStringLiteral("B")),
                       c = row(3, QStringLiteral("C"));
    t.screen.lists->set(lists({group(QStringLiteral("sub_1"), QStringLiteral("Work"), {c})}, {a, b}));
    t.screen.open();
    // Neither row is active: the lists also hold a subscription with row C. Where the imported
    // rows are the only ones, the first of them is chosen on opening.
    EXPECT_EQ(lines(t.model()), (QStringList{"R A d-1", "R B d-1"}));

    // The last argument tells a long press from a tap. The tap's effects are read only after
    // settle, and they must agree in the state, in the stored key and group, and in the published
    // selection.
    EXPECT_EQ(t.screen.state->pressRow(QStringLiteral("imported"), b.entry.uri, false), QString());
    t.screen.settle();
    EXPECT_EQ(t.screen.state->selectedKeyText(), b.entry.uri);
    EXPECT_EQ(t.screen.storedKey(), b.entry.uri);
    EXPECT_EQ(t.screen.storedGroup(), QStringLiteral("imported"));
    ASSERT_TRUE(t.screen.published());
    EXPECT_EQ(t.screen.published()->groupId, QStringLiteral("imported"));
    EXPECT_EQ(lines(t.model()), (QStringList{"R A d-1", "R B active d-1"}));
}

TEST(ImportedRows, ALongPressTicksImportedRowsAndDropsTheChoiceMarkAndHandles) {
    Imported t;
    const PingedConfig a = row(1, QStringLiteral("A")), b = row(2, QStringLiteral("B"));
    // Both rows are in the store and there are no import groups, so the page has no headers and
    // yet each row has a handle, d0 and d1.
    t.store->set(ImportedState{{stored(a, {}), stored(b, {})}, {}});
    t.screen.lists->set(lists({}, {a, b}));
    t.screen.open();
    t.screen.state->pressRow(QStringLiteral("imported"), a.entry.uri, false);
    t.screen.settle();
    EXPECT_EQ(lines(t.model()), (QStringList{"R A active d0", "R B d1"}));

    // The long press starts the selection and ticks the pressed row in one step. All handles go,
    // and A loses its active mark though it is still the choice.
    t.screen.state->pressRow(QStringLiteral("imported"), b.entry.uri, true);
    t.screen.settle();
    EXPECT_EQ(t.screen.state->selectingTabName(), QStringLiteral("imported"));
    EXPECT_EQ(lines(t.model()), (QStringList{"R A d-1", "R B ticked d-1"}));
    // The same tap that chose A above now ticks it, because a selection is under way.
    t.screen.state->pressRow(QStringLiteral("imported"), a.entry.uri, false);
    t.screen.settle();
    EXPECT_EQ(lines(t.model()), (QStringList{"R A ticked d-1", "R B ticked d-1"}));
    // The choice did not move while selecting.
    EXPECT_EQ(t.screen.state->selectedKeyText(), a.entry.uri);
}

TEST(ImportedRows, SectionsFollowTheImportGroupsOfTheStore) {
    Imported t;
    const PingedConfig a = row(1, QStringLiteral("A")), b = row(2, QStringLiteral("B")),
                       c = row(3, QStringLiteral("C")), d = row(4, QStringLiteral("D"));
    // d is not in the store: ungrouped, without a handle; c's group is gone.
    t.store->set(ImportedState{{stored(a, "g1"), stored(b, "g1"), stored(c, "old")},
                               {ImportGroup{"g1", "Travel", {}}, ImportGroup{"g2", "  ", {}}}});
    t.screen.lists->set(lists({}, {a, b, c, d}));
    t.screen.open();
    // The first row is chosen when nothing was.
    EXPECT_EQ(lines(t.model()),
              (QStringList{"H impgrp_g1 Travel 2", "R A active d0", "R B d1", "H impgrp_g2 Group 2 0",
                           "N This group is empty", "H impgrp_ Ungrouped 2", "R C d0", "R D d-1"}));

    // A header's tap folds its section; the rows go, the header stays with its count.
    t.screen.state->toggleCollapsed(QStringLiteral("impgrp_g1"));
    t.screen.settle();
    // With A and B gone the second group's header moves up to the second line, so the first two
    // lines are enough to show the fold.
    EXPECT_EQ(lines(t.model()).mid(0, 2),
              (QStringList{"H impgrp_g1 Travel 2 folded", "H impgrp_g2 Group 2 0"}));

    // The store alone changes (a rename, a move): the page follows without a lists change.
    t.store->set(ImportedState{{stored(a, "g1"), stored(b, "g2"), stored(c, "old")},
                               {ImportGroup{"g1", "Trips", {}}, ImportGroup{"g2", "Home", {}}}});
    t.screen.settle();
    // The fold belongs to the section's key, so it outlives the new title. B left the first
    // section, whose count drops from 2 to 1, and takes place 0 in the second, where it also
    // replaces the empty note.
    EXPECT_EQ(lines(t.model()), (QStringList{"H impgrp_g1 Trips 1 folded", "H impgrp_g2 Home 1", "R B d0",
                                             "H impgrp_ Ungrouped 2", "R C d0", "R D d-1"}));
}

TEST(ImportedRows, EachLineSaysWhatItIsAndWhatItOffers) {
    Imported t;
    const PingedConfig a = row(1, QStringLiteral("A"), 30), b = row(2, QStringLiteral("B"), 50);
    // A subscription's information entry kept among the user's own: a measured latency or a
    // running measurement of it is not shown, and it is never the choice.
    PingedConfig info;
    // Built from a remark and a uri alone; the model is expected to make an infoRow of it where
    // the other entries become server rows.
    info.entry = ConfigEntry{QStringLiteral("Traffic left"),
                             QStringLiteral("vless://11111111-2222-3333-4444-555555555555@0.0.0.0:1"
                                            "?encryption=none#Traffic%20left")};
    // Set on purpose so that the cases can prove they are dropped: the line must read latency -1
    // and pinging 0, not 12 and 1.
    info.ping = 12;
    info.pinging = true;
    t.store->set(ImportedState{{stored(info, "g1"), stored(a, "g1"), stored(b, {})},
                               {ImportGroup{"g1", "Travel", {}}, ImportGroup{"g2", "Home", {}}}});
    t.screen.lists->set(lists({}, {info, a, b}));
    t.screen.open();
    t.screen.state->pressRow(QStringLiteral("imported"), a.entry.uri, false);
    t.screen.settle();
    // Chosen by a restored selection too, the information row stays unmarked.
    ImportedRowsInputs restored;
    // The model is filled directly, without a screen, since this is the way to hand it a selected
    // key that names an information entry. The same rows and store give the same line numbers as
    // the screen's model.
    restored.selectedKey = info.entry.uri;
    ImportedRowsModel alone;
    alone.update({info, a, b}, *t.store->state(), restored, Strings(QLocale(QLocale::English)));
    PingedConfig measured = b;
    // Only the flag differs from b, so its latency of 50 must still be shown while the measurement
    // runs.
    measured.pinging = true;
    ImportedRowsModel measuring;
    measuring.update({info, a, measured}, *t.store->state(), {}, Strings(QLocale(QLocale::English)));

    // "kind group swipe menu latency pinging active mark readerPing", by role as the delegate
    // reads it.
    const auto said = [](const ImportedRowsModel& m, int i) {
        const QHash<int, QByteArray> roles = m.roleNames();
        const auto role = [&](const char* name) { return m.data(m.index(i), roles.key(name)); };
        // A bool is written as 0 or 1, and an empty group as "-", so that each line has nine
        // fields and a mismatch shows which one differs.
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
            .arg(role("kind").toString(), role("group").toString().isEmpty() ? "-" : role("group").toString())
            .arg(role("swipe").toBool())
            .arg(role("menu").toBool())
            .arg(role("latency").toInt())
            .arg(role("pinging").toBool())
            .arg(role("active").toBool())
            .arg(role("mark").toBool())
            .arg(role("readerPing").toBool());
    };
    struct Case {
        const char* name;
        const ImportedRowsModel* model;
        int line;
        QString said;
    };
    // The three models hold the same seven lines: 0 the Travel header, 1 the information entry, 2
    // A, 3 the Home header, 4 its empty note, 5 the ungrouped header, 6 B. A latency of -1 stands
    // on the lines that show none.
    const Case cases[] = {
        {"an import group's header names the group for its menu", &t.model(), 0, "header g1 0 1 -1 0 0 0 0"},
        {"an information entry: its badge, no swipe, a menu, no ping for a reader", &t.model(), 1,
         "infoRow imported 0 1 -1 0 0 0 0"},
        {"a chosen server row swipes, has a menu and a reader's ping", &t.model(), 2,
         "server imported 1 1 30 0 1 0 1"},
        {"an empty group's header", &t.model(), 3, "header g2 0 1 -1 0 0 0 0"},
        {"its note offers nothing", &t.model(), 4, "info imported 0 0 -1 0 0 0 0"},
        {"the ungrouped rows' header has no menu", &t.model(), 5, "header - 0 0 -1 0 0 0 0"},
        {"an ungrouped server row", &t.model(), 6, "server imported 1 1 50 0 0 0 1"},
        {"an information entry chosen by a restored selection", &alone, 1, "infoRow imported 0 1 -1 0 0 0 0"},
        {"a row being measured keeps its swipe but offers a reader no second ping", &measuring, 6,
         "server imported 1 1 50 1 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A model with fewer lines ends the test here, before a line that does not exist is read.
        ASSERT_LT(c.line, c.model->rowCount());
        EXPECT_EQ(said(*c.model, c.line), c.said);
    }

    // Selecting: the rows tick instead, and the swipe goes from the rows that do not change else.
    QSignalSpy refreshed(&t.model(), &QAbstractItemModel::dataChanged);
    // The information entry can start a selection by a long press, although it can never be the
    // choice.
    t.screen.state->pressRow(QStringLiteral("imported"), info.entry.uri, true);
    t.screen.settle();
    // Every row's tick mark opens, the information entry's too; no row pings for a reader.
    EXPECT_EQ(said(t.model(), 6), "server imported 0 1 50 0 0 1 0");
    EXPECT_EQ(said(t.model(), 1), "infoRow imported 0 1 -1 0 0 1 0");
    EXPECT_EQ(said(t.model(), 0), "header g1 0 1 -1 0 0 0 0");
    bool ungroupedRefreshed = false;
    for (const QList<QVariant>& args : refreshed)
        ungroupedRefreshed = ungroupedRefreshed || args[0].toModelIndex().row() == 6;
    EXPECT_TRUE(ungroupedRefreshed);
}

TEST(ImportedRows, AHandleDragMovesTheRowWithinItsSectionAsTheStoreCountsIt) {
    Imported t;
    const PingedConfig a = row(1, QStringLiteral("A")), b = row(2, QStringLiteral("B")),
                       c = row(3, QStringLiteral("C")), x = row(4, QStringLiteral("X")),
                       d = row(5, QStringLiteral("D"));
    // x is not in the store: no handle, and not counted among the ungrouped section's places.
    t.store->set(ImportedState{{stored(a, "g1"), stored(b, "g1"), stored(c, "g1"), stored(d, {})},
                               {ImportGroup{"g1", "Travel", {}}}});
    t.screen.lists->set(lists({}, {a, b, c, x, d}));
    t.screen.open();
    // Builds the key the page gives a row; with an empty group it yields "imp__" and the uri, as
    // for the ungrouped d and x.
    const auto key = [](const QString& g, const PingedConfig& r) { return "imp_" + g + "_" + r.entry.uri; };
    struct Case {
        const char* name;
        QString key;
        // Counted in rows from where the row stands, negative towards the top.
        int steps;
        QString move;  // empty: none
    };
    // The Travel section has places 0 to 2. C at 2 moved by -2 lands on 0, and A at 0 moved by 5
    // is held at 2. D stands just below x on the page but has place 0 in the store's count, so one
    // step up leads to no place at all.
    const Case cases[] = {
        {"the third row to the top", key("g1", c), -2, "g1 2 0"},
        {"past the end stops at the last place", key("g1", a), 5, "g1 0 2"},
        {"no steps, no move", key("g1", b), 0, ""},
        {"a row without a handle stays", key("", x), 1, ""},
        {"onto a row without a handle: none", key("", d), -1, ""},
        {"a key not on the page", "imp_g1_nowhere", 1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t.moves.clear();
        t.screen.state->moveImported(k.key, k.steps);
        // The whole list is compared, so a drag must report its move exactly once, or not at all.
        EXPECT_EQ(t.moves, k.move.isEmpty() ? QStringList() : QStringList{k.move});
    }
    // While selecting, the handles are gone and nothing moves.
    t.screen.state->pressRow(QStringLiteral("imported"), a.entry.uri, true);
    t.screen.settle();
    t.moves.clear();
    // The same call as the first case, which moved the row to the top, now reports nothing.
    t.screen.state->moveImported(key("g1", c), -2);
    EXPECT_TRUE(t.moves.isEmpty());
}

TEST(ImportedRows, UpdatesThatKeepTheLinesRefreshThemInPlace) {
    Imported t;
    PingedConfig a = row(1, QStringLiteral("A")), b = row(2, QStringLiteral("B"));
    // The store is empty, so there are no headers and a row's number in the model is its place in
    // the list.
    t.screen.lists->set(lists({}, {a, b}));
    t.screen.open();
    ImportedRowsModel& m = t.model();
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy refreshed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy published(&m, &ImportedRowsModel::published);

    b.ping = 80;
    t.screen.setLists(lists({}, {a, b}));
    EXPECT_EQ(resets.count(), 0);
    // One changed latency refreshes one row, B at 1, and leaves A alone. The count is asserted
    // first because the next line reads the first signal.
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_EQ(refreshed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(published.count(), 1);

    // Nothing new: nothing said.
    t.screen.setLists(lists({}, {a, b}));
    // The count stays at the 1 from the latency change, so an update that alters nothing does not
    // reach the listeners of published.
    EXPECT_EQ(published.count(), 1);

    // A new order of the same lines moves them.
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    t.screen.setLists(lists({}, {b, a}));
    EXPECT_EQ(resets.count(), 0);
    // Swapping two rows is told as a single move without a reset, and the active mark travels with
    // A to the second line.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(lines(m), (QStringList{"R B d-1", "R A active d-1"}));

    // A new line is a new list.
    t.screen.setLists(lists({}, {b, a, row(3, QStringLiteral("C"))}));
    // This is the one update in the test that may reset the model, as C's line was not there
    // before.
    EXPECT_EQ(resets.count(), 1);
}

TEST(ImportedRows, PingTestMeasuresEveryImportedRowInOrderUnlessBusy) {
    Imported t;
    PingedConfig a = row(1, QStringLiteral("A")), b = row(2, QStringLiteral("B"));
    t.screen.lists->set(
        lists({group(QStringLiteral("sub_1"), QStringLiteral("Work"), {row(9, "Z")})}, {a, b}));
    t.screen.open();
    EXPECT_FALSE(t.model().pingBusy());
    EXPECT_EQ(t.model().pingText(), QStringLiteral("Ping test"));
    t.screen.state->pingImported();
    ASSERT_EQ(t.pings.size(), 1u);
    // Only A and B are measured; Z belongs to a subscription and must not be among the targets.
    ASSERT_EQ(t.pings[0].size(), 2u);
    EXPECT_EQ(t.pings[0][0].groupId, QStringLiteral("imported"));
    EXPECT_EQ(t.pings[0][0].uri, a.entry.uri);
    EXPECT_EQ(t.pings[0][1].uri, b.entry.uri);

    struct Case {
        const char* name;
        bool sweeping;
        bool rowPinging;
        bool busy;
    };
    // The ping callback only records its targets, so the request above leaves nothing running and
    // the first case is idle. A sweep or a single row under measurement is each enough to make the
    // page busy.
    for (const Case& c : {Case{"idle", false, false, false}, Case{"sweeping", true, false, true},
                          Case{"a row measured", false, true, true}}) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, as b is shared between them and would otherwise carry its
        // flag over.
        b.pinging = c.rowPinging;
        ConfigsState s = lists({}, {a, b});
        s.sweeping = c.sweeping;
        t.screen.setLists(s);
        EXPECT_EQ(t.model().pingBusy(), c.busy);
        const size_t before = t.pings.size();
        t.screen.state->pingImported();
        // While busy the request is dropped, not queued: the number of recorded calls stays at
        // before.
        EXPECT_EQ(t.pings.size(), before + (c.busy ? 0 : 1));
    }
    t.screen.state->cancelPing();
    // The cancel reaches the callback once, with the last case's measured row still in the lists.
    EXPECT_EQ(t.cancels, 1);
}

}  // namespace
}  // namespace harlix
