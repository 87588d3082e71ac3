#pragma once

#include "core/l10n/strings.h"
#include "design/glyphs/proto_glyph_kind.h"
#include "features/configs/config_group.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace harlix {

// A subscription pill's leading glyphs: one or two kinds, 12 px each, 2 apart.
struct PillGlyphs {
    std::vector<ProtoGlyphKind> kinds;
    double width = 0;
    bool operator==(const PillGlyphs&) const = default;
};

// What the section strip shows: its state key ("subs", "none", "add-only", "add-empty") and, for
// "subs", one label and one lead per page.
struct SectionStrip {
    QString key;
    QStringList labels;
    std::vector<std::optional<PillGlyphs>> leads;
};

struct SectionStripInputs {
    QStringList pageIds;    // "free", group ids, "imported"
    int pagerTabs = -1;     // the pager's page count; -1 without a pager
    bool restored = false;  // the stores have restored
    bool anyImported = false;
};

// Whether a group's link is an information entry; the screen answers from the memo its rows
// already filled, since a parse per link is most of a first build's time.
using InfoOf = std::function<bool(const QString& groupId, const QString& link)>;

// The section strip over the screen's pages, with the glyphs of each subscription's pill
// memoised per group by the hash of its links.
class SectionStripModel {
public:
    static constexpr int kCacheLimit = 64;

    // Without `infoOf`, each link is asked of the parser.
    SectionStrip build(const SectionStripInputs& in, const std::vector<ConfigGroup>& subGroups,
                       const Strings& texts, const InfoOf& infoOf = {});
    std::optional<PillGlyphs> pillGlyphs(const ConfigGroup& group, const InfoOf& infoOf = {});

    // Glyph records computed (not taken from the memo) so far.
    int computed() const { return computed_; }
    int cached() const { return int(cache_.size()); }

    // The links stay the group's: no copies of them.
    static std::optional<PillGlyphs> glyphsOf(const std::vector<const QString*>& links);

private:
    struct Memo {
        size_t all = 0;      // every link, information entries too
        size_t servers = 0;  // the links that are not information entries
        std::optional<PillGlyphs> record;
    };
    QHash<QString, Memo> cache_;
    int computed_ = 0;
};

}  // namespace harlix
