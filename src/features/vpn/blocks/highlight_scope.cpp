/*
 * Drives the fill between rows: claims from anchors start or retarget a slide, and an animation
 * ticker feeds it elapsed time. Claims, releases and ticks all end in refresh, which caches the
 * box to paint and signals the bindings and the anchors. The ticker is needed only during a slide,
 * so each of these paths also stops it once nothing slides.
 */
#include "features/vpn/blocks/highlight_scope.h"

#include <chrono>

#include "design/motion.h"
#include "features/vpn/blocks/highlight_anchor.h"

namespace harlix {

HighlightScope::HighlightScope(QQuickItem* parent)
    : QQuickItem(parent), claims_([this](HighlightClaims::Anchor a) { return rectOf(a); }) {
    claims_._noMotion = Motion::d(std::chrono::milliseconds(280)).count() == 0;
}

HighlightScope::~HighlightScope() {
    if (ticker_) ticker_->stop();
    // Unparenting the anchors comes later, from the item's own destructor, when this is no
    // scope any more.
    Q_EMIT leaving();
}

std::optional<QRectF> HighlightScope::rectOf(HighlightClaims::Anchor a) const {
    // The pointer went in as a HighlightAnchor*, so casting back to that exact type is valid; a
    // cast to a base would not be.
    const auto* anchor = static_cast<const HighlightAnchor*>(a);
    if (!anchor || !window() || !anchor->window() || !anchor->laidOut()) return std::nullopt;
    return anchor->mapRectToItem(this, QRectF(0, 0, anchor->width(), anchor->height()));
}

void HighlightScope::claim(HighlightAnchor* anchor) {
    // Read again at each claim, so a changed result from Motion applies to the next selection.
    claims_._noMotion = Motion::d(std::chrono::milliseconds(280)).count() == 0;
    const bool wasSliding = claims_.sliding();
    const HighlightClaims::Anchor before = claims_._current;
    claims_.claim(anchor);
    // A new slide or a new target must count its time from zero; a repeated claim by the current
    // row leaves the running ticker alone.
    if (claims_.sliding() && (!wasSliding || before != claims_._current)) {
        if (!ticker_) ticker_ = new HighlightTicker([this](double e) { _tick(e); }, this);
        // start() does nothing on a running animation, so it has to be stopped to begin again at
        // zero.
        ticker_->stop();
        ticker_->start();
    } else if (!claims_.sliding() && ticker_) {
        ticker_->stop();
    }
    refresh();
}

void HighlightScope::release(HighlightAnchor* anchor) {
    claims_.release(anchor);
    if (!claims_.sliding() && ticker_) ticker_->stop();
    refresh();
}

void HighlightScope::_tick(double elapsed) {
    if (!claims_._tick(elapsed)) ticker_->stop();
    refresh();
}

void HighlightScope::refresh() {
    const bool wasSliding = sliding();
    const std::optional<QRectF> before = fillRect_;
    fillRect_ = claims_.paintRect();
    if (before != fillRect_ || wasSliding != claims_.sliding() || !fillRect_) Q_EMIT slideChanged();
    Q_EMIT fillsChanged();
}

void HighlightScope::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    // Without a window rectOf has no boxes to give, so the slide ends here instead of ticking on.
    if (change == ItemSceneChange && !data.window && claims_.sliding()) {
        if (ticker_) ticker_->stop();
        claims_._stop();
        refresh();
    }
}

}  // namespace harlix
