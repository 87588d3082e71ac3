// The highlight's spring in closed form against the equation it answers, and the slide's claims:
// where a slide starts, when it stops, and what draws the fill meanwhile.
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "features/vpn/blocks/highlight_claims.h"
#include "features/vpn/blocks/spring.h"
#include "features/vpn/blocks/spring_curves.h"

namespace harlix {
namespace {

TEST(CriticalSpring, FollowsTheDampedEquationStepByStep) {
    // m x'' + c x' + k (x - 1) = 0 from rest at 0, integrated in small steps (RK4).
    const double m = CriticalSpring::mass, k = CriticalSpring::stiffness, c = CriticalSpring::damping();
    // Critical damping is 2·sqrt(stiffness·mass). The expected number is 2·sqrt(500).
    EXPECT_NEAR(c, 44.721359549995796, 1e-12);
    auto accel = [&](double x, double v) { return (-c * v - k * (x - 1.0)) / m; };
    double x = 0, v = 0;
    const double h = 1e-5;
    // 60000 steps of 0.00001 s cover 0.6 s. A comparison every 5000 steps checks the closed form
    // each 0.05 s, twelve times in all.
    for (int i = 1; i <= 60000; ++i) {
        const double k1x = v, k1v = accel(x, v);
        const double k2x = v + h / 2 * k1v, k2v = accel(x + h / 2 * k1x, v + h / 2 * k1v);
        const double k3x = v + h / 2 * k2v, k3v = accel(x + h / 2 * k2x, v + h / 2 * k2v);
        const double k4x = v + h * k3v, k4v = accel(x + h * k3x, v + h * k3v);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
        if (i % 5000 == 0) {
            SCOPED_TRACE(i * h);
            EXPECT_NEAR(CriticalSpring::position(i * h), x, 1e-9);
            EXPECT_NEAR(CriticalSpring::velocity(i * h), v, 1e-7);
        }
    }
}

TEST(CriticalSpring, NeverOvershootsAndComesToRestOnce) {
    double last = 0;
    std::optional<double> restAt;
    for (int ms = 0; ms <= 2000; ++ms) {
        const double x = CriticalSpring::position(ms / 1000.0);
        EXPECT_LE(x, 1.0);
        EXPECT_GE(x, last);
        last = x;
        const bool done = CriticalSpring::isDone(ms / 1000.0);
        // Only the first moment of rest is kept. Every later sample must then be done as well, so
        // an animation stopped at that moment has nothing left to show.
        if (done && !restAt) restAt = ms / 1000.0;
        if (restAt) {
            EXPECT_TRUE(done) << "moving again at " << ms << " ms";
        }
    }
    ASSERT_TRUE(restAt);
    // The speed is the later of the two to fall within the tolerance.
    EXPECT_GT(std::abs(CriticalSpring::velocity(*restAt - 0.001)), CriticalSpring::tolerance);
    EXPECT_GT(*restAt, 0.4);
    EXPECT_LT(*restAt, 0.7);
}

TEST(Curves, EndsAndMiddles) {
    struct Case {
        const char* name;
        double (*curve)(double);
        double t, want;
    } const cases[] = {
        {"in-out at 0", easeInOutCubic, 0, 0},        {"in-out at 1", easeInOutCubic, 1, 1},
        {"in-out at half", easeInOutCubic, 0.5, 0.5}, {"in-out at a quarter", easeInOutCubic, 0.25, 0.0625},
        {"in-out past 1", easeInOutCubic, 1.5, 1},    {"out at a third", easeOutCubic, 1.0 / 3, 1 - 8.0 / 27},
        {"out below 0", easeOutCubic, -1, 0},         {"out at 1", easeOutCubic, 1, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve(c.t), c.want, 1e-12) << c.name;
}

// Three rows of 40 stacked in a scope; an absent entry is a row not laid out.
struct Rows {
    std::map<int, std::optional<QRectF>> at{
        {1, QRectF(0, 0, 300, 40)}, {2, QRectF(0, 40, 300, 40)}, {3, QRectF(0, 80, 300, 40)}};
    // The lookup reads `at` at each call, so a test can change the layout between two claims. It
    // captures `this`, so a `Rows` must stay where it was built.
    HighlightClaims claims{[this](HighlightClaims::Anchor a) -> std::optional<QRectF> {
        const auto it = at.find(static_cast<int>(reinterpret_cast<std::intptr_t>(a)));
        return it == at.end() ? std::nullopt : it->second;
    }};
    // Anchors are plain row numbers cast to the pointer type. They serve as identities and are
    // turned back into numbers by the lookup, never dereferenced there.
    static HighlightClaims::Anchor row(int n) {
        return reinterpret_cast<HighlightClaims::Anchor>(std::intptr_t(n));
    }
};

TEST(HighlightClaims, FirstSelectionShowsAtOnceTheNextSlidesFromIt) {
    Rows r;
    r.claims.claim(Rows::row(1));
    EXPECT_FALSE(r.claims.sliding());
    EXPECT_TRUE(r.claims.anchorFills(Rows::row(1)));
    EXPECT_FALSE(r.claims.paintRect());

    // The old row's update comes first: release, then claim.
    r.claims.release(Rows::row(1));
    r.claims.claim(Rows::row(3));
    ASSERT_TRUE(r.claims.sliding());
    EXPECT_FALSE(r.claims.anchorFills(Rows::row(3)));
    EXPECT_EQ(r.claims.paintRect(), QRectF(0, 0, 300, 40));
    ASSERT_TRUE(r.claims._tick(0.05));
    const QRectF mid = *r.claims.paintRect();
    EXPECT_GT(mid.y(), 0);
    EXPECT_LT(mid.y(), 80);
    // The old row's top is 0 and the new one's 80, so the fill's top is 80 times the spring's
    // position.
    EXPECT_NEAR(mid.y(), 80 * CriticalSpring::position(0.05), 1e-9);
    EXPECT_FALSE(r.claims._tick(2.0));  // at rest: the row draws its own fill again
    EXPECT_TRUE(r.claims.anchorFills(Rows::row(3)));
    EXPECT_FALSE(r.claims.paintRect());
}

TEST(HighlightClaims, EitherOrderOfTheTwoRowsSlidesFromTheOldRow) {
    Rows r;
    r.claims.claim(Rows::row(1));
    r.claims.claim(Rows::row(2));    // the new row first
    r.claims.release(Rows::row(1));  // not the current one any more: nothing
    ASSERT_TRUE(r.claims.sliding());
    EXPECT_EQ(r.claims.paintRect(), QRectF(0, 0, 300, 40));
}

TEST(HighlightClaims, ASecondClaimDuringASlideStartsWhereTheFillIsSeen) {
    Rows r;
    r.claims.claim(Rows::row(1));
    r.claims.claim(Rows::row(3));
    r.claims._tick(0.04);
    // Copied before the next claim, which replaces the start of the slide. The new slide must
    // begin at this rectangle with its time back at zero, or the fill would jump.
    const QRectF seen = *r.claims.paintRect();
    r.claims.claim(Rows::row(2));
    ASSERT_TRUE(r.claims.sliding());
    EXPECT_EQ(r.claims._elapsed, 0.0);
    EXPECT_EQ(r.claims.paintRect(), seen);
}

TEST(HighlightClaims, NothingSlides) {
    struct Case {
        const char* name;
        bool noMotion;
        bool releaseDuringSlide;
        bool oldRowGone;  // the previous row is no longer laid out
    } const cases[] = {
        {"motion off", true, false, false},
        {"the selection released while sliding", false, true, false},
        {"the old row left the layout", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r;
        r.claims._noMotion = c.noMotion;
        r.claims.claim(Rows::row(1));
        // The row disappears after it has claimed and before the next claim, so there is no
        // rectangle to slide from and the new row fills at once.
        if (c.oldRowGone) r.at[1] = std::nullopt;
        r.claims.claim(Rows::row(2));
        if (c.releaseDuringSlide) {
            ASSERT_TRUE(r.claims.sliding());
            r.claims.release(Rows::row(2));
            // After the release no row is current, so the row that was the slide's target must not
            // draw the fill either.
            EXPECT_FALSE(r.claims.anchorFills(Rows::row(2)));
        } else {
            EXPECT_TRUE(r.claims.anchorFills(Rows::row(2)));
        }
        EXPECT_FALSE(r.claims.sliding());
        EXPECT_FALSE(r.claims._from);
    }
}

TEST(HighlightClaims, TheCurrentRowClaimingAgainKeepsTheSlide) {
    Rows r;
    r.claims.claim(Rows::row(1));
    r.claims.claim(Rows::row(2));
    r.claims._tick(0.1);
    // A repeated claim by the current row must change nothing. Restarting would set the elapsed
    // time back from 0.1 to 0 and delay the end of the slide.
    r.claims.claim(Rows::row(2));
    EXPECT_TRUE(r.claims.sliding());
    EXPECT_EQ(r.claims._elapsed, 0.1);
}

}  // namespace
}  // namespace harlix
