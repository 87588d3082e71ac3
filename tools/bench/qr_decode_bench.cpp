// decodeQrImage on a 12 MP JPEG photo without a code, which costs every attempt: both binarisers
// at full size and at 1200 pixels. For scale, the JPEG decode alone, a 36 MP JPEG read at the
// smaller size, and a PNG that declares 20000 x 20000.
#include "design/qr/qr_image_decoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace harlix;

namespace {

// Something like a photo: soft gradients, many overlapping shapes, and sensor noise.
QImage photo(QSize size, quint32 seed) {
    // A fixed seed draws the same picture on every run, so timings can be compared between runs.
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(200, 170, 120));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 600; ++i) {
        // Alpha lies between 90 and 209, so shapes below still show through those drawn over them.
        const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256),
                            90 + random.bounded(120));
        painter.setBrush(colour);
        painter.setPen(QPen(colour.darker(140), 1 + random.bounded(6)));
        const QRect box(random.bounded(size.width()), random.bounded(size.height()), 20 + random.bounded(500),
                        20 + random.bounded(400));
        if (i % 2)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    // The painter has to let go of the image before its pixels are written directly.
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Gives -12 to 12, added alike to all three channels, so the noise changes brightness
            // rather than hue. Without the clamp, 250 + 12 = 262 would wrap to 6 in qRgb() and
            // leave dark specks in bright areas.
            const int n = int(random.bounded(25)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = 85) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

struct Figures {
    double median, min, max;
};

// Runs the work rounds times, at least once, and sorts the times. The median is the middle entry:
// index 4 of 9, or index 1 of 3.
Figures timed(int rounds, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char* what, const Figures& f, const char* note = "") {
    std::printf("%-44s median %7.1f ms  min %7.1f  max %7.1f  %s\n", what, f.median, f.min, f.max, note);
}

}  // namespace

int main() {
    constexpr int kRounds = 9;
    const QByteArray plain = encoded(photo({4000, 3000}, 7), "jpeg");
    std::printf("12 MP photo: %lld KB of JPEG\n", static_cast<long long>(plain.size() / 1024));

    // Once set it stays set, as each decode is or-ed into it.
    bool found = false;
    print("decodeQrImage, 12 MP JPEG without a code",
          timed(kRounds, [&] { found |= bool(decodeQrImage(plain)); }),
          found ? "(found a code!)" : "(budget 250 ms)");
    print("  of which the JPEG decode alone", timed(kRounds, [&] {
              // A new buffer for each round, since reading moves its position to the end.
              QBuffer buffer;
              buffer.setData(plain);
              buffer.open(QIODevice::ReadOnly);
              QImageReader(&buffer).read();
          }));

    // 7200 x 5000 is 36 million pixels; brought down to a width of 1200, a sixth, the height
    // becomes 833.
    const QByteArray huge = encoded(photo({7200, 5000}, 11), "jpeg");
    print("decodeQrImage, 36 MP JPEG without a code", timed(3, [&] { found |= bool(decodeQrImage(huge)); }),
          "(read at 1200 x 833)");

    // 20000 x 20000 declared, eight rows of data.
    QImage strip(20000, 8, QImage::Format_Grayscale8);
    strip.fill(255);
    QByteArray hollow = encoded(strip, "png");
    // Declare a height of 20000 (IHDR: 8 signature bytes, 4 length, 4 type, then width and
    // height) and sign the chunk anew.
    hollow[20] = char(0x00);
    hollow[21] = char(0x00);
    // PNG stores numbers with the high byte first: 0x4e20 is 78 * 256 + 32 = 20000.
    hollow[22] = char(0x4e);
    hollow[23] = char(0x20);
    // A PNG chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. It is stored right behind them, at 12 + 17 = 29, high byte first. With the old
    // checksum the header would count as damaged, and the declared size would not be what is
    // tested.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(hollow.constData() + 12), 17);
    for (int i = 0; i < 4; ++i) hollow[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    print("decodeQrImage, PNG declaring 20000 x 20000",
          timed(kRounds, [&] { found |= bool(decodeQrImage(hollow)); }), "(refused by the allocation limit)");
    // A code found anywhere makes the run fail, because a decode that succeeds may stop before it
    // has made every attempt.
    return found ? 1 : 0;
}
