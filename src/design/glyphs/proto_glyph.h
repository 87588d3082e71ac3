#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

#include "design/glyphs/proto_glyph_kind.h"
#include "design/glyphs/proto_glyph_painter.h"

namespace harlix {

// A protocol glyph, a square of `size` logical pixels drawn in `color`. It carries no Accessible
// role: the label beside it already says the protocol, so it stays out of the accessibility tree.
class ProtoGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harlix::glyphs::ProtoGlyphKind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(qreal size READ glyphSize WRITE setGlyphSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit ProtoGlyph(QQuickItem* parent = nullptr);

    ProtoGlyphKind kind() const { return painter_.kind(); }
    void setKind(ProtoGlyphKind kind);
    qreal glyphSize() const { return size_; }
    void setGlyphSize(qreal size);
    QColor color() const { return painter_.color(); }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void kindChanged();
    void sizeChanged();
    void colorChanged();

private:
    // Takes the painter and schedules a paint only when the painter asks for one.
    bool adopt(const _ProtoGlyphPainter& next);

    _ProtoGlyphPainter painter_;
    qreal size_ = 12;
};

}  // namespace harlix
