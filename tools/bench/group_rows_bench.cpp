// The connect screen's group rows as a latency sweep republishes the lists: 10,000 rows in 40
// subscription groups of mixed protocols, grouped by protocol, every update re-sorted by latency
// as the store does. Each step gives new latencies to a slice of the rows and updates every
// group's model, as one rebuild does. Printed: median and worst of 200 steps by the wall clock
// (goal: median at most 2 ms, none over 8 ms) and in processor time, and how often 200 unchanged
// updates publish (goal: once).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/l10n/strings.h"
#include "features/vpn/connect/group_rows_model.h"

using namespace harlix;

namespace {

constexpr int kGroups = 40;
constexpr int kPerGroup = 250;
constexpr int kSteps = 200;
constexpr int kSlice = 60;  // rows answered per step

QString link(int g, int i) {
    const QString host = QStringLiteral("s%1-%2.example.com").arg(g).arg(i);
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

// The store's order: measured rows by latency, then the rest, each keeping its place on ties.
void storeSort(std::vector<PingedConfig>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const PingedConfig& a, const PingedConfig& b) {
        if (a.ping && b.ping) return *a.ping < *b.ping;
        return a.ping.has_value() && !b.ping.has_value();
    });
}

// This thread's processor time in ms: on a busy machine the wall clock also counts the time
// other programs had the core.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Strings texts(QLocale(QStringLiteral("en")));
    std::vector<ConfigGroup> groups(kGroups);
    for (int g = 0; g < kGroups; ++g) {
        groups[g].id = QStringLiteral("sub_%1").arg(g);
        groups[g].name = QStringLiteral("Group %1").arg(g);
        for (int i = 0; i < kPerGroup; ++i)
            groups[g].configs.push_back({{QStringLiteral("row %1").arg(i), link(g, i)}, std::nullopt, true});
    }
    GroupRowsInputs in;
    in.groupByProtocol = true;
    in.selectedKey = link(3, 7);

    std::vector<std::unique_ptr<GroupRowsModel>> models;
    int published = 0;
    for (int g = 0; g < kGroups; ++g) {
        models.push_back(std::make_unique<GroupRowsModel>());
        QObject::connect(models.back().get(), &GroupRowsModel::published, [&] { ++published; });
    }
    const auto rebuild = [&] {
        for (int g = 0; g < kGroups; ++g)
            models[static_cast<size_t>(g)]->update(groups[static_cast<size_t>(g)], in, texts);
    };
    QElapsedTimer first;
    first.start();
    rebuild();
    const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;

    // The sweep: every step, a slice of the rows spread over the groups gets its answer.
    std::vector<double> steps;
    std::vector<double> stepsCpu;
    unsigned seed = 12345;
    int answered = 0;
    for (int s = 0; s < kSteps; ++s) {
        for (int k = 0; k < kSlice; ++k) {
            seed = seed * 1103515245u + 12345u;
            const int g = static_cast<int>((seed >> 8) % kGroups);
            std::vector<PingedConfig>& rows = groups[static_cast<size_t>(g)].configs;
            PingedConfig& r = rows[(seed >> 16) % rows.size()];
            r.ping = 20 + static_cast<int>((seed >> 4) % 900);
            r.pinging = s < kSteps - 1;  // the last step ends the sweep
            ++answered;
        }
        if (s == kSteps - 1)
            for (ConfigGroup& g : groups)
                for (PingedConfig& r : g.configs) r.pinging = false;
        for (ConfigGroup& g : groups) storeSort(g.configs);
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        rebuild();
        steps.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        stepsCpu.push_back(cpuMs() - cpu0);
    }

    // Unchanged: fresh models, the same lists 200 times.
    std::vector<std::unique_ptr<GroupRowsModel>> still;
    int stillPublished = 0;
    for (int g = 0; g < kGroups; ++g) {
        still.push_back(std::make_unique<GroupRowsModel>());
        QObject::connect(still.back().get(), &GroupRowsModel::published, [&] { ++stillPublished; });
    }
    std::vector<double> unchanged;
    double stillFirst = 0;
    for (int s = 0; s < kSteps; ++s) {
        QElapsedTimer t;
        t.start();
        for (int g = 0; g < kGroups; ++g)
            still[static_cast<size_t>(g)]->update(groups[static_cast<size_t>(g)], in, texts);
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (s == 0)
            stillFirst = ms;  // the first builds the rows; the rest find them unchanged
        else
            unchanged.push_back(ms);
    }

    std::printf("group rows: %d rows in %d groups by protocol, first update %.2f ms\n", kGroups * kPerGroup,
                kGroups, firstMs);
    std::printf(
        "sweep (%d latencies over %d steps): median %.3f ms, worst %.3f ms (goal median <= 2 ms, none > 8 "
        "ms)\n",
        answered, kSteps, median(steps), *std::max_element(steps.begin(), steps.end()));
    std::printf("sweep in processor time: median %.3f ms, worst %.3f ms\n", median(stepsCpu),
                *std::max_element(stepsCpu.begin(), stepsCpu.end()));
    std::printf(
        "unchanged: %d updates of every group published %.2f times per group (goal 1); first %.2f ms, "
        "then median %.3f ms, worst "
        "%.3f ms\n",
        kSteps, static_cast<double>(stillPublished) / kGroups, stillFirst, median(unchanged),
        *std::max_element(unchanged.begin(), unchanged.end()));
    std::printf("epochs after the sweep: group 0 at %d, group 39 at %d\n", models.front()->epoch(),
                models.back()->epoch());
    return 0;
}
