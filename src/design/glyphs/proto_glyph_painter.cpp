/*
 * Draws each glyph as strokes and fills in fixed grid coordinates. paint() maps the grid onto the
 * given area, builds one pen and hands it to the drawing routine of the kind, which goes through
 * the stroke and fill helpers above it. The canvas state is saved before and restored after, so
 * the routines may change pen and brush freely.
 */
#include "design/glyphs/proto_glyph_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace harlix {

namespace {

constexpr double kGrid = 16.0;
constexpr double kStrokeWidth = 1.6;  // a tenth of the grid

// Sets both pen and brush because the canvas keeps them between calls; after fillPath the pen
// would still be off.
void strokePath(QPainter& canvas, const QPen& stroke, const QPainterPath& path) {
    canvas.setPen(stroke);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
}

void strokeLine(QPainter& canvas, const QPen& stroke, QPointF from, QPointF to) {
    QPainterPath path(from);
    path.lineTo(to);
    strokePath(canvas, stroke, path);
}

void strokeCircle(QPainter& canvas, const QPen& stroke, QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    strokePath(canvas, stroke, path);
}

// With the pen off, the shape keeps its exact outline and does not grow by half a stroke.
void fillPath(QPainter& canvas, const QColor& fill, const QPainterPath& path) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(fill);
    canvas.drawPath(path);
}

// One brace; the right one mirrors the left about x = 8.
QPainterPath brace(bool left) {
    // Mirroring happens per point: x = 6.2 stays for the left brace and becomes 16 - 6.2 = 9.8 for
    // the right.
    const auto p = [left](double x, double y) { return QPointF(left ? x : kGrid - x, y); };
    QPainterPath path(p(6.2, 2.2));
    path.cubicTo(p(4.6, 2.2), p(4.4, 3.2), p(4.4, 4.8));
    path.lineTo(p(4.4, 6.4));
    path.cubicTo(p(4.4, 7.5), p(3.7, 8), p(2.4, 8));
    path.cubicTo(p(3.7, 8), p(4.4, 8.5), p(4.4, 9.6));
    path.lineTo(p(4.4, 11.2));
    path.cubicTo(p(4.4, 12.8), p(4.6, 13.8), p(6.2, 13.8));
    return path;
}

}  // namespace

void _ProtoGlyphPainter::paint(QPainter& canvas, QSizeF size) const {
    // For an area of 24 by 12, s is 12 / 16 = 0.75 and the glyph is 12 wide, so it is moved right
    // by (24 - 12) / 2 = 6. The move must come before the scale, since its distances are in
    // unscaled units.
    const double s = std::min(size.width(), size.height()) / kGrid;
    canvas.save();
    canvas.translate((size.width() - kGrid * s) / 2, (size.height() - kGrid * s) / 2);
    canvas.scale(s, s);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPen stroke(color_, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind_) {
        case ProtoGlyphKind::core:
            _core(canvas, stroke, color_);
            break;
        case ProtoGlyphKind::quic:
            _quic(canvas, stroke);
            break;
        case ProtoGlyphKind::key:
            _key(canvas, stroke, 0);
            break;
        case ProtoGlyphKind::amneziaKey:
            // The key is lowered by 1.6 to leave room for the sparkle: its shaft then lies at y =
            // 10, below the star's lowest tip at 6.4.
            _key(canvas, stroke, 1.6);
            _sparkle(canvas, color_);
            break;
        case ProtoGlyphKind::shield:
            _shield(canvas, stroke);
            break;
        case ProtoGlyphKind::globe:
            _globe(canvas, stroke);
            break;
        case ProtoGlyphKind::plug:
            _plug(canvas, stroke);
            break;
        case ProtoGlyphKind::terminal:
            _terminal(canvas, stroke);
            break;
        case ProtoGlyphKind::braces:
            _braces(canvas, stroke);
            break;
    }
    canvas.restore();
}

void _ProtoGlyphPainter::_core(QPainter& canvas, const QPen& stroke, const QColor& fill) {
    const QPointF centre(8, 8);
    QPointF corners[6];
    for (int i = 0; i < 6; ++i) {
        // Starting at -90 degrees puts corner 0 at the top, (8, 1.6), as y grows downward; the
        // others follow clockwise in steps of 60.
        const double a = (i * 60.0 - 90.0) * std::numbers::pi / 180.0;
        corners[i] = centre + QPointF(6.4 * std::cos(a), 6.4 * std::sin(a));
    }
    QPainterPath hexagon(corners[0]);
    for (int i = 1; i < 6; ++i) hexagon.lineTo(corners[i]);
    hexagon.closeSubpath();
    strokePath(canvas, stroke, hexagon);
    // Spokes run to every second corner and stop at 62 percent of the way, about 3.97 of 6.4,
    // short of the outline.
    for (const int i : {0, 2, 4}) strokeLine(canvas, stroke, centre, centre + (corners[i] - centre) * 0.62);
    QPainterPath dot;
    dot.addEllipse(centre, 1.5, 1.5);
    fillPath(canvas, fill, dot);
}

