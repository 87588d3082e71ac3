#pragma once

#include <QRectF>

#include <functional>
#include <optional>

namespace harlix {

// The selection fill of a group: the selected row (the current anchor) claims it, the row that
// lost it releases it, and the fill slides on a critically damped spring from where it was seen
// to the new row. Anchors are opaque identities; `rectOf` gives an anchor's box in the scope's
// coordinates, absent while the anchor or the scope is not laid out in a window.
class HighlightClaims {
public:
    using Anchor = const void*;
    using RectOf = std::function<std::optional<QRectF>(Anchor)>;

    explicit HighlightClaims(RectOf rectOf) : rectOf_(std::move(rectOf)) {}

    void claim(Anchor anchor);
    void release(Anchor anchor);
    void _stop();
    // `elapsed` in seconds since the slide began; false once the spring came to rest (stopped).
    bool _tick(double elapsed);
    // The fill drawn by the scope while sliding (stored as the place it is seen at); absent when
    // the anchors draw their own.
    std::optional<QRectF> paintRect();

    bool sliding() const { return sliding_; }
    // Whether an anchor draws its own fill: it is the current one and nothing slides.
    bool anchorFills(Anchor anchor) const { return anchor && anchor == _current && !sliding_; }

    bool _noMotion = false;
    Anchor _current = nullptr;
    Anchor _previous = nullptr;
    std::optional<QRectF> _from;
    std::optional<QRectF> _shown;
    double _elapsed = 0.0;

private:
    RectOf rectOf_;
    bool sliding_ = false;  // the ticker runs
};

}  // namespace harlix
