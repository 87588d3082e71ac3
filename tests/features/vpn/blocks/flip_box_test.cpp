// A re-sorted list of FlipBox rows offscreen: each row is first seen at its old place, slides by
// its transform alone (no row is laid out again meanwhile), ends at its new place, and takes taps
// where it is seen; with motion off, and for rows off screen at both places, it jumps.
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <map>
#include <string>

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
    Column {
        Repeater {
            model: rows
            FlipBox {
                id: box
                required property string name
                objectName: "row_" + name
                width: 300
                height: 40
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
