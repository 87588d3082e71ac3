// The column's sampling on a virtual timer, the connection's start, and what it shows for the
// choice and the lists.
#include <gtest/gtest.h>

#include <string>

#include "column_fixture.h"
#include "design/tolmar_tokens.h"

namespace harlix {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::ColumnRig;

// Drives the column's state through ColumnRig: status feeds in a VPN state with its counters,
// rates changes the counters alone, and advance moves the virtual time so that due ticks run. The
// sampling tests then read what the column published (series), what it collected (held) and how
// often it ticked. The session tests read the recorded start, which lives in the rig outside the
// column, and the clock text worked out from it. Series are compared as text, one "(down,up)" pair
// per sample, so a failure prints the whole list.
std::string listOf(const TrafficSeries& s) {
    std::string out;
    for (const TrafficSample& x : s) out += "(" + std::to_string(x.down) + "," + std::to_string(x.up) + ")";
    return out;
}

TEST(ColumnSampling, OneSampleASecondWhileConnectedNewestSixtyKept) {
    ColumnRig rig;
    rig.status(VpnState::connected, 100, 7);
    EXPECT_TRUE(rig.column->timerRunning());
    // Connecting starts the timer but takes no sample; the first one comes a full second later.
    EXPECT_TRUE(rig.column->series()->empty());
    rig.advance(seconds(1));
    EXPECT_EQ(listOf(*rig.column->series()), "(100,7)");
    EXPECT_EQ(rig.column->tick(), 1);
    rig.rates(200, 9);
    rig.advance(seconds(1));
    EXPECT_EQ(listOf(*rig.column->series()), "(100,7)(200,9)");
    // With the two ticks above this makes 61 samples, one over the limit of 60, so (100,7) falls
    // out and (200,9) becomes the oldest. The last pass has i = 58, hence (1058,58) at the back.
    // The tick count is not capped with the list and reads 61.
    for (int i = 0; i < 59; ++i) {
        rig.rates(1000 + i, i);
        rig.advance(seconds(1));
    }
    ASSERT_EQ(rig.column->series()->size(), 60u);
    EXPECT_EQ(rig.column->series()->front(), (TrafficSample{200, 9}));  // the first one dropped
    EXPECT_EQ(rig.column->series()->back(), (TrafficSample{1058, 58}));
    EXPECT_EQ(rig.column->tick(), 61);
}

TEST(ColumnSampling, PublishedListIsACopyThatDoesNotChangeUnderItsHolder) {
    ColumnRig rig;
    rig.status(VpnState::connected, 5, 5);
    rig.advance(seconds(1));
    // Holds the first published list across three more ticks. Were samples appended to it in
    // place, its size would grow to 4 along with the current one.
    const std::shared_ptr<const TrafficSeries> held = rig.column->series();
    rig.advance(seconds(3));
    EXPECT_EQ(held->size(), 1u);
    EXPECT_EQ(rig.column->series()->size(), 4u);
}

TEST(ColumnSampling, HiddenWindowCollectsWithoutPublishing) {
    ColumnRig rig;
    rig.status(VpnState::connected, 10, 1);
    rig.advance(seconds(2));
    int published = 0;
    QObject::connect(rig.column.get(), &ControlColumnState::seriesChanged, [&] { ++published; });
    // While hidden, ticks still add to held, which goes from 2 to 5, but tick and series stay as
    // they were. Showing the window and the next tick together publish once, and that one list
    // already has all 6 samples.
    rig.column->setVisible(false);
    rig.advance(seconds(3));
    EXPECT_EQ(published, 0);
    EXPECT_EQ(rig.column->tick(), 2);
    EXPECT_EQ(rig.column->held().size(), 5u);
    EXPECT_EQ(rig.column->series()->size(), 2u);
    rig.column->setVisible(true);
    rig.advance(seconds(1));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(rig.column->series()->size(), 6u);
}

TEST(ColumnSampling, LeavingConnectedEmptiesTheChartAtOnceEvenHidden) {
    ColumnRig rig;
    rig.status(VpnState::connected, 10, 1);
    rig.advance(seconds(3));
    rig.column->setVisible(false);
    int published = 0;
    QObject::connect(rig.column.get(), &ControlColumnState::seriesChanged, [&] { ++published; });
    // This change has to publish although the window is hidden, or the old curve would still be
    // there when it is shown again. An empty nextDue proves that the timer is cancelled and not
    // just ignored.
    rig.status(VpnState::disconnecting);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(rig.column->series()->empty());
    EXPECT_TRUE(rig.column->held().empty());
    EXPECT_FALSE(rig.column->timerRunning());
    rig.advance(seconds(5));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(rig.timers->nextDue(), std::nullopt);
}

TEST(ColumnSampling, ASampleTakesTheCountersOfItsMoment) {
    ColumnRig rig;
    rig.status(VpnState::connected, 1, 1);
    // 400 ms and 600 ms add up to exactly one tick, so the single sample must hold the rates set
    // in between and not those given on connecting.
    rig.advance(milliseconds(400));
    rig.rates(300, 40);  // changed between two ticks: the tick reads the newest
    rig.advance(milliseconds(600));
    EXPECT_EQ(listOf(*rig.column->series()), "(300,40)");
}

TEST(ColumnSession, StartRecordedOnConnectKeptThroughAReconnectClearedOnDisconnect) {
    ColumnRig rig;
    EXPECT_FALSE(rig.start);
    EXPECT_FALSE(rig.column->shape().sessionShown);
    rig.status(VpnState::connecting);
    EXPECT_FALSE(rig.start);
    rig.advance(seconds(2));
    rig.status(VpnState::connected);
    ASSERT_TRUE(rig.start);
    // Kept to compare with later starts: 65 s of connection and 4 s of reconnecting leave it
    // unchanged and bring the clock to 01:09. The error then clears it, so the next connect
    // records a start 69 s after this one.
    const QDateTime first = *rig.start;
    EXPECT_TRUE(rig.column->shape().sessionShown);
    rig.advance(seconds(65));
    EXPECT_EQ(rig.column->clock().toStdString(), "01:05");
    rig.status(VpnState::connecting);  // a reconnect
    rig.advance(seconds(4));
    EXPECT_EQ(rig.column->clock().toStdString(), "01:09");  // frozen on screen, kept underneath
    rig.status(VpnState::connected);
    EXPECT_EQ(*rig.start, first);
    rig.status(VpnState::error);
    EXPECT_FALSE(rig.start);
    EXPECT_TRUE(rig.column->clock().isEmpty());
    rig.status(VpnState::connected);
    EXPECT_EQ(*rig.start, first.addSecs(69));  // a new start after the error
    rig.status(VpnState::disconnected);
    EXPECT_FALSE(rig.start);
}

TEST(ColumnSession, AStartRecordedBeforeTheColumnIsKept) {
    // The column of another shell form already recorded the start.
    ColumnRig rig;
    // Has to be set before the status arrives, because connecting records a start only when there
    // is none. 600 s before the rig's epoch reads as 10:00.
    rig.start = rig.epoch.addSecs(-600);
    rig.status(VpnState::connected);
    EXPECT_EQ(*rig.start, rig.epoch.addSecs(-600));
    EXPECT_EQ(rig.column->clock().toStdString(), "10:00");
}

TEST(ColumnSession, NothingBeforeTheFirstFrame) {
    // Built from bare parts so that the test itself decides when begin runs. The callbacks refer
    // to the local start, which is declared before the column and so outlives it.
    ControlColumnParts parts;
    auto timers = std::make_shared<VirtualLineNoteTimers>();
    std::optional<QDateTime> start;
    parts.timers = timers;
    parts.now = [] { return QDateTime::currentDateTimeUtc(); };
    parts.sessionStart = [&] { return start; };
    parts.setSessionStart = [&](std::optional<QDateTime> at) { start = at; };
    parts.strings = [] { return Strings(QLocale(QLocale::English)); };
    ControlColumnState column(parts);
    VpnRuntime r;
    r.status = VpnState::connected;
    // A runtime given before begin records no start and runs no timer, but it is remembered: begin
    // acts on it without a second setRuntime.
    column.setRuntime(r);
    EXPECT_FALSE(start);
    EXPECT_FALSE(column.timerRunning());
    column.begin();
    EXPECT_TRUE(start);
    EXPECT_TRUE(column.timerRunning());
}

}  // namespace
}  // namespace harlix
