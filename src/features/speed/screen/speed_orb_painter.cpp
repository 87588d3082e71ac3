/*
 * Paints the orb from the model's current quantities and decides when a repaint is worth it. The
 * model's repaint signal leads to update() while the item is visible, the scene graph then calls
 * updatePaintNode(), and paint() hands model, radius and colours to paintSpeedOrb(). That function
 * draws from back to front, so its order of steps matters: glow, ripples, streaks and ring lie
 * behind the body, the liquid and rim on top. It only reads the model, which does all the timing.
 */
#include "features/speed/screen/speed_orb_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/tolmar_tokens.h"

namespace harlix {

SpeedOrbColors speedOrbColorsNow(SpeedPhase phase) {
    const bool up = phase == SpeedPhase::upload;
    const bool dark = TolmarTokens::_dark();
    return {up ? TolmarTokens::successTone() : TolmarTokens::accent(),
            up ? TolmarTokens::successTone() : TolmarTokens::accent2(), TolmarTokens::elevated(),
            dark ? QColor(Qt::white) : TolmarTokens::textFaint(), dark};
}

namespace {

// Both easings run from 0 to 1, fast at first and slow at the end, so rings shoot out and settle.
double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
double easeOutQuart(double t) { return 1 - std::pow(1 - t, 4); }

void ring(QPainter& p, QPointF c, double radius, double width, const QColor& color) {
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
}

}  // namespace

// The drawing reaches beyond R: the ring to 1.42 R, upload streaks to 1.34 R plus up to 24 units.
// The item needs that margin around the centre.
void paintSpeedOrb(QPainter& p, QSizeF size, double R, const SpeedOrbModel& m, const SpeedOrbColors& k) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const bool transfer = m.phase == SpeedPhase::download || m.phase == SpeedPhase::upload;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);

    // Halo.
    const double breath = m.phase == SpeedPhase::idle ? (std::sin(1.6 * m.time) + 1) / 2 : 0;
    // Idle breathes between 0.1 and 0.2 about every four seconds; a running test at full level and
    // activity reaches 0.47.
    const double a = std::clamp(0.1 + 0.1 * breath + m.activity * (0.12 + 0.25 * m.level), 0.0, 1.0);
    QRadialGradient halo(c, 1.32 * R);
    // The fade starts at 0.55 of 1.32 R, about 0.73 R, under the body, so the glow is already
    // falling off at the rim.
    halo.setColorAt(0.55, withAlpha(k.glow, a));
    halo.setColorAt(1, withAlpha(k.glow, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, 1.32 * R, 1.32 * R);

    for (const double v : m.ripples) {
        // Over its life a ripple grows from R to 1.3 R, thins from 2.5 to 0.5 and fades out, so
        // its removal at 1 isn't seen.
        ring(p, c, R * (1 + 0.3 * easeOutCubic(v)), 2 * (1 - v) + 0.5, withAlpha(k.glow, 0.55 * (1 - v)));
    }

    if (transfer) {
        const int n = m.streaks();
        // From 10 at rate 0 to 24 at 80 Mbit/s and above.
        const double length = 10 + 14 * std::min(m.shownMbps / 80, 1.0);
        for (int i = 0; i < n; ++i) {
            const double ph = m.sparks[static_cast<std::size_t>(i)];
            // Positions always grow in the model; turning them round here makes download streaks
            // run inward and upload streaks outward.
            const double q = m.phase == SpeedPhase::download ? 1 - ph : ph;
            // The golden angle in radians, about 137.5 degrees, spreads any number of streaks
            // around the circle, and a change of the count leaves the others in place.
            const double theta = 0.4 + 2.39996 * i;
            const double r1 = R * (1.04 + 0.3 * q);
            // A download streak stops at 1.02 R, just short of the body.
            const double r2 = m.phase == SpeedPhase::download ? std::max(1.02 * R, r1 - length) : r1 + length;
            const QPointF dir(std::cos(theta), std::sin(theta));
            // The sine is 0 at both ends of the way, which hides the jump when a position wraps
            // from 1 to 0.
            QPen pen(withAlpha(k.glow, 0.85 * std::clamp(std::sin(std::numbers::pi * ph), 0.0, 1.0)), 2.2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(c + dir * r1, c + dir * r2);
        }
    }

    if (m.flash > 0) {
        const double e = easeOutQuart(m.flash);
        ring(p, c, R * (1 + 0.42 * e), 6 * (1 - e) + 0.5, withAlpha(k.glow, 0.7 * (1 - e)));
    }

    // The rings and streaks leave their pen set; without this the body would get an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(k.body, k.dark ? 0.92 : 0.98));
    p.drawEllipse(c, R, R);

    // Liquid, clipped inside the rim.
    {
        // This inner save confines the clip to the liquid; the rim drawn later lies outside it and
        // would be cut off.
        p.save();
        QPainterPath clip;
        clip.addEllipse(c, R - 3, R - 3);
        p.setClipPath(clip);
        // Level 0 puts the surface at the bottom of the orb, 0.5 at the centre and 1 at the top.
        const double y0 = c.y() + R - 2 * R * m.level;
        const double amp = 9 * m.energy + 3;
        const double w = 0.9 * m.energy + 1.1;
        // Builds a closed shape from the bottom left along a sine sampled every 4 units to the
        // bottom right. The arguments are the phase offset, the height factor and the wavelength
        // factor.
        const auto wave = [&](double o, double h, double kk) {
            QPainterPath path(QPointF(c.x() - R, c.y() + R));
            for (double x = -R; x <= R; x += 4) {
                path.lineTo(
                    c.x() + x,
                    y0 + amp * h * std::sin(2 * std::numbers::pi * x / (1.25 * R * kk) + w * m.time + o));
            }
            path.lineTo(c.x() + R, c.y() + R);
            path.closeSubpath();
            return path;
        };
        // The rear wave is flatter, shorter and shifted, so its crests show between those of the
        // front one drawn over it.
        p.fillPath(wave(1.9, 0.8, 0.8), withAlpha(k.color, 0.35));
        const QPainterPath front = wave(0, 1, 1);
        QLinearGradient fill(0, y0 - amp, 0, c.y() + R);
        fill.setColorAt(0, withAlpha(k.glow, 0.95));
        fill.setColorAt(1, withAlpha(k.color, 0.95));
        p.fillPath(front, fill);
        // Strokes the whole outline, but its sides and bottom fall outside the clip, so only the
        // crest gets the light line.
        p.strokePath(front, QPen(withAlpha(Qt::white, 0.18), 1.2));
        p.restore();
    }

    QLinearGradient rim(c - QPointF(R, R), c + QPointF(R, R));
    rim.setColorAt(0, withAlpha(k.rim, 0.35));
    rim.setColorAt(1, withAlpha(k.rim, 0.04));
    p.setPen(QPen(QBrush(rim), 1.5));
    p.setBrush(Qt::NoBrush);
    // Half the pen's width inside R, so the outer edge of the rim meets R exactly.
    p.drawEllipse(c, R - 0.75, R - 0.75);

    if (!k.dark) {
        // Clockwise from three o'clock with y down is negative in Qt's counter-clockwise angles.
        QPen pen(withAlpha(Qt::white, 0.5), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const double r = R - 7;
        // Qt counts in sixteenths of a degree: the arc starts 194.4 degrees clockwise from three
        // o'clock, just past nine, and sweeps 61.2 degrees up the left side.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), static_cast<int>(-1.08 * 180 * 16),
                  static_cast<int>(-0.34 * 180 * 16));
    }
    p.restore();
}

SpeedOrbPainter::SpeedOrbPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Drawn afresh in the first frame after it shows again, with the steps that came while it was
    // hidden: the ticker's first step after showing may come a frame later.
    connect(this, &QQuickItem::visibleChanged, this, [this] {
        if (isVisible()) update();
    });
}

