// The portrait header driven as its pages drive it: a pull that fires once on release, settles by
// position and fling (jumps without motion, animated otherwise), siblings following the active
// page, rows kept still through a connect while collapsed, and the hero's measurement.
#include "features/vpn/connect/portrait_header.h"

#include "design/motion.h"
#include "support/poll.h"
#include "support/qt_app.h"

#include <QCoreApplication>

#include <algorithm>

#include <gtest/gtest.h>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::pollUntil;

bool eventually(const std::function<bool()>& condition) {
    return pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            return condition();
        },
        3s, 1ms);
}

struct NoMotion {
    NoMotion() { Motion::setAppMedia(MotionMedia{true}); }
    ~NoMotion() { Motion::setAppMedia(std::nullopt); }
};

struct Rig {
    bool disconnecting = false;
    int fired = 0;
    QStringList haptics;
    int released = 0;
    std::chrono::steady_clock::time_point clock{};
    QStringList jumps;  // "key=offset" as the pages are told
    std::unique_ptr<PortraitHeader> header;

    explicit Rig(bool desktop = false) {
        test::qtApp();
        PortraitHeaderParts p;
        p.disconnecting = [this] { return disconnecting; };
        p.fire = [this] { ++fired; };
        p.haptic = [this](const QString& h) { haptics.append(h); };
        p.released = [this] { ++released; };
        p.idleSettle = 5ms;
        p.settleGuard = 50ms;
        p.measureAfter = 1ms;
        p.now = [this] { return clock; };
        header = std::make_unique<PortraitHeader>(std::move(p), desktop);
        QObject::connect(header.get(), &PortraitHeader::scrollTo, [this](const QString& k, double o) {
            jumps.append(k + QLatin1Char('=') + QString::number(o));
        });
        header->setWindow({360, 750}, 0);
        header->setActiveKey(QStringLiteral("sub:a"));
        header->report(QStringLiteral("sub:a"), 0, 3000);
        header->report(QStringLiteral("sub:b"), 0, 3000);
    }
    double offset(const char* key) const { return header->page(QString::fromLatin1(key))->offset; }
    // A drag on the active page from `from` through `path`, 10 ms a step, held still for `hold`,
    // ended with `velocity` (none: no drag).
    void drag(double from, std::initializer_list<double> path, std::optional<double> velocity,
              std::chrono::milliseconds hold = 0ms) {
        const QString a = QStringLiteral("sub:a");
        header->report(a, from, 3000);
        header->scrollStart(a);
        double last = from;
        for (double o : path) {
            clock += 10ms;
            header->scrollUpdate(a, o, o - last);
            last = o;
        }
        if (hold > 0ms) {
            clock += hold;
            header->scrollUpdate(a, last, 0);  // a held finger's moves go nowhere
        }
        header->scrollEnd(a, velocity);
    }
    void settle() {
        pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                return !header->pending();
            },
            3s, 1ms);
    }
};

