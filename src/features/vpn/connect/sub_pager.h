#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// What one sync of the pages asks of the views.
struct SubPagerSync {
    bool replaced = false;         // a new pager (the view re-creates its pages)
    std::optional<int> animateTo;  // after the frame, 280 ms
    QStringList retiredKeys;       // "sub:" + ids gone; their scrolls go 2 s later
};

// The portrait pager's pages: one per sub-page id, kept on the page the user is on when the ids
// change, moving to a newly added subscription or a requested page, and landing once at start on
// the selection's page or the last visited one.
class SubPager {
public:
    SubPagerSync sync(const QStringList& ids, bool cacheLoaded);
    // A page to move to as soon as it exists, new or not.
    void request(const QString& id) { pending_ = id; }
    // Once, when a pager exists, the selection is restored and the cache loaded: the index to
    // jump to without animation, if any.
    std::optional<int> land(const std::optional<QString>& selectionGroup, const QString& lastSubPageId,
                            bool restored, bool cacheLoaded);
    // The pager settled on a page (a swipe, a tap or an animation's end); the id to store.
    std::optional<QString> settled(int index);
    // The continuous position while pages move.
    void setValue(double v) { value_ = v; }

    bool exists() const { return exists_; }
    const QStringList& ids() const { return ids_; }
    int index() const { return index_; }
    double value() const { return value_; }
    bool landed() const { return landed_; }
    std::optional<QString> current() const;
    // "sub:" + the current id, or "subs" without pages.
    QString activeKey() const;

private:
    QStringList ids_;
    bool exists_ = false;
    int index_ = 0;
    double value_ = 0;
    QSet<QString> seen_;
    bool seeded_ = false;
    std::optional<QString> pending_;
    bool landed_ = false;
};

}  // namespace harlix