void SpeedOrbPainter::setModel(SpeedOrbModel* model) {
    if (model_ == model) return;
    // Without this the former model would go on asking this item for repaints.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    // A hidden orb (a page behind another) paints nothing while the test goes on.
    if (model_)
        connect(model_, &SpeedOrbModel::repaintChanged, this, [this] {
            if (isVisible()) update();
        });
    update();
    Q_EMIT modelChanged();
}

void SpeedOrbPainter::setRadius(qreal r) {
    // The comparison is relative, so tiny rounding differences from a binding cause no repaint.
    if (qFuzzyCompare(radius_, r)) return;
    radius_ = r;
    update();
    Q_EMIT radiusChanged();
}

QSGNode* SpeedOrbPainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
    // A step asked for just before the screen was hidden would still be drawn in the next
    // frame; it waits, with the rest, until the orb shows again.
    if (!isVisible()) return old;
    // Returning the old node above keeps the last picture; only this base call leads to paint().
    return QQuickPaintedItem::updatePaintNode(old, data);
}

void SpeedOrbPainter::paint(QPainter* painter) {
    if (!model_) return;
    // Colours follow the model's phase, not its state, so they switch in the same frame as the
    // shapes.
    paintSpeedOrb(*painter, size(), radius_, *model_, speedOrbColorsNow(model_->phase));
    ++paints_;
}

}  // namespace harlix
