// The desktop list's frame pacing over the real connect screen state and the real form, 1100 x 700:
// 8 keys a second typed into the search for 10 s (10,000 rows: 40 subscriptions of 250 servers),
// each key's frames timed from the key; and the subscriptions tab scrolled at 2,000 px/s for 10 s
// with the latency order on while every row's latency is republished each 120 ms, its
// configurations kept as the store keeps them. Printed: the gaps and the delegates made per key.
#include "frame/desk_world.h"

#include "features/vpn/connect/desktop/desktop_list.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <cmath>
#include <memory>

namespace harlix::bench {

namespace {

constexpr int kSubs = 40;
constexpr int kPerSub = 250;

QString serverLink(int g, int i) {
    const QString host = QStringLiteral("s%1-%2.example%3.com").arg(g).arg(i).arg(i % 7);
    return i % 2 ? QStringLiteral("trojan://pw@%1:443#TR %1").arg(host)
                 : QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:443?security=tls#VL %1")
                       .arg(host);
}

ConfigsState lists() {
    ConfigsState s;
    for (int g = 0; g < kSubs; ++g) {
        ConfigGroup group;
        group.id = QStringLiteral("sub_%1").arg(g);
        group.name = QStringLiteral("Subscription %1").arg(g);
        for (int i = 0; i < kPerSub; ++i) {
            const QString uri = serverLink(g, i);
            group.configs.push_back({{ConfigEntry::remarkFromUri(uri), uri}, (i * 37 + g) % 900, false});
        }
        s.groups.push_back(std::move(group));
    }
    return s;
}

// The next latency publish as the store makes it: a copy of the last list with every row's
// latency changed, its configurations (and their texts) the same.
ConfigsState repinged(const ConfigsState& last, int round) {
    ConfigsState s = last;
    for (size_t g = 0; g < s.groups.size(); ++g)
        for (size_t i = 0; i < s.groups[g].configs.size(); ++i)
            s.groups[g].configs[i].ping = int((i * 37 + g + size_t(round) * 17) % 900);
    return s;
}

void key(QQuickWindow& w, int k, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
    QGuiApplication::sendEvent(&w, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QGuiApplication::sendEvent(&w, &up);
}

void runTyping() {
    DeskWorld world(lists());
    Scene scene(kDeskForm);
    if (!scene.root()) return;
    scene.root()->setProperty("st", QVariant::fromValue(world.screen.get()));
    scene.showAndSettle();
    QQuickItem* search = findNamed(scene.root(), QStringLiteral("desktopSearch"));
    QQuickItem* rows = findNamed(scene.root(), QStringLiteral("desktopRows:subs"));
    if (!search || !rows) return;
    search->forceActiveFocus();
    spinFor(std::chrono::milliseconds(300));
    const QString word = QStringLiteral("s17-1.exam");
    Recorder rec(scene.view);
    std::vector<double> calls;
    std::vector<int> made;
    const auto start = Clock::now();
    int n = 0, dir = 1;
    for (int k = 0; k < 80; ++k) {
        const auto due = start + std::chrono::milliseconds(125 * k);
        while (Clock::now() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const int before = rows->property("made").toInt();
        // The gaps from each key to its frames: from the key itself, so a slow first frame
        // counts, and none of the idle time between keys, when nothing is there to draw.
        const int swaps = rec.swaps();
        rec.open(true);
        const auto t0 = Clock::now();
        if (dir > 0)
            key(scene.view, word.at(n).toUpper().unicode(), word.mid(n, 1));
        else
            key(scene.view, Qt::Key_Backspace, QString());
        n += dir;
        if (n == word.size()) dir = -1;
        if (n == 0) dir = 1;
        calls.push_back(msSince(t0, Clock::now()));
        spinUntil([&] { return rec.swaps() > swaps; }, std::chrono::seconds(1));
        spinFor(std::chrono::milliseconds(20));
        rec.close();
        made.push_back(rows->property("made").toInt() - before);
    }
    spinFor(std::chrono::milliseconds(300));
    printGaps("desklist: typing", rec.gaps());
    std::sort(calls.begin(), calls.end());
    std::sort(made.begin(), made.end());
    std::printf(
        "%-22s 80 keys, key call median %.2f ms max %.2f ms, delegates made per key median %d max %d\n",
        "desklist: typing", calls[calls.size() / 2], calls.back(), made[made.size() / 2], made.back());
}

void runScrollWhileRepublishing() {
    DeskWorld world(lists());
    Scene scene(kDeskForm);
    if (!scene.root()) return;
    scene.root()->setProperty("st", QVariant::fromValue(world.screen.get()));
    auto* desk = findNamed(scene.root(), QStringLiteral("form"))->property("desk").value<DesktopList*>();
    if (!desk) return;
    desk->list()->setSortByPing(true);
    scene.showAndSettle();
    QQuickItem* rows = findNamed(scene.root(), QStringLiteral("desktopRows:subs"));
    if (!rows) return;
    Recorder rec(scene.view);
    std::vector<double> publishes;
    rec.open(true);
    const auto start = Clock::now();
    auto last = start;
    int round = 0;
    const double extent = rows->property("contentHeight").toDouble() - rows->height();
    while (msSince(start, Clock::now()) < 10000) {
        const double t = msSince(start, Clock::now());
        rows->setProperty("contentY", std::fmod(t * 2.0, std::max(1.0, extent)));
        if (msSince(last, Clock::now()) >= 120) {
            last = Clock::now();
            ConfigsState next = repinged(*world.source->state(), ++round);
            const auto t0 = Clock::now();
            world.source->set(std::move(next));
            world.screen->rebuild();
            publishes.push_back(msSince(t0, Clock::now()));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    spinFor(std::chrono::milliseconds(300));
    rec.close();
    printGaps("desklist: scroll+ping", rec.gaps());
    std::sort(publishes.begin(), publishes.end());
    if (!publishes.empty())
        std::printf("%-22s %zu republishes, rebuild median %.2f ms max %.2f ms\n", "desklist: scroll+ping",
                    publishes.size(), publishes[publishes.size() / 2], publishes.back());
}

const FrameSceneAdd kTyping{"desklist-typing", runTyping};
const FrameSceneAdd kScroll{"desklist-scroll", runScrollWhileRepublishing};

}  // namespace

}  // namespace harlix::bench
