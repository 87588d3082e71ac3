#include "features/configs/configs_ranking.h"

#include "features/configs/configs_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace harlix {

using namespace std::chrono_literals;

std::vector<ConfigEntry> rankByLatency(std::vector<ConfigEntry> entries, const LatencyOfLink& latencyOf) {
    std::vector<std::optional<int>> latency;
    latency.reserve(entries.size());
    for (const ConfigEntry& e : entries) latency.push_back(latencyOf(e.uri));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&latency](size_t i, size_t j) {
        const std::optional<int>& a = latency[i];
        const std::optional<int>& b = latency[j];
        if (a && b && *a != *b) return *a < *b;
        if (a.has_value() != b.has_value()) return a.has_value();
        return i < j;
    });
    std::vector<ConfigEntry> out;
    out.reserve(entries.size());
    for (size_t i : order) out.push_back(std::move(entries[i]));
    return out;
}

std::vector<ConfigEntry> preferGreen(std::vector<ConfigEntry> entries, const IsMarked& marked) {
    std::vector<ConfigEntry> green;
    for (const ConfigEntry& e : entries)
        if (!marked(e.uri)) green.push_back(e);
    if (green.empty()) return entries;
    return green;
}

namespace {
const QString kImportedId = QStringLiteral("imported");
const QString kFreeId = QStringLiteral("free");

// Where each listed row is, by link and by connection key, worked out once for a whole ranking.
class RowPlaces {
public:
    explicit RowPlaces(const ConfigsState& s) {
        qsizetype rows = qsizetype(s.freeConfigs.size() + s.importedConfigs.size());
        for (const ConfigGroup& g : s.groups) rows += qsizetype(g.configs.size());
        firstGroup_.reserve(rows * 2);
        for (const ConfigGroup& g : s.groups) add(g.id, g.configs);
        add(kFreeId, s.freeConfigs);
        add(kImportedId, s.importedConfigs);
    }

    bool exists(const QString& link) const {
        const auto it = firstGroup_.constFind(link);
        return it != firstGroup_.cend() && it->listedLink;
    }

    QString groupOf(const QString& link) const {
        if (const auto it = firstGroup_.constFind(link); it != firstGroup_.cend()) return it->group;
        if (const auto it = firstGroup_.constFind(_connKeyOf(link)); it != firstGroup_.cend())
            return it->group;
        return kImportedId;
    }

    // As the row of the group a lookup finds: by link first, then by connection key; -2 not found.
    int latency(const QString& groupId, const QString& link) const {
        const auto g = groups_.constFind(groupId);
        if (g == groups_.cend()) return -2;
        if (const auto it = g->byLink.constFind(link); it != g->byLink.cend()) return it->value_or(-1);
        if (const auto it = g->byKey.constFind(_connKeyOf(link)); it != g->byKey.cend())
            return it->value_or(-1);
        return -2;
    }

private:
    struct Group {
        QHash<QString, std::optional<int>> byLink;
        QHash<QString, std::optional<int>> byKey;
    };
    // The first group listing a string as a link or a connection key; whether a row has it as
    // its link.
    struct Place {
        QString group;
        bool placed = false;
        bool listedLink = false;
    };

    void add(const QString& id, const std::vector<PingedConfig>& rows) {
        // The first group with an id is the one every lookup finds.
        const bool first = !groups_.contains(id);
        Group& g = groups_[id];
        if (first) {
            g.byLink.reserve(qsizetype(rows.size()));
            g.byKey.reserve(qsizetype(rows.size()));
        }
        std::vector<QString> keys;
        keys.reserve(rows.size());
        for (const PingedConfig& r : rows) {
            keys.push_back(_connKeyOf(r.entry.uri));
            place(r.entry.uri, id).listedLink = true;
            place(keys.back(), id);
        }
        if (!first) return;
        // Walked backwards so that the first row with a link or key is the one written last.
        for (std::size_t at = rows.size(); at-- > 0;) {
            g.byLink.insert(rows[at].entry.uri, rows[at].ping);
            g.byKey.insert(keys[at], rows[at].ping);
        }
    }

    // One hash of the (long) link per row, found or not.
    Place& place(const QString& text, const QString& id) {
        Place& p = firstGroup_[text];
        if (!p.placed) {
            p.group = id;
            p.placed = true;
        }
        return p;
    }

    QHash<QString, Place> firstGroup_;
    QHash<QString, Group> groups_;
};
}  // namespace

QString ConfigsController::_groupOf(const QString& link) const { return RowPlaces(current()).groupOf(link); }

bool ConfigsController::_exists(const QString& link) const { return RowPlaces(current()).exists(link); }

QCoro::Task<std::vector<ConfigEntry>> ConfigsController::rankForAuto(std::vector<ConfigEntry> entries) {
    auto self = shared_from_this();
    dbg::print(u"sweep", QStringLiteral("rankForAuto %1").arg(entries.size()));
    std::vector<ConfigEntry> candidates;
    for (ConfigEntry& e : entries)
        if (!_isInfoLink(e.uri)) candidates.push_back(std::move(e));
    if (candidates.size() < 2) co_return candidates;

    const bool wasBusy = sweeping();
    const std::chrono::milliseconds deadline = parts_.clock.monotonic() + parts_.rankBudget;
    while (sweeping() && parts_.clock.monotonic() < deadline) {
        auto poll = QCoro::sleepFor(100ms);
        co_await std::move(poll);
    }
    const std::chrono::milliseconds budget =
        wasBusy ? deadline - parts_.clock.monotonic() : parts_.rankBudget;

    if (!sweeping() && (!wasBusy || budget > 1s)) {
        std::vector<RowTarget> targets;
        {
            const RowPlaces places(current());
            for (const ConfigEntry& e : candidates) targets.push_back({places.groupOf(e.uri), e.uri});
        }
        SweepRunner::RunOptions options;
        options.yieldIfBusy = true;
        SweepRunner::Body body = [self, targets, budget](PingCancelToken token) -> QCoro::Task<void> {
            return [](std::shared_ptr<ConfigsController> c, std::vector<RowTarget> t, PingCancelToken tok,
                      std::chrono::milliseconds limit) -> QCoro::Task<void> {
                // The measuring never outlasts what is left of the budget.
                auto stop = std::make_shared<QTimer>();
                stop->setSingleShot(true);
                QObject::connect(stop.get(), &QTimer::timeout, [tok]() mutable { tok.cancel(); });
                stop->start(std::max(limit, 0ms));
                try {
                    auto measuring = c->_pingTargets(std::move(t), tok);
                    co_await std::move(measuring);
                } catch (...) {
                    stop->stop();
                    throw;
                }
                stop->stop();
            }(self, targets, std::move(token), budget);
        };
        auto running = runner().run(std::move(body), options);
        co_await std::move(running);
    }
    if (!mounted()) co_return std::vector<ConfigEntry>{};

    const RowPlaces places(current());
    const QMap<QString, QString> stalled = current().stalled;
    std::vector<ConfigEntry> kept;
    for (ConfigEntry& e : candidates)
        if (places.exists(e.uri)) kept.push_back(std::move(e));
    std::vector<ConfigEntry> ranked =
        rankByLatency(std::move(kept), [&](const QString& link) -> std::optional<int> {
            if (stalled.contains(link)) return std::nullopt;
            const int ms = places.latency(places.groupOf(link), link);
            return ms >= 0 ? std::optional<int>(ms) : std::nullopt;
        });
    const QMap<QString, QString> marks = current().stalled;
    co_return preferGreen(std::move(ranked), [&marks](const QString& link) { return marks.contains(link); });
}

}  // namespace harlix
