#include "features/vpn/connect/protocol_sections.h"

#include <algorithm>

namespace harlix {

QString sectionKey(const QString& groupId, const QString& label) {
    return groupId + QStringLiteral("#p_") + label;
}

std::optional<int> bestPing(const std::vector<PingedConfig>& rows) {
    std::optional<int> best;
    for (const PingedConfig& row : rows)
        if (row.ping && (!best || *row.ping < *best)) best = row.ping;
    return best;
}

std::vector<ProtocolSection> protocolSections(std::vector<PingedConfig> rows, const QString& otherLabel,
                                              RowLinkFacts* facts) {
    std::vector<ProtocolSection> buckets;
    // Each row's bucket first, then the rows moved into buckets of their final size: growing
    // them row by row moved every row again a few times.
    std::vector<unsigned> bucketOf(rows.size());
    std::vector<size_t> sizes;
    size_t last = 0;
    ProtocolLabel worked;
    for (size_t r = 0; r < rows.size(); ++r) {
        // The memo's label read in place (until its next question), not copied per row.
        const ProtocolLabel* found = nullptr;
        if (facts) {
            found = &facts->of(rows[r].entry.uri).protocol;
        } else {
            worked = protocolOf(rows[r].entry.uri);
            found = &worked;
        }
        const QString& label = found->label.isEmpty() ? otherLabel : found->label;
        // A handful of protocols, their labels mostly the very same texts: a look along them,
        // from the last row's, finds the bucket without hashing the label.
        const auto same = [&](size_t i) {
            const QString& l = buckets[i].label;
            return l.size() == label.size() && (l.constData() == label.constData() || l == label);
        };
        size_t at = last < buckets.size() && same(last) ? last : buckets.size();
        for (size_t i = 0; at == buckets.size() && i < buckets.size(); ++i)
            if (same(i)) at = i;
        if (at == buckets.size()) {
            buckets.push_back({{}, label, found->order});
            sizes.push_back(0);
        }
        bucketOf[r] = unsigned(at);
        ++sizes[at];
        last = at;
    }
    for (size_t i = 0; i < buckets.size(); ++i) buckets[i].configs.reserve(sizes[i]);
    for (size_t r = 0; r < rows.size(); ++r) buckets[bucketOf[r]].configs.push_back(std::move(rows[r]));
    struct Keyed {
        ProtocolSection section;
        std::optional<int> best;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(buckets.size());
    for (ProtocolSection& s : buckets) {
        const std::optional<int> best = bestPing(s.configs);
        keyed.push_back({std::move(s), best});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.best.has_value() != b.best.has_value()) return a.best.has_value();
        if (a.best && *a.best != *b.best) return *a.best < *b.best;
        const bool aOther = a.section.order == 99;
        const bool bOther = b.section.order == 99;
        if (aOther != bOther) return bOther;
        return a.section.label < b.section.label;
    });
    std::vector<ProtocolSection> out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) out.push_back(std::move(k.section));
    return out;
}

namespace {

bool sameLabels(const QStringList& previous, const QStringList& labels) {
    if (previous.size() != labels.size()) return false;
    return std::all_of(labels.begin(), labels.end(), [&](const QString& l) { return previous.contains(l); });
}

}  // namespace

StableSections stableProtocolSections(OrderMemory& memory, std::vector<PingedConfig> rows, bool holding,
                                      const QString& otherLabel, RowLinkFacts* facts) {
    const bool measuring =
        std::any_of(rows.begin(), rows.end(), [](const PingedConfig& r) { return r.pinging; });
    std::vector<ProtocolSection> sections = protocolSections(std::move(rows), otherLabel, facts);
    QStringList labels;
    for (const ProtocolSection& s : sections) labels.append(s.label);
    const bool userHolds = !measuring && holding;
    const std::optional<QStringList>& previous = memory.sectionOrder;
    if ((measuring || userHolds) && previous && sameLabels(*previous, labels)) {
        const bool held = userHolds && *previous != labels;
        std::stable_sort(sections.begin(), sections.end(),
                         [&](const ProtocolSection& a, const ProtocolSection& b) {
                             return previous->indexOf(a.label) < previous->indexOf(b.label);
                         });
        return {std::move(sections), held};
    }
    if (!measuring) {
        if (previous && *previous != labels && sameLabels(*previous, labels)) ++memory.epoch;
        memory.sectionOrder = std::move(labels);
    }
    return {std::move(sections), false};
}

}  // namespace harlix
