// The speed orb and the trace painted into images: the trace's baseline alone below two samples
// and its scale label at the top right; the orb's streaks inside the halo on the way down and
// beyond it on the way up, its highlight on the upper left; and both drawn the same, label
// included, in a right-to-left (Persian) application as in a left-to-right one.
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "design/tolmar_fonts.h"
#include "features/speed/screen/speed_orb_model.h"
#include "features/speed/screen/speed_orb_painter.h"
#include "features/speed/screen/trace_painter.h"
#include "support/quick_scene.h"

namespace harlix {
namespace {

const TraceColors kTrace{QColor(0, 0, 255), QColor(0, 200, 0), QColor(255, 0, 0), QColor(90, 90, 90)};
const SpeedOrbColors kOrb{QColor(40, 90, 220), QColor(60, 140, 255), QColor(60, 60, 60), QColor(0, 0, 0),
                          false};

QImage canvas(QSize size) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

QImage trace(const std::vector<SpeedSample>& samples, QSize size = QSize(360, 64)) {
    QImage img = canvas(size);
    QPainter p(&img);
    paintTrace(p, QSizeF(size), samples, 75, kTrace);
    p.end();
    return img;
}

constexpr double kR = 100;

// An orb of radius 100 on a canvas wide enough for the streaks that fly out.
QImage orb(const SpeedOrbModel& m) {
    QImage img = canvas(QSize(400, 400));
    QPainter p(&img);
    paintSpeedOrb(p, QSizeF(400, 400), kR, m, kOrb);
    p.end();
    return img;
}

// The pixels between `from` and `to` away from the canvas's centre where the two images differ.
int differing(const QImage& a, const QImage& b, double from, double to = 1e9) {
    int n = 0;
    const QPointF c(a.width() / 2.0, a.height() / 2.0);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y());
            if (d > from && d <= to && a.pixel(x, y) != b.pixel(x, y)) ++n;
        }
    return n;
}

// Runs `paint` with the application laid out right to left, in Persian.
QImage inPersian(const std::function<QImage()>& paint) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QImage img = paint();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(before);
    return img;
}

class SpeedPaint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::guiApp();
        TolmarFonts::install();
    }
};

TEST_F(SpeedPaint, TraceBelowTwoSamplesIsItsBaselineAlone) {
    for (const std::vector<SpeedSample>& samples :
         {std::vector<SpeedSample>{}, std::vector<SpeedSample>{{false, 40}}}) {
        const QImage img = trace(samples);
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() > 0) {
                    ++ink;
                    EXPECT_TRUE(y == 59 || y == 60) << "ink off the baseline at " << x << "," << y;
                }
        EXPECT_GT(ink, 0) << samples.size() << " samples";
    }
}

std::vector<SpeedSample> climbing() {
    std::vector<SpeedSample> s;
    for (int i = 1; i <= 40; ++i) s.push_back({false, 900.0 * i / 40});
    for (int i = 1; i <= 10; ++i) s.push_back({true, 30.0 * i});
    return s;
}

TEST_F(SpeedPaint, TheScaleLabelSitsAtTheTopRight) {
    const QImage img = trace(climbing());
    // The curves stay below y = 13 (the peak at 1 / 1.15 of the height); above them only the label.
    int left = 0;
    int right = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > 0) ++(x < img.width() / 2 ? left : right);
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
    int rightmost = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > 0) rightmost = std::max(rightmost, x);
    EXPECT_GE(rightmost, img.width() - 3) << "its right edge on the box's";
}

TEST_F(SpeedPaint, TheTraceReadsTheSameInPersian) {
    const std::vector<SpeedSample> samples = climbing();
    const QImage english = trace(samples);
    const QImage persian = inPersian([&] { return trace(samples); });
    // The label keeps reading "900 Mbps" and nothing runs from the right.
    EXPECT_TRUE(persian == english);
}

TEST_F(SpeedPaint, StreaksFallIntoTheSphereThenFlyOut) {
    SpeedOrbModel m;
    m.shownMbps = 100;
    m.phase = SpeedPhase::download;
    const QImage down = orb(m);
    m.phase = SpeedPhase::upload;
    const QImage up = orb(m);
    m.phase = SpeedPhase::latency;
    const QImage none = orb(m);
    // A falling streak lies between 1.02 R and 1.34 R; a rising one reaches up to 24 beyond that.
    EXPECT_GT(differing(down, none, kR, 1.37 * kR), 0) << "streaks around the sphere";
    EXPECT_EQ(differing(down, none, 1.37 * kR), 0);
    EXPECT_GT(differing(up, none, 1.37 * kR), 0) << "upload streaks reach beyond the halo";
}

double brightness(const QImage& img, double degrees, double r) {
    const double a = degrees * std::numbers::pi / 180;
    const QColor c =
        img.pixelColor(static_cast<int>(200 + r * std::cos(a)), static_cast<int>(200 + r * std::sin(a)));
    return c.redF() + c.greenF() + c.blueF();
}

TEST_F(SpeedPaint, TheOrbIsLitFromTheUpperLeftInEitherDirection) {
    SpeedOrbModel m;
    const QImage english = orb(m);
    // Clockwise from three o'clock with y down: 225 degrees is the upper left, 315 the upper right.
    EXPECT_GT(brightness(english, 225, kR - 7), brightness(english, 315, kR - 7) + 0.5);
    const QImage persian = inPersian([&] { return orb(m); });
    EXPECT_TRUE(persian == english);
}

}  // namespace
}  // namespace harlix