TEST(PortraitHeader, APullFiresOnceOnRelease) {
    struct Case {
        const char* name;
        double start;
        double deepest;
        bool disconnecting;
        int fired;
        QStringList haptics;
    };
    const std::vector<Case> cases = {
        {"to 89: nothing", 0, -89, false, 0, {}},
        {"to 90: fires", 0, -90, false, 1, {QStringLiteral("selection"), QStringLiteral("medium")}},
        {"from a scrolled list: never", 40, -120, false, 0, {QStringLiteral("selection")}},
        {"while disconnecting: never", 0, -120, true, 0, {QStringLiteral("selection")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoMotion still;
        Rig r;
        r.disconnecting = c.disconnecting;
        const QString a = QStringLiteral("sub:a");
        r.header->report(a, c.start, 3000);
        r.header->scrollStart(a);
        r.header->scrollUpdate(a, c.deepest, c.deepest - c.start);
        r.header->pointerUp();
        r.header->pointerUp();  // a second finger in the same drag
        EXPECT_EQ(r.fired, c.fired);
        EXPECT_EQ(r.haptics, c.haptics);
        EXPECT_NEAR(r.header->layers().nudge, std::min(-c.deepest, 108.0) / 90 * 24, 1e-9);
    }
}

TEST(PortraitHeader, SettlesByPositionAndFling) {
    struct Case {
        const char* name;
        double at;
        std::optional<double> velocity;
        double settled;
        std::chrono::milliseconds hold = 0ms;
    };
    const std::vector<Case> cases = {
        {"80 opens", 80, 0.0, 0},
        {"96 collapses", 96, 0.0, 192},
        {"a fling up at 20 collapses", 20, -800.0, 192},
        {"a fling down at 180 opens", 180, 800.0, 0},
        {"a fling up at 20 lifted 90 ms after the last move still collapses", 20, -800.0, 192, 90ms},
        // The list still reports the drag's speed after a hold; the finger has none.
        {"a finger held still 100 ms at 20 opens", 20, -800.0, 0, 100ms},
        {"a finger held still 600 ms at 180 collapses", 180, 800.0, 192, 600ms},
        {"a wheel scroll settles by its last delta", 150, std::nullopt, 192},
        {"at the end nothing moves", 192, 0.0, 192},
    };
    for (bool motion : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (motion ? ", animated" : ", jumps"));
            std::optional<NoMotion> still;
            if (!motion) still.emplace();
            Rig r;
            r.drag(c.at - 5, {c.at}, c.velocity, c.hold);
            r.settle();
            EXPECT_DOUBLE_EQ(r.offset("sub:a"), c.settled);
            EXPECT_DOUBLE_EQ(r.header->layers().collapse, std::min(c.settled, 192.0));
            // Siblings jump only when off by more than half a pixel.
            EXPECT_NEAR(r.offset("sub:b"), std::min(c.settled, 192.0), 0.5) << "the sibling follows";
        }
    }
}

TEST(PortraitHeader, TheIdleSettleAfterARelease) {
    NoMotion still;
    Rig r;
    r.header->report(QStringLiteral("sub:a"), 120, 3000);
    r.header->pointerUp();
    ASSERT_TRUE(eventually([&] { return r.offset("sub:a") == 192; }));
}

TEST(PortraitHeader, PagesKeepTheCollapseAcrossAPageChange) {
    NoMotion still;
    Rig r;
    r.header->report(QStringLiteral("sub:a"), 120, 3000);
    EXPECT_DOUBLE_EQ(r.offset("sub:b"), 120);
    r.header->report(QStringLiteral("sub:b"), 900, 3000);  // scrolled on its own, say while dragged
    r.header->report(QStringLiteral("sub:a"), 500, 3000);
    EXPECT_DOUBLE_EQ(r.offset("sub:b"), 900) << "both fully collapsed: left where it was";
    r.header->report(QStringLiteral("sub:b"), 30, 3000);
    r.header->report(QStringLiteral("sub:a"), 120, 3000);
    r.header->enterPage(QStringLiteral("sub:b"));
    EXPECT_DOUBLE_EQ(r.offset("sub:b"), 120);
    EXPECT_DOUBLE_EQ(r.header->layers().collapse, 120);
}

TEST(PortraitHeader, RowsHoldTheirPlaceThroughAConnectWhileCollapsed) {
    for (bool motion : {false, true}) {
        SCOPED_TRACE(motion ? "animated" : "jumps");
        std::optional<NoMotion> still;
        if (!motion) still.emplace();
        Rig r;
        r.header->setConnected(false, true);
        r.header->report(QStringLiteral("sub:a"), 400, 3000);
        // A row's window position: its place in the list minus the offset, under the top reserve.
        const double rowAt = 1000 + r.header->topReserve() - r.offset("sub:a");
        r.header->setConnected(true);
        r.settle();
        EXPECT_DOUBLE_EQ(r.header->heroHeight(), 314);
        EXPECT_NEAR(r.offset("sub:a"), 470, 1e-6);
        EXPECT_NEAR(1000 + r.header->topReserve() - r.offset("sub:a"), rowAt, 1e-6);
        // The list moves its origin as its blank grows, which keeps the rows where they are; a
        // jump on top of that would move them by the growth.
        EXPECT_TRUE(r.jumps.filter(QStringLiteral("sub:a=")).isEmpty()) << r.jumps.join(' ').toStdString();
    }
}

