/*
 * Draws one of three vector icons in a centred square, sized from the item's shorter side. The
 * setters drop equal values, so a binding that writes the same value again costs no repaint. paint
 * only centres the square and hands over to the static paintIcon, which needs no item and can draw
 * with any painter.
 */
#include "features/vpn/blocks/power_orb_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace harlix {

PowerOrbIcon::PowerOrbIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(24, 24);
}

void PowerOrbIcon::setKind(const QString& kind) {
    if (kind == kind_) return;
    kind_ = kind;
    update();
    Q_EMIT kindChanged();
}

void PowerOrbIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
    Q_EMIT colorChanged();
}

void PowerOrbIcon::paint(QPainter* painter) {
    ++paints_;
    const double side = std::min(width(), height());
    // A 40 by 24 item gives a side of 24 and moves the origin 8 to the right.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    paintIcon(*painter, side, kind_, color_);
}

void PowerOrbIcon::paintIcon(QPainter& p, double s, const QString& kind, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == QLatin1String("progress")) {
        QPen pen(color, 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double inset = 1.5;
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock, so this starts at
        // the top and runs clockwise to nine o'clock. The inset is half the pen width, which keeps
        // the stroke inside the square.
        p.drawArc(QRectF(inset, inset, s - 2 * inset, s - 2 * inset), 90 * 16, -270 * 16);
        return;
    }
    if (kind == QLatin1String("bolt")) {
        QPainterPath bolt;
        bolt.moveTo(0.58 * s, 0.06 * s);
        bolt.lineTo(0.20 * s, 0.56 * s);
        bolt.lineTo(0.47 * s, 0.56 * s);
        bolt.lineTo(0.40 * s, 0.94 * s);
        bolt.lineTo(0.80 * s, 0.42 * s);
        bolt.lineTo(0.53 * s, 0.42 * s);
        bolt.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(bolt);
        return;
    }
    // The power symbol: a ring open at the top and a bar through the opening.
    QPen pen(color, std::max(1.5, 0.11 * s));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(0.16 * s, 0.2 * s, 0.68 * s, 0.68 * s);
    p.drawArc(ring, 120 * 16, 300 * 16);  // anticlockwise from 120° round to 60°
    p.drawLine(QPointF(0.5 * s, 0.08 * s), QPointF(0.5 * s, 0.5 * s));
}

}  // namespace harlix
