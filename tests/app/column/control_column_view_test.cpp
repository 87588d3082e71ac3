// The column's QML offscreen over a state on a virtual clock: the texts it reads out, the chart
// that appears with traffic and repaints with each published list, and the numbers, clock and
// quota that stay left to right in Persian.
#include <QAccessible>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "app/column/traffic_painter.h"
#include "column_fixture.h"
#include "support/quick_loader.h"

namespace harlix {
namespace {

using std::chrono::seconds;
using test::ColumnRig;
using test::QuickLoader;

// Loads the ControlColumn item in a QuickLoader and hands it the rig's state through the
// columnState property. The tests then change the state from C++, wait for a frame so that
// bindings and layout have settled, and read the items back by object name. The virtual clock
// moves only through advance, so clock texts such as 00:01 are exact however long the drawing
// takes.
const QByteArray kColumn =
    "import QtQuick\nimport Harlix.App.Column\nControlColumn { width: 320; height: 700 }\n";

// A missing item gives an empty string, so the caller's comparison fails with the expected text in
// view and no null pointer is followed.
QString textOf(const QuickLoader& view, const char* name) {
    QQuickItem* item = view.require(QString::fromUtf8(name));
    return item ? item->property("text").toString() : QString();
}

TEST(ControlColumnView, DisconnectedThenConnectedWithTraffic) {
    test::guiApp();
    ColumnRig rig;
    rig.column->setConfigs(test::twoGroups());
    rig.column->setSelection(test::choice("vless://a@1.2.3.4:443#Frankfurt", "Frankfurt", "sub_work"));
    QuickLoader view(kColumn, QSize(320, 700));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("columnState", QVariant::fromValue(rig.column.get()));
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(textOf(view, "columnWord").toStdString(), "Ready to connect");
    EXPECT_EQ(textOf(view, "columnLabel").toStdString(), "Frankfurt");
    EXPECT_EQ(textOf(view, "columnCaption").toStdString(), "Connect");
    EXPECT_EQ(textOf(view, "columnHost").toStdString(), "1.***.***.4");
    auto* chart = view.require<TrafficPainter>("columnChart");
    ASSERT_TRUE(chart);
    // isVisible in Qt Quick also takes the parents into account, so this holds whether the chart
    // itself or an item around it is hidden.
    EXPECT_FALSE(chart->isVisible());
    EXPECT_TRUE(view.require("columnQuota")->isVisible());
    EXPECT_FALSE(view.require("columnAddress")->isVisible());
    rig.column->setProxy(ProxyModeInfo{QStringLiteral("127.0.0.1"), 2080, true});
    ASSERT_TRUE(view.waitFrame());
    EXPECT_TRUE(view.require("columnAddress")->isVisible());
    EXPECT_EQ(textOf(view, "columnAddress").toStdString(), "127.0.0.1:2080");

    // The status alone adds no sample. The tick one second later does, and with it the chart
    // appears and the clock reads 00:01.
    rig.status(VpnState::connected, 120'000, 9'000);
    rig.advance(seconds(1));
    ASSERT_TRUE(view.waitFrame());
    EXPECT_TRUE(chart->isVisible());
    EXPECT_DOUBLE_EQ(chart->height(), 56);
    EXPECT_EQ(textOf(view, "columnClock").toStdString(), "00:01");
    // Only growth of this count is checked, so additional repaints by the scene do no harm.
    const int painted = chart->paints();
    rig.advance(seconds(1));
    ASSERT_TRUE(view.waitFrame());
    EXPECT_GT(chart->paints(), painted) << "a published list repaints the chart";
    // Asks for what a screen reader would get: the painter has to offer an accessible interface
    // with a chart role and a name of its own.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Chart);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Traffic");
}

TEST(ControlColumnView, PersianNumbersClockAndQuotaStayLeftToRight) {
    test::guiApp();
    ColumnRig rig{QLocale(QLocale::Persian)};
    rig.column->setConfigs(test::twoGroups());
    rig.column->setSelection(test::choice("vless://a@1.2.3.4:443#Frankfurt", "Frankfurt", "sub_work"));
    // LayoutMirroring flips anchors and positioners, and childrenInherit carries that down to the
    // nested items. Plain x values still count from the left, which the position checks below rely
    // on.
    QuickLoader view(
        "import QtQuick\nimport Harlix.App.Column\nControlColumn { width: 320; height: 700;"
        " LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true }\n",
        QSize(320, 700));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("columnState", QVariant::fromValue(rig.column.get()));
    rig.status(VpnState::connected, 2048, 0);
    rig.advance(seconds(3));
    ASSERT_TRUE(view.waitFrame());
    // The expected digits are Latin ones, so a clock written in Persian digits would fail here as
    // well as a reversed one.
    EXPECT_EQ(textOf(view, "columnClock").toStdString(), "00:03");
    QQuickItem* track = view.require("columnQuotaTrack");
    QQuickItem* fill = view.require("columnQuotaFill");
    ASSERT_TRUE(track && fill);
    EXPECT_DOUBLE_EQ(fill->x(), 0) << "the bar fills from the left";
    // Compared with the track's real width, so the check for a half-used quota survives a change
    // of the column's margins.
    EXPECT_NEAR(fill->width(), track->width() * 0.5, 0.01);
    QQuickItem* host = view.require("columnHost");
    ASSERT_TRUE(host);
    // x is relative to the parent item, hence the comparison with half of the parent's width.
    EXPECT_LT(host->x(), host->parentItem()->width() / 2) << "the host sits at the end side: the left";
}

}  // namespace
}  // namespace harlix
