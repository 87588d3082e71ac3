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

namespace {

std::optional<int> bestPing(const std::vector<LinkedRow>& rows) {
    std::optional<int> best;
    for (const LinkedRow& r : rows)
        if (r.row->ping && (!best || *r.row->ping < *best)) best = r.row->ping;
    return best;
}

std::vector<PingedConfig>& rowsOf(ProtocolSection& s) { return s.configs; }
std::vector<LinkedRow>& rowsOf(LinkedSection& s) { return s.rows; }

// The rows moved into buckets of their final size (growing them row by row moved every row again
// a few times), then the buckets in showing order: a known best latency first, lower first; else
// named protocols before other ones, by label. Labels differ from bucket to bucket, so the order
// the buckets were met in never shows.
template <typename Section, typename Row>
std::vector<Section> sorted(std::vector<Section> buckets, std::vector<Row> rows,
                            const std::vector<unsigned>& bucketOf, const std::vector<size_t>& sizes) {
    for (size_t i = 0; i < buckets.size(); ++i) rowsOf(buckets[i]).reserve(sizes[i]);
    for (size_t r = 0; r < rows.size(); ++r) rowsOf(buckets[bucketOf[r]]).push_back(std::move(rows[r]));
    struct Keyed {
        Section section;
        std::optional<int> best;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(buckets.size());
    for (Section& s : buckets) {
        const std::optional<int> best = bestPing(rowsOf(s));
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
    std::vector<Section> out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) out.push_back(std::move(k.section));
    return out;
}

// Rows bucketed by the protocol numbers their links were given.
std::vector<LinkedSection> linkedSections(std::vector<LinkedRow> rows, const RowLinkFacts& facts,
                                          const QString& otherLabel) {
    std::vector<LinkedSection> buckets;
    std::vector<unsigned> bucketOf(rows.size());
    std::vector<size_t> sizes;
    // Per protocol number its bucket, found on its first row; two protocols shown by one label
    // (one named as the word for other ones) share a bucket, as their rows do by text.
    std::vector<unsigned> bucketOfKind;
    constexpr unsigned kNone = ~0u;
    for (size_t r = 0; r < rows.size(); ++r) {
        const quint16 k = rows[r].link.kind;
        if (k >= bucketOfKind.size()) bucketOfKind.resize(size_t(k) + 1, kNone);
        unsigned& at = bucketOfKind[k];
        if (at == kNone) {
            const ProtocolLabel& p = facts.kind(k);
            const QString& label = p.label.isEmpty() ? otherLabel : p.label;
            at = 0;
            while (at < buckets.size() && buckets[at].label != label) ++at;
            if (at == buckets.size()) {
                buckets.push_back({{}, label, p.order});
                sizes.push_back(0);
            }
        }
        bucketOf[r] = at;
        ++sizes[at];
    }
    return sorted(std::move(buckets), std::move(rows), bucketOf, sizes);
}

}  // namespace

std::vector<ProtocolSection> protocolSections(std::vector<PingedConfig> rows, const QString& otherLabel,
                                              RowLinkFacts* facts) {
    std::vector<ProtocolSection> buckets;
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
    return sorted(std::move(buckets), std::move(rows), bucketOf, sizes);
}

namespace {

bool sameLabels(const QStringList& previous, const QStringList& labels) {
    if (previous.size() != labels.size()) return false;
    return std::all_of(labels.begin(), labels.end(), [&](const QString& l) { return previous.contains(l); });
}

// While a row is measured or the user holds, the order last shown stays as long as the same
// sections are there: they are put back in it. True when the user's hold kept an order that
// has changed.
template <typename Section>
bool settle(OrderMemory& memory, std::vector<Section>& sections, bool measuring, bool holding) {
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(sections.size()));
    for (const Section& s : sections) labels.append(s.label);
    const bool userHolds = !measuring && holding;
    const std::optional<QStringList>& previous = memory.sectionOrder;
    if ((measuring || userHolds) && previous && sameLabels(*previous, labels)) {
        const bool held = userHolds && *previous != labels;
        std::stable_sort(sections.begin(), sections.end(), [&](const Section& a, const Section& b) {
            return previous->indexOf(a.label) < previous->indexOf(b.label);
        });
        return held;
    }
    if (!measuring) {
        if (previous && *previous != labels && sameLabels(*previous, labels)) ++memory.epoch;
        memory.sectionOrder = std::move(labels);
    }
    return false;
}

}  // namespace

StableSections stableProtocolSections(OrderMemory& memory, std::vector<PingedConfig> rows, bool holding,
                                      const QString& otherLabel, RowLinkFacts* facts) {
    const bool measuring =
        std::any_of(rows.begin(), rows.end(), [](const PingedConfig& r) { return r.pinging; });
    StableSections out{protocolSections(std::move(rows), otherLabel, facts)};
    out.held = settle(memory, out.sections, measuring, holding);
    return out;
}

StableLinkedSections stableProtocolSections(OrderMemory& memory, std::vector<LinkedRow> rows,
                                            const RowLinkFacts& facts, bool holding,
                                            const QString& otherLabel) {
    const bool measuring =
        std::any_of(rows.begin(), rows.end(), [](const LinkedRow& r) { return r.row->pinging; });
    StableLinkedSections out{linkedSections(std::move(rows), facts, otherLabel)};
    out.held = settle(memory, out.sections, measuring, holding);
    return out;
}

}  // namespace harlix
