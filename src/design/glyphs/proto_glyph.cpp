/*
 * Exposes a glyph painter as a Qt Quick item: kind and colour live only inside the painter value,
 * and each setter builds a changed copy and offers it to adopt().
 */
#include "design/glyphs/proto_glyph.h"

#include <QPainter>

namespace harlix {

ProtoGlyph::ProtoGlyph(QQuickItem* parent)
    : QQuickPaintedItem(parent), painter_(ProtoGlyphKind::core, QColor(Qt::black)) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
}

bool ProtoGlyph::adopt(const _ProtoGlyphPainter& next) {
    // The current painter is passed as the old one; false tells the setter to emit nothing.
    if (!next.shouldRepaint(painter_)) return false;
    painter_ = next;
    update();
    return true;
}

void ProtoGlyph::setKind(ProtoGlyphKind kind) {
    if (adopt(_ProtoGlyphPainter(kind, painter_.color()))) Q_EMIT kindChanged();
}

void ProtoGlyph::setColor(const QColor& color) {
    if (adopt(_ProtoGlyphPainter(painter_.kind(), color))) Q_EMIT colorChanged();
}

void ProtoGlyph::setGlyphSize(qreal size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
}

void ProtoGlyph::paint(QPainter* painter) { painter_.paint(*painter, QSizeF(width(), height())); }

}  // namespace harlix
