// The imported page's rows following a new set of lines: a new order of the same lines (a drop, a
// new group order, any re-sort) moves rows and refreshes only the roles that changed, so a view
// keeps its delegates; lines that came, went or repeat reset it. Also the moves themselves, for
// every order of a few rows.
#include "connect_screen_state_fixture.h"

#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/imported_rows_model.h"
#include "features/vpn/connect/row_moves.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace harlix {
namespace {

using namespace test;

// The page's input: import groups by id (named after it) and rows "name[@group][:ping]" in the
// lists' order, stored in that order too. A name is its link: the same name twice is one link
// listed twice.
struct Side {
    QStringList groups;
    QStringList rows;
};

struct Page {
    std::vector<PingedConfig> rows;
    ImportedState store;
};

Page pageOf(const Side& side) {
    Page p;
    for (const QString& g : side.groups) p.store.groups.push_back(ImportGroup{g, g.toUpper(), {}});
    for (const QString& spec : side.rows) {
        const QStringList pinged = spec.split(QLatin1Char(':'));
        const QStringList named = pinged[0].split(QLatin1Char('@'));
        const std::optional<int> ping =
            pinged.size() > 1 ? std::optional<int>(pinged[1].toInt()) : std::nullopt;
        p.rows.push_back(row(named[0].front().unicode(), named[0], ping));
        CustomConfig c;
        c.id = named[0];
        c.uri = p.rows.back().entry.uri;
        c.groupId = named.size() > 1 ? named[1] : QString();
        p.store.configs.push_back(std::move(c));
    }
    return p;
}

Strings english() { return Strings(QLocale(QLocale::English)); }

QStringList keysOf(const ImportedRowsModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out.append(m.data(m.index(i), GroupRowsModel::KeyRole).toString());
    return out;
}

enum class Follow { moves, refresh, layout, reset };

struct MoveCase {
    const char* name;
    Side before;
    Side after;
    Follow follow;
    int moves = 0;          // rowsMoved signals when the rows move
    QList<int> roles = {};  // when set: the only roles any refresh names
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

QStringList letters(int n, const QString& group = {}) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QString(QChar(u'A' + i)) + (group.isEmpty() ? QString() : QLatin1Char('@') + group));
    return out;
}

QStringList reversed(QStringList l) {
    std::reverse(l.begin(), l.end());
    return l;
}

const QList<int> kDrag{GroupRowsModel::DragRole};

class ImportedRowsFollow : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ImportedRowsFollow, ANewOrderMovesRowsAndOnlyNewLinesReset) {
    const MoveCase& c = GetParam();
    const Strings texts = english();
    const ImportedRowsInputs inputs;
    ImportedRowsModel m;
    const Page before = pageOf(c.before);
    m.update(before.rows, before.store, inputs, texts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<QPersistentModelIndex> held;
    QStringList heldKeys;
    for (int i = 0; i < m.rowCount(); ++i) {
        held.emplace_back(m.index(i));
        heldKeys.append(m.items()[size_t(i)].key);
    }
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&m, &QAbstractItemModel::layoutChanged);
    QSignalSpy refreshed(&m, &QAbstractItemModel::dataChanged);

    const Page after = pageOf(c.after);
    EXPECT_TRUE(m.update(after.rows, after.store, inputs, texts));

    // Whatever the way, the lines are those a new model makes of the new input.
    ImportedRowsModel fresh;
    fresh.update(after.rows, after.store, inputs, texts);
    EXPECT_EQ(m.items(), fresh.items());
    EXPECT_EQ(keysOf(m), keysOf(fresh));

