// The desktop form over one subscription of 10,000 servers in protocol sections, 1100 x 700: the
// list scrolled at 2,000 px/s for 10 s, a step each animation frame, while every row's latency is
// republished each 120 ms. Printed: the gaps; the rebuilds, how long after a frame each began and
// how long from there it took, its list's plan and this scene's check of the rows included; and
// how many republishes moved rows while the scroll ran (none should).
#include "frame/desk_world.h"

#include "features/vpn/connect/desktop/desktop_list.h"
#include "features/vpn/connect/desktop/desktop_list_model.h"

#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace harlix::bench {

namespace {

constexpr int kRows = 10'000;

// Row i of the one group, in one of four protocols, so the group falls into four sections.
QString sectionedLink(int i) {
    const QString host = QStringLiteral("h%1.sections%2.net").arg(i).arg(i % 5);
    switch (i % 4) {
        case 0:
            return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:443?security=tls#VL %2")
                .arg(host)
                .arg(i);
        case 1:
            return QStringLiteral("trojan://pw@%1:443#TR %2").arg(host).arg(i);
        case 2:
            return QStringLiteral("hysteria2://pw@%1:8443#HY %2").arg(host).arg(i);
        default:
            return QStringLiteral("ss://YWVzLTEyOC1nY206cHc@%1:8388#SS %2").arg(host).arg(i);
    }
}

// The group as the store publishes it, each row's latency drawn from `round`.
ConfigsState oneGroup(int round, const ConfigsState* last) {
    if (last) {
        // A latency sweep's publish: the same configurations, every latency new.
        ConfigsState s = *last;
        std::vector<PingedConfig>& rows = s.groups.front().configs;
        for (size_t i = 0; i < rows.size(); ++i) rows[i].ping = int((i * 53 + size_t(round) * 29) % 800) + 20;
        return s;
    }
    ConfigGroup group;
    group.id = QStringLiteral("sub_big");
    group.name = QStringLiteral("Big subscription");
    group.kind = GroupKind::customSub;
    group.configs.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString uri = sectionedLink(i);
        group.configs.push_back({{ConfigEntry::remarkFromUri(uri), uri}, (i * 53) % 800 + 20, false});
    }
    ConfigsState s;
    s.groups.push_back(std::move(group));
    return s;
}

// The rows' keys in the order the list shows them.
std::vector<QString> rowOrder(const DesktopListModel& model) {
    std::vector<QString> keys;
    keys.reserve(size_t(model.rowCount()));
    for (int i = 0; i < model.rowCount(); ++i)
        keys.push_back(model.data(model.index(i), DesktopListModel::KeyRole).toString());
    return keys;
}

int moved(const std::vector<QString>& before, const std::vector<QString>& now) {
    if (before.size() != now.size()) return int(std::max(before.size(), now.size()));
    int n = 0;
    for (size_t i = 0; i < before.size(); ++i) n += before[i] != now[i];
    return n;
}

void runSectionsScroll() {
    DeskWorld world(oneGroup(0, nullptr));
    ConnectScreenState* screen = world.screen.get();
    DeskLists* lists = world.source.get();
    {
        Scene scene(kDeskForm);
        if (!scene.root()) return;
        scene.root()->setProperty("st", QVariant::fromValue(screen));
        QQuickItem* form = findNamed(scene.root(), QStringLiteral("form"));
        auto* desk = form ? form->property("desk").value<DesktopList*>() : nullptr;
        if (!desk) return;
        desk->list()->setSortByPing(false);
        scene.showAndSettle();
        QQuickItem* rows = findNamed(scene.root(), QStringLiteral("desktopRows:subs"));
        if (!rows || !desk->model()) return;
        std::vector<QString> shown = rowOrder(*desk->model());

        Recorder rec(scene.view);
        std::vector<double> rebuilds, landed;
        int reorders = 0, mostMoved = 0, publishes = 0;
        const double extent = rows->property("contentHeight").toDouble() - rows->height();
        // The scroll moves once per animation frame, as a wheel's or a flick's does.
        QPropertyAnimation scroll(rows, "contentY");
        scroll.setStartValue(0.0);
        scroll.setEndValue(std::min(20000.0, std::max(0.0, extent)));
        scroll.setDuration(10000);
        // When each frame was out, and when the event loop next came round after it: the screen
        // brings a rebuild asked for during a scroll in at that turn.
        Clock::time_point swapped = Clock::now(), swapTurn = swapped;
        QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] { swapped = Clock::now(); });
        QObject::connect(
            &scene.view, &QQuickWindow::frameSwapped, &scene.view, [&] { swapTurn = Clock::now(); },
            Qt::QueuedConnection);
        bool measuring = false;
        // After the list's own plan: what the republish moved, and when the rebuild ran.
        QObject::connect(screen, &ConnectScreenState::rebuilt, [&] {
            const auto done = Clock::now();
            if (!measuring) return;
            rebuilds.push_back(msSince(swapTurn, done));
            landed.push_back(msSince(swapped, swapTurn));
            std::vector<QString> now = rowOrder(*desk->model());
            const int n = moved(shown, now);
            if (n > 0) ++reorders;
            mostMoved = std::max(mostMoved, n);
            shown = std::move(now);
        });
        QTimer republish;
        republish.setInterval(120);
        int round = 0;
        // As a sweep's store does: the lists change, and the screen rebuilds when it will.
        QObject::connect(&republish, &QTimer::timeout, [&] {
            lists->set(oneGroup(++round, lists->state().get()));
            ++publishes;
        });
        // As the list's own movement tells it.
        const QString tab = desk->tabName();
        desk->scrollStarted(tab);
        measuring = true;
        rec.open(true);
        scroll.start();
        republish.start();
        spinUntil([&] { return scroll.state() == QAbstractAnimation::Stopped; }, std::chrono::seconds(30));
        republish.stop();
        spinUntil([&] { return !screen->pending(); }, std::chrono::seconds(1));
        measuring = false;
        desk->scrollEnded(tab);
        spinFor(std::chrono::milliseconds(300));
        rec.close();
        const int movedAfter = moved(shown, rowOrder(*desk->model()));

        printGaps("desklist: sections", rec.gaps());
        std::sort(rebuilds.begin(), rebuilds.end());
        std::sort(landed.begin(), landed.end());
        if (!rebuilds.empty()) {
            std::printf("%-22s %d rows in %d blocks, %d republishes, %zu rebuilds while scrolling\n",
                        "desklist: sections", kRows, desk->model()->rowCount(), publishes, rebuilds.size());
            std::printf(
                "%-22s a rebuild's turn median %.2f ms max %.2f ms, begun %.2f ms (max %.2f ms) "
                "after a frame\n",
                "desklist: sections", rebuilds[rebuilds.size() / 2], rebuilds.back(),
                landed[landed.size() / 2], landed.back());
        }
        std::printf("%-22s scrolled to %.0f px; %d republishes moved rows while scrolling, at most %d\n",
                    "desklist: sections", rows->property("contentY").toDouble(), reorders, mostMoved);
        std::printf("%-22s once it stopped, the order held back moved %d rows\n", "desklist: sections",
                    movedAfter);
    }
}

const FrameSceneAdd kSectionsScroll{"desklist-sections-scroll", runSectionsScroll};

}  // namespace

}  // namespace harlix::bench
