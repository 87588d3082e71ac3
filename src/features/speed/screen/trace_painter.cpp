/*
 * Draws the live rate trace as a download curve followed by an upload curve over a shared
 * baseline, with the peak rate as a label. TracePainter copies the samples from the screen's state
 * whenever they change and asks for a repaint only while visible. Each paint maps that copy to
 * points with traceGeometry() and strokes them with series().
 */
#include "features/speed/screen/trace_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "design/tolmar_tokens.h"
#include "features/speed/screen/speed_views.h"

namespace harlix {

TraceColors traceColorsNow() {
    return {TolmarTokens::accent2(), TolmarTokens::successTone(), TolmarTokens::hairline(),
            TolmarTokens::textFaint()};
}

TraceGeometry traceGeometry(const std::vector<SpeedSample>& samples, int capacity, double w, double h) {
    TraceGeometry g;
    g.baselineY = h - 4;
    // The peak starts at 1, so a trace of zeros lies on the baseline instead of dividing by zero,
    // and rates below 1 are not blown up to full height.
    for (const SpeedSample& s : samples) g.peak = std::max(g.peak, s.mbps);
    if (samples.size() < 2) return g;
    // Leaves headroom above the highest point. In a box 100 high the baseline is at 96, and the
    // peak sample lands at 96 - 90 / 1.15, about 17.7.
    const double top = 1.15 * g.peak;
    // Up to `capacity` samples the step is fixed and the trace grows to the right: 75 slots over a
    // width of 740 give steps of 10. Beyond that the steps shrink so that the newest sample sits
    // at the right edge.
    const double slots = std::max(static_cast<int>(samples.size()), capacity) - 1;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const QPointF p(static_cast<double>(k) * w / slots,
                        g.baselineY - samples[k].mbps / top * (g.baselineY - 6));
        (samples[k].upload ? g.up : g.down).push_back(p);
    }
    g.liveOnUpload = samples.back().upload;
    return g;
}

namespace {

void series(QPainter& p, const std::vector<QPointF>& pts, double baselineY, const QColor& color, bool live) {
    // A series with one point draws nothing, not even its live dot.
    if (pts.size() < 2) return;
    QPainterPath curve(pts.front());
    // Each sample is a control point and each curve piece ends midway to the next sample, which
    // rounds the corners. The curve therefore touches only the first and last samples exactly, and
    // the last needs the closing lineTo.
    for (std::size_t j = 1; j < pts.size(); ++j) curve.quadTo(pts[j - 1], (pts[j - 1] + pts[j]) / 2);
    curve.lineTo(pts.back());
    // The fill is a copy closed along the baseline, so the stroke below does not outline the sides
    // and bottom.
    QPainterPath area = curve;
    area.lineTo(pts.back().x(), baselineY);
    area.lineTo(pts.front().x(), baselineY);
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, baselineY);
    fill.setColorAt(0, withAlpha(color, 0.32));
    fill.setColorAt(1, withAlpha(color, 0));
    p.fillPath(area, fill);
    QPen pen(color, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(curve, pen);
    if (live) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(pts.back(), 3.2, 3.2);
    }
}

}  // namespace

void paintTrace(QPainter& p, QSizeF size, const std::vector<SpeedSample>& samples, int capacity,
                const TraceColors& colors) {
    const double w = size.width();
    const TraceGeometry g = traceGeometry(samples, capacity, w, size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colors.baseline, 1));
    p.drawLine(QPointF(0, g.baselineY), QPointF(w, g.baselineY));
    if (samples.size() >= 2) {
        // Only the series holding the newest sample gets the dot.
        series(p, g.down, g.baselineY, colors.down, !g.liveOnUpload);
        series(p, g.up, g.baselineY, colors.up, g.liveOnUpload);
        QFont font(QStringLiteral("Vazirmatn"));
        font.setPointSizeF(10.5 * 72.0 / 96.0);  // 10.5 logical pixels; a pixel size takes whole ones
        p.setFont(font);
        // A number with its unit, left to right whatever the application's direction.
        p.setLayoutDirection(Qt::LeftToRight);
        p.setPen(colors.label);
        const QString label = speedMbps(g.peak) + QStringLiteral(" Mbps");
        const QFontMetricsF metrics(font);
        // drawText() places the text's baseline, so the ascent puts its top at the upper edge, and
        // subtracting the advance aligns it right.
        p.drawText(QPointF(w - metrics.horizontalAdvance(label), metrics.ascent()), label);
    }
    p.restore();
}

TracePainter::TracePainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Hidden behind another page it keeps its slot and paints nothing; the samples that came
    // meanwhile are drawn once when it shows again.
    connect(this, &QQuickItem::visibleChanged, this, [this] {
        if (isVisible()) update();
    });
}

void TracePainter::setScreen(SpeedScreenState* screen) {
    if (screen_ == screen) return;
    // Without this, the former screen would go on triggering copies from the new one.
    if (screen_) disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    const auto take = [this] {
        // Painting works from this copy, so it does not need the screen object. The copy is taken
        // even while hidden; only the repaint waits.
        samples_ = screen_ ? screen_->samples() : std::vector<SpeedSample>{};
        if (isVisible()) update();
    };
    if (screen_) connect(screen_, &SpeedScreenState::samplesChanged, this, take);
    take();
    Q_EMIT screenChanged();
}

QSGNode* TracePainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
    // Returning the old node keeps the last picture and skips the base class, which would
    // otherwise lead to paint().
    if (!isVisible()) return old;
    return QQuickPaintedItem::updatePaintNode(old, data);
}

void TracePainter::paint(QPainter* painter) {
    paintTrace(*painter, size(), samples_, SpeedScreenState::kTraceCapacity, traceColorsNow());
    ++paints_;
}

}  // namespace harlix