void _ProtoGlyphPainter::_quic(QPainter& canvas, const QPen& stroke) {
    for (const QPointF start : {QPointF(4.6, 3.6), QPointF(1.8, 8.0), QPointF(4.6, 12.4)}) {
        const double x0 = start.x();
        const double y = start.y();
        // The waves start at different x but all end at 14.2, so c is the width left: 9.6 from x =
        // 4.6, 12.4 from 1.8.
        const double c = 14.2 - x0;
        QPainterPath wave(start);
        // The first curve bulges up and returns to y at half the width; the second bulges down
        // from there. For a start at 4.6 they join at x = 9.4.
        wave.cubicTo(QPointF(x0 + 0.25 * c, y - 1.8), QPointF(x0 + 0.5 * c, y - 1.8),
                     QPointF(x0 + 0.5 * c, y));
        wave.cubicTo(QPointF(x0 + 0.5 * c, y + 1.8), QPointF(x0 + 0.75 * c, y + 1.8), QPointF(14.2, y));
        strokePath(canvas, stroke, wave);
    }
}

void _ProtoGlyphPainter::_key(QPainter& canvas, const QPen& stroke, double shift) {
    // The ring's right edge is 4.6 + 2.8 = 7.4, exactly where the shaft starts; change one and the
    // other must follow.
    strokeCircle(canvas, stroke, QPointF(4.6, 8.4 + shift), 2.8);
    strokeLine(canvas, stroke, QPointF(7.4, 8.4 + shift), QPointF(14.2, 8.4 + shift));
    strokeLine(canvas, stroke, QPointF(11.2, 8.4 + shift), QPointF(11.2, 10.8 + shift));
    strokeLine(canvas, stroke, QPointF(13.6, 8.4 + shift), QPointF(13.6, 10.4 + shift));
}

void _ProtoGlyphPainter::_sparkle(QPainter& canvas, const QColor& fill) {
    QPainterPath star(QPointF(12.6, 0.4));
    // Control points lie only 0.55 from the centre (12.6, 3.4) on each axis while the tips lie 3
    // away, which pulls the sides inward into a four-pointed star.
    star.quadTo(QPointF(13.15, 2.85), QPointF(15.6, 3.4));
    star.quadTo(QPointF(13.15, 3.95), QPointF(12.6, 6.4));
    star.quadTo(QPointF(12.05, 3.95), QPointF(9.6, 3.4));
    star.quadTo(QPointF(12.05, 2.85), QPointF(12.6, 0.4));
    star.closeSubpath();
    fillPath(canvas, fill, star);
}

void _ProtoGlyphPainter::_shield(QPainter& canvas, const QPen& stroke) {
    QPainterPath shield(QPointF(8, 1.6));
    shield.lineTo(13.4, 3.6);
    shield.lineTo(13.4, 7.6);
    shield.cubicTo(QPointF(13.4, 10.9), QPointF(11.1, 13.3), QPointF(8, 14.5));
    shield.cubicTo(QPointF(4.9, 13.3), QPointF(2.6, 10.9), QPointF(2.6, 7.6));
    shield.lineTo(2.6, 3.6);
    // Closing draws the last edge, from (2.6, 3.6) up to the top point, and joins the corner
    // there.
    shield.closeSubpath();
    strokePath(canvas, stroke, shield);
    strokeCircle(canvas, stroke, QPointF(8, 6.9), 1.3);
    strokeLine(canvas, stroke, QPointF(8, 8.3), QPointF(8, 10.6));
}

void _ProtoGlyphPainter::_globe(QPainter& canvas, const QPen& stroke) {
    strokeCircle(canvas, stroke, QPointF(8, 8), 6.3);
    QPainterPath meridian;
    // The vertical radius, 6.3, equals the circle's, so the meridian touches it at top and bottom.
    meridian.addEllipse(QPointF(8, 8), 5.6 / 2, 12.6 / 2);
    strokePath(canvas, stroke, meridian);
    strokeLine(canvas, stroke, QPointF(1.9, 8), QPointF(14.1, 8));
}

void _ProtoGlyphPainter::_plug(QPainter& canvas, const QPen& stroke) {
    // Prongs end at y = 4.8, the top of the body, and the cord starts at 11.2, its lowest point;
    // the three parts must move together.
    strokeLine(canvas, stroke, QPointF(6, 1.8), QPointF(6, 4.8));
    strokeLine(canvas, stroke, QPointF(10, 1.8), QPointF(10, 4.8));
    QPainterPath body(QPointF(3.8, 4.8));
    body.lineTo(12.2, 4.8);
    body.lineTo(12.2, 7.6);
    body.cubicTo(QPointF(12.2, 9.9), QPointF(10.4, 11.2), QPointF(8, 11.2));
    body.cubicTo(QPointF(5.6, 11.2), QPointF(3.8, 9.9), QPointF(3.8, 7.6));
    body.closeSubpath();
    strokePath(canvas, stroke, body);
    strokeLine(canvas, stroke, QPointF(8, 11.2), QPointF(8, 14.4));
}

void _ProtoGlyphPainter::_terminal(QPainter& canvas, const QPen& stroke) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(QPointF(1.8, 2.6), QPointF(14.2, 13.4)), 2.2, 2.2);
    strokePath(canvas, stroke, frame);
    // Left open on purpose of shape: closing it would add a third side and turn the prompt mark
    // into a triangle.
    QPainterPath chevron(QPointF(4.8, 6));
    chevron.lineTo(7, 8);
    chevron.lineTo(4.8, 10);
    strokePath(canvas, stroke, chevron);
    strokeLine(canvas, stroke, QPointF(8.6, 10.2), QPointF(11.4, 10.2));
}

void _ProtoGlyphPainter::_braces(QPainter& canvas, const QPen& stroke) {
    strokePath(canvas, stroke, brace(true));
    strokePath(canvas, stroke, brace(false));
}

}  // namespace harlix
