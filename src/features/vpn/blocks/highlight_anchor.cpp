/*
 * Keeps an active row registered with its nearest enclosing scope and works out whether the row
 * paints its own fill. Completion and a later change of parent both lead to the same scope lookup,
 * which moves the claim from the old scope to the new one. The scope's signals then update the
 * fill state, so a claim by one row also reaches its siblings. A row's position counts only after
 * a frame in its current window, when an active row claims again.
 */
#include "features/vpn/blocks/highlight_anchor.h"

#include <QQuickWindow>

#include "features/vpn/blocks/highlight_scope.h"

namespace harlix {

HighlightAnchor::HighlightAnchor(QQuickItem* parent) : QQuickItem(parent) {}

HighlightAnchor::~HighlightAnchor() {
    if (scope_) {
        disconnect(scope_, nullptr, this, nullptr);
        scope_->release(this);
    }
}

void HighlightAnchor::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    _sync();
    refreshFills();
    Q_EMIT activeChanged();
}

void HighlightAnchor::_sync() {
    if (!scope_) return;
    if (active_)
        scope_->claim(this);
    else
        scope_->release(this);
}

void HighlightAnchor::refreshFills() {
    // Without a scope nothing can slide, so an active row then fills itself at once.
    const bool now = active_ && (!scope_ || !scope_->sliding());
    if (now == fills_) return;
    fills_ = now;
    Q_EMIT fillsChanged();
}

// The nearest enclosing scope holds the group's fill; a move to another one hands it over.
void HighlightAnchor::attach() {
    HighlightScope* found = nullptr;
    for (QQuickItem* p = parentItem(); p && !found; p = p->parentItem())
        found = qobject_cast<HighlightScope*>(p);
    if (found == scope_) return;
    if (scope_) {
        // Disconnected first, because release makes the scope emit fillsChanged, which would run
        // refreshFills against the scope being left.
        disconnect(scope_, nullptr, this, nullptr);
        scope_->release(this);
    }
    scope_ = found;
    if (scope_) {
        connect(scope_, &HighlightScope::fillsChanged, this, &HighlightAnchor::refreshFills);
        connect(scope_, &HighlightScope::leaving, this, [this] {
            // The scope is already in its destructor here, so it is only forgotten, with no
            // release call.
            disconnect(scope_, nullptr, this, nullptr);
            scope_ = nullptr;
        });
        if (active_) scope_->claim(this);
    }
    refreshFills();
}

void HighlightAnchor::componentComplete() {
    QQuickItem::componentComplete();
    attach();
}

void HighlightAnchor::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged && isComponentComplete()) attach();
    if (change == ItemSceneChange) {
        // Until this is true again the scope's rectOf yields no box, so no slide starts from a
        // position held in the former window.
        laidOut_ = false;
        if (QQuickWindow* w = data.window) {
            // The first claim waits for a place to slide from: the anchor's first layout.
            connect(
                w, &QQuickWindow::afterAnimating, this,
                [this] {
                    laidOut_ = true;
                    if (active_ && scope_) scope_->claim(this);
                },
                Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        } else if (scope_) {
            scope_->release(this);
        }
    }
}

}  // namespace harlix
