#pragma once

#include <QColor>
#include <QSizeF>

#include "design/glyphs/proto_glyph_kind.h"

class QPainter;
class QPen;

namespace harlix {

// Paints one glyph from its 16 by 16 design grid, scaled to the shorter side of the area and
// centred along the longer one; the paths are built anew on each paint.
class _ProtoGlyphPainter {
public:
    _ProtoGlyphPainter(ProtoGlyphKind kind, QColor color) : kind_(kind), color_(color) {}

    ProtoGlyphKind kind() const { return kind_; }
    QColor color() const { return color_; }

    void paint(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const _ProtoGlyphPainter& old) const {
        return kind_ != old.kind_ || color_ != old.color_;
    }

private:
    static void _core(QPainter& canvas, const QPen& stroke, const QColor& fill);
    static void _quic(QPainter& canvas, const QPen& stroke);
    static void _key(QPainter& canvas, const QPen& stroke, double shift);
    static void _sparkle(QPainter& canvas, const QColor& fill);
    static void _shield(QPainter& canvas, const QPen& stroke);
    static void _globe(QPainter& canvas, const QPen& stroke);
    static void _plug(QPainter& canvas, const QPen& stroke);
    static void _terminal(QPainter& canvas, const QPen& stroke);
    static void _braces(QPainter& canvas, const QPen& stroke);

    ProtoGlyphKind kind_;
    QColor color_;
};

}  // namespace harlix
