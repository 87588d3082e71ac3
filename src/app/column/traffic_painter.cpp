/*
 * Draws the column's traffic chart, as a free function over any QPainter and as a Quick item
 * around it. The item takes a list when the column publishes one, smooths it once and keeps the
 * result, so a repaint only computes the geometry and draws. New samples and changed colours both
 * end in update(), which schedules the paint.
 */
#include "app/column/traffic_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/column/control_column_state.h"
#include "design/tolmar_tokens.h"

namespace harlix {

TrafficColors trafficColorsNow() {
    return {TolmarTokens::successTone(), TolmarTokens::swatchColors(TolmarTokens::activeAccent).second,
            TolmarTokens::hairline()};
}

namespace {

// A flat tangent at every sample: both control points sit halfway across at each end's height.
QPainterPath curveThrough(const std::vector<QPointF>& points) {
    // Needs at least one point, since front() of an empty vector is undefined. The caller checks
    // g.down, and g.up always has the same length.
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double xm = (points[i - 1].x() + points[i].x()) / 2;
        // The control points share the heights of the two ends, so a segment never swings above or
        // below its samples.
        path.cubicTo(QPointF(xm, points[i - 1].y()), QPointF(xm, points[i].y()), points[i]);
    }
    return path;
}

}  // namespace

void paintTrafficChart(QPainter& painter, QSizeF size, const TrafficSeries& smoothed,
                       const TrafficColors& colors) {
    const double w = size.width();
    const double h = size.height();
    const TrafficChartGeometry g = trafficChartGeometry(smoothed, w, h);
    if (!g.paints) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colors.baseline, 1));
    painter.drawLine(QPointF(0, *g.baselineY), QPointF(w, *g.baselineY));
    if (!g.down.empty()) {
        const QPainterPath down = curveThrough(g.down);
        QPainterPath area = down;
        // The newest sample sits at x = w, so this edge drops straight down; the next one runs
        // back along the bottom to below the oldest sample.
        area.lineTo(w, h);
        area.lineTo(g.down.front().x(), h);
        area.closeSubpath();
        // The gradient spans the box and not the curve, so low traffic gets a fainter fill than a
        // peak.
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, withAlpha(colors.down, 0.30));
        fill.setColorAt(1, withAlpha(colors.down, 0.0));
        painter.fillPath(area, fill);
        QPen line(colors.down, 1.8);
        line.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(down, line);
        QPen upLine(withAlpha(colors.up, 0.9), 1.4);
        upLine.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(curveThrough(g.up), upLine);
    }
    painter.restore();
}

TrafficPainter::TrafficPainter(QQuickItem* parent) : QQuickPaintedItem(parent), colors_(trafficColorsNow()) {
    connect(TolmarTokens::instance(), &TolmarTokens::tokensChanged, this, [this] {
        const TrafficColors now = trafficColorsNow();
        // Tokens can change without touching these three colours, and then no repaint is needed.
        if (now == colors_) return;
        colors_ = now;
        update();
    });
}

void TrafficPainter::setColumn(ControlColumnState* column) {
    if (column_ == column) return;
    // Drops every connection from the old column to this item; otherwise its lists would still
    // trigger _take().
    if (column_) disconnect(column_, nullptr, this, nullptr);
    column_ = column;
    if (column_) connect(column_, &ControlColumnState::seriesChanged, this, &TrafficPainter::_take);
    _take();
    Q_EMIT columnChanged();
}

void TrafficPainter::setSamples(std::shared_ptr<const TrafficSeries> samples) {
    // A null list clears the curves, and the baseline is still drawn if the box is large enough.
    smoothed_ = samples ? trafficSmooth(*samples) : TrafficSeries{};
    update();
}

void TrafficPainter::_take() {
    // Every published list repaints: with the window full and the newest sample repeating, a
    // rule over the newest sample alone would keep an old curve on screen.
    setSamples(column_ ? column_->series() : nullptr);
}

void TrafficPainter::paint(QPainter* painter) {
    paintTrafficChart(*painter, size(), smoothed_, colors_);
    ++paints_;
}

}  // namespace harlix
