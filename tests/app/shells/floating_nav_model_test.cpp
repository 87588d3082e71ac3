// The floating bar's selector: slot widths, the finger's position mapped to a tab (mirrored in
// right-to-left text), where a release goes, and the critically damped spring.
#include <gtest/gtest.h>

#include "app/shells/floating_nav_model.h"
#include "support/qt_app.h"

#include <QSignalSpy>

namespace harlix {
namespace {

TEST(FloatingNav, SlotWidth) {
    EXPECT_DOUBLE_EQ(FloatingNavModel::slotWidthFor(360, 3), 96);  // 106.7 capped
    EXPECT_DOUBLE_EQ(FloatingNavModel::slotWidthFor(360, 2), 96);
    EXPECT_DOUBLE_EQ(FloatingNavModel::slotWidthFor(280, 3), 80);
}

TEST(FloatingNav, LogicalAt) {
    struct Case {
        const char* name;
        double x;
        bool rtl;
        double want;
    };
    const Case cases[] = {
        {"left edge clamps to the first", 0, false, 0},
        {"middle of the first slot", 48, false, 0},
        {"between the first two", 96, false, 0.5},
        {"middle of the last", 240, false, 2},
        {"past the end clamps", 400, false, 2},
        {"mirrored: left edge is the last", 0, true, 2},
        {"mirrored: between the first two", 96, true, 1.5},
        {"mirrored: the right end is the first", 288, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(FloatingNavModel::logicalAt(c.x, 96, 3, c.rtl), c.want);
    }
}

TEST(FloatingNav, ReleaseTarget) {
    struct Case {
        const char* name;
        double x;
        bool rtl;
        int index;
        std::optional<int> want;
    };
    const Case cases[] = {
        {"past the middle switches", 160, false, 0, 1},
        {"short of the middle springs back", 90, false, 0, std::nullopt},
        {"over the current tab springs back", 240, false, 2, std::nullopt},
        {"mirrored: a drag to the left goes forward", 40, true, 0, 2},
        {"mirrored: near the right end stays", 270, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double pos = FloatingNavModel::logicalAt(c.x, 96, 3, c.rtl);
        EXPECT_EQ(FloatingNavModel::releaseTarget(pos, 3, c.index), c.want);
    }
}

TEST(FloatingNav, SpringHasNoOvershoot) {
    EXPECT_NEAR(FloatingNavModel::springOmega() * 2, 40.98780306383839, 1e-12);
    // From 0 to 2 at rest, and from 0 thrown towards 2 hard: never past 2, ends there.
    for (double v0 : {0.0, 30.0}) {
        SCOPED_TRACE(v0);
        double last = 0;
        for (int ms = 0; ms <= 600; ms += 4) {
            const auto p = FloatingNavModel::springAt(0, v0, 2, ms / 1000.0);
            EXPECT_LE(p.x, 2 + 1e-9) << ms;
            EXPECT_GE(p.x, last - 1e-9) << ms;  // keeps moving towards the target
            last = p.x;
        }
        EXPECT_NEAR(last, 2, 1e-3);
    }
    const auto start = FloatingNavModel::springAt(1, 5, 0, 0);
    EXPECT_DOUBLE_EQ(start.x, 1);
    EXPECT_DOUBLE_EQ(start.v, 5);
}

// A drag and release on the model: the choice is announced, a release over the current tab is
// not, and reduced motion jumps to rest.
TEST(FloatingNav, DragAndRelease) {
    test::qtApp();
    FloatingNavModel model;
    model.setScreenWidth(360);
    model.setReduceMotion(true);
    QSignalSpy chosen(&model, &FloatingNavModel::chosen);
    model.dragTo(170);
    EXPECT_TRUE(model.dragging());
    EXPECT_NEAR(model.pos(), 170.0 / 96 - 0.5, 1e-9);
    EXPECT_NEAR(model.emphasis(1), 1 - std::abs(model.pos() - 1), 1e-9);
    model.release();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    model.setIndex(1);
    EXPECT_DOUBLE_EQ(model.pos(), 1);
    model.dragTo(100);  // 0.54: back to 1
    model.release();
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_DOUBLE_EQ(model.pos(), 1);
    model.release();  // not dragging: nothing
    EXPECT_EQ(chosen.count(), 1);
    model.setRtl(true);
    EXPECT_DOUBLE_EQ(model.capsuleX(), 96);  // the middle slot either way
    model.tapAt(10);
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 2);
}

}  // namespace
}  // namespace harlix
