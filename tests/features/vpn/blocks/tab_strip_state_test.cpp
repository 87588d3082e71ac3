// The pill strip's state as its view drives it: it measures again only when the labels, the lead
// widths or the window change, it turns toward the next pill once a swipe passes half way, and
// its capsule, pills and centring scroll mirror in right-to-left text, and its end fade follows
// its own width.
#include "features/vpn/blocks/tab_strip_state.h"

#include "support/quick_scene.h"

#include <QGuiApplication>

#include <functional>

#include <gtest/gtest.h>

namespace harlix {
namespace {

// Drives one strip state through its setters, as a view would, and reads back what it derives: the
// shown pill, positions, scroll target, reselection and end fade. SetUp gives it a font, a window
// width, three labels and their leads, so the strip is measured before a test begins. The strip's
// own width is left unset, which the fade test relies on. Every test gets a new strip, but the
// cases inside one test share it and build on each other.
class TabStripState : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        strip.setFont(QGuiApplication::font());
        strip.setWindowWidth(360);
        strip.setLabels({QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("A longer name")});
        // An empty QVariant stands for a pill without a lead, here the second.
        strip.setLeadWidths({12.0, QVariant(), 26.0});
    }
    TolmarTabStripState strip;
};

TEST_F(TabStripState, MeasuresOnlyWhenWhatItMeasuresChanges) {
    struct Case {
        const char* name;
        std::function<void(TolmarTabStripState&)> change;
        bool measures;
    };
    // The order matters, because each case starts from what the earlier ones left. The lead of 26
    // counts as a change only because the first lead is still 12 at that point.
    const Case cases[] = {
        {"the same labels", [](TolmarTabStripState& s) { s.setLabels(s.labels()); }, false},
        {"a lead of the same width",
         [](TolmarTabStripState& s) {
             s.setLeadWidths({12.0, QVariant(), 26.0, QVariant()});
         },
         false},
        {"the pager moving", [](TolmarTabStripState& s) { s.setValue(0.7); }, false},
        {"a lead's width", [](TolmarTabStripState& s) { s.setLeadWidths({26.0}); }, true},
        {"a renamed pill", [](TolmarTabStripState& s) { s.setLabels({QStringLiteral("Job")}); }, true},
        {"a wider window", [](TolmarTabStripState& s) { s.setWindowWidth(800); }, true},
        {"a larger text", [](TolmarTabStripState& s) { s.setTextScale(1.3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = strip.measures();
        c.change(strip);
        // Only whether the count grew is checked, not by how much, so a change may measure more
        // than once.
        EXPECT_EQ(strip.measures() > before, c.measures);
        EXPECT_TRUE(strip.measured());
    }
}

TEST_F(TabStripState, TurnsTowardTheNextPillPastHalfWay) {
    struct Case {
        double v;
        int shown;
    };
    // The values run on one strip, so the last case also shows that the shown pill turns back from
    // 2 to 0. At 2.4 there is no further pill and 2 stays.
    const Case cases[] = {{0.2, 0}, {0.49, 0}, {0.51, 1}, {1.6, 2}, {2.4, 2}, {0.4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        strip.setValue(c.v);
        EXPECT_EQ(strip.shownIndex(), c.shown);
    }
}

TEST_F(TabStripState, MirrorsInRightToLeftText) {
    const TabStripLayout& l = strip.layout();
    ASSERT_EQ(l.widths.size(), 3u);
    const double viewport = 200;
    // The left-to-right values are taken before the direction changes, as the mirrored ones are
    // checked against them.
    const double ltrCapsule = strip.capsuleX();
    strip.setValue(2);
    const double ltrTarget = strip.scrollTarget(viewport);
    strip.setValue(0);
    strip.setRtl(true);
    // The mirrored pill ends where its start was, counted from the other end of the content.
    EXPECT_DOUBLE_EQ(strip.pillX(0), l.content - l.starts[0] - l.widths[0]);
    EXPECT_GT(strip.pillX(0), strip.pillX(2));
    EXPECT_DOUBLE_EQ(strip.capsuleX(), l.content - ltrCapsule - strip.capsuleWidth());
    strip.setValue(2);
    // The last pill centred: the scroll from the other end by as much.
    EXPECT_DOUBLE_EQ(strip.scrollTarget(viewport), std::max(l.content - viewport, 0.0) - ltrTarget);
    // There are only three pills, and an index past them gives a width of 0.
    EXPECT_EQ(strip.pillWidth(5), 0);
}

TEST_F(TabStripState, ReselectsOnlyTheSettledShownPill) {
    // Both are set because reselecting needs the chosen index and the pages' position to agree on
    // the pill.
    strip.setIndex(1);
    strip.setValue(1);
    EXPECT_TRUE(strip.reselects(1, false));
    EXPECT_FALSE(strip.reselects(1, true));
    EXPECT_FALSE(strip.reselects(0, false));
    strip.setValue(1.2);
    EXPECT_FALSE(strip.reselects(1, false));
}

TEST_F(TabStripState, TheFadeFollowsTheStripsOwnWidthAndNotItsDirection) {
    EXPECT_FALSE(strip.fades()) << "not laid out yet";
    strip.setStripWidth(200);
    EXPECT_TRUE(strip.fades());
    const auto expectStops = [&] {
        const QList<double> stops = strip.fadeStops();
        ASSERT_EQ(stops.size(), 4);
        // On a strip 200 wide the 16 px fade covers 16 / 200 = 0.08 at either end.
        const double want[] = {0, 0.08, 0.92, 1};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(stops[i], want[i], 1e-12) << "stop " << i;
    };
    expectStops();
    strip.setRtl(true);
    // The window width feeds the pill widths but not the fade, so the stops must stay as they
    // were.
    strip.setWindowWidth(800);
    expectStops();
    int changes = 0;
    QObject::connect(&strip, &TolmarTabStripState::stripWidthChanged, [&] { ++changes; });
    // Setting the same width again must not signal a change.
    strip.setStripWidth(200);
    EXPECT_EQ(changes, 0);
    // A width of 30 is under the 32 that two fades of 16 need, so the fade goes off.
    strip.setStripWidth(30);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(strip.fades());
}

}  // namespace
}  // namespace harlix
