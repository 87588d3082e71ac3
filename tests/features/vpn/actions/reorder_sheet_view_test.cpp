// The reorder sheet as drawn over its host: the store's lines in order, "Move up" and "Move down"
// disabled at the ends, a press handing the whole new order to the store, and the lines following
// the store's change.
#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/connect/sort_sheet_model.h"

#include "features/vpn/actions/action_view_support.h"
#include "support/poll.h"
#include "support/quick_loader.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

// A small in-memory store stands behind the sheet: the model reads its lines from it, hands new
// orders back to it and listens to it for changes. A press or a drag therefore travels from the
// sheet through the model to the store, and the published order comes back as moved lines. The
// tests record what the store was asked for and look at the drawn lines by object name. One test
// covers the buttons, the other the grips, with a new window and store for each drag.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kSheet = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 420
    height: 400
    ActionDialogHost { id: host; objectName: "host" }
    ReorderSheet { host: host }
}
)";

// A store of three names that tells of each new order.
class Order final : public Notifier<QStringList> {
public:
    Order() : Notifier<QStringList>(QStringList{"a", "b", "c"}) {}
    // Publishing is what tells the listeners, so the sheet learns of a new order through this
    // call.
    void set(QStringList ids) { publish(std::move(ids)); }
};

// By visual children: a list's lines are not QObject children of the list.
TEST(ReorderSheetViewTest, MovesAreStoredAndTheEndsAreDisabled) {
    QuickLoader view(kSheet, QSize(420, 400));
    ASSERT_TRUE(view.loaded());
    auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
    ASSERT_TRUE(host);
    auto order = std::make_shared<Order>();
    QList<QStringList> asked;
    // Three parts in a fixed order: how to read the lines, how to store a new order, and the
    // notifier to listen to. The store is shared by all three, so what is written is what is read
    // next.
    SortSheetModel::Source source{
        [order] {
            std::vector<SortItem> items;
            // Read from the store's current state at each call; the label is the id in capitals,
            // as in "a" and "A".
            for (const QString& id : *order->state()) items.push_back({id, id.toUpper()});
            return items;
        },
        [&asked, order](QStringList ids) {
            // The request is recorded before it is published, so the record holds the order as the
            // sheet asked for it.
            asked.append(ids);
            order->set(ids);
        },
        order,
    };
    auto model =
        std::make_shared<SortSheetModel>(QStringLiteral("Reorder"), QStringLiteral("folder"), source);
    // The coroutine below writes here through a plain pointer, so the flag must still exist when
    // the sheet closes; the wait at the end of the test sees to that.
    bool closed = false;
    [](QCoro::Task<void> t, bool* done) -> QCoro::Task<void> {
        co_await std::move(t);
        *done = true;
    }(host->sortSheet(model), &closed);
    const auto item = [&](const QString& name) { return findItem(view.view()->contentItem(), name); };
    // The button of the last line is awaited because the checks below use the found items without
    // testing for null.
    ASSERT_TRUE(spin([&] { return item(QStringLiteral("moveDown_c")) != nullptr; }));
    EXPECT_FALSE(item(QStringLiteral("moveUp_a"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("moveDown_a"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("moveDown_c"))->isEnabled());

    QQuickItem* down = item(QStringLiteral("moveDown_a"));
    // A QPointer turns null when its item is destroyed, so the later comparison cannot be fooled
    // by a new item at the same address.
    const QPointer<QQuickItem> lineA = item(QStringLiteral("sort_a"));
    ASSERT_TRUE(view.waitFrame());
    const QPointF centre = down->mapToScene(QPointF(down->width() / 2, down->height() / 2));
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
    // Checked without a wait, so the store must be asked within the click itself. Moving "a" down
    // turns a, b, c into b, a, c, handed over whole and once.
    ASSERT_EQ(asked, (QList<QStringList>{{"b", "a", "c"}}));
    // The lines follow the store: "b" is first now, its "Move up" disabled.
    ASSERT_TRUE(spin(
        [&] { return item(QStringLiteral("moveUp_b")) && !item(QStringLiteral("moveUp_b"))->isEnabled(); }));
    // "a" is second now, so it has a line above it again.
    EXPECT_TRUE(item(QStringLiteral("moveUp_a"))->isEnabled());
    // The line moved with its store; it was not made anew.
    EXPECT_TRUE(lineA && item(QStringLiteral("sort_a")) == lineA.data());

    QTest::keyClick(view.view(), Qt::Key_Escape);
    EXPECT_TRUE(spin([&] { return closed; }));
}

struct DragCase {
    const char* name;
    const char* grip;  // the dragged line's id
    double lines;      // how far, in lines (44 px each)
    // The orders asked for during the whole drag; an empty list means that the store must be left
    // alone.
    QList<QStringList> asked;
};

TEST(ReorderSheetViewTest, AGripDraggedLandsTheLineWhereItIsLetGo) {
    // From a, b, c: "a" dragged 2.2 lines lands two places on, giving b, c, a. "c" dragged two
    // lines up comes first, giving c, a, b. "b" dragged five lines stops at the last place, giving
    // a, c, b. 0.3 of a line is under half, so "b" stays and nothing is stored.
    for (const DragCase& c :
         {DragCase{"firstToLast", "a", 2.2, {{"b", "c", "a"}}},
          DragCase{"lastToFirst", "c", -2.0, {{"c", "a", "b"}}},
          DragCase{"pastTheEnd", "b", 5.0, {{"a", "c", "b"}}}, DragCase{"underHalfALine", "b", 0.3, {}}}) {
        SCOPED_TRACE(c.name);
        QuickLoader view(kSheet, QSize(420, 400));
        ASSERT_TRUE(view.loaded());
        auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
        auto order = std::make_shared<Order>();
        QList<QStringList> asked;
        SortSheetModel::Source source{
            [order] {
                std::vector<SortItem> items;
                for (const QString& id : *order->state()) items.push_back({id, id.toUpper()});
                return items;
            },
            [&asked, order](QStringList ids) {
                asked.append(ids);
                order->set(ids);
            },
            order,
        };
        auto model =
            std::make_shared<SortSheetModel>(QStringLiteral("Reorder"), QStringLiteral("folder"), source);
        [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(host->sortSheet(model));
        const auto item = [&](const QString& name) { return findItem(view.view()->contentItem(), name); };
        ASSERT_TRUE(spin([&] { return item(QStringLiteral("grip_c")) != nullptr; }));
        ASSERT_TRUE(view.waitFrame());
        QQuickItem* grip = item(QStringLiteral("grip_") + QString::fromLatin1(c.grip));
        const QPoint from = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2)).toPoint();
        // The cast cuts off the fraction: 2.2 lines become 96 px, 0.3 becomes 13, and -2.0 becomes
        // -88.
        const int dy = int(c.lines * 44);
        QTest::mousePress(view.view(), Qt::LeftButton, {}, from);
        // The pointer moves in ten steps, as a hand would. Each offset is worked out from the full
        // distance, so rounding does not add up: 96 px gives 9, 19, 28 and ends at exactly 96.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(view.view(), from + QPoint(0, dy * step / 10), 10);
        }
        QTest::mouseRelease(view.view(), Qt::LeftButton, {}, from + QPoint(0, dy), 10);
        ASSERT_TRUE(view.waitFrame());
        // The whole list is compared, so an order stored midway through the drag would fail as
        // well as a wrong final one.
        EXPECT_EQ(asked, c.asked);
        QTest::keyClick(view.view(), Qt::Key_Escape);
    }
}

}  // namespace
}  // namespace harlix::test
