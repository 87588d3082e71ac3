// The log tail's work per tick: finding the new lines of a full 64 KB service window, and reading
// the largest file step (256 KB) with colour removal; each figure is the time the event loop is held.
#include "vpn_core/runtime/desktop_log_tail.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace harlix;

namespace {

QString engineLine(int i) {
    return QStringLiteral(
               "\x1b[36mINFO\x1b[0m[%1] outbound/vless[proxy]: outbound connection to "
               "host-%2.example:443\r\n")
        .arg(i, 4, 10, QLatin1Char('0'))
        .arg(i % 97);
}

// The last `max` bytes of the text, starting at a line, as the service keeps its window.
QString window(const QString& text, qsizetype max) {
    if (text.size() <= max) return text;
    QString cut = text.right(max);
    return cut.mid(cut.indexOf(QLatin1Char('\n')) + 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // A full window that moved by one line, and one whose lines repeat (the anchor search's worst case).
    QString log;
    int n = 0;
    while (log.size() < 70000) log += engineLine(n++);
    const QString before = window(log, 65536);
    const QString after = window(log + engineLine(n), 65536);
    QString same;
    while (same.size() < 65536) same += QStringLiteral("same line\n");
    const QString sameMoved = same.mid(10) + QStringLiteral("other\n");

    constexpr int kRounds = 200;
    QElapsedTimer timer;
    qint64 found = 0;
    timer.start();
    for (int i = 0; i < kRounds; ++i) found += DesktopLogTail::newTailLines(before, after).size();
    const double movedUs = timer.nsecsElapsed() / 1000.0 / kRounds;
    timer.restart();
    for (int i = 0; i < kRounds; ++i) found += DesktopLogTail::newTailLines(same, sameMoved).size();
    const double repeatUs = timer.nsecsElapsed() / 1000.0 / kRounds;

    // One file tick over a 256 KB burst after the tail caught up.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("core.log"));
    QFile(path).open(QIODevice::WriteOnly);
    qint64 lines = 0;
    DesktopLogTail tail([&](const QString&) { ++lines; }, [&] { return std::optional<QString>(path); },
                        [] { return false; }, nullptr);
    QCoro::waitFor(tail.tick());
    QByteArray burst;
    for (int i = 0; burst.size() < 262144; ++i) burst += engineLine(i).toUtf8();
    burst.truncate(262144);
    double worstFileMs = 0;
    for (int i = 0; i < 20; ++i) {
        QFile f(path);
        f.open(QIODevice::Append);
        f.write(burst);
        f.close();
        timer.restart();
        QCoro::waitFor(tail.tick());
        worstFileMs = std::max(worstFileMs, timer.nsecsElapsed() / 1e6);
    }

    std::printf("service window 64 KB, moved by one line: %.1f us per tick (%lld lines found)\n", movedUs,
                static_cast<long long>(found));
    std::printf("service window 64 KB of repeated lines: %.1f us per tick\n", repeatUs);
    std::printf("file tick over 256 KB: %.2f ms at worst of 20 (%lld lines handed on)\n", worstFileMs,
                static_cast<long long>(lines));
    return 0;
}