TEST(PortraitHeader, AnOpenHeaderTakesTheGrowthItself) {
    NoMotion still;
    Rig r;
    r.header->setConnected(false, true);
    r.header->report(QStringLiteral("sub:a"), 50, 3000);
    r.header->setConnected(true);
    EXPECT_DOUBLE_EQ(r.offset("sub:a"), 50);
    EXPECT_DOUBLE_EQ(r.header->layers().stripTop, 314 - 50);
    // Held there against the origin its list moves as the blank grows.
    EXPECT_EQ(r.jumps.filter(QStringLiteral("sub:a=")), QStringList{QStringLiteral("sub:a=50")});
}

// What stands above a page's rows grows (its configurations arrive after the page was made): the
// list's start rises under a page at rest, which then reads as scrolled by the growth.
TEST(PortraitHeader, APageOpenAtTheTopStaysThereWhenWhatIsAboveItsRowsGrows) {
    struct Case {
        const char* name;
        double from;
        bool finger;
        double rise;
        double offset;  // where the page is left
        QStringList jumps;
    };
    const Case cases[] = {
        {"open at rest: back to the top", 0, false, 48, 0, {QStringLiteral("sub:a=0")}},
        {"scrolled at rest: the rows stay put", 100, false, 48, 148, {}},
        {"under a finger: the finger's", 0, true, 48, 48, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoMotion still;
        Rig r;
        // Where a finger left it.
        r.header->report(QStringLiteral("sub:a"), c.from, 3000);
        r.jumps.clear();
        if (c.finger) r.header->scrollStart(QStringLiteral("sub:a"));
        r.header->listStartRose(QStringLiteral("sub:a"), c.from + c.rise, c.rise, 3000);
        EXPECT_DOUBLE_EQ(r.offset("sub:a"), c.offset);
        EXPECT_EQ(r.jumps.filter(QStringLiteral("sub:a=")), c.jumps) << "the page itself moved";
        EXPECT_DOUBLE_EQ(r.header->layers().collapse, std::clamp(c.offset, 0.0, r.header->layers().distance));
    }
}

TEST(PortraitHeader, MeasurementsAdoptedOnlyOpen) {
    NoMotion still;
    Rig r;
    r.header->setConnected(true, true);
    r.header->heroMeasured(312.6);
    ASSERT_TRUE(eventually([&] { return r.header->hero().heroLive() == 312.6; }));
    r.header->report(QStringLiteral("sub:a"), 10, 3000);
    r.header->heroMeasured(300);
    QCoreApplication::processEvents();
    pollUntil(
        [&] {
            QCoreApplication::processEvents();
            return !r.header->hero().measurePending();
        },
        1s, 1ms);
    EXPECT_DOUBLE_EQ(r.header->hero().heroLive(), 312.6) << "collapsed by 10";
}

TEST(PortraitHeader, TheDesktopHasNoHeader) {
    NoMotion still;
    Rig r(true);
    r.header->report(QStringLiteral("sub:a"), -120, 3000);
    r.header->scrollStart(QStringLiteral("sub:a"));
    r.header->pointerUp();
    EXPECT_EQ(r.fired, 0);
    EXPECT_EQ(r.header->layers().stripTop, 0);
    EXPECT_EQ(r.header->heroHeight(), 0);
}

}  // namespace
}  // namespace harlix
