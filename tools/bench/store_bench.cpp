// Saves of a 5 MB map: time per flush and the longest time the event loop is held; a burst of
// 1,000 writes: how many flushes it costs.
#include "core/win_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace harlix;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto protection = std::make_shared<UserKeyProtection>(dir.filePath(QStringLiteral("key/data.key")));
    WinStore store(dir.filePath(QStringLiteral("data/store.dat")), protection);
    QCoro::waitFor(store.load());

    // 50 values of 100 KB each, with some variety so nothing compresses away.
    for (int i = 0; i < 50; ++i) {
        QString value;
        value.reserve(100000);
        for (int j = 0; j < 100000; ++j) value.append(QChar(u'a' + (i * 7 + j) % 26));
        QCoro::waitFor(store.write(QStringLiteral("key%1").arg(i), value));
    }

    // A 1 ms ticker records the largest gap between ticks while flushes run.
    QElapsedTimer tick;
    qint64 worstGapUs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstGapUs = std::max(worstGapUs, tick.nsecsElapsed() / 1000);
        tick.restart();
    });

    constexpr int kRounds = 20;
    std::vector<double> flushMs;
    tick.start();
    ticker.start();
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(
            store.write(QStringLiteral("key0"), QStringLiteral("round %1").arg(r) + QString(100000, u'x')));
        flushMs.push_back(t.nsecsElapsed() / 1e6);
    }
    ticker.stop();
    std::sort(flushMs.begin(), flushMs.end());
    std::printf("5 MB map: median flush %.1f ms (min %.1f, max %.1f) over %d saves\n", flushMs[kRounds / 2],
                flushMs.front(), flushMs.back(), kRounds);
    std::printf("longest event-loop hold during saves: %.1f ms (goal: under 16 ms)\n", worstGapUs / 1000.0);

    const int before = store.flushCount();
    std::vector<QCoro::Task<bool>> burst;
    for (int i = 0; i < 1000; ++i) burst.push_back(store.write(QStringLiteral("burst"), QString::number(i)));
    for (auto& t : burst) QCoro::waitFor(std::move(t));
    std::printf("1,000 writes in a burst: %d flushes\n", store.flushCount() - before);
    return 0;
}
