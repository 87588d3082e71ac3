#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>

namespace harlix {

// The logo image at size by size, clipped to a rounded square of radius 0.24 of the size.
class BrandLogo : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ logoSize WRITE setLogoSize NOTIFY sizeChanged)

public:
    static constexpr const char* kResource = ":/qt/qml/Harlix/Design/assets/brand/tolmar_logo.png";

    explicit BrandLogo(QQuickItem* parent = nullptr);
    qreal logoSize() const { return size_; }
    void setLogoSize(qreal size);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sizeChanged();

private:
    qreal size_ = 88;
    QImage image_;
};

}  // namespace harlix
