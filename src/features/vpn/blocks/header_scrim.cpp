/*
 * Paints a masked copy of the window's background over the item's area. HeaderScrimStops::of
 * decides from the height and progress whether anything is drawn and with which mask; the implicit
 * height, drawing() and paint each ask it, so they agree. Cover height and progress can change the
 * size and go through update_, while the dark and simple flags only ask for a repaint.
 */
#include "features/vpn/blocks/header_scrim.h"

#include <QEasingCurve>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "design/surfaces.h"

namespace harlix {

double HeaderScrimStops::easeOut(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

std::optional<HeaderScrimStops> HeaderScrimStops::of(double height, double progress) {
    // NaN would pass the comparison with 0.01 below and reach the stops.
    if (!std::isfinite(height) || !std::isfinite(progress)) return std::nullopt;
    const double t = easeOut(std::clamp(progress, 0.0, 1.0));
    if (t <= 0.01 || height <= 0) return std::nullopt;
    HeaderScrimStops s;
    s.cover = t;
    s.total = height + kFade;
    // A height of 74 gives a total of 100 and stops at 0, 0.74 and 1: even cover down to 74, then
    // the fade.
    s.stops = {{0, t}, {std::clamp(height / s.total, 0.0, 1.0), t}, {1, 0}};
    return s;
}

HeaderScrim::HeaderScrim(QQuickItem* parent)
    : QQuickPaintedItem(parent), background_(std::make_unique<AuroraBackgroundItem>()) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
    setClip(true);
}

// Defined here, where AuroraBackgroundItem is a complete type, as the unique_ptr needs in order to
// delete it.
HeaderScrim::~HeaderScrim() = default;

void HeaderScrim::update_() {
    const std::optional<HeaderScrimStops> s = HeaderScrimStops::of(coverHeight_, progress_);
    // With nothing to draw the item asks for no height at all.
    setImplicitHeight(s ? s->total : 0);
    update();
}

void HeaderScrim::setCoverHeight(qreal h) {
    if (h == coverHeight_) return;
    coverHeight_ = h;
    update_();
    Q_EMIT changed();
}

void HeaderScrim::setProgress(qreal p) {
    if (p == progress_) return;
    progress_ = p;
    update_();
    Q_EMIT changed();
}

void HeaderScrim::setDark(bool on) {
    if (on == dark_) return;
    dark_ = on;
    update();
    Q_EMIT changed();
}

void HeaderScrim::setSimple(bool on) {
    if (on == simple_) return;
    simple_ = on;
    update();
    Q_EMIT changed();
}

void HeaderScrim::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemSceneChange) {
        // Drops the old window's connections first, so its resizes no longer repaint a scrim that
        // has left it.
        disconnect(windowWidth_);
        disconnect(windowHeight_);
        if (data.window) {
            windowWidth_ = connect(data.window, &QWindow::widthChanged, this, [this] { update(); });
            windowHeight_ = connect(data.window, &QWindow::heightChanged, this, [this] { update(); });
        }
    }
    QQuickPaintedItem::itemChange(change, data);
}

void HeaderScrim::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    update();  // a move changes where the window's background falls
}

void HeaderScrim::paint(QPainter* painter) {
    const std::optional<HeaderScrimStops> s = HeaderScrimStops::of(coverHeight_, progress_);
    if (!s || width() <= 0 || height() <= 0) return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The layer is in device pixels: 100 by 50 at a ratio of 1.5 makes 150 by 75. It is separate
    // because the mask would otherwise also cut what the target painter already holds.
    QImage layer(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // This painter ends with the block, before the layer is drawn.
        QPainter p(&layer);
        // The copy is the window's background: laid out at the window's size, at its origin.
        const QSizeF windowSize = window() ? QSizeF(window()->size()) : size();
        const QPointF origin = mapToScene(QPointF(0, 0));
        background_->setDark(dark_);
        background_->setSimple(simple_);
        background_->setSize(windowSize);
        // For an item at 40 down the scene the background moves up by 40, so the item's top edge
        // shows what the window has there.
        p.translate(-origin);
        background_->paint(&p);
        // The mask is laid out from the item's own top, so the shift has to be gone before it is
        // filled.
        p.resetTransform();
        // Destination-in keeps the copy where the mask is white, in proportion to its alpha.
        QLinearGradient mask(QPointF(0, 0), QPointF(0, s->total));
        for (const HeaderScrimStops::Stop& stop : s->stops)
            mask.setColorAt(stop.at, QColor::fromRgbF(1, 1, 1, stop.alpha));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // In an item taller than the total the gradient goes on with its last stop, so the area
        // below stays transparent.
        p.fillRect(QRectF(0, 0, width(), height()), mask);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), layer);
}

}  // namespace harlix
