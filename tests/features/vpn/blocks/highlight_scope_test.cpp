// The selection fill of a group offscreen: the first selection shows at once in its row, the next
// slides over from the old row in the scope and hands back to the row at rest; motion off jumps.
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>

#include "design/motion.h"
#include "features/vpn/blocks/highlight_anchor.h"
#include "features/vpn/blocks/highlight_scope.h"
#include "support/quick_loader.h"

// Loads a small QML scene of four selectable rows and checks which of two kinds of fill is drawn
// as the selection changes. Setting the scope's `selected` property flips the rows' `active`
// flags; the anchors and the scope then settle whether a row's own fill or the single sliding one
// shows. The tests read `fills()` on the rows against `sliding()`, `fillShown()` and `fillRect()`
// on the scope. Motion is an app-wide setting, so each test sets it before it loads its scene.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// Four rows of 44 with a gap of 4; `selected` is the index of the current row (-1: none). The
// rows are listed last-first when `reversed`, so their active flags change in the other order.
QByteArray group(bool reversed) {
    // The sliding fill takes its place from `fillRect`, while each row has a fill of its own bound
    // to `fills`. The text spliced in after `row:` decides which row an index stands for:
    // reversed, index 0 becomes row 3, so row 3 sits at y 0 and row 0 at y 144 (3 x 48).
    return QByteArray(R"(
import QtQuick
import Harlix.Vpn.Blocks
HighlightScope {
    id: scope
    objectName: "scope"
    property int selected: -1
    width: 300
    height: 200
    HighlightFill {
        objectName: "slidingFill"
        visible: scope.fillShown
        x: scope.fillRect.x; y: scope.fillRect.y
        width: scope.fillRect.width; height: scope.fillRect.height
    }
    Column {
        spacing: 4
        Repeater {
            model: 4
            HighlightAnchor {
                required property int index
                readonly property int row: )") +
           (reversed ? "3 - index" : "index") + R"(
                objectName: "row" + row
                width: 300
                height: 44
                active: scope.selected === row
                HighlightFill { anchors.fill: parent; visible: parent.fills }
            }
        }
    }
}
)";
}

class HighlightView : public ::testing::Test {
protected:
    // The setting outlives a test, so it is cleared here, even when an ASSERT left the body early.
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

TEST_F(HighlightView, TheFillSlidesFromTheOldRowAndRestsInTheNew) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "rows updated last-first" : "rows updated first-last");
        Motion::setAppMedia(MotionMedia{false});
        test::QuickLoader view(group(reversed), QSize(300, 200));
        ASSERT_TRUE(view.loaded());
        ASSERT_TRUE(view.waitFrame());
        auto* scope = view.require<HighlightScope>(QStringLiteral("scope"));
        auto* row0 = view.require<HighlightAnchor>(QStringLiteral("row0"));
        auto* row3 = view.require<HighlightAnchor>(QStringLiteral("row3"));
        ASSERT_TRUE(scope && row0 && row3);

        scope->setProperty("selected", 0);  // nothing before: shows at once
        EXPECT_FALSE(scope->sliding());
        EXPECT_TRUE(row0->fills());
        ASSERT_TRUE(view.waitFrame());

        scope->setProperty("selected", 3);
        ASSERT_TRUE(scope->sliding());
        EXPECT_FALSE(row0->fills());
        EXPECT_FALSE(row3->fills());
        ASSERT_TRUE(scope->fillShown());
        // `fillRect` is in the scope's coordinates, so the rows are mapped there too: row 0 lands
        // at y 0 and row 3 at y 144, or the other way round when reversed.
        const QRectF oldRow = row0->mapRectToItem(scope, QRectF(0, 0, 300, 44));
        const QRectF newRow = row3->mapRectToItem(scope, QRectF(0, 0, 300, 44));
        // The test has not waited since the selection changed, so the fill has not moved yet and
        // exact equality holds.
        EXPECT_EQ(scope->fillRect(), oldRow) << "starts on the old row";
        bool between = false;
        // The slide goes down in one run and up in the other, hence min and max. The margin of 10
        // leaves y 10 to 134, so a fill resting on either row does not count as between.
        const double low = std::min(oldRow.y(), newRow.y()) + 10;
        const double high = std::max(oldRow.y(), newRow.y()) - 10;
        ASSERT_TRUE(test::spinUntil([&] {
            if (scope->fillShown() && scope->fillRect().y() > low && scope->fillRect().y() < high)
                between = true;
            return !scope->sliding();
        }));
        EXPECT_TRUE(between) << "never seen between the rows";
        EXPECT_TRUE(row3->fills());
        EXPECT_FALSE(scope->fillShown());
    }
}

TEST_F(HighlightView, MotionOffOrDeselectingShowsNoSlide) {
    struct Case {
        const char* name;
        bool motionOff;
        int then;  // the next selection after row 1
    } const cases[] = {
        {"motion off", true, 2},
        {"deselected", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Motion::setAppMedia(MotionMedia{c.motionOff});
        test::QuickLoader view(group(false), QSize(300, 200));
        ASSERT_TRUE(view.loaded());
        ASSERT_TRUE(view.waitFrame());
        auto* scope = view.require<HighlightScope>(QStringLiteral("scope"));
        ASSERT_TRUE(scope);
        scope->setProperty("selected", 1);
        ASSERT_TRUE(view.waitFrame());
        scope->setProperty("selected", c.then);
        EXPECT_FALSE(scope->sliding());
        EXPECT_FALSE(scope->fillShown());
        // With -1 no index matches, so all four rows must be without a fill; with motion off row 2
        // alone has one, with no frame in between.
        for (int i = 0; i < 4; ++i) {
            auto* row = view.require<HighlightAnchor>(QStringLiteral("row%1").arg(i));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->fills(), i == c.then) << i;
        }
    }
}

TEST_F(HighlightView, ReselectingDuringASlideRestsInTheNewestRow) {
    Motion::setAppMedia(MotionMedia{false});
    test::QuickLoader view(group(false), QSize(300, 200));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    auto* scope = view.require<HighlightScope>(QStringLiteral("scope"));
    ASSERT_TRUE(scope);
    scope->setProperty("selected", 0);
    ASSERT_TRUE(view.waitFrame());
    scope->setProperty("selected", 3);
    // Waits until the fill is well off both ends of its way from y 0 to y 144, so the next
    // selection arrives in mid-slide.
    ASSERT_TRUE(test::spinUntil([&] { return scope->fillRect().y() > 40 && scope->fillRect().y() < 120; }));
    scope->setProperty("selected", 1);
    ASSERT_TRUE(scope->sliding());
    ASSERT_TRUE(test::spinUntil([&] { return !scope->sliding(); }));
    auto* row1 = view.require<HighlightAnchor>(QStringLiteral("row1"));
    auto* row3 = view.require<HighlightAnchor>(QStringLiteral("row3"));
    ASSERT_TRUE(row1 && row3);
    EXPECT_TRUE(row1->fills());
    // Row 3 was the goal of the slide that was broken off and must not end up with a fill.
    EXPECT_FALSE(row3->fills());
    EXPECT_FALSE(scope->fillShown());
}

}  // namespace
}  // namespace harlix
