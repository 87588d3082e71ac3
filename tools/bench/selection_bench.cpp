// The selection decision over 20,000 rows whose current link was rewritten by a refresh (found
// by its connection key): the first call, the median of later calls, and an exact-link scan of
// the same rows for scale.
#include "features/configs/selection_resolver.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace harlix;

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 1000;
constexpr int kRounds = 201;

QString link(int g, int i, bool rewritten) {
    // A refresh writes the same server with its query in another order and a new name.
    const QString query = rewritten ? QStringLiteral("type=ws&sni=s%1.example&security=tls&path=%2F%3")
                                    : QStringLiteral("security=tls&type=ws&path=%2F%3&sni=s%1.example");
    return QStringLiteral("vless://%1-%2-0000-4000-8000-000000000000@h%1-%2.example:443?")
               .arg(g, 4, 10, QChar(u'0'))
               .arg(i, 4, 10, QChar(u'0')) +
           query.arg(g).arg(i) +
           (rewritten ? QStringLiteral("#Server %1 (new)") : QStringLiteral("#Server %1")).arg(i);
}

ConfigsState lists(int rewrittenGroup, int rewrittenRow) {
    ConfigsState s;
    s.cacheLoaded = true;
    s.subsSettled = true;
    for (int g = 0; g < kGroups; ++g) {
        ConfigGroup group;
        group.id = QStringLiteral("sub_%1").arg(g);
        group.name = group.id;
        for (int i = 0; i < kPerGroup; ++i) {
            const QString uri = link(g, i, g == rewrittenGroup && i == rewrittenRow);
            group.configs.push_back(
                PingedConfig{ConfigEntry{ConfigEntry::remarkFromUri(uri), uri}, 100 + i % 50});
        }
        s.groups.push_back(std::move(group));
    }
    return s;
}

// CPU time of every thread of the process, to tell work from waiting on a busy machine.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    // The user's choice sits near the end, so every scan walks nearly all rows.
    const int g = kGroups - 1, i = kPerGroup - 7;
    const ConfigsState state = lists(g, i);
    const QString chosen = link(g, i, false);
    SelectionInputs in;
    in.restored = true;
    in.savedUri = chosen;
    in.savedGroup = QStringLiteral("sub_%1").arg(g);
    in.current = chosen;
    in.state = state;

    QElapsedTimer t;
    double cpu = cpuMs();
    t.start();
    const SelectionDecision first = decideSelection(in);
    const double firstMs = t.nsecsElapsed() / 1e6;
    const double firstCpuMs = cpuMs() - cpu;
    if (first.uri != link(g, i, true)) {
        std::fprintf(stderr, "the rewritten link was not found: %s\n", qPrintable(first.toString()));
        return 1;
    }

    std::vector<double> decideMs, scanMs;
    int sink = 0;
    for (int r = 0; r < kRounds; ++r) {
        t.restart();
        const SelectionDecision d = decideSelection(in);
        decideMs.push_back(t.nsecsElapsed() / 1e6);
        sink += d.uri ? 1 : 0;

        // What the selection cost before the links were rewritten: one exact comparison per row.
        const QString exact = link(g, i, true);
        t.restart();
        for (const ConfigGroup& group : state.groups)
            for (const PingedConfig& row : group.configs)
                if (row.entry.uri == exact) ++sink;
        scanMs.push_back(t.nsecsElapsed() / 1e6);
    }

    // A refresh that rewrote one more link: the keys of the other rows are kept.
    ConfigsState refreshed = state;
    const QString other = link(3, 11, true);
    refreshed.groups[3].configs[11] = PingedConfig{ConfigEntry{ConfigEntry::remarkFromUri(other), other}, 90};
    in.state = refreshed;
    cpu = cpuMs();
    t.restart();
    const SelectionDecision afterRefresh = decideSelection(in);
    const double refreshedMs = t.nsecsElapsed() / 1e6;
    const double refreshedCpuMs = cpuMs() - cpu;
    sink += afterRefresh.uri ? 1 : 0;

    const double decide = median(decideMs), scan = median(scanMs);
    std::printf("decideSelection over %d rows, current link rewritten (found by its connection key)\n",
                kGroups * kPerGroup);
    std::printf("  first call:             %.2f ms (goal: under 60 ms); CPU of all threads %.2f ms\n",
                firstMs, firstCpuMs);
    std::printf("  later calls, median:    %.3f ms over %d calls (goal: under 2 ms)\n", decide, kRounds);
    std::printf("  exact-link scan median: %.3f ms\n", scan);
    std::printf("  ratio to the scan:      %.1fx (goal: at most 10x)\n", decide / scan);
    std::printf("  after one more row was rewritten: %.2f ms; CPU %.2f ms\n", refreshedMs, refreshedCpuMs);
    return sink > 0 ? 0 : 1;
}
