// The orb painted into an image: the core's colour for each state and look, the pull arc, the
// comet's head ahead of its tail as it turns clockwise, and what a collapse leaves out.
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/power_orb_painter.h"
#include "support/quick_scene.h"

namespace harlix {
namespace {

// Paints orbs with PowerOrbPainter::paintOrb into images that start out transparent and checks
// single pixels, so the painter is tested without a window. A painting test describes a frame as
// an OrbPaint, has paint() draw it and reads points back through pixelColor or onRing. The colours
// come from TolmarTokens, whose look, accent and palette are static, so the fixture sets them
// before and after its tests. The last test paints nothing and only compares OrbPaint values
// through shouldRepaint.
constexpr double kDiameter = 176;
constexpr double kR = kDiameter / 2;
constexpr double kRing = 0.86 * kR;

// A new QImage holds undefined pixels, so without the transparent fill an alpha of 0 would not
// prove that nothing was painted there. The painter is ended before the image is converted.
QImage paint(const OrbPaint& f, QSize area = QSize(176, 176)) {
    QImage img(area, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    PowerOrbPainter::paintOrb(p, QSizeF(area), f);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The pixel on the ring at `degrees` clockwise from three o'clock, as the screen shows it.
QColor onRing(const QImage& img, double degrees, double radius = kRing) {
    const double a = degrees * std::numbers::pi / 180;
    const QPointF c(img.width() / 2.0, img.height() / 2.0);
    // A pixel's centre lies half a pixel past its index, hence the - 0.5. At 0° on the 176 px
    // image x is 88 + 75.68 - 0.5 = 163.18, so column 163. The image's y grows downwards, which
    // makes growing angles run clockwise.
    return img.pixelColor(int(std::lround(c.x() + radius * std::cos(a) - 0.5)),
                          int(std::lround(c.y() + radius * std::sin(a) - 0.5)));
}

std::string argb(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Where the comet is brightest, in degrees clockwise from three o'clock.
double brightestAngle(const QImage& img) {
    double best = 0;
    int bestAlpha = -1;
    for (int d = 0; d < 360; ++d) {
        const int alpha = onRing(img, d).alpha();
        if (alpha > bestAlpha) {
            bestAlpha = alpha;
            best = d;
        }
    }
    return best;
}

double angleBetween(double a, double b) {
    // The shorter way round: 359 and 1 differ by 358, and 360 - 358 gives 2.
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

class OrbPainting : public ::testing::Test {
protected:
    void SetUp() override {
        TolmarTokens::active = Brightness::dark;
        TolmarTokens::activeAccent = AppAccent::violet;
        TolmarTokens::darkPalette = DarkPalette::classic;
    }
    void TearDown() override { SetUp(); }
};

TEST_F(OrbPainting, TheCoreTakesTheToneOfTheState) {
    struct Case {
        const char* name;
        Brightness look;
        AppAccent accent;
        DarkPalette palette;
        bool connected, warning;
        QColor (*token)();
    };
    const Case cases[] = {
        {"disconnected, dark violet", Brightness::dark, AppAccent::violet, DarkPalette::classic, false, false,
         &TolmarTokens::accent},
        {"disconnected with a stale warning", Brightness::dark, AppAccent::violet, DarkPalette::classic,
         false, true, &TolmarTokens::accent},
        {"connected, dark", Brightness::dark, AppAccent::violet, DarkPalette::classic, true, false,
         &TolmarTokens::goFill},
        {"connected without internet, dark", Brightness::dark, AppAccent::violet, DarkPalette::classic, true,
         true, &TolmarTokens::warningTone},
        {"disconnected, light blue", Brightness::light, AppAccent::blue, DarkPalette::classic, false, false,
         &TolmarTokens::accent},
        {"connected, light", Brightness::light, AppAccent::rose, DarkPalette::classic, true, false,
         &TolmarTokens::goFill},
        {"connected without internet, seller dark", Brightness::dark, AppAccent::violet, DarkPalette::seller,
         true, true, &TolmarTokens::warningTone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TolmarTokens::active = c.look;
        TolmarTokens::activeAccent = c.accent;
        TolmarTokens::darkPalette = c.palette;
        // Called only now, with the case's look, accent and palette in place; called earlier it
        // could give the tone of the case before.
        const QColor tone = c.token();
        // A turn where the breath is at rest, so the halo does not show.
        const QImage img = paint({.turn = 0.75, .connected = c.connected, .warning = c.warning});
        EXPECT_EQ(argb(img.pixelColor(88, 88)), argb(tone)) << "the core's middle";
        // The core's edge is at 0.66 x 88 = 58.08 px, so 50 px from the middle is inside it and 62
        // px is in the gap before the ring at 75.68.
        EXPECT_EQ(argb(img.pixelColor(88, 88 + 50)), argb(tone)) << "inside the core's circle of 0.66 R";
        EXPECT_EQ(img.pixelColor(88, 88 + 62).alpha(), 0) << "between the core and the track";
        // The track: faint, in the tone, where neither the comet nor a pull arc is.
        const QColor track = onRing(paint({.turn = 0, .connected = c.connected, .warning = c.warning}), 180);
        EXPECT_NEAR(track.alpha(), 0.16 * 255, 6) << argb(track);
        // Alpha is dropped here and only the tone compared. At an alpha near 41 the premultiplied
        // channels have few steps, each worth about 255 / 41 = 6 after conversion, hence the wider
        // tolerance of 8.
        EXPECT_TRUE(near(QColor(track.red(), track.green(), track.blue()), tone, 8)) << argb(track);
    }
}

TEST_F(OrbPainting, PullArcsRunClockwiseFromTheTopAndTurnWhiteAtOne) {
    const QColor tone = TolmarTokens::accent();
    struct Case {
        const char* name;
        // The share of the circle the arc covers, starting at 270°: 0.25 ends at 0°, 0.5 at 90°
        // and 0.75 at 180°. So 60° is first covered at 0.5, and 240° only by the whole circle.
        double pull;
        bool right, bottomRight, left,
            upperLeft;  // arc on the ring at 0°, 60°, 180°, 240° clockwise from 3 o'clock
        bool white;
    };
    const Case cases[] = {
        {"no pull", 0, false, false, false, false, false},
        {"a quarter: from the top to three o'clock", 0.25, true, false, false, false, false},
        {"half: the right-hand half", 0.5, true, true, false, false, false},
        {"three quarters", 0.75, true, true, true, false, false},
        {"1.2: the whole circle, white", 1.2, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = paint({.turn = 0, .pull = c.pull});
        const QColor arc = c.white ? QColor(Qt::white) : tone;
        const std::pair<double, bool> spots[] = {
            {0, c.right}, {60, c.bottomRight}, {180, c.left}, {240, c.upperLeft}};
        for (const auto& [degrees, on] : spots) {
            const QColor px = onRing(img, degrees);
            // Checks both ways: a spot off the arc must not look like the arc. The faint track
            // fails near() by its alpha even where its tone is the same.
            EXPECT_EQ(near(px, arc, 4), on) << degrees << "°: " << argb(px);
        }
    }
}

TEST_F(OrbPainting, TheCometsHeadLeadsItsTailClockwise) {
    struct Case {
        const char* name;
        double turn;
        // 324 + 360 x turn, wrapped: a quarter turn gives 414 - 360 = 54.
        double head;  // degrees clockwise from three o'clock
    };
    const Case cases[] = {
        {"at rest", 0, 324},
        {"a quarter turn on", 0.25, 54},
        {"half a turn on", 0.5, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = paint({.turn = c.turn});
        const double head = brightestAngle(img);
        EXPECT_LE(angleBetween(head, c.head), 4) << head;
        // Behind the head (anticlockwise) the tail fades out over about 125°; ahead of it the
        // comet ends within 36°.
        const int atHead = onRing(img, head).alpha();
        // The offsets are taken from the expected head, so some angles go below zero: 54 - 150 =
        // -96, which onRing reads as 264 because sine and cosine repeat.
        const int tailNear = onRing(img, c.head - 40).alpha();
        const int tailFar = onRing(img, c.head - 100).alpha();
        const int beyondTail = onRing(img, c.head - 150).alpha();
        const int ahead = onRing(img, c.head + 40).alpha();
        EXPECT_GT(atHead, tailNear);
        EXPECT_GT(tailNear, tailFar);
        EXPECT_GT(tailFar, beyondTail);
        EXPECT_NEAR(beyondTail, 0.16 * 255, 6) << "only the track is left";
        EXPECT_NEAR(ahead, 0.16 * 255, 6) << "nothing ahead of the head but the track";
    }
}

TEST_F(OrbPainting, ACollapsedOrbIsACorePillWithoutRing) {
    const QColor tone = TolmarTokens::goFill();
    // Eased collapse 1 in the pill's box: the core fills it, corners rounded by half its height.
    const QImage pill = paint({.turn = 0.75, .connected = true, .pull = 0.5, .collapse = 1}, QSize(200, 40));
    EXPECT_EQ(argb(pill.pixelColor(100, 20)), argb(tone));
    EXPECT_EQ(argb(pill.pixelColor(8, 20)), argb(tone)) << "the stadium's left end";
    // The corner's circle has its centre at (20, 20) and a radius of 20; pixel (1, 1) is about 26
    // px from it, so outside the pill.
    EXPECT_EQ(pill.pixelColor(1, 1).alpha(), 0) << "a rounded corner";
    EXPECT_EQ(argb(pill.pixelColor(199 - 8, 20)), argb(tone));
    // At eased 0.34 in the round box the track, comet and pull arc are gone.
    const QImage faded = paint({.turn = 0, .connected = true, .pull = 0.5, .collapse = 0.34});
    // With pull 0.5 and turn 0, 0° would lie on the pull arc, 324° on the comet's head and 180° on
    // the track alone.
    for (double d : {0.0, 90.0, 180.0, 324.0}) EXPECT_EQ(onRing(faded, d).alpha(), 0) << d;
    // Halfway there they are half as strong.
    const QImage half = paint({.turn = 0, .collapse = 0.17});
    // 1 - 0.17 / 0.34 = 0.5, which halves the track's opacity from 0.16 to 0.08.
    EXPECT_NEAR(onRing(half, 180).alpha(), 0.08 * 255, 5);
}

TEST_F(OrbPainting, TheHaloBreathesOncePerTurnWhileConnected) {
    // b = 0.5 + 0.5 sin(2 pi t): at t = 0.25 the halo is 0.04 R outside the core at opacity 0;
    // at t = 0 it sits 0.02 R outside at 0.2.
    const double coreEdge = 0.66 * kR;
    const QImage resting = paint({.turn = 0, .connected = true});
    const QColor halo = onRing(resting, 90, coreEdge + 0.02 * kR);
    // Sampled at 58.08 + 1.76 = 59.84 px, just outside the core. An opacity of 0.2 would be an
    // alpha of 51; the low limit leaves room for a pixel the halo covers only in part.
    EXPECT_GT(halo.alpha(), 10) << argb(halo);
    const QImage full = paint({.turn = 0.25, .connected = true});
    EXPECT_EQ(onRing(full, 90, coreEdge + 0.04 * kR).alpha(), 0);
    const QImage disconnected = paint({.turn = 0});
    EXPECT_EQ(onRing(disconnected, 90, coreEdge + 0.02 * kR).alpha(), 0) << "no halo while not connected";
}

TEST(OrbPainterRepaint, RepaintsOnlyForADifference) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const OrbPaint base{.turn = 0.2, .pull = 0.3, .collapse = 0.1};
    struct Case {
        const char* name;
        OrbPaint next;
        bool repaint;
    };
    const Case cases[] = {
        {"the same", base, false},
        {"another turn", {.turn = 0.21, .pull = 0.3, .collapse = 0.1}, true},
        {"connected", {.turn = 0.2, .connected = true, .pull = 0.3, .collapse = 0.1}, true},
        {"warning", {.turn = 0.2, .warning = true, .pull = 0.3, .collapse = 0.1}, true},
        {"another pull", {.turn = 0.2, .pull = 0.31, .collapse = 0.1}, true},
        {"another collapse", {.turn = 0.2, .pull = 0.3, .collapse = 0.2}, true},
        {"another diameter", {.turn = 0.2, .pull = 0.3, .collapse = 0.1, .diameter = 140}, true},
        {"a NaN pull", {.turn = 0.2, .pull = nan, .collapse = 0.1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row after the first changes one field of base, so a field left out of the
        // comparison fails its own row.
        EXPECT_EQ(PowerOrbPainter::shouldRepaint(c.next, base), c.repaint);
    }
    const OrbPaint withNan{.pull = nan};
    EXPECT_TRUE(PowerOrbPainter::shouldRepaint(withNan, withNan)) << "a NaN never equals itself";
}

}  // namespace
}  // namespace harlix
