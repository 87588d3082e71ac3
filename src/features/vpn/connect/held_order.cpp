#include "features/vpn/connect/held_order.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace harlix {

namespace {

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

// `shown` owns its texts' characters and `links` are those texts, position by position. The
// characters of an owned text live as long as `shown` does, so no other text can be at them.
bool sameTextsInOrder(const QStringList& shown, const QStringList& links) {
    if (shown.size() != links.size()) return false;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString& a = shown[i];
        const QString& b = links[i];
        if (a.constData() != b.constData() || a.size() != b.size() || (a.capacity() == 0 && !a.isEmpty()))
            return false;
    }
    return true;
}

// As sameMembers(memory.rowOrder, links), with the remembered list's addresses counted once for
// every build that asks. `byAddress` tells whether the addresses settled it.
bool sameAsRemembered(OrderMemory& memory, const QStringList& links, bool& byAddress) {
    if (memory.rowOrder->size() != links.size()) return false;
    if (!memory.rowAddresses) memory.rowAddresses.emplace(*memory.rowOrder);
    // A reorder of one list's own texts, the common case, is settled by their addresses.
    byAddress = memory.rowAddresses->sameTexts(links);
    return byAddress || sameCounts(*memory.rowOrder, links);
}

}  // namespace

AddressCounts::AddressCounts(const QStringList& texts) : total_(texts.size()) {
    std::size_t want = 16;
    while (want < 2 * static_cast<std::size_t>(texts.size())) want <<= 1;
    keys_.assign(want, nullptr);
    sizes_.assign(want, 0);
    counts_.assign(want, 0);
    mask_ = want - 1;
    for (const QString& s : texts) {
        // A text over memory it does not own: that memory may be freed and hold another text.
        if (s.capacity() == 0 && !s.isEmpty()) usable_ = false;
        std::size_t at = slotOf(s.constData());
        while (keys_[at] && (keys_[at] != s.constData() || sizes_[at] != s.size())) at = (at + 1) & mask_;
        keys_[at] = s.constData();
        sizes_[at] = s.size();
        ++counts_[at];
    }
}

std::size_t AddressCounts::slotOf(const QChar* at) const {
    return static_cast<std::size_t>((reinterpret_cast<quintptr>(at) * 0x9E3779B97F4A7C15ull) >> 29) & mask_;
}

bool AddressCounts::sameTexts(const QStringList& texts) const {
    if (!usable_ || texts.size() != total_) return false;
    left_ = counts_;
    for (const QString& s : texts) {
        if (s.capacity() == 0 && !s.isEmpty()) return false;
        std::size_t at = slotOf(s.constData());
        while (keys_[at] && (keys_[at] != s.constData() || sizes_[at] != s.size())) at = (at + 1) & mask_;
        if (!keys_[at] || left_[at]-- == 0) return false;
    }
    return true;  // as many texts as counted, none over its count: each met exactly
}

bool sameMembers(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    return AddressCounts(a).sameTexts(b) || sameCounts(a, b);
}

QStringList linksOf(const std::vector<PingedConfig>& rows) {
    QStringList links;
    links.reserve(static_cast<qsizetype>(rows.size()));
    for (const PingedConfig& row : rows) links.append(row.entry.uri);
    return links;
}

HeldRows heldOrder(OrderMemory& memory, std::vector<PingedConfig> rows, bool holding) {
    QStringList links = linksOf(rows);
    // The very texts in the very order: nothing moved, and what was counted still holds.
    if (memory.rowOrder && sameTextsInOrder(*memory.rowOrder, links)) {
        memory.rowOrder = std::move(links);
        return {std::move(rows), false};
    }
    bool byAddress = false;
    if (memory.rowOrder && *memory.rowOrder != links && sameAsRemembered(memory, links, byAddress)) {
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
    // The same texts in another order count the same; other texts are counted when next asked.
    if (!byAddress) memory.rowAddresses.reset();
    memory.rowOrder = std::move(links);
    return {std::move(rows), false};
}

namespace {

// Whether two lists hold the same numbers, each as often. Numbers of one memo are mostly close
// together: counted then in an array by number, else in a flat table (open addressing, never
// more than half full).
bool sameIds(const std::vector<quint32>& a, const std::vector<LinkedRow>& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    const auto [low, high] = std::minmax_element(a.begin(), a.end());
    const std::size_t span = std::size_t(*high - *low) + 1;
    if (span <= 4 * a.size() + 64) {
        std::vector<quint32> counts(span, 0);
        for (const quint32 id : a) ++counts[id - *low];
        for (const LinkedRow& r : b) {
            const quint32 id = r.link.id;
            if (id < *low || id > *high || counts[id - *low]-- == 0) return false;
        }
        return true;  // as many as counted, none over its count: each met exactly
    }
    std::size_t want = 16;
    while (want < 2 * a.size()) want <<= 1;
    std::vector<quint64> slots(want, 0);  // the number above, its count below
    const std::size_t mask = want - 1;
    const auto slotOf = [&](quint32 id) {
        std::size_t at = static_cast<std::size_t>((quint64(id) * 0x9E3779B97F4A7C15ull) >> 29) & mask;
        // Numbers start at 1, so an empty slot (0) is never one of them.
        while (slots[at] && quint32(slots[at] >> 32) != id) at = (at + 1) & mask;
        return at;
    };
    for (const quint32 id : a) {
        quint64& s = slots[slotOf(id)];
        s = (quint64(id) << 32) | (quint32(s) + 1);
    }
    for (const LinkedRow& r : b) {
        quint64& s = slots[slotOf(r.link.id)];
        if (quint32(s) == 0) return false;
        --s;
    }
    return true;
}

}  // namespace

HeldLinkedRows heldOrder(OrderMemory& memory, std::vector<LinkedRow> rows, bool holding) {
    const auto sameOrder = [&] {
        const std::vector<quint32>& shown = *memory.rowIds;
        if (shown.size() != rows.size()) return false;
        for (size_t i = 0; i < rows.size(); ++i)
            if (shown[i] != rows[i].link.id) return false;
        return true;
    };
    if (memory.rowIds && sameOrder()) return {std::move(rows), false};
    if (memory.rowIds && sameIds(*memory.rowIds, rows)) {
        if (holding) {
            // For each link shown last time, the first row with it not yet taken.
            QHash<quint32, QList<size_t>> byLink;
            byLink.reserve(static_cast<qsizetype>(rows.size()));
            for (size_t i = rows.size(); i-- > 0;) byLink[rows[i].link.id].append(i);
            std::vector<LinkedRow> kept;
            kept.reserve(rows.size());
            for (const quint32 id : *memory.rowIds) kept.push_back(rows[byLink[id].takeLast()]);
            return {std::move(kept), true};
        }
        ++memory.epoch;
    }
    if (!memory.rowIds) memory.rowIds.emplace();
    memory.rowIds->resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) (*memory.rowIds)[i] = rows[i].link.id;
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
