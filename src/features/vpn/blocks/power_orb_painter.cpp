/*
 * Paints the orb from one OrbPaint value and repaints only when that value changes. Each setter
 * copies the current fields, alters one and passes the copy to adopt, which compares, stores,
 * schedules the repaint and notifies. The shown scale stays outside those fields, because it
 * changes the texture's resolution and not the drawing. paintOrb is static and works from its
 * arguments and the colour tokens, layering the track, comet and pull arc first, then the core,
 * then the halo.
 */
#include "features/vpn/blocks/power_orb_painter.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/power_orb_rules.h"

namespace harlix {

namespace {

bool same(double a, double b) { return a == b; }  // false for a NaN on either side

// Moves each edge on its own, so the shape can change its proportions on the way: t = 0 gives a, t
// = 1 gives b.
QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(l(a.left(), b.left()), l(a.top(), b.top())),
                  QPointF(l(a.right(), b.right()), l(a.bottom(), b.bottom())));
}

void fillStadium(QPainter& p, const QRectF& r, const QColor& c) {
    // Half the height as radius turns a square into a circle and a wide rectangle into a pill, so
    // one call serves the whole morph.
    const double radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, radius, radius);
}

}  // namespace

PowerOrbPainter::PowerOrbPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(fields_.diameter, fields_.diameter);
}

void PowerOrbPainter::adopt(const OrbPaint& next) {
    // A NaN field never equals itself, so while one is stored every setter call gets past this
    // check and repaints.
    if (!shouldRepaint(next, fields_)) return;
    fields_ = next;
    update();
    Q_EMIT paintChanged();
}

void PowerOrbPainter::setTurn(qreal turn) {
    OrbPaint next = fields_;
    next.turn = turn;
    adopt(next);
}

void PowerOrbPainter::setConnected(bool on) {
    OrbPaint next = fields_;
    next.connected = on;
    adopt(next);
}

void PowerOrbPainter::setWarning(bool on) {
    OrbPaint next = fields_;
    next.warning = on;
    adopt(next);
}

void PowerOrbPainter::setPull(qreal pull) {
    OrbPaint next = fields_;
    next.pull = pull;
    adopt(next);
}

void PowerOrbPainter::setCollapse(qreal collapse) {
    OrbPaint next = fields_;
    next.collapse = collapse;
    adopt(next);
}

void PowerOrbPainter::setDiameter(qreal diameter) {
    OrbPaint next = fields_;
    next.diameter = diameter;
    adopt(next);
    setImplicitSize(diameter, diameter);
}

void PowerOrbPainter::setShownScale(qreal scale) {
    // Written as a negated comparison so that a NaN is refused together with zero and negative
    // scales; the last good scale then stays in force.
    if (scale == shownScale_ || !(scale > 0)) return;
    shownScale_ = scale;
    sizeTexture();
    Q_EMIT shownScaleChanged();
}

void PowerOrbPainter::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    sizeTexture();
}

void PowerOrbPainter::sizeTexture() {
    // Rounded up so the texture is never smaller than what is shown: a width of 176 at scale 1.22
    // is 214.72, which becomes 215. It depends on both the item's size and the scale, so a change
    // of either has to come through here.
    setTextureSize(QSize(int(std::ceil(width() * shownScale_)), int(std::ceil(height() * shownScale_))));
}

bool PowerOrbPainter::shouldRepaint(const OrbPaint& next, const OrbPaint& old) {
    return !same(next.turn, old.turn) || next.connected != old.connected || next.warning != old.warning ||
           !same(next.pull, old.pull) || !same(next.collapse, old.collapse) ||
           !same(next.diameter, old.diameter);
}

void PowerOrbPainter::paint(QPainter* painter) {
    ++paints_;
    paintOrb(*painter, QSizeF(width(), height()), fields_);
}

void PowerOrbPainter::paintOrb(QPainter& p, QSizeF area, const OrbPaint& f) {
    const double t = f.turn;
    const double R = f.diameter / 2;
    const QPointF c(area.width() / 2, area.height() / 2);
    const OrbTone tone = f.connected ? (f.warning ? OrbTone::warningTone : OrbTone::goFill) : OrbTone::accent;
    const QColor toneColor = orbToneColor(tone);
    const double tau = 2 * std::numbers::pi;
    // One breath per turn: 0.5 at turn 0, 1 at a quarter turn and 0 at three quarters.
    const double breath = f.connected ? 0.5 + 0.5 * std::sin(tau * t) : 0.0;
    // The track, comet and pull arc are gone once the collapse reaches 0.34; at 0.17 the track and
    // comet have half their strength.
    const double v = std::clamp(1.0 - f.collapse / 0.34, 0.0, 1.0);
    const double r = 0.86 * R;
    p.setRenderHint(QPainter::Antialiasing);

    if (v > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(toneColor, 0.16 * v), 0.025 * R));
        p.drawEllipse(c, r, r);

        // The comet: a bright head at 0.9 of the turn, clockwise, with its tail fading behind.
        // QConicalGradient runs anticlockwise on screen, so the stops are mirrored.
        p.save();
        // With the origin at the centre, turning the painter turns the gradient with it and the
        // stops stay constant. The restore below is needed because the pull arc and the core use
        // the area's own coordinates.
        p.translate(c);
        p.rotate(360.0 * t);
        QConicalGradient sweep(QPointF(0, 0), 0);
        sweep.setColorAt(0.0, withAlpha(toneColor, 0));
        sweep.setColorAt(1.0 - 0.9, withAlpha(toneColor, v));
        sweep.setColorAt(1.0 - 0.78, withAlpha(toneColor, 0.7 * v));
        sweep.setColorAt(1.0 - 0.55, withAlpha(toneColor, 0));
        sweep.setColorAt(1.0, withAlpha(toneColor, 0));
        QPen comet(QBrush(sweep), 0.05 * R);
        comet.setCapStyle(Qt::RoundCap);
        p.setPen(comet);
        p.drawEllipse(QPointF(0, 0), r, r);
        p.restore();

        if (f.pull > 0) {
            // The arc closes at a pull of 1 and turns white there; pulling on to 1.5 adds nothing.
            // A pull of 0.25 spans 1440 sixteenths, a quarter circle.
            const double share = std::min(f.pull, 1.0);
            QPen arc(f.pull >= 1 ? QColor(Qt::white) : toneColor, 0.06 * R);
            arc.setCapStyle(Qt::RoundCap);
            p.setPen(arc);
            // From the top, clockwise: Qt's angles run anticlockwise from three o'clock.
            p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16,
                      -static_cast<int>(share * 360 * 16));
        }
    }

    const QRectF square(c.x() - 0.66 * R, c.y() - 0.66 * R, 1.32 * R, 1.32 * R);
    // At no collapse the core is a circle 0.66 of the orb's radius; at full collapse it fills the
    // whole area, whatever shape the caller gave it.
    const QRectF core = lerpRect(square, QRectF(QPointF(0, 0), area), f.collapse);
    fillStadium(p, core, toneColor);

    if (f.connected && breath > 0) {
        // The halo fades as it widens: at breath 0.5 it stands 0.02 R out with alpha 0.2, and at
        // breath 1 it is 0.04 R out and fully transparent.
        const double grow = 0.04 * R * breath;
        const QRectF halo = core.adjusted(-grow, -grow, grow, grow);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(toneColor, 0.4 * (1 - breath)), 1));
        p.drawRoundedRect(halo, halo.height() / 2, halo.height() / 2);
    }
}

}  // namespace harlix
