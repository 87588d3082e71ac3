#include "features/vpn/connect/held_order.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace harlix {

namespace {

using Addresses = std::vector<std::pair<const QChar*, qsizetype>>;

Addresses sortedAddresses(const QStringList& l) {
    Addresses out;
    out.reserve(static_cast<size_t>(l.size()));
    for (const QString& s : l) out.emplace_back(s.constData(), s.size());
    std::sort(out.begin(), out.end());
    return out;
}

bool sameCounts(const QStringList& a, const QStringList& b) {
    QHash<QString, int> counts;
    counts.reserve(a.size());
    for (const QString& link : a) ++counts[link];
    for (const QString& link : b) {
        auto it = counts.find(link);
        if (it == counts.end() || *it == 0) return false;
        --*it;
    }
    return true;
}

// As sameMembers(memory.rowOrder, links), with the remembered list's addresses sorted once for
// every build that asks, and the new list's sorted addresses left in `sorted` for the next one.
bool sameAsRemembered(OrderMemory& memory, const QStringList& links, std::optional<Addresses>& sorted) {
    if (memory.rowOrder->size() != links.size()) return false;
    if (!memory.rowAddresses) memory.rowAddresses = sortedAddresses(*memory.rowOrder);
    sorted = sortedAddresses(links);
    // A reorder of one list's own texts, the common case, is settled by their addresses.
    return *memory.rowAddresses == *sorted || sameCounts(*memory.rowOrder, links);
}

}  // namespace

bool sameMembers(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    return sortedAddresses(a) == sortedAddresses(b) || sameCounts(a, b);
}

QStringList linksOf(const std::vector<PingedConfig>& rows) {
    QStringList links;
    links.reserve(static_cast<qsizetype>(rows.size()));
    for (const PingedConfig& row : rows) links.append(row.entry.uri);
    return links;
}

HeldRows heldOrder(OrderMemory& memory, std::vector<PingedConfig> rows, bool holding) {
    QStringList links = linksOf(rows);
    std::optional<Addresses> sorted;
    if (memory.rowOrder && *memory.rowOrder != links && sameAsRemembered(memory, links, sorted)) {
        if (holding) {
            // For each link shown last time, the first row with it not yet taken.
            QHash<QString, QList<qsizetype>> byLink;
            byLink.reserve(links.size());
            for (qsizetype i = links.size() - 1; i >= 0; --i) byLink[links[i]].append(i);
            std::vector<PingedConfig> kept;
            kept.reserve(rows.size());
            for (const QString& link : *memory.rowOrder) {
                QList<qsizetype>& free = byLink[link];
                kept.push_back(std::move(rows[static_cast<size_t>(free.takeLast())]));
            }
            return {std::move(kept), true};
        }
        ++memory.epoch;
    }
    memory.rowOrder = std::move(links);
    memory.rowAddresses = std::move(sorted);
    return {std::move(rows), false};
}

QStringList rowKeys(const QString& prefix, const std::vector<PingedConfig>& rows) {
    QHash<QString, int> seen;
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(rows.size()));
    for (const PingedConfig& row : rows) {
        const int n = seen[row.entry.uri]++;
        keys.append(prefix + QLatin1Char('|') + row.entry.uri + QLatin1Char('|') + QString::number(n));
    }
    return keys;
}

}  // namespace harlix
