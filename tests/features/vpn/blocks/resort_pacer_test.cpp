// A list's new order through a ResortPacer offscreen: it comes in once, just after the next frame
// is out, with the list already laid out for it before the frame after; at once on a window that
// shows nothing or with no list to show; after a short wait when the frame never comes; never once
// the pacer is gone. The rows still slide from where they were seen.
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "design/motion.h"
#include "features/vpn/blocks/flip_box.h"
#include "features/vpn/blocks/resort_pacer.h"
#include "support/quick_loader.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

// Five rows of 40 in a list view; `reorder` brings "a" to the end and starts a new epoch.
const QByteArray kList = R"(
import QtQuick
import Harlix.Vpn.Blocks
ListView {
    id: list
    property int epoch: 0
    function reorder() {
        rows.move(0, 4, 1)
        epoch++
    }
    model: ListModel {
        id: rows
        ListElement { name: "a" } ListElement { name: "b" } ListElement { name: "c" }
        ListElement { name: "d" } ListElement { name: "e" }
    }
    delegate: FlipBox {
        required property string name
        objectName: "row_" + name
        width: list.width
        height: 40
        epoch: list.epoch
        Rectangle { anchors.fill: parent; color: "#334" }
    }
}
)";

double seenTop(QQuickItem* row) { return row->mapToScene(QPointF(0, 0)).y(); }
double layoutTop(QQuickItem* row) { return row->parentItem()->mapToScene(row->position()).y(); }

class ResortPacerView : public ::testing::Test {
protected:
    void SetUp() override {
        Motion::setAppMedia(MotionMedia{false});
        view_ = std::make_unique<test::QuickLoader>(kList, QSize(300, 400));
        ASSERT_TRUE(view_->loaded());
        ASSERT_TRUE(view_->waitFrame());
        ASSERT_TRUE(view_->waitFrame());
        a_ = view_->require<FlipBox>(QStringLiteral("row_a"));
        ASSERT_TRUE(a_);
    }
    void TearDown() override {
        view_.reset();
        Motion::setAppMedia(std::nullopt);
    }
    std::unique_ptr<ResortPacer> pacer() {
        return std::make_unique<ResortPacer>(view_->root(), [this] {
            ++applies_;
            framesAtApply_ = view_->framesSwapped();
            QMetaObject::invokeMethod(view_->root(), "reorder");
        });
    }

    std::unique_ptr<test::QuickLoader> view_;
    FlipBox* a_ = nullptr;
    int applies_ = 0;
    int framesAtApply_ = -1;
};

TEST_F(ResortPacerView, RequestsBeforeAFrameApplyOnceJustAfterIt) {
    auto paced = pacer();
    const int framesAtRequest = view_->framesSwapped();
    paced->request();
    paced->request();
    EXPECT_EQ(applies_, 0) << "applied inside the frame's interval";
    EXPECT_TRUE(paced->pending());
    paced->request();
    // Queued behind the pacer's own call on the same frame: nothing renders between the two.
    std::optional<double> laidOutAtApply;
    int framesSeen = -1;
    QObject::connect(
        view_->view(), &QQuickWindow::frameSwapped, view_->root(),
        [&] {
            laidOutAtApply = layoutTop(a_);
            framesSeen = view_->framesSwapped();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // The window was still: the request itself asks for the frame.
    ASSERT_TRUE(test::spinUntil([&] { return laidOutAtApply.has_value(); }));
    EXPECT_EQ(applies_, 1);
    EXPECT_EQ(framesAtApply_, framesAtRequest + 1) << "not just after the next frame";
    EXPECT_EQ(framesSeen, framesAtApply_);
    EXPECT_EQ(*laidOutAtApply, 160) << "the list was left to lay itself out in the next frame";
    ASSERT_TRUE(view_->waitFrame());
    ASSERT_TRUE(view_->waitFrame());
    EXPECT_EQ(applies_, 1);
    EXPECT_EQ(paced->applied(), 1);
    EXPECT_FALSE(paced->pending());
    EXPECT_EQ(view_->root()->property("epoch").toInt(), 1);
}

TEST_F(ResortPacerView, AWindowThatShowsNothingTakesTheOrderAtOnce) {
    view_->view()->hide();
    auto paced = pacer();
    paced->request();
    EXPECT_EQ(applies_, 1);
    EXPECT_FALSE(paced->pending());
}

TEST_F(ResortPacerView, AFrameThatNeverComesIsWaitedForBriefly) {
    auto paced = pacer();
    paced->request();
    view_->view()->hide();  // before the frame asked for could render
    ASSERT_TRUE(test::spinUntil([&] { return applies_ > 0; }, ResortPacer::frameWait * 20));
    EXPECT_FALSE(paced->pending());
    view_->view()->show();
    ASSERT_TRUE(view_->waitFrame());
    ASSERT_TRUE(view_->waitFrame());
    EXPECT_EQ(applies_, 1);
}

TEST_F(ResortPacerView, TheListIsAskedForAtEachRequest) {
    QQuickItem* shown = nullptr;
    ResortPacer paced([&] { return shown; }, [this] { ++applies_; });
    paced.request();  // no list yet: nothing to wait for
    EXPECT_EQ(applies_, 1);
    shown = view_->root();
    const int framesAtRequest = view_->framesSwapped();
    paced.request();
    EXPECT_EQ(applies_, 1);
    ASSERT_TRUE(test::spinUntil([&] { return applies_ == 2; }));
    EXPECT_GT(view_->framesSwapped(), framesAtRequest);
}

TEST_F(ResortPacerView, NothingComesInOnceThePacerIsGone) {
    auto paced = pacer();
    paced->request();
    paced.reset();
    ASSERT_TRUE(view_->waitFrame());
    ASSERT_TRUE(view_->waitFrame());
    test::spinUntil([] { return false; }, ResortPacer::frameWait * 2);
    EXPECT_EQ(applies_, 0);
}

TEST_F(ResortPacerView, PacedRowsStillSlideFromWhereTheyWereSeen) {
    std::map<std::string, FlipBox*> rows;
    std::map<std::string, double> before;
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        rows[n] = view_->require<FlipBox>(QStringLiteral("row_") + QLatin1String(n));
        ASSERT_TRUE(rows[n]);
        before[n] = seenTop(rows[n]);
    }
    auto paced = pacer();
    paced->request();
    ASSERT_TRUE(test::spinUntil([&] { return applies_ > 0; }));
    // The first frame after the new order: laid out anew, every row still seen where it was.
    ASSERT_TRUE(view_->waitFrame());
    const std::map<std::string, double> after{{"b", 0}, {"c", 40}, {"d", 80}, {"e", 120}, {"a", 160}};
    for (const auto& [n, top] : after) {
        SCOPED_TRACE(n);
        EXPECT_EQ(layoutTop(rows[n]), top);
        EXPECT_EQ(seenTop(rows[n]), before[n]);
    }
    for (const auto& [n, top] : after) {
        SCOPED_TRACE(n);
        FlipBox* box = rows[n];
        EXPECT_TRUE(test::spinUntil([box] { return !box->sliding(); }));
        EXPECT_EQ(seenTop(box), top);
        EXPECT_EQ(box->slides(), 1);
    }
}

}  // namespace
}  // namespace harlix
