// A dropped QR picture of just under 2 MiB (a qrencode code set in a noisy PNG that does not
// compress) read and decoded as the desktop list's drop does it, while a 1 ms timer on the event
// loop records the gaps between its turns. Prints the time to the text and the loop's gaps; the
// aim is no gap over 33 ms.
#include "features/vpn/add/desktop_intake.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace harlix;

namespace {

const QString kLink = QStringLiteral(
    "vless://"
    "0b6f7e1c-6c4c-4a4f-9d2e-5b1e0c3a9f11@edge.example.net:443?security=tls&type=ws&path=%2Fws#Dropped");

// The code in the middle of a square picture whose border is noise `noisy` pixels deep.
QImage picture(const QImage& code, int side, int noisy) {
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::white);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < side; ++x)
            if (x < noisy || y < noisy || x >= side - noisy || y >= side - noisy)
                line[x] = random.generate() | 0xff000000u;
    }
    QPainter painter(&out);
    const int edge = side - 2 * noisy - 40;
    painter.drawImage(QRect((side - edge) / 2, (side - edge) / 2, edge, edge), code);
    return out;
}

// As the list's drop: the file's URL, and X11's text naming it.
QCoro::Task<void> readDrop(QString path, QString* text, bool* done) {
    auto reading =
        readDropForAdd(dropInputOf({QUrl::fromLocalFile(path)}, QUrl::fromLocalFile(path).toString()));
    *text = co_await reading;
    *done = true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString codePath = dir.filePath(QStringLiteral("code.png"));
    if (QProcess::execute(QStringLiteral("qrencode"), {QStringLiteral("-s"), QStringLiteral("8"),
                                                       QStringLiteral("-o"), codePath, kLink}) != 0) {
        std::fprintf(stderr, "qrencode failed\n");
        return 1;
    }
    const QImage code(codePath);
    // The deepest noise border that keeps the file within the cap.
    const QString path = dir.filePath(QStringLiteral("dropped.png"));
    const int side = 1400;
    int lo = 0, hi = side / 2 - 200;
    QByteArray best;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture(code, side, mid).save(&buffer, "PNG");
        if (bytes.size() <= kAddReadCap) {
            lo = mid;
            best = bytes;
        } else {
            hi = mid - 1;
        }
    }
    QFile out(path);
    if (best.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(best) != best.size()) return 1;
    out.close();
    std::printf("picture: %dx%d PNG, %.2f MiB (cap %.2f MiB)\n", side, side, best.size() / 1048576.0,
                kAddReadCap / 1048576.0);

    for (int run = 0; run < 5; ++run) {
        std::vector<qint64> gaps;
        QElapsedTimer loop;
        loop.start();
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = loop.nsecsElapsed();
            gaps.push_back(now - last);
            last = now;
        });
        tick.start();
        QString text;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        auto running = readDrop(path, &text, &done);
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = clock.nsecsElapsed() / 1e6;
        tick.stop();
        std::sort(gaps.begin(), gaps.end());
        const double worst = gaps.empty() ? 0 : gaps.back() / 1e6;
        const double p99 = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)] / 1e6;
        std::printf("run %d: text in %7.1f ms (%s)   loop gaps p99 %5.1f ms, worst %5.1f ms\n", run + 1, ms,
                    text == kLink ? "decoded" : "NOT decoded", p99, worst);
    }
    return 0;
}
