// The desktop list per keystroke: 10,000 rows (40 subscriptions of 200 servers with information
// lines, grouped by protocol, and 2,000 imported configurations in 5 groups). A keystroke is the
// query's filter, the order, both tabs' plans and the models' steps. Ten letters typed then
// erased, over and over, with sorting off and on; then latency republishes of every row with
// sorting on, and in list order while the list is held. Printed per run: median and worst of 200
// by the wall clock and in processor time (goal: median under 5 ms, none over 10 ms), the models'
// resets (goal: 0) and their signals; and the first letter into an empty search alone, the
// slowest of the keystrokes.
#include <QElapsedTimer>
#include <QLocale>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/l10n/strings.h"
#include "features/vpn/connect/desktop/desktop_list_model.h"
#include "features/vpn/connect/desktop/desktop_list_state.h"

using namespace harlix;

namespace {

constexpr int kSubs = 40;
constexpr int kPerSub = 200;
constexpr int kInfoPerSub = 3;
constexpr int kImported = 2000;
constexpr int kImportGroups = 5;
constexpr int kSteps = 200;

QString link(int g, int i) {
    const QString host = QStringLiteral("s%1-%2.example%3.com").arg(g).arg(i).arg(i % 7);
    switch (i % 5) {
        case 0:
            return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:443?security=tls#VL %1")
                .arg(host);
        case 1:
            return QStringLiteral("trojan://pw@%1:443#TR %1").arg(host);
        case 2:
            return QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@%1:8388#SS %1").arg(host);
        case 3:
            return QStringLiteral("hysteria2://pw@%1:443#HY %1").arg(host);
        default:
            return QStringLiteral("tuic://u:p@%1:443#TU %1").arg(host);
    }
}

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Signals {
    int resets = 0, inserts = 0, removes = 0, layouts = 0, changes = 0;
};

void count(DesktopListModel& m, Signals& s, QObject& ctx) {
    QObject::connect(&m, &QAbstractItemModel::modelReset, &ctx, [&s] { ++s.resets; });
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, &ctx, [&s] { ++s.inserts; });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &ctx, [&s] { ++s.removes; });
    QObject::connect(&m, &QAbstractItemModel::layoutChanged, &ctx, [&s] { ++s.layouts; });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, &ctx, [&s] { ++s.changes; });
}

void print(const char* what, std::vector<double> wall, std::vector<double> cpu, double planMs,
           const Signals& s, const QStringList& steps = {}) {
    if (!steps.isEmpty()) {
        // Which step was the slowest in processor time, to tell what the worst one does.
        const auto worst = std::max_element(cpu.begin(), cpu.end()) - cpu.begin();
        std::printf("%-28s slowest step: \"%s\"\n", what, qPrintable(steps[worst]));
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const double total = std::accumulate(cpu.begin(), cpu.end(), 0.0);
    std::printf(
        "%-28s wall median %6.2f ms worst %6.2f ms | cpu median %6.2f ms worst %6.2f ms, plans %4.1f %% | "
        "resets %d, inserts %d, removes %d, layouts %d, changes %d\n",
        what, wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2], cpu.back(),
        100.0 * planMs / std::max(1e-9, total), s.resets, s.inserts, s.removes, s.layouts, s.changes);
}

}  // namespace

