// A re-sorted list of FlipBox rows offscreen: each row is first seen at its old place, slides by
// its transform alone (no row is laid out again meanwhile), ends at its new place, and takes taps
// where it is seen; with motion off, and for rows off screen at both places, it jumps. Boxes
// re-sorted in place slide the rows they are given from those rows' old boxes.
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "design/motion.h"
#include "features/vpn/blocks/flip_box.h"
#include "support/quick_loader.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// Five rows of 40 in a column; `band` is the height rows must touch to slide. A tap names the
// row it reached; every change of a row's geometry after the reorder's layout is counted.
QByteArray list(int band) {
    return R"(
import QtQuick
import Harlix.Vpn.Blocks
Item {
    id: root
    property int epoch: 0
    property string tapped: ""
    property int relayouts: 0
    property bool counting: false
    ListModel {
        id: rows
        ListElement { name: "a" } ListElement { name: "b" } ListElement { name: "c" }
        ListElement { name: "d" } ListElement { name: "e" }
    }
    function reorder() {
        rows.move(0, 4, 1)   // a goes to the end
        rows.move(0, 1, 1)   // c b d e a
        epoch++
    }
    // As reorder, but the box that showed a is then given to another row, as a list's reused
    // delegate is.
    function reorderAndReuse() {
        reorder()
        rows.setProperty(4, "name", "z")
    }
    Column {
        Repeater {
            model: rows
            FlipBox {
                id: box
                required property string name
                objectName: "row_" + name
                width: 300
                height: 40
                key: name
                epoch: root.epoch
                viewportHeight: )" +
           QByteArray::number(band) + R"(
                onYChanged: if (root.counting) root.relayouts++
                onHeightChanged: if (root.counting) root.relayouts++
                Rectangle { anchors.fill: parent; color: "#334" }
                TapHandler { onTapped: root.tapped = box.name }
            }
        }
    }
}
)";
}

// Five boxes that stay at their places and are given other rows, as a list re-sorted in place
// gives its delegates; they share one FlipPlaces. `shown` is the count and the rows in one value:
// set at once, each box takes both in the order of its bindings.
QByteArray inPlace(bool countFirst = true) {
    const QByteArray key = "                key: root.shown.names[index]\n";
    const QByteArray epoch = "                epoch: root.shown.epoch\n";
    return R"(
import QtQuick
import Harlix.Vpn.Blocks
Item {
    id: root
    property var shown: ({epoch: 0, names: ["a", "b", "c", "d", "e"]})
    FlipPlaces { id: shared }
    // The count first, while every box shows its old row; then the rows in their new order.
    function resortInPlace(names) {
        shown = {epoch: shown.epoch + 1, names: shown.names}
        shown = {epoch: shown.epoch, names: names}
    }
    function both(names) { shown = {epoch: shown.epoch + 1, names: names} }
    Column {
        Repeater {
            model: 5
            FlipBox {
                required property int index
                objectName: "box" + index
                width: 300
                height: 40
                places: shared
)" + (countFirst ? epoch + key : key + epoch) +
           R"(
            }
        }
    }
}
)";
}

double seenTop(QQuickItem* row) { return row->mapToScene(QPointF(0, 0)).y(); }
double layoutTop(QQuickItem* row) { return row->parentItem()->mapToScene(row->position()).y(); }

class FlipBoxView : public ::testing::Test {
protected:
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

std::string tapAt(test::QuickLoader& view, QPointF at) {
    view.root()->setProperty("tapped", QString());
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, at.toPoint());
    return view.root()->property("tapped").toString().toStdString();
}

TEST_F(FlipBoxView, RowsSlideFromWhereTheyWereSeenToTheirNewPlaces) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(list(700), QSize(300, 700));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    std::map<std::string, FlipBox*> rows;
    std::map<std::string, double> before;
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        rows[n] = view.require<FlipBox>(QStringLiteral("row_") + QLatin1String(n));
        ASSERT_TRUE(rows[n]);
        before[n] = seenTop(rows[n]);
    }
    QMetaObject::invokeMethod(view.root(), "reorder");
    // The first frame after the reorder: laid out anew, every row still seen where it was.
    ASSERT_TRUE(view.waitFrame());
    view.root()->setProperty("counting", true);
    const std::map<std::string, double> after{{"c", 0}, {"b", 40}, {"d", 80}, {"e", 120}, {"a", 160}};
    for (const auto& [n, top] : after) {
        SCOPED_TRACE(n);
        EXPECT_EQ(layoutTop(rows[n]), top);
        EXPECT_EQ(seenTop(rows[n]), before[n]);
    }
    // Mid-slide, a tap at a row's seen middle reaches that row, not the one laid out there.
    ASSERT_TRUE(test::spinUntil([&] {
        const double s = rows["a"]->shift();
        return s < -40 && s > -150;
    }));
    const QPointF aMiddle = rows["a"]->mapToScene(QPointF(150, 20));
    EXPECT_EQ(tapAt(view, aMiddle), "a");
    for (const auto& [n, box] : rows) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(test::spinUntil([box = box] { return !box->sliding(); }));
    }
    for (const auto& [n, top] : after) {
        SCOPED_TRACE(n);
        EXPECT_EQ(seenTop(rows[n]), top);
        EXPECT_EQ(rows[n]->slides(), n == "b" ? 0 : 1) << "b kept its place";
        EXPECT_EQ(tapAt(view, QPointF(150, top + 20)), n);
    }
    EXPECT_EQ(view.root()->property("relayouts").toInt(), 0) << "a row was laid out while sliding";
}