    EXPECT_EQ(resets.count(), c.follow == Follow::reset ? 1 : 0);
    EXPECT_EQ(layouts.count(), c.follow == Follow::layout ? 1 : 0);
    EXPECT_EQ(moved.count(), c.follow == Follow::moves ? c.moves : 0);
    if (c.follow == Follow::reset) return;
    // Each line an index was held on is still under it: a view's delegates keep their rows.
    for (size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(held[i].isValid());
        EXPECT_EQ(m.items()[size_t(held[i].row())].key, heldKeys[qsizetype(i)]);
    }
    for (const QList<QVariant>& signal : refreshed) {
        const QList<int> roles = signal[2].value<QList<int>>();
        EXPECT_FALSE(roles.isEmpty());
        if (!c.roles.isEmpty()) {
            EXPECT_EQ(roles, c.roles);
        }
    }
    if (c.follow == Follow::refresh) {
        EXPECT_GT(refreshed.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportedRowsFollow,
    ::testing::Values(
        // B dropped two rows down: one move, the handle places of the rows it passed refreshed.
        MoveCase{"dropDown",
                 {{"g"}, letters(5, "g")},
                 {{"g"}, {"A@g", "C@g", "D@g", "B@g", "E@g"}},
                 Follow::moves,
                 1,
                 kDrag},
        MoveCase{"dropUp",
                 {{"g"}, letters(5, "g")},
                 {{"g"}, {"D@g", "A@g", "B@g", "C@g", "E@g"}},
                 Follow::moves,
                 1,
                 kDrag},
        MoveCase{"dropToTheEndWithoutGroups",
                 {{}, letters(4)},
                 {{}, {"B", "C", "D", "A"}},
                 Follow::moves,
                 1,
                 kDrag},
        // Two import groups swapped: a header and its rows travel as one block.
        MoveCase{"groupsSwapped",
                 {{"g1", "g2"}, {"A@g1", "B@g1", "C@g2", "D@g2"}},
                 {{"g2", "g1"}, {"A@g1", "B@g1", "C@g2", "D@g2"}},
                 Follow::moves,
                 1},
        MoveCase{"reversed", {{}, letters(6)}, {{}, reversed(letters(6))}, Follow::moves, 5, kDrag},
        // A whole new sort of a screenful: still a move per row out of order.
        MoveCase{
            "manyRowsResorted", {{}, letters(26)}, {{}, reversed(letters(26))}, Follow::moves, 25, kDrag},
        MoveCase{"pingOnly",
                 {{}, {"A", "B", "C"}},
                 {{}, {"A", "B:80", "C"}},
                 Follow::refresh,
                 0,
                 {GroupRowsModel::LatencyRole}},
        MoveCase{"pingAndOrder", {{}, {"A", "B", "C"}}, {{}, {"B:80", "A", "C"}}, Follow::moves, 1},
        MoveCase{"added", {{}, {"A", "B"}}, {{}, {"A", "B", "C"}}, Follow::reset},
        MoveCase{"removed", {{}, {"A", "B", "C"}}, {{}, {"C", "A"}}, Follow::reset},
        // A link listed twice is two lines with one key: they cannot be told apart.
        MoveCase{"duplicated", {{}, {"A", "B", "C"}}, {{}, {"A", "B", "C", "B"}}, Follow::reset},
        MoveCase{"duplicateReordered", {{}, {"A", "B", "B", "C"}}, {{}, {"B", "A", "B", "C"}}, Follow::reset},
        // A row put in another group is a new line there.
        MoveCase{"regrouped", {{"g"}, {"A@g", "B@g", "C"}}, {{"g"}, {"A@g", "B", "C"}}, Follow::reset}),
    [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

// More moves than a view handles cheaply become one layout change (a view rebinds its delegates
// where they are); held indexes still follow their rows.
TEST(ImportedRowsFollow, AWholeNewSortOfManyRowsIsOneLayoutChange) {
    QStringList rows;
    for (int i = 0; i < 400; ++i) rows.append(QStringLiteral("R%1").arg(i));
    const auto pageOfRows = [](const QStringList& names) {
        Page p;
        for (const QString& n : names) {
            PingedConfig r;
            r.entry = ConfigEntry{n, QStringLiteral("trojan://p@h%1.example:443#%1").arg(n)};
            p.rows.push_back(r);
        }
        return p;
    };
    const Strings texts = english();
    ImportedRowsModel m;
    const Page before = pageOfRows(rows);
    m.update(before.rows, before.store, {}, texts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QPersistentModelIndex first(m.index(0)), tenth(m.index(9));
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&m, &QAbstractItemModel::layoutChanged);
    const Page after = pageOfRows(reversed(rows));
    m.update(after.rows, after.store, {}, texts);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(first.row(), 399);
    EXPECT_EQ(tenth.row(), 390);
    EXPECT_EQ(m.items().front().title, QStringLiteral("R399"));
    EXPECT_EQ(m.items().back().title, QStringLiteral("R0"));
}

// The rows left where rowMoves says, for every order of up to seven rows.
TEST(RowMoves, EveryOrderOfAFewRowsIsReachedWithOnlyTheRowsOutOfOrderMoved) {
    for (int n = 0; n <= 7; ++n) {
        std::vector<int> places(static_cast<size_t>(n));
        std::iota(places.begin(), places.end(), 0);
        do {
            std::vector<int> rows = places;
            int moved = 0;
            const std::optional<std::vector<RowMove>> moves = rowMoves(places);
            ASSERT_TRUE(moves);
            for (const RowMove& m : *moves) {
                ASSERT_LE(0, m.first);
                ASSERT_LE(m.first, m.last);
                ASSERT_LT(m.last, n);
                // Never a move that leaves the rows where they were.
                ASSERT_TRUE(m.before < m.first || m.before > m.last + 1);
                ASSERT_LE(m.before, n);
                applyRowMove(rows, m);
                moved += m.last - m.first + 1;
            }
            ASSERT_TRUE(std::is_sorted(rows.begin(), rows.end()));
            // Fewest rows moved: all but the longest run already in order.
            int longest = 0;
            std::vector<int> best(size_t(n), 1);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < i; ++j)
                    if (places[size_t(j)] < places[size_t(i)])
                        best[size_t(i)] = std::max(best[size_t(i)], best[size_t(j)] + 1);
                longest = std::max(longest, best[size_t(i)]);
            }
            ASSERT_EQ(moved, n - longest);
        } while (std::next_permutation(places.begin(), places.end()));
    }
}

TEST(RowMoves, ADropIsOneMoveAndABlockMovesTogether) {
    // b taken from 1 and put before the old 4: a c d b e.
    EXPECT_EQ(*rowMoves(*newPlaces({"a", "b", "c", "d", "e"}, {"a", "c", "d", "b", "e"})),
              (std::vector<RowMove>{{1, 1, 4}}));
    EXPECT_EQ(*rowMoves(*newPlaces({"a", "b", "c", "d", "e"}, {"d", "a", "b", "c", "e"})),
              (std::vector<RowMove>{{3, 3, 0}}));
    // c d e ahead of a b: one block (or its complement), never a move per row.
    EXPECT_EQ(rowMoves(*newPlaces({"a", "b", "c", "d", "e"}, {"c", "d", "e", "a", "b"}))->size(), 1u);
    EXPECT_TRUE(rowMoves(*newPlaces({"a", "b"}, {"a", "b"}))->empty());
    // Past the bound: none, so the caller takes another way.
    EXPECT_FALSE(rowMoves({3, 2, 1, 0}, 2));
    EXPECT_EQ(rowMoves({3, 2, 1, 0}, 3)->size(), 3u);
}

TEST(RowMoves, OnlyTheSameDistinctKeysHavePlaces) {
    EXPECT_FALSE(newPlaces({"a", "b"}, {"a", "b", "c"}));
    EXPECT_FALSE(newPlaces({"a", "b"}, {"a", "c"}));
    EXPECT_FALSE(newPlaces({"a", "a"}, {"a", "a"}));
    EXPECT_FALSE(newPlaces({"a", "b", "a"}, {"a", "b", "b"}));
    EXPECT_EQ(newPlaces({"a", "b", "c"}, {"c", "a", "b"}), (std::vector<int>{1, 2, 0}));
}

}  // namespace
}  // namespace harlix
