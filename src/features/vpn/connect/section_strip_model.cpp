#include "features/vpn/connect/section_strip_model.h"

#include "features/vpn/blocks/config_type_label.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

namespace harlix {

namespace {

constexpr size_t kKinds = 9;

// The usual combination of hashes, on a link's hash already taken.
size_t combined(size_t seed, size_t hash) { return seed ^ (hash + 0x9e3779b9 + (seed << 6) + (seed >> 2)); }

}  // namespace

std::optional<PillGlyphs> SectionStripModel::glyphsOf(const std::vector<const QString*>& links) {
    // Every label with its count, in the order first met: a group holds a few labels, so each is
    // looked up as a kind once rather than once per link.
    std::vector<std::pair<QString, int>> seen;
    for (const QString* link : links) {
        const QString label = configTypeLabel(*link);
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == label; });
        if (it == seen.end())
            seen.emplace_back(label, 1);
        else
            ++it->second;
    }
    // Per kind: its count and its labels with their counts in the order first met.
    std::array<int, kKinds> counts{};
    std::array<std::vector<std::pair<QString, int>>, kKinds> labels;
    for (const auto& [label, n] : seen) {
        std::optional<ProtoGlyphKind> kind = protoGlyphForLabel(label);
        if (!kind) continue;
        if (*kind == ProtoGlyphKind::amneziaKey) kind = ProtoGlyphKind::key;
        const size_t k = size_t(*kind);
        counts[k] += n;
        labels[k].emplace_back(label, n);
    }
    std::array<size_t, kKinds> order{};
    for (size_t i = 0; i < kKinds; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
    PillGlyphs out;
    for (size_t i = 0; i < 2 && counts[order[i]] > 0; ++i) {
        auto met = labels[order[i]];
        std::stable_sort(met.begin(), met.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        // A key kind made mostly of AmneziaWG links draws the AmneziaWG key.
        out.kinds.push_back(*protoGlyphForLabel(met.front().first));
    }
    if (out.kinds.empty()) return std::nullopt;
    const double n = double(out.kinds.size());
    out.width = n * 12 + (n - 1) * 2;
    return out;
}

std::optional<PillGlyphs> SectionStripModel::pillGlyphs(const ConfigGroup& group, const InfoOf& infoOf) {
    if (group.kind != GroupKind::customSub) return std::nullopt;
    // Whether a link is an information entry depends on its text alone, so the same links in
    // the same order need no such test: the whole list's hash settles most builds at once.
    // Each link is hashed once, for both hashes.
    std::vector<size_t> hashes;
    hashes.reserve(group.configs.size());
    size_t all = 0;
    for (const PingedConfig& r : group.configs) all = combined(all, hashes.emplace_back(qHash(r.entry.uri)));
    const auto it = cache_.find(group.id);
    if (it != cache_.end() && it->all == all) return it->record;
    std::vector<const QString*> links;
    links.reserve(group.configs.size());
    size_t hash = 0;
    for (size_t i = 0; i < group.configs.size(); ++i) {
        const QString& uri = group.configs[i].entry.uri;
        if (infoOf ? infoOf(group.id, uri) : group.configs[i].isInfo()) continue;
        links.push_back(&uri);
        hash = combined(hash, hashes[i]);
    }
    if (it != cache_.end() && it->servers == hash) {
        it->all = all;
        return it->record;
    }
    std::optional<PillGlyphs> record = glyphsOf(links);
    ++computed_;
    if (cache_.size() > kCacheLimit) cache_.clear();
    cache_.insert(group.id, Memo{all, hash, record});
    return record;
}

SectionStrip SectionStripModel::build(const SectionStripInputs& in, const std::vector<ConfigGroup>& subGroups,
                                      const Strings& texts, const InfoOf& infoOf) {
    SectionStrip out;
    const bool onlyImported = in.pageIds == QStringList{QStringLiteral("imported")};
    if (in.pagerTabs >= 0 && in.pagerTabs == in.pageIds.size() && !onlyImported) {
        out.key = QStringLiteral("subs");
        for (const QString& id : in.pageIds) {
            if (id == QLatin1String("free")) {
                out.labels.append(texts.t("freeConfigGroupName"));
                out.leads.emplace_back();
            } else if (id == QLatin1String("imported")) {
                out.labels.append(texts.t("navConfigs"));
                out.leads.emplace_back();
            } else {
                const auto g = std::find_if(subGroups.begin(), subGroups.end(),
                                            [&](const ConfigGroup& c) { return c.id == id; });
                out.labels.append(g == subGroups.end() ? QString() : g->name);
                out.leads.push_back(g == subGroups.end() ? std::nullopt : pillGlyphs(*g, infoOf));
            }
        }
        return out;
    }
    if (!in.restored)
        out.key = QStringLiteral("none");
    else if (onlyImported)
        out.key = QStringLiteral("add-only");
    else if (!subGroups.empty())
        out.key = QStringLiteral("none");
    else if (!in.anyImported)
        out.key = QStringLiteral("add-empty");
    else
        out.key = QStringLiteral("none");
    return out;
}

}  // namespace harlix
