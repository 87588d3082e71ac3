/*
 * Tracks which page the pager is on while the list of ids changes, and tells the view where to go.
 * sync() takes in a new list and may name a page to animate to, but the index moves there only
 * when the view reports back through settled(). land() gives its one starting jump only if neither
 * settled() nor a sync that replaced the pages with a target in hand came first.
 */
#include "features/vpn/connect/sub_pager.h"

#include <algorithm>

namespace harlix {

SubPagerSync SubPager::sync(const QStringList& ids, bool cacheLoaded) {
    SubPagerSync out;
    // Ids present at the first loaded build are not new; later ones are, "imported" never.
    std::optional<QString> target;
    // Must run before the ids are added to `seen_`. Only the first new id becomes the target, and
    // one that goes away and returns is not new again.
    if (seeded_) {
        for (const QString& id : ids) {
            if (id != QLatin1String("imported") && !seen_.contains(id)) {
                target = id;
                break;
            }
        }
    }
    for (const QString& id : ids) seen_.insert(id);
    // Set after the check above, so the first loaded list announces nothing: "free" before
    // loading, then "free" and "a" once loaded, does not move to "a".
    if (cacheLoaded && !ids.isEmpty()) seeded_ = true;
    // A requested page wins over a new one, and the request waits through later syncs until its id
    // appears.
    if (pending_ && ids.contains(*pending_)) {
        target = pending_;
        pending_.reset();
    }
    if (ids != ids_ || !exists_) {
        // Read while `ids_` still holds the old list. On b of a b c, a new list b c keeps b at
        // index 0; a new list a c has no b, so index 1 stays and shows c.
        const std::optional<QString> was = current();
        int keep = was && ids.contains(*was) ? int(ids.indexOf(*was)) : index_;
        keep = ids.isEmpty() ? 0 : std::clamp(keep, 0, int(ids.size()) - 1);
        for (const QString& id : ids_) {
            if (!ids.contains(id)) out.retiredKeys.append(QStringLiteral("sub:") + id);
        }
        ids_ = ids;
        exists_ = !ids.isEmpty();
        index_ = keep;
        value_ = keep;
        out.replaced = true;
        if (exists_ && target) landed_ = true;
    }
    if (exists_ && target) {
        const int to = int(ids_.indexOf(*target));
        if (to != index_) out.animateTo = to;
    }
    return out;
}

std::optional<int> SubPager::land(const std::optional<QString>& selectionGroup, const QString& lastSubPageId,
                                  bool restored, bool cacheLoaded) {
    if (landed_ || !exists_ || !restored || !cacheLoaded) return std::nullopt;
    // Used up even when neither page exists, so a page that turns up later causes no late jump.
    landed_ = true;
    for (const QString& candidate : {selectionGroup.value_or(QString()), lastSubPageId}) {
        if (candidate.isEmpty() || !ids_.contains(candidate)) continue;
        const int to = int(ids_.indexOf(candidate));
        // The selection's page being shown already ends the search; the last visited page is not
        // tried.
        if (to == index_) return std::nullopt;
        return to;
    }
    return std::nullopt;
}

std::optional<QString> SubPager::settled(int index) {
    if (!exists_ || index < 0 || index >= ids_.size()) return std::nullopt;
    index_ = index;
    value_ = index;
    landed_ = true;
    return ids_[index];
}

std::optional<QString> SubPager::current() const {
    if (!exists_ || index_ < 0 || index_ >= ids_.size()) return std::nullopt;
    return ids_[index_];
}

QString SubPager::activeKey() const {
    const std::optional<QString> id = current();
    return id ? QStringLiteral("sub:") + *id : QStringLiteral("subs");
}

}  // namespace harlix