TEST_F(FlipBoxView, ASecondReorderStartsFromWhereTheRowIsSeen) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(list(700), QSize(300, 700));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    auto* a = view.require<FlipBox>(QStringLiteral("row_a"));
    ASSERT_TRUE(a);
    QMetaObject::invokeMethod(view.root(), "reorder");  // a: 0 -> 160
    ASSERT_TRUE(test::spinUntil([&] { return a->shift() < -20 && a->shift() > -140; }));
    const double seen = seenTop(a);
    QMetaObject::invokeMethod(view.root(), "reorder");  // a: 160 -> 120
    ASSERT_TRUE(view.waitFrame());
    // Held at the place it was seen at when the order changed (within the frame it took).
    EXPECT_EQ(layoutTop(a), 120);
    EXPECT_NEAR(seenTop(a), seen, 40);
    EXPECT_GT(seenTop(a), 0);
    EXPECT_TRUE(test::spinUntil([&] { return !a->sliding(); }));
    EXPECT_EQ(seenTop(a), 120);
}

TEST_F(FlipBoxView, ABoxGivenToAnotherRowDoesNotSlideFromTheLastOnesPlace) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(list(700), QSize(300, 700));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    auto* a = view.require<FlipBox>(QStringLiteral("row_a"));
    auto* c = view.require<FlipBox>(QStringLiteral("row_c"));
    ASSERT_TRUE(a && c);
    QMetaObject::invokeMethod(view.root(), "reorderAndReuse");
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(a->key(), QStringLiteral("z"));
    EXPECT_EQ(seenTop(a), layoutTop(a));
    EXPECT_EQ(layoutTop(a), 160);
    EXPECT_TRUE(test::spinUntil([&] { return !c->sliding(); }));
    EXPECT_EQ(a->slides(), 0);
    EXPECT_EQ(c->slides(), 1) << "the rows that kept their boxes still slide";
}

// c b d e a: each box slides the row it now shows from that row's old box; b stays.
TEST_F(FlipBoxView, ABoxGivenAnotherRowInPlaceSlidesThatRowFromItsOldPlace) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(inPlace(), QSize(300, 700));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    std::vector<FlipBox*> boxes;
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(view.require<FlipBox>(QStringLiteral("box%1").arg(i)));
        ASSERT_TRUE(boxes.back());
    }
    const QVariant names = QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d"),
                                       QStringLiteral("e"), QStringLiteral("a")};
    QMetaObject::invokeMethod(view.root(), "resortInPlace", Q_ARG(QVariant, names));
    ASSERT_TRUE(view.waitFrame());
    // Where each row was: a 0, b 40, c 80, d 120, e 160.
    const double was[] = {80, 40, 120, 160, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layoutTop(boxes[size_t(i)]), 40 * i);
        EXPECT_EQ(seenTop(boxes[size_t(i)]), was[i]);
    }
    for (FlipBox* box : boxes) EXPECT_TRUE(test::spinUntil([box] { return !box->sliding(); }));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seenTop(boxes[size_t(i)]), 40 * i);
        EXPECT_EQ(boxes[size_t(i)]->slides(), i == 1 ? 0 : 1);
    }
}

// New rows and a new count in one change (a page that was out of sight taking what it held
// back): no box knows where its new row was seen, and none slides.
TEST_F(FlipBoxView, RowsAndACountArrivingTogetherSlideNothing) {
    Motion::setAppMedia(MotionMedia{false});
    for (const bool countFirst : {true, false}) {
        SCOPED_TRACE(countFirst ? "the count first" : "the row first");
        test::QuickLoader view(inPlace(countFirst), QSize(300, 700));
        ASSERT_TRUE(view.loaded());
        ASSERT_TRUE(view.waitFrame());
        ASSERT_TRUE(view.waitFrame());
        const QVariant names = QStringList{QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("c"),
                                           QStringLiteral("b"), QStringLiteral("a")};
        QMetaObject::invokeMethod(view.root(), "both", Q_ARG(QVariant, names));
        ASSERT_TRUE(view.waitFrame());
        ASSERT_TRUE(view.waitFrame());
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            auto* box = view.require<FlipBox>(QStringLiteral("box%1").arg(i));
            ASSERT_TRUE(box);
            EXPECT_EQ(seenTop(box), 40 * i);
            EXPECT_EQ(box->slides(), 0);
            EXPECT_FALSE(box->sliding());
        }
    }
}

TEST_F(FlipBoxView, JumpsWithMotionOffAndOffScreenAtBothPlaces) {
    struct Case {
        const char* name;
        bool motionOff;
        int band;
        std::map<std::string, int> slides;
    } const cases[] = {
        {"motion off", true, 700, {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}}},
        // A band of 30 touches only the top row's place: a leaves it and c arrives in it; d
        // (120 -> 80) and e (160 -> 120) are off it at both places; b keeps its place.
        {"a band of 30", false, 30, {{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Motion::setAppMedia(MotionMedia{c.motionOff});
        test::QuickLoader view(list(c.band), QSize(300, 700));
        ASSERT_TRUE(view.loaded());
        ASSERT_TRUE(view.waitFrame());
        ASSERT_TRUE(view.waitFrame());
        QMetaObject::invokeMethod(view.root(), "reorder");
        ASSERT_TRUE(view.waitFrame());
        ASSERT_TRUE(view.waitFrame());
        for (const auto& [n, want] : c.slides) {
            auto* row = view.require<FlipBox>(QStringLiteral("row_") + QString::fromStdString(n));
            ASSERT_TRUE(row);
            EXPECT_TRUE(test::spinUntil([row] { return !row->sliding(); }));
            EXPECT_EQ(row->slides(), want) << n;
            EXPECT_EQ(seenTop(row), layoutTop(row)) << n;
        }
    }
}

}  // namespace
}  // namespace harlix
