// The reorder sheet's lines following a store's new order: the same lines in another order move as
// rows (the list keeps its line items, the dragged one among them), labels and end flags follow,
// and lines that came or went reset the list.
#include "features/vpn/connect/sort_sheet_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

struct Line {
    QString id;
    QString label;
};

class Lines final : public Notifier<QList<Line>> {
public:
    explicit Lines(QList<Line> lines) : Notifier<QList<Line>>(std::move(lines)) {}
    void set(QList<Line> lines) { publish(std::move(lines)); }
};

QList<Line> named(const QStringList& ids) {
    QList<Line> out;
    for (const QString& id : ids) out.append({id, id.toUpper()});
    return out;
}

struct FollowCase {
    const char* name;
    QStringList before;
    QList<Line> after;
    bool reset;  // else rows moved (or only labels changed)
};

void PrintTo(const FollowCase& c, std::ostream* out) { *out << c.name; }

class SortSheetFollows : public ::testing::TestWithParam<FollowCase> {};

TEST_P(SortSheetFollows, TheStoresNewOrder) {
    const FollowCase& c = GetParam();
    auto lines = std::make_shared<Lines>(named(c.before));
    SortSheetModel::Source source{
        [lines] {
            std::vector<SortItem> items;
            for (const Line& l : *lines->state()) items.push_back({l.id, l.label});
            return items;
        },
        [](QStringList) {},
        lines,
    };
    SortSheetModel model(QStringLiteral("Reorder"), QStringLiteral("folder"), source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    lines->set(c.after);

    EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
    if (c.reset) {
        EXPECT_EQ(moves.count(), 0);
    }
    ASSERT_EQ(model.count(), c.after.size());
    for (int row = 0; row < model.count(); ++row) {
        SCOPED_TRACE(row);
        const QModelIndex at = model.index(row);
        EXPECT_EQ(model.data(at, SortSheetModel::IdRole).toString(), c.after[row].id);
        EXPECT_EQ(model.data(at, SortSheetModel::LabelRole).toString(), c.after[row].label);
        EXPECT_EQ(model.data(at, SortSheetModel::CanMoveUpRole).toBool(), row > 0);
        EXPECT_EQ(model.data(at, SortSheetModel::CanMoveDownRole).toBool(), row + 1 < model.count());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortSheetFollows,
    ::testing::Values(
        FollowCase{"firstDroppedLast", {"a", "b", "c", "d"}, named({"b", "c", "d", "a"}), false},
        FollowCase{"lastDroppedFirst", {"a", "b", "c", "d"}, named({"d", "a", "b", "c"}), false},
        FollowCase{"reversed", {"a", "b", "c", "d", "e"}, named({"e", "d", "c", "b", "a"}), false},
        FollowCase{"unchanged", {"a", "b"}, named({"a", "b"}), false},
        // Unnamed import groups are labelled by their place.
        FollowCase{"movedAndRelabelled", {"a", "b", "c"}, {{"b", "Group 1"}, {"a", "A"}, {"c", "C"}}, false},
        FollowCase{"oneGone", {"a", "b", "c"}, named({"a", "c"}), true},
        FollowCase{"oneCame", {"a", "b"}, named({"a", "b", "c"}), true},
        FollowCase{"oneReplaced", {"a", "b", "c"}, named({"a", "x", "c"}), true},
        FollowCase{"aTwiceIsNoOrder", {"a", "b"}, named({"a", "a"}), true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SortSheetModelTest, ADroppedLineIsOneMove) {
    auto lines = std::make_shared<Lines>(named({"a", "b", "c", "d", "e"}));
    SortSheetModel::Source source{
        [lines] {
            std::vector<SortItem> items;
            for (const Line& l : *lines->state()) items.push_back({l.id, l.label});
            return items;
        },
        [lines](QStringList ids) { lines->set(named(ids)); },
        lines,
    };
    SortSheetModel model(QStringLiteral("Reorder"), QStringLiteral("folder"), source);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.drop(1, 3);
    ASSERT_EQ(moves.count(), 1);
    // rowsMoved(parent, start, end, destination, row): "b" taken from 1 and put before the old 4.
    EXPECT_EQ(moves[0][1].toInt(), 1);
    EXPECT_EQ(moves[0][4].toInt(), 4);
    EXPECT_EQ(changes.count(), 1);  // the moved range's end flags; no label changed
}

}  // namespace
}  // namespace harlix::test