int main() {
    ConfigsState state;
    for (int g = 0; g < kSubs; ++g) {
        ConfigGroup group;
        group.id = QStringLiteral("sub_%1").arg(g);
        group.name = QStringLiteral("Subscription %1").arg(g);
        group.usedFraction = 0.3;
        for (int k = 0; k < kInfoPerSub; ++k)
            group.configs.push_back(
                {{QStringLiteral("%1 GB remaining, renew at t.me/x%2").arg(k).arg(g),
                  QStringLiteral("vless://11111111-2222-3333-4444-555555555555@127.0.0.1:1?security=none#i%1")
                      .arg(k)},
                 std::nullopt,
                 false});
        for (int i = 0; i < kPerSub; ++i) {
            const QString uri = link(g, i);
            group.configs.push_back({{ConfigEntry::remarkFromUri(uri), uri}, (i * 37 + g) % 900, false});
        }
        state.groups.push_back(std::move(group));
    }
    ImportedState imported;
    for (int j = 0; j < kImportGroups; ++j)
        imported.groups.push_back({QStringLiteral("g%1").arg(j), QStringLiteral("Group %1").arg(j), {}});
    for (int i = 0; i < kImported; ++i) {
        const QString uri = link(100, i);
        state.importedConfigs.push_back({{ConfigEntry::remarkFromUri(uri), uri}, (i * 53) % 700, false});
        imported.configs.push_back(
            {QStringLiteral("c%1").arg(i), {}, uri, {}, QStringLiteral("g%1").arg(i % kImportGroups)});
    }

    const TvStrings texts(QLocale(QStringLiteral("en")));
    DesktopListInputs in;
    in.configs = &state;
    in.imported = &imported;
    in.text = [&texts](const QString& key) { return texts.tvT(key); };
    DesktopLinkCache cache;
    DesktopListModel subs, configs;
    QObject ctx;
    Signals sSubs, sConfigs;
    count(subs, sSubs, ctx);
    count(configs, sConfigs, ctx);

    // The plans' share of a step, apart from the models' steps.
    double planMs = 0;
    const auto rebuild = [&] {
        const double p0 = cpuMs();
        in.tab = DesktopTab::subs;
        DesktopPlan a = planDesktopTab(in, cache);
        in.tab = DesktopTab::imported;
        DesktopPlan b = planDesktopTab(in, cache);
        planMs += cpuMs() - p0;
        subs.apply(std::move(a));
        configs.apply(std::move(b));
    };
    QElapsedTimer first;
    first.start();
    rebuild();
    std::printf("first plan of %d + %d blocks: %lld ms (cache of %lld links)\n", subs.count(),
                configs.count(), static_cast<long long>(first.elapsed()),
                static_cast<long long>(cache.size()));

    const QString word = QStringLiteral("s17-1.exam");
    for (bool sort : {false, true}) {
        in.sortByPing = sort;
        rebuild();
        sSubs = {};
        sConfigs = {};
        planMs = 0;
        std::vector<double> wall, cpu;
        int n = 0, dir = 1;
        for (int step = 0; step < kSteps; ++step) {
            n += dir;
            if (n == word.size()) dir = -1;
            if (n == 0) dir = 1;
            in.searchText = word.left(n);
            QElapsedTimer t;
            t.start();
            const double c0 = cpuMs();
            rebuild();
            cpu.push_back(cpuMs() - c0);
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        Signals both{sSubs.resets + sConfigs.resets, sSubs.inserts + sConfigs.inserts,
                     sSubs.removes + sConfigs.removes, sSubs.layouts + sConfigs.layouts,
                     sSubs.changes + sConfigs.changes};
        print(sort ? "keystroke, sorted" : "keystroke, list order", wall, cpu, planMs, both);
    }

    in.searchText.clear();
    in.sortByPing = true;
    rebuild();
    sSubs = {};
    sConfigs = {};
    planMs = 0;
    std::vector<double> wall, cpu;
    for (int step = 0; step < kSteps; ++step) {
        for (ConfigGroup& g : state.groups)
            for (size_t i = 0; i < g.configs.size(); ++i)
                if (g.configs[i].ping) g.configs[i].ping = int((i * 31 + size_t(step) * 17) % 900);
        for (size_t i = 0; i < state.importedConfigs.size(); ++i)
            state.importedConfigs[i].ping = int((i * 29 + size_t(step) * 13) % 700);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        rebuild();
        cpu.push_back(cpuMs() - c0);
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    Signals both{sSubs.resets + sConfigs.resets, sSubs.inserts + sConfigs.inserts,
                 sSubs.removes + sConfigs.removes, sSubs.layouts + sConfigs.layouts,
                 sSubs.changes + sConfigs.changes};
    print("latency republish, sorted", wall, cpu, planMs, both);

    // The same keystrokes through the list's state, which plans only the shown tab (the others
    // when they are shown again).
    in.sortByPing = false;
    DesktopListState list(DesktopListState::Hooks{.inputs = [&](DesktopTab) { return in; },
                                                  .tap = {},
                                                  .activate = {},
                                                  .ctrlTap = {},
                                                  .remove = {},
                                                  .heldBack = {}});
    list.show(DesktopTab::subs);
    Signals sList;
    count(*list.subsModel(), sList, ctx);
    for (bool sort : {false, true}) {
        list.setSortByPing(sort);
        list.setSearchText(QString());
        sList = {};
        std::vector<double> w, c;
        QStringList typed;
        int n = 0, dir = 1;
        for (int step = 0; step < kSteps; ++step) {
            n += dir;
            if (n == word.size()) dir = -1;
            if (n == 0) dir = 1;
            typed << QStringLiteral("%1 -> %2").arg(list.searchText(), word.left(n));
            QElapsedTimer t;
            t.start();
            const double c0 = cpuMs();
            list.setSearchText(word.left(n));
            c.push_back(cpuMs() - c0);
            w.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        print(sort ? "state keystroke, sorted" : "state keystroke, list order", w, c, 0, sList, typed);
    }
    // The slowest keystroke on its own: the first letter into an empty search, which every row
    // matches, and its erase; the first of them also keeps the plan without a search.
    list.setSortByPing(false);
    {
        std::vector<double> typed, erased;
        for (int i = 0; i < 21; ++i) {
            list.setSearchText(QString());
            const double c0 = cpuMs();
            list.setSearchText(QStringLiteral("s"));
            const double c1 = cpuMs();
            list.setSearchText(QString());
            typed.push_back(c1 - c0);
            erased.push_back(cpuMs() - c1);
        }
        const double once = typed.front();
        std::sort(typed.begin(), typed.end());
        std::sort(erased.begin(), erased.end());
        std::printf("%-28s cpu first %6.2f ms, median %6.2f ms | its erase median %6.2f ms\n",
                    "first letter, list order", once, typed[typed.size() / 2], erased[erased.size() / 2]);
    }
    list.setSortByPing(true);
    list.setSearchText(QString());
    sList = {};
    std::vector<double> rw, rc;
    for (int step = 0; step < kSteps; ++step) {
        for (ConfigGroup& g : state.groups)
            for (size_t i = 0; i < g.configs.size(); ++i)
                if (g.configs[i].ping) g.configs[i].ping = int((i * 41 + size_t(step) * 19) % 900);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        list.replan();
        rc.push_back(cpuMs() - c0);
        rw.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("state republish, sorted", rw, rc, 0, sList);

    // In list order, grouped by protocol, while the list is held (a scroll): new latencies go into
    // the shown rows in place, changes of their latency alone.
    list.setSortByPing(false);
    in.groupByProtocol = true;
    in.holding = true;
    list.replan();
    sList = {};
    rw.clear();
    rc.clear();
    for (int step = 0; step < kSteps; ++step) {
        for (ConfigGroup& g : state.groups)
            for (size_t i = 0; i < g.configs.size(); ++i)
                if (g.configs[i].ping) g.configs[i].ping = int((i * 43 + size_t(step) * 23) % 900);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        list.replan();
        rc.push_back(cpuMs() - c0);
        rw.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("state republish, held", rw, rc, 0, sList);
    return 0;
}
