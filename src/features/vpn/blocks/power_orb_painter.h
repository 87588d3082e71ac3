#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QSizeF>

class QPainter;

namespace harlix {

// What one orb frame is painted from.
struct OrbPaint {
    double turn = 0;  // the arc's turn fraction, 0 to 1
    bool connected = false;
    bool warning = false;
    double pull = 0;      // 0 to 1.5
    double collapse = 0;  // already eased
    double diameter = 176;

    bool operator==(const OrbPaint&) const = default;
};

// The orb's drawing behind its icon: the faint track, the comet that turns on it, the pull arc,
// the core that widens into the pill, and the breathing halo while connected. The colours are
// read from the tokens at each paint, so a change of look repaints it in the new tone.
class PowerOrbPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal turn READ turn WRITE setTurn NOTIFY paintChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY paintChanged)
    Q_PROPERTY(bool warning READ warning WRITE setWarning NOTIFY paintChanged)
    Q_PROPERTY(qreal pull READ pull WRITE setPull NOTIFY paintChanged)
    Q_PROPERTY(qreal collapse READ collapse WRITE setCollapse NOTIFY paintChanged)
    Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY paintChanged)
    // The scale the orb is shown at: its texture is drawn that much larger, so a pull or a bounce
    // does not blur its edges.
    Q_PROPERTY(qreal shownScale READ shownScale WRITE setShownScale NOTIFY shownScaleChanged)

public:
    explicit PowerOrbPainter(QQuickItem* parent = nullptr);

    qreal turn() const { return fields_.turn; }
    void setTurn(qreal turn);
    bool connected() const { return fields_.connected; }
    void setConnected(bool on);
    bool warning() const { return fields_.warning; }
    void setWarning(bool on);
    qreal pull() const { return fields_.pull; }
    void setPull(qreal pull);
    qreal collapse() const { return fields_.collapse; }
    void setCollapse(qreal collapse);
    qreal diameter() const { return fields_.diameter; }
    void setDiameter(qreal diameter);

    qreal shownScale() const { return shownScale_; }
    void setShownScale(qreal scale);

    const OrbPaint& fields() const { return fields_; }
    // How often paint ran, for the benchmarks' count of repaints.
    int paints() const { return paints_; }

    void paint(QPainter* painter) override;
    // Paints one frame into `area` (the orb's current box) in the look in force.
    static void paintOrb(QPainter& painter, QSizeF area, const OrbPaint& fields);
    // True when `next` draws differently from `old`; a NaN counts as a difference.
    static bool shouldRepaint(const OrbPaint& next, const OrbPaint& old);

Q_SIGNALS:
    void paintChanged();
    void shownScaleChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    void adopt(const OrbPaint& next);
    void sizeTexture();

    OrbPaint fields_;
    qreal shownScale_ = 1;
    int paints_ = 0;
};

}  // namespace harlix
