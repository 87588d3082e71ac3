// A page's rows through its gate: open, every change passes as the source made it; closed, what
// only changes contents is held and handed on as one change of every row when it opens, while
// rows coming and going pass at once; a source that goes leaves no rows behind.
#include "features/vpn/connect/page_rows_gate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace harlix {
namespace {

// Reads the rows in order, so equal results for gate and source mean equal contents and equal
// order.
QStringList texts(const QAbstractItemModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i, 0), Qt::DisplayRole).toString();
    return out;
}

// The spies count from the moment they are built, so they are made after the gate has its source
// and its open state; signals from that setup are not counted.
struct Spies {
    QSignalSpy data, layout, inserted, removed, reset;
    explicit Spies(PageRowsGate& g)
        : data(&g, &QAbstractItemModel::dataChanged),
          layout(&g, &QAbstractItemModel::layoutChanged),
          inserted(&g, &QAbstractItemModel::rowsInserted),
          removed(&g, &QAbstractItemModel::rowsRemoved),
          reset(&g, &QAbstractItemModel::modelReset) {}
    void clear() {
        for (QSignalSpy* s : {&data, &layout, &inserted, &removed, &reset}) s->clear();
    }
};

TEST(PageRowsGate, PassesOrHoldsEachKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(QStringListModel&)> change;
        // Signals seen at once while closed; open, the source's own pass as they are.
        int insertedClosed, removedClosed, resetClosed;
        // Whether the closed gate still owes its listeners a change after the source is done.
        bool held;
    };
    const std::vector<Case> cases = {
        {"a row's contents", [](QStringListModel& m) { m.setData(m.index(1, 0), QStringLiteral("b2")); }, 0,
         0, 0, true},
        {"a reordering", [](QStringListModel& m) { m.sort(0, Qt::DescendingOrder); }, 0, 0, 0, true},
        {"rows coming",
         [](QStringListModel& m) {
             m.insertRows(1, 2);
             m.setData(m.index(1, 0), QStringLiteral("x"));
             m.setData(m.index(2, 0), QStringLiteral("y"));
         },
         1, 0, 0, true},
        {"rows going", [](QStringListModel& m) { m.removeRows(0, 2); }, 0, 1, 0, false},
        {"a new list", [](QStringListModel& m) { m.setStringList({QStringLiteral("z")}); }, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (open ? ", open" : ", closed"));
            QStringListModel source({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
            PageRowsGate gate;
            // Watches the gate from before it gets its source and stops the run at the first
            // signal that does not fit the model's rows.
            QAbstractItemModelTester tester(&gate, QAbstractItemModelTester::FailureReportingMode::Fatal);
            gate.setSource(&source);
            gate.setOpen(open);
            Spies seen(gate);
            QSignalSpy sourceData(&source, &QAbstractItemModel::dataChanged);
            QSignalSpy sourceLayout(&source, &QAbstractItemModel::layoutChanged);
            c.change(source);
            EXPECT_EQ(gate.rowCount(), source.rowCount());
            // This holds for a closed gate too: the rows read through it are already the new ones,
            // and only the signal about them waits.
            EXPECT_EQ(texts(gate), texts(source));
            if (open) {
                // Compared with the source's own count, so the test does not depend on how many
                // signals QStringListModel sends for a change.
                EXPECT_EQ(seen.data.size(), sourceData.size());
                EXPECT_EQ(seen.layout.size(), sourceLayout.size());
                EXPECT_FALSE(gate.held());
                continue;
            }
            EXPECT_EQ(seen.data.size(), 0);
            EXPECT_EQ(seen.layout.size(), 0);
            EXPECT_EQ(seen.inserted.size(), c.insertedClosed);
            EXPECT_EQ(seen.removed.size(), c.removedClosed);
            EXPECT_EQ(seen.reset.size(), c.resetClosed);
            EXPECT_EQ(gate.held(), c.held);
            // Drops what passed while closed, so the checks below see only what opening the gate
            // sends.
            seen.clear();
            gate.setOpen(true);
            EXPECT_FALSE(gate.held());
            if (c.held) {
                ASSERT_EQ(seen.data.size(), 1);
                EXPECT_EQ(seen.data[0][0].toModelIndex().row(), 0);
                // The range is taken from the rows at the time of opening: 0 to 2 for the edit and
                // the reordering, 0 to 4 after two rows joined the three.
                EXPECT_EQ(seen.data[0][1].toModelIndex().row(), source.rowCount() - 1);
            } else {
                EXPECT_EQ(seen.data.size(), 0) << "nothing held, nothing handed on";
            }
            // A held reordering is not replayed as a layout change; the one change of every row
            // stands for it.
            EXPECT_EQ(seen.layout.size(), 0);
        }
    }
}

TEST(PageRowsGate, ChangesHeldOverRowsSinceGoneHandNothingOn) {
    QStringListModel source({QStringLiteral("a")});
    PageRowsGate gate;
    gate.setSource(&source);
    gate.setOpen(false);
    source.setData(source.index(0, 0), QStringLiteral("b"));
    source.removeRows(0, 1);
    // Removing the row does not clear what was held for it. On opening there are 0 rows and so no
    // range to report, and the hold ends without a signal.
    EXPECT_TRUE(gate.held());
    QSignalSpy data(&gate, &QAbstractItemModel::dataChanged);
    gate.setOpen(true);
    EXPECT_EQ(data.size(), 0);
    EXPECT_FALSE(gate.held());
}

TEST(PageRowsGate, ASourceThatGoesLeavesNoRows) {
    auto source = std::make_unique<QStringListModel>(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    PageRowsGate gate;
    QAbstractItemModelTester tester(&gate, QAbstractItemModelTester::FailureReportingMode::Fatal);
    gate.setSource(source.get());
    EXPECT_EQ(gate.roleNames(), source->roleNames());
    QSignalSpy reset(&gate, &QAbstractItemModel::modelReset);
    // The source is destroyed while the gate still points to it. The gate must let go of it and
    // tell its listeners with one reset, or they would keep asking for the two rows.
    source.reset();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(gate.rowCount(), 0);
    EXPECT_EQ(gate.source(), nullptr);
    // With no rows left the index itself is invalid, and the gate must answer it with an empty
    // value although it has no source to ask.
    EXPECT_FALSE(gate.data(gate.index(0), Qt::DisplayRole).isValid());
}

}  // namespace
}  // namespace harlix
