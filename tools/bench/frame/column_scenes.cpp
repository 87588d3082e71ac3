// The landscape column connected for an hour of samples compressed into 3,600 frames (one list a
// frame): the gaps, the chart's paints per list and its paint time, how often anything else was
// rebuilt, and the resident growth from the hour's 60th sample on, when the chart holds its 60.
// The hour follows a warm-up of 2,400 samples: in the first few hundred lists the script heap fills
// up to its first collection (about 0.9 MB) and the text caches take about 0.4 MB, once; the
// resident size over the warm-up is printed too.
#include "frame/frame_kit.h"

#include "app/column/control_column_state.h"
#include "app/column/traffic_painter.h"
#include "design/motion.h"
#include "design/shell/shell_chrome.h"

#include <QImage>
#include <QPainter>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

namespace harlix::bench {

namespace {

const QByteArray kColumn =
    "import QtQuick\nimport Harlix.App.Column\n"
    "Item { ControlColumn { objectName: \"column\"; width: 360; height: parent.height } }\n";

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes malloc has handed out and not had back (its own mappings too); QML's script heap
// lies outside it.
long heapKb() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runColumnHour() {
    Motion::setAppMedia(MotionMedia{false});
    auto timers = std::make_shared<VirtualLineNoteTimers>();
    const QDateTime epoch = QDateTime::currentDateTime();
    std::optional<QDateTime> start;
    ControlColumnParts parts;
    parts.timers = timers;
    parts.now = [&] { return epoch.addMSecs(timers->now().count()); };
    parts.sessionStart = [&] { return start; };
    parts.setSessionStart = [&](std::optional<QDateTime> at) { start = at; };
    parts.strings = [] { return Strings(QLocale(QLocale::English)); };
    ControlColumnState column(parts);
    column.setChrome(ShellChrome::pointer);
    column.setHeight(700);
    VpnRuntime r;
    r.status = VpnState::connected;
    r.activeRemark = QStringLiteral("Frankfurt");
    r.activeUri = QStringLiteral("vless://id@198.51.100.7:443#Frankfurt");
    column.setRuntime(r);
    column.begin();

    Scene scene(kColumn, QSize(1100, 700));
    QQuickItem* view = findNamed(scene.root(), QStringLiteral("column"));
    if (!view) return;
    view->setProperty("columnState", QVariant::fromValue(&column));
    scene.showAndSettle();
    auto* chart = qobject_cast<TrafficPainter*>(findNamed(scene.root(), QStringLiteral("columnChart")));
    if (!chart) {
        std::fprintf(stderr, "column: no chart\n");
        return;
    }
    int rebuilds = 0;
    int lists = 0;
    QObject::connect(&column, &ControlColumnState::shapeChanged, [&] { ++rebuilds; });
    QObject::connect(&column, &ControlColumnState::seriesChanged, [&] { ++lists; });

    std::mt19937 random(29);
    std::lognormal_distribution<double> rate(12.0, 1.2);
    int sent = 0;
    long rssAt60 = 0;
    long heapAt60 = 0;
    constexpr int kWarm = 2400;
    constexpr int kHour = 3600;
    long rssAtStart = 0;
    std::vector<long> rssCurve;  // every 600 samples from the first's 60th: warm-up or steady growth
    rssCurve.reserve(12);
    std::vector<double> paintMs;
    QImage canvas(chart->size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    Recorder rec(scene.view);
    int paintsBefore = chart->paints();
    // One per-second record and one sample every frame.
    auto feed = QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] {
        if (sent >= kWarm + kHour) return;
        r.stats.downDelta = static_cast<std::int64_t>(rate(random));
        r.stats.upDelta = static_cast<std::int64_t>(rate(random) / 6);
        r.stats.downTotal += r.stats.downDelta;
        r.stats.upTotal += r.stats.upDelta;
        column.setRuntime(r);
        timers->advanceTo(timers->now() + ControlColumnState::kSamplePeriod);
        ++sent;
        const int hour = sent - kWarm;  // the sample of the measured hour
        if (sent == 60) rssAtStart = residentKb();
        if (sent % 600 == 60) rssCurve.push_back(residentKb() - rssAtStart);
        if (hour == 0) {
            lists = 0;
            paintsBefore = chart->paints();
            rec.open(true);
        }
        if (hour == 60) {
            rssAt60 = residentKb();
            heapAt60 = heapKb();
        }
        if (hour > 0 && hour % 60 == 0) {
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            const auto t0 = Clock::now();
            chart->paint(&p);
            paintMs.push_back(msSince(t0, Clock::now()));
        }
    });
    spinUntil([&] { return sent >= kWarm + kHour; }, std::chrono::minutes(10));
    spinFor(std::chrono::milliseconds(200));
    rec.close();
    QObject::disconnect(feed);
    const long rssEnd = residentKb();
    const long heapEnd = heapKb();
    printGaps("column: hour of samples", rec.gaps());
    std::printf("column: lists %d, chart paints %d (%.2f a list), rebuilds of the rest %d, held %zu\n", lists,
                chart->paints() - paintsBefore, lists ? double(chart->paints() - paintsBefore) / lists : 0.0,
                rebuilds, column.held().size());
    std::printf(
        "column: chart paint median %.3f ms (of %zu), resident growth from the hour's sample 60: %ld KB\n",
        median(paintMs), paintMs.size(), rssEnd - rssAt60);
    std::printf("column: malloc heap growth from the hour's sample 60: %ld KB\n", heapEnd - heapAt60);
    std::printf("column: resident growth from the warm-up's sample 60 (the hour starts after %d):", kWarm);
    for (std::size_t i = 0; i < rssCurve.size(); ++i) std::printf(" %zu: %ld KB", 60 + 600 * i, rssCurve[i]);
    std::printf("\n");
}

const FrameSceneAdd kColumnHour{"column-hour", runColumnHour};

}  // namespace

}  // namespace harlix::bench
