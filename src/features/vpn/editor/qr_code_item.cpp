/*
 * Keeps the symbol encoded from the current text and draws it centred, at the window's device
 * pixel ratio. A new text means a new encoding, while size, border and pixel ratio matter only
 * when painting.
 */
#include "features/vpn/editor/qr_code_item.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace harlix {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setSmooth(false);
    setFillColor(Qt::white);
    symbol_ = QrSymbol::encode(QByteArray());
}

void QrCodeItem::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    symbol_ = QrSymbol::encode(text_.toUtf8());
    update();
    Q_EMIT textChanged();
}

void QrCodeItem::setBorder(qreal border) {
    if (border == border_) return;
    border_ = border;
    update();
    Q_EMIT textChanged();
}

void QrCodeItem::paint(QPainter* painter) {
    if (!symbol_) return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // From here on sizes are device pixels: 200 units at ratio 1.5 give a side of 300, and a
    // border of 10 becomes 15. The ratio set on the image brings it back to 200 units.
    const int side = int(std::floor(std::min(width(), height()) * dpr));
    QImage image = symbol_->paint(side, int(std::round(border_ * dpr)));
    image.setDevicePixelRatio(dpr);
    const qreal logical = side / dpr;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QPointF((width() - logical) / 2, (height() - logical) / 2), image);
}

}  // namespace harlix
