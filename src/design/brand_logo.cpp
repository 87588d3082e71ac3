/*
 * Paints a bundled image through a rounded clip; the image is loaded once in the constructor, and
 * the logo size drives both the item's geometry and the painting.
 */
#include "design/brand_logo.h"

#include <QPainter>
#include <QPainterPath>

namespace harlix {

BrandLogo::BrandLogo(QQuickItem* parent) : QQuickPaintedItem(parent), image_(QString::fromLatin1(kResource)) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
    setSize(QSizeF(size_, size_));
}

void BrandLogo::setLogoSize(qreal size) {
    // An equal size stops here, so a binding that writes the same value causes no repaint or
    // signal.
    if (size_ == size) return;
    size_ = size;
    setImplicitSize(size, size);
    setSize(QSizeF(size, size));
    update();
    Q_EMIT sizeChanged();
}

void BrandLogo::paint(QPainter* painter) {
    const QRectF square(0, 0, size_, size_);
    QPainterPath clip;
    clip.addRoundedRect(square, 0.24 * size_, 0.24 * size_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(square, image_);
}

}  // namespace harlix
