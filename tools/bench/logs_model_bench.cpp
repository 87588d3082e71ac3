// The logs view's lines model following one publication of the in-app log: 1,000 kept entries,
// 250 new at the end and 250 gone from the front, listed through a source and level filter, as
// the buffer publishes four times a second under a busy engine. Prints the median and the
// slowest of the filter and of the model's update, and the rows each update moved.
#include "features/logs/log_entry.h"
#include "features/logs/screen/log_filter.h"
#include "features/logs/screen/log_lines_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace harlix;

namespace {

LogEntry entryAt(int i) {
    static const LogLevel levels[] = {LogLevel::info,  LogLevel::info,  LogLevel::warn,
                                      LogLevel::error, LogLevel::debug, LogLevel::info};
    LogEntry e;
    e.msecsSinceEpoch = 1767225600000LL + i * 4;
    e.source = i % 5 == 0 ? LogSource::app : LogSource::core;
    e.level = levels[i % 6];
    e.text = QStringLiteral("[%1] outbound/vless[proxy-%2]: connection to h%2.example.com:443 ***")
                 .arg(i)
                 .arg(i % 97);
    return e;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kKept = 1000;
    constexpr int kNew = 250;
    constexpr int kRounds = 400;

    struct Filter {
        const char* name;
        std::optional<LogSource> source;
        LogLevel level;
    };
    const Filter filters[] = {
        {"all sources, info", std::nullopt, LogLevel::info},
        {"engine, warn", LogSource::core, LogLevel::warn},
    };
    for (const Filter& f : filters) {
        QList<LogEntry> buffer;
        for (int i = 0; i < kKept; ++i) buffer.append(entryAt(i));
        LogLinesModel model;
        model.reset(listedEntries(buffer, f.source, f.level), true);
        long long removed = 0;
        long long inserted = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        std::vector<double> filterMs;
        std::vector<double> followMs;
        int next = kKept;
        QElapsedTimer t;
        for (int round = 0; round < kRounds; ++round) {
            buffer.remove(0, kNew);
            for (int k = 0; k < kNew; ++k) buffer.append(entryAt(next++));
            t.start();
            const QList<LogEntry> listed = listedEntries(buffer, f.source, f.level);
            filterMs.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            model.follow(listed);
            followMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf(
            "logs model (%s): filter median %.3f ms, slowest %.3f ms; update median %.3f ms, "
            "slowest %.3f ms; rows %d, per update %.0f gone and %.0f new, resets %d\n",
            f.name, median(filterMs), slowest(filterMs), median(followMs), slowest(followMs),
            model.rowCount(), double(removed) / kRounds, double(inserted) / kRounds, model.resets() - 1);
    }
    return 0;
}
