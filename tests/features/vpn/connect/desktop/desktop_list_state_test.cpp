// The desktop list's state: clicks on the list's clock reach the screen's actions, the keyboard
// walks the rows and hands typing to the search, and hidden tabs replan only when shown.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <map>

#include "features/vpn/connect/desktop/desktop_list_state.h"
#include "features/vpn/connect/held_order.h"

// gtest finds PrintTo through argument-dependent lookup, so the overload must sit in the namespace
// QString itself lives in. These macros open that namespace when Qt is built with one and expand
// to nothing otherwise.
QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

// The name goes into the host and the fragment of the link as well as the title, so a search for
// it matches the row either way. The row has no latency and is not being measured.
PingedConfig row(const char* name) {
    return {{QString::fromLatin1(name),
             QStringLiteral("vless://%1@%2.example.com:443#%2").arg(kUuid, QString::fromLatin1(name))},
            std::nullopt,
            false};
}

class DesktopListStateTest : public ::testing::Test {
protected:
    // Builds one subscription of three rows and two imported rows, then the list over them. The
    // hooks only write to the log, so a tap or a removal changes nothing in the configs; a test
    // that wants the effect of one applies it itself and calls replan().
    void SetUp() override {
        ConfigGroup g;
        g.id = QStringLiteral("sub_1");
        g.name = QStringLiteral("One");
        g.configs = {row("alpha"), row("beta"), row("gamma")};
        configs.groups = {g};
        configs.importedConfigs = {row("delta"), row("epsilon")};
        state = std::make_unique<DesktopListState>(DesktopListState::Hooks{
            .inputs =
                [this](DesktopTab tab) {
                    // The list asks for its inputs once per plan, so this counts the plans of each
                    // tab. The tests about hidden tabs and about the kept plan compare these
                    // numbers.
                    ++plans[int(tab)];
                    DesktopListInputs in;
                    // A pointer to the fixture's configs: an edit in a test reaches the list at
                    // its next plan and not before.
                    in.configs = &configs;
                    in.groupByProtocol = false;
                    in.selectedKey = selected;
                    return in;
                },
            .tap = [this](const DesktopBlock& b) { log << QStringLiteral("tap ") + b.title; },
            .activate = [this](const DesktopBlock& b) { log << QStringLiteral("activate ") + b.title; },
            .ctrlTap = [this](const DesktopBlock& b) { log << QStringLiteral("ctrl ") + b.title; },
            .remove = [this](const DesktopBlock& b) { log << QStringLiteral("remove ") + b.title; },
            .heldBack = [this] { log << QStringLiteral("held back"); },
        });
        state->show(DesktopTab::subs);
    }

    QString keyOf(const char* name, const QString& prefix = QStringLiteral("sub_1|")) {
        return prefix + row(name).entry.uri;
    }
    // Reads the focus through the shown tab's model. A focus key the model no longer holds gives
    // an empty title, which equals none of the expected names, so a lost focus fails the
    // comparison.
    QString focusedTitle() {
        DesktopListModel& m = state->model(state->shownTab());
        const int at = m.indexOf(state->focusKey());
        return at < 0 ? QString() : m.blocks()[size_t(at)].title;
    }

    // Declared before the state, so that it outlives the list whose inputs point into it.
    ConfigsState configs;
    std::optional<QString> selected;
    std::unique_ptr<DesktopListState> state;
    QStringList log;
    int plans[3] = {0, 0, 0};
};

// The times are arguments, so the test needs no waiting. Two plain clicks 300 ms apart give a tap
// and then an activation. The plain click 100 ms after a Ctrl click is only a tap: a Ctrl click
// does not count as the first of a pair.
TEST_F(DesktopListStateTest, ClicksOnTheListsClock) {
    state->click(keyOf("alpha"), 1000, false);
    state->click(keyOf("alpha"), 1300, false);
    state->click(keyOf("beta"), 5000, true);
    state->click(keyOf("beta"), 5100, false);
    state->click(QStringLiteral("sub_1"), 6000, false);  // a header is no row
    EXPECT_EQ(log, (QStringList{"tap alpha", "activate alpha", "ctrl beta", "tap beta"}));
}

