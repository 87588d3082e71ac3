// The chart painted into an image: the baseline alone for one sample, nothing in a box 4 high,
// the download area under its curve and the upload line above the download for more upload, and
// in a right-to-left (Persian) application still the oldest on the left, the newest on the right.
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/column/traffic_painter.h"

namespace harlix {
namespace {

const TrafficColors kColors{QColor(0, 200, 0), QColor(0, 0, 255), QColor(255, 0, 0)};

QImage paint(const TrafficSeries& samples, QSize size) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintTrafficChart(p, QSizeF(size), trafficSmooth(samples), kColors);
    p.end();
    return img;
}

int paintedRows(const QImage& img) {
    int rows = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixelColor(x, y).alpha() > 0) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(TrafficPaint, OneSampleDrawsTheBaselineOnly) {
    const QImage img = paint({{900'000, 900'000}}, QSize(120, 56));
    EXPECT_EQ(paintedRows(img), 1);
    EXPECT_GT(img.pixelColor(60, 55).red(), 200);
    EXPECT_EQ(img.pixelColor(60, 55).blue(), 0);
}

TEST(TrafficPaint, ABoxFourHighDrawsNothing) {
    const QImage img = paint({{900'000, 1}, {900'000, 1}}, QSize(120, 4));
    EXPECT_EQ(paintedRows(img), 0);
}

TEST(TrafficPaint, DownloadFilledUnderItsCurveUploadAbove) {
    // Download small, upload at the peak: the upload line sits near the top, the download area
    // fills the lower part of the right edge only (a chart not yet full).
    TrafficSeries s(10, {20'000, 1'000'000});
    const QImage img = paint(s, QSize(236, 56));
    bool blueNearTop = false;
    for (int y = 0; y < 12; ++y) blueNearTop = blueNearTop || img.pixelColor(230, y).blue() > 100;
    EXPECT_TRUE(blueNearTop);
    EXPECT_GT(img.pixelColor(230, 52).green(), 0);  // the area under the download curve
    EXPECT_EQ(img.pixelColor(20, 30).alpha(), 0);   // left of the oldest sample
}

// The topmost row holding the download colour in a column, or the height when there is none.
int downloadTop(const QImage& img, int x) {
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y).green() > 150) return y;
    return img.height();
}

TEST(TrafficPaint, PersianStillRunsFromTheOldestOnTheLeft) {
    // A full minute, quiet but for a burst at the newest second.
    TrafficSeries s(60, {1'000, 500});
    s.back() = {4'000'000, 500};
    const QImage english = paint(s, QSize(236, 56));
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage persian = paint(s, QSize(236, 56));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_TRUE(persian == english);
    EXPECT_LT(downloadTop(persian, 235), 20) << "the burst at the right edge";
    EXPECT_GT(downloadTop(persian, 2), 40) << "the quiet start at the left";
}

}  // namespace
}  // namespace harlix
