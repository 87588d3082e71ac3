#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>

#include "features/vpn/editor/qr_symbol.h"

namespace harlix {

// The QR code of `text` (its UTF-8 bytes unchanged) on white, drawn in whole device pixels per
// module without smoothing; white and empty when the text fits no version.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal border READ border WRITE setBorder NOTIFY textChanged)
    Q_PROPERTY(bool tooLong READ tooLong NOTIFY textChanged)
    Q_PROPERTY(int version READ version NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    qreal border() const { return border_; }
    void setBorder(qreal border);
    bool tooLong() const { return !symbol_; }
    int version() const { return symbol_ ? symbol_->version : 0; }
    int modules() const { return symbol_ ? symbol_->modules : 0; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString text_;
    qreal border_ = 10;
    std::optional<QrSymbol> symbol_;
};

}  // namespace harlix