// The second click comes 200 ms after the first with a plan in between. A pair is therefore kept
// by row key and time across plans; were it forgotten, the log would read "tap alpha" twice.
TEST_F(DesktopListStateTest, ARebuildKeepsTheFirstClickOfAPair) {
    state->click(keyOf("alpha"), 1000, false);
    selected = row("alpha").entry.uri;  // the tap selected it; the screen republishes
    state->replan();
    state->click(keyOf("alpha"), 1200, false);
    EXPECT_EQ(log, (QStringList{"tap alpha", "activate alpha"}));
}

TEST_F(DesktopListStateTest, KeysWalkRowsAndHeaders) {
    struct Step {
        int key;
        const char* wantFocus;
    };
    // The steps run on one list and each starts where the one before ended. The first Down, with
    // nothing focused, lands on the header. Down on the last row stays there and still counts as
    // handled.
    const Step steps[] = {{Qt::Key_Down, "One"},     {Qt::Key_Down, "alpha"}, {Qt::Key_Down, "beta"},
                          {Qt::Key_End, "gamma"},    {Qt::Key_Down, "gamma"}, {Qt::Key_Home, "One"},
                          {Qt::Key_PageDown, "beta"}};
    // With a page of two, PageDown from the header at index 0 lands on index 2, which is beta.
    state->setPage(2);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wantFocus);
        EXPECT_TRUE(state->key(s.key, Qt::NoModifier, QString()));
        EXPECT_EQ(focusedTitle(), QString::fromLatin1(s.wantFocus));
    }
    EXPECT_TRUE(state->key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
    // Space carries printable text, yet on a focused row it taps and must not start a search.
    EXPECT_TRUE(state->key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    EXPECT_EQ(log, (QStringList{"activate beta", "tap beta"}));
    // Returning false leaves the key to others, and the log keeps its two entries.
    EXPECT_FALSE(state->key(Qt::Key_Delete, Qt::NoModifier, QString()))
        << "a subscription row has no danger entry";
    EXPECT_EQ(log.size(), 2);
}

TEST_F(DesktopListStateTest, TypingOnARowSearchesAndEscapeComesBack) {
    // The row focused here is the one Escape has to return to at the end.
    state->focusRow(keyOf("gamma"));
    EXPECT_FALSE(state->key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"))) << "a chord is no typing";
    EXPECT_TRUE(state->key(Qt::Key_G, Qt::NoModifier, QStringLiteral("g")));
    EXPECT_TRUE(state->searchFocused());
    // The letter that moved the focus must not be lost: it is already the search text when the
    // field takes over.
    EXPECT_EQ(state->searchText(), QStringLiteral("g"));
    // The field takes the rest of the typing itself.
    EXPECT_FALSE(state->key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    state->setSearchText(QStringLiteral("gam"));
    // The header and gamma. After Escape the count is four again, the header with its three rows.
    EXPECT_EQ(state->subsModel()->count(), 2);
    EXPECT_TRUE(state->key(Qt::Key_Escape, Qt::NoModifier, QString()));
    EXPECT_FALSE(state->searchFocused());
    EXPECT_TRUE(state->searchText().isEmpty());
    EXPECT_EQ(focusedTitle(), QStringLiteral("gamma"));
    EXPECT_EQ(state->subsModel()->count(), 4);
}

// Escape looks for the remembered row by key. Gamma is gone from the plan by then, so the focus
// falls back to the first block, the header, and not to nothing.
TEST_F(DesktopListStateTest, EscapeWithoutARowToGoBackToTakesTheFirst) {
    state->focusRow(keyOf("gamma"));
    state->key(Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
    configs.groups[0].configs.pop_back();  // gamma goes while the field has the focus
    state->replan();
    state->key(Qt::Key_Escape, Qt::NoModifier, QString());
    EXPECT_EQ(focusedTitle(), QStringLiteral("One"));
}

// The key is handled by calling the remove hook with the focused block; the list does not take the
// row out itself.
TEST_F(DesktopListStateTest, DeleteOnAnImportedRowAsksTheScreen) {
    state->show(DesktopTab::imported);
    state->focusRow(keyOf("epsilon", QStringLiteral("dimp__")));
    EXPECT_TRUE(state->key(Qt::Key_Delete, Qt::NoModifier, QString()));
    EXPECT_EQ(log, QStringList{"remove epsilon"});
}

// A search change plans the shown tab at once and leaves the hidden one stale until it is shown.
// The single plan made then already applies the search, and going back to a tab where nothing
// changed makes none.
TEST_F(DesktopListStateTest, HiddenTabsReplanWhenShown) {
    const int subsBefore = plans[int(DesktopTab::subs)];
    EXPECT_EQ(plans[int(DesktopTab::imported)], 0);
    state->setSearchText(QStringLiteral("e"));
    EXPECT_EQ(plans[int(DesktopTab::subs)], subsBefore + 1);
    EXPECT_EQ(plans[int(DesktopTab::imported)], 0) << "hidden: not planned per keystroke";
    state->show(DesktopTab::imported);
    EXPECT_EQ(plans[int(DesktopTab::imported)], 1);
    // Both links contain an "e", and ungrouped imported rows have no header block, so the count is
    // just the two rows.
    EXPECT_EQ(state->importedModel()->count(), 2);  // delta, epsilon
    state->show(DesktopTab::subs);
    EXPECT_EQ(plans[int(DesktopTab::subs)], subsBefore + 1) << "nothing changed while it was hidden";
}

// Erasing the search goes back to the plan kept from before it, without asking the screen again;
// a change of the screen's inputs, the order or the filter while searching must not bring back
// the list as it was.
TEST_F(DesktopListStateTest, ErasingTheSearchReturnsToTheKeptPlanWhileItHolds) {
    const auto titles = [this] {
        QStringList out;
        for (const DesktopBlock& b : state->subsModel()->blocks()) out << b.title;
        return out;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        // How often the step made the list ask for its inputs. Zero means that the kept plan was
        // shown again.
        int plansMade;
        QStringList want;
    };
    // The steps build on each other, so their order matters: what is kept at one step comes from
    // the last plan made without a search. Text of spaces alone counts as no search, which is why
    // "erased" needs no plan.
    const Step steps[] = {
        {"typed", [&] { state->setSearchText(QStringLiteral("al")); }, 1, {"One", "alpha"}},
        {"erased", [&] { state->setSearchText(QStringLiteral("  ")); }, 0, {"One", "alpha", "beta", "gamma"}},
        {"typed again", [&] { state->setSearchText(QStringLiteral("be")); }, 1, {"One", "beta"}},
        {"renamed while searching",
         [&] {
             // The renamed row does not match "be", so this step looks the same whether or not the
             // kept plan was dropped. The next one tells: an old plan would still say "alpha".
             configs.groups[0].configs[0].entry.remark = QStringLiteral("alef");
             state->replan();
         },
         1,
         {"One", "beta"}},
        {"erased after the rename",
         [&] { state->setSearchText(QString()); },
         1,
         {"One", "alef", "beta", "gamma"}},
        {"sorted", [&] { state->setSortByPing(true); }, 1, {"One", "alef", "beta", "gamma"}},
        {"typed while sorted", [&] { state->setSearchText(QStringLiteral("g")); }, 1, {"One", "gamma"}},
        {"order off while searching", [&] { state->setSortByPing(false); }, 1, {"One", "gamma"}},
        {"erased in list order",
         [&] { state->setSearchText(QString()); },
         1,
         {"One", "alef", "beta", "gamma"}},
        {"typed and erased once more",
         [&] {
             // Only the typing plans. The erasing shows the plan kept from the step before, so the
             // two calls together make one.
             state->setSearchText(QStringLiteral("x"));
             state->setSearchText(QString());
         },
         1,
         {"One", "alef", "beta", "gamma"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        const int before = plans[int(DesktopTab::subs)];
        st.act();
        // No row here has a latency, so the latency order and the list order show the same titles.
        // For the sort steps it is this count that tells a new plan from a kept one.
        EXPECT_EQ(plans[int(DesktopTab::subs)] - before, st.plansMade);
        EXPECT_EQ(titles(), st.want);
    }
}

// A publish of new latencies and nothing else goes into the shown rows in place; anything else
// plans again. Either way the rows are the ones a list planning every publish shows.
namespace {

// The name is made of the scheme's first two letters and the number: trojan and 2 give "TR2" on
// host h2.example.com. The number alone keeps the hosts apart, so it must differ between servers.
PingedConfig server(const QString& scheme, int n, std::optional<int> ping) {
    const QString name = scheme.left(2).toUpper() + QString::number(n);
    const QString uri = scheme == QLatin1String("trojan")
                            ? QStringLiteral("trojan://pw@h%1.example.com:443#%2").arg(n).arg(name)
                            : QStringLiteral("vless://%1@h%2.example.com:443#%3").arg(kUuid).arg(n).arg(name);
    return {{name, uri}, ping, false};
}

// The protocols alternate while the latencies rise: VL1 30, TR2 50, VL3 70, TR4 90. Grouping by
// protocol thus has to move rows, and sorting by latency at first does not.
ConfigsState servers() {
    ConfigGroup g;
    g.id = QStringLiteral("sub_1");
    g.name = QStringLiteral("One");
    g.configs = {server("vless", 1, 30), server("trojan", 2, 50), server("vless", 3, 70),
                 server("trojan", 4, 90)};
    ConfigsState s;
    s.groups = {g};
    return s;
}

// A list over `configs` with the screen's held sections, as the desktop list hands them in.
struct Planned {
    const ConfigsState& configs;
    const bool& holding;
    const bool& sections;
    const std::optional<QString>& selected;
    bool planEveryTime = false;  // a list that plans every publish, to compare with
    // What the held order and the sections remember for each group id, carried from one plan to
    // the next.
    std::map<QString, OrderMemory> memory;
    // The row order and section order each group had after its last plan without a search, for
    // sectionsAsBare to put back.
    std::map<QString, std::pair<std::optional<QStringList>, std::optional<QStringList>>> bare;
    int sectionsAsBare = 0;
    int plannedRows = 0;  // rows a plan went through
    int turn = 0;
    QStringList log;
    std::unique_ptr<DesktopListState> state;

    Planned(const ConfigsState& c, const bool& h, const bool& s, const std::optional<QString>& sel,
            bool every)
        : configs(c), holding(h), sections(s), selected(sel), planEveryTime(every) {
        state = std::make_unique<DesktopListState>(DesktopListState::Hooks{
            .inputs =
                [this](DesktopTab) {
                    DesktopListInputs in;
                    in.configs = &configs;
                    in.groupByProtocol = sections;
                    in.selectedKey = selected;
                    in.holding = holding;
                    // With planEveryTime each answer names another language, "1", then "2", so the
                    // inputs differ from the last ones and the list can reuse nothing. The other
                    // list always gets the same empty language.
                    in.language = planEveryTime ? QString::number(++turn) : QString();
                    in.connectedKey = QStringLiteral("none");
                    in.connKey = [this](const QString& link) {
                        // The planner calls this for the rows it goes through, so a count still at
                        // zero after a change means that no row was planned.
                        ++plannedRows;
                        return link;
                    };
                    in.sections = [this](const QString& id, const std::vector<PingedConfig>& rows) {
                        // heldOrder runs first and its rows feed the sections; both work on the
                        // same memory, so the order of the two calls matters.
                        OrderMemory& m = memory[id];
                        auto out = stableProtocolSections(m, heldOrder(m, rows, holding).rows, holding,
                                                          QStringLiteral("Other"))
                                       .sections;
                        // Copied after the call above, since it is the memory left by this plan
                        // that counts. While a search is on, the last copy stays as it was.
                        if (desktopQuery(state->searchText()).isEmpty())
                            bare[id] = {m.rowOrder, m.sectionOrder};
                        return out;
                    };
                    // Called when the list shows its kept plan in place of planning a search that
                    // drops no row. The memory must then read as if the sections had been asked
                    // about all the rows, so the orders of the last plan without a search go back
                    // in.
                    in.sectionsAsBare = [this](const QString& id) {
                        ++sectionsAsBare;
                        memory[id].rowOrder = bare[id].first;
                        memory[id].sectionOrder = bare[id].second;
                    };
                    return in;
                },
            .tap = {},
            .activate = {},
            .ctrlTap = {},
            .remove = {},
            .heldBack = [this] { log << QStringLiteral("held back"); },
        });
        state->show(DesktopTab::subs);
    }
};

}  // namespace

// Two lists over the same data get the same publish: one may take shortcuts, the other plans each
// time. Their blocks must match in each case, and the signals and the row count show which way the
// first one took.
TEST(DesktopListLatencies, ALatencyOnlyPublishChangesTheRowsInPlace) {
    struct Case {
        const char* name;
        bool sections;
        bool holding;
        bool sort;
        std::function<void(ConfigsState&, std::optional<QString>&)> publish;
        bool inPlace;
    };
    // Turns the latency order around: from 30, 50, 70, 90 to 95, 50, none, 10. A list that sorts
    // by latency would now have to begin with TR4 and end with VL3.
    const auto newPings = [](ConfigsState& s, std::optional<QString>&) {
        auto& rows = s.groups[0].configs;
        rows[0].ping = 95;
        rows[2].ping = std::nullopt;
        rows[3].ping = 10;
    };
    // Does as a store that sorts by latency: the rows become TR4, TR2, VL1, VL3, the one without a
    // latency last. Held sections keep their rows in place regardless, but a flat list follows the
    // store and has to plan.
    const auto resorted = [newPings](ConfigsState& s, std::optional<QString>& sel) {
        newPings(s, sel);
        auto& rows = s.groups[0].configs;
        std::stable_sort(rows.begin(), rows.end(), [](const PingedConfig& a, const PingedConfig& b) {
            return a.ping.value_or(9999) < b.ping.value_or(9999);
        });
    };
    // In place needs both: nothing but latencies differs, and the latencies cannot move a row. The
    // cases break one of the two at a time.
    const std::vector<Case> cases = {
        {"latencies, flat", false, false, false, newPings, true},
        {"latencies, sections held", true, true, false, newPings, true},
        {"latencies and the store's re-sort, sections held", true, true, false, resorted, true},
        {"latencies, sections nobody holds", true, false, false, newPings, false},
        {"the store's re-sort, flat", false, true, false, resorted, false},
        {"latency order", false, false, true, newPings, false},
        {"a remark too", false, false, false,
         [newPings](ConfigsState& s, std::optional<QString>& sel) {
             newPings(s, sel);
             s.groups[0].configs[1].entry.remark = QStringLiteral("renamed");
         },
         false},
        {"a row starts measuring", true, true, false,
         [newPings](ConfigsState& s, std::optional<QString>& sel) {
             newPings(s, sel);
             s.groups[0].configs[1].pinging = true;
         },
         false},
        {"a selection too", false, false, false,
         [newPings](ConfigsState& s, std::optional<QString>& sel) {
             newPings(s, sel);
             sel = s.groups[0].configs[1].entry.uri;
         },
         false},
        {"a link listed twice", false, false, false,
         [](ConfigsState& s, std::optional<QString>&) { s.groups[0].configs[3].ping = 11; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigsState configs = servers();
        // Added before the lists are built, so both plan five rows from the start. The publish
        // then changes the first of the twins to 11 while the other keeps 90, so the link alone no
        // longer tells which latency belongs to which row.
        if (std::string(c.name) == "a link listed twice")
            configs.groups[0].configs.push_back(configs.groups[0].configs[3]);
        std::optional<QString> selected;
        bool holding = false;
        const bool sections = c.sections;
        Planned shown(configs, holding, sections, selected, false);
        Planned every(configs, holding, sections, selected, true);
        for (Planned* p : {&shown, &every}) p->state->setSortByPing(c.sort);
        // Set only after the first plans. The hold thus begins with an order already remembered,
        // and the lists see it through their reference at the next replan.
        holding = c.holding;

        DesktopListModel& m = *shown.state->subsModel();
        // Checks the model's signals and indices while they happen and aborts on a broken rule.
        // Like the spies below, it starts after the setup, so the counts cover the publish alone.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy moves(&m, &QAbstractItemModel::layoutChanged);
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        // A copy, because the model's own blocks change with the publish.
        const DesktopPlan before = m.blocks();
        shown.plannedRows = 0;
        c.publish(configs, selected);
        for (Planned* p : {&shown, &every}) p->state->replan();

        EXPECT_EQ(m.blocks(), every.state->subsModel()->blocks());
        // Even a full plan must arrive as single row changes, as a reset makes views drop their
        // selection and current item.
        EXPECT_EQ(resets.size(), 0);
        // Checked both ways: a case that should plan fails if it took the shortcut.
        EXPECT_EQ(shown.plannedRows == 0, c.inPlace);
        if (c.inPlace) {
            EXPECT_EQ(moves.size() + inserts.size() + removes.size(), 0);
            // An assertion, because the loop below would pass without checking anything if there
            // were no signals.
            ASSERT_GT(changes.size(), 0);
            for (const QList<QVariant>& signal : changes)
                EXPECT_EQ(signal.at(2).value<QList<int>>(), QList<int>{DesktopListModel::PingRole});
            EXPECT_EQ(shown.log, c.holding ? QStringList{"held back"} : QStringList{});
        }
        // The keys stay where they were while held.
        if (c.holding && c.sections) {
            // Stops here on a different size, so that the loop cannot index past the end.
            ASSERT_EQ(m.blocks().size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(m.blocks()[i].key, before[i].key);
        }
    }
}

// A search typed and erased shows, step by step, what a list planning every keystroke shows,
// and leaves the sections remembering what it would; a search that keeps every row of the plan
// without one shows that plan without planning a row.
TEST(DesktopListSearch, EachStepShowsWhatAFullPlanShows) {
    const auto two = [] {
        ConfigsState s = servers();
        ConfigGroup g;
        g.id = QStringLiteral("sub_2");
        g.name = QStringLiteral("Two");
        g.configs = {server("trojan", 5, 20), server("vless", 6, std::nullopt)};
        s.groups.push_back(g);
        return s;
    };
    struct Case {
        const char* name;
        bool sections;
        bool sort;
        bool holding;
        std::function<void(ConfigsState&)> change;
        // True where the plan without a search holds exactly what a search matching each row would
        // show. A hold, a note, a row being measured or an empty group each rules that out.
        bool skips;  // the search keeping every row plans none
    };
    const std::vector<Case> cases = {
        {"sections", true, false, false, {}, true},
        {"flat", false, false, false, {}, true},
        {"latency order", false, true, false, {}, true},
        {"sections while held", true, false, true, {}, false},
        {"a note the search drops", true, false, false,
         [](ConfigsState& s) { s.groups[0].announce = QStringLiteral("news"); }, false},
        {"a row measuring", true, false, false,
         [](ConfigsState& s) { s.groups[1].configs[0].pinging = true; }, false},
        {"a group without rows", true, false, false, [](ConfigsState& s) { s.groups[1].configs.clear(); },
         false},
    };
    // "." is in every host; "h1." in one; "tr" in some; "zz" in none.
    const QStringList searches = {".", "h1.", ".", "", "zz", ".", "tr", "", ".", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigsState configs = two();
        // Some cases have no change, and calling an empty std::function throws.
        if (c.change) c.change(configs);
        std::optional<QString> selected;
        bool holding = c.holding;
        const bool sections = c.sections;
        Planned shown(configs, holding, sections, selected, false);
        Planned every(configs, holding, sections, selected, true);
        for (Planned* p : {&shown, &every}) p->state->setSortByPing(c.sort);
        QAbstractItemModelTester tester(shown.state->subsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(shown.state->subsModel(), &QAbstractItemModel::modelReset);
        int skipped = 0;
        for (const QString& search : searches) {
            SCOPED_TRACE(search.toStdString());
            shown.plannedRows = 0;
            for (Planned* p : {&shown, &every}) p->state->setSearchText(search);
            every.state->replan();  // its plans kept from before hold no more
            const DesktopPlan& blocks = shown.state->subsModel()->blocks();
            // Zero planned rows is not enough to call it a shortcut: a search that matches nothing
            // may plan none either. The shown list must also contain a row.
            const bool skip = !search.isEmpty() && shown.plannedRows == 0 &&
                              std::any_of(blocks.begin(), blocks.end(), [](const DesktopBlock& b) {
                                  return b.kind == DesktopBlock::Kind::row;
                              });
            skipped += skip ? 1 : 0;
            EXPECT_EQ(shown.state->subsModel()->blocks(), every.state->subsModel()->blocks());
            // Erasing shows the kept plan without asking the sections, so they agree only after
            // a search has asked them, or been shown the kept plan's sections.
            if (!skip) continue;
            for (const auto& [id, m] : every.memory) {
                // operator[] adds an empty memory for a group the first list never asked about, so
                // a missing entry fails the comparison and does not crash.
                EXPECT_EQ(shown.memory[id].rowOrder, m.rowOrder) << id.toStdString();
                EXPECT_EQ(shown.memory[id].sectionOrder, m.sectionOrder) << id.toStdString();
            }
        }
        EXPECT_EQ(resets.size(), 0);
        // "." stands four times in the searches and is the only one that keeps every row, so the
        // shortcut is due exactly four times.
        EXPECT_EQ(skipped, c.skips ? 4 : 0);
        // The hook has work only when a search was skipped and the list is grouped into sections;
        // a flat list must not call it.
        EXPECT_EQ(shown.sectionsAsBare > 0, c.skips && c.sections);
    }
}

}  // namespace
}  // namespace harlix
