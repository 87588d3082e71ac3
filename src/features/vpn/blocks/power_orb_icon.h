#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

class QPainter;

namespace harlix {

// The orb's middle, a square drawing: "power" (the power symbol), "bolt" (the pull would fire) or
// "progress" (an open ring, stroked 3 wide, that the view turns while a tunnel starts or stops).
// Its meaning is the orb's accessible name, so it stays out of the accessibility tree.
class PowerOrbIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit PowerOrbIcon(QQuickItem* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    int paints() const { return paints_; }

    void paint(QPainter* painter) override;
    static void paintIcon(QPainter& painter, double side, const QString& kind, const QColor& color);

Q_SIGNALS:
    void kindChanged();
    void colorChanged();

private:
    QString kind_ = QStringLiteral("power");
    QColor color_ = Qt::white;
    int paints_ = 0;
};

}  // namespace harlix
