#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>

#include "features/speed/screen/speed_orb_model.h"

class QPainter;

namespace harlix {

// The look the orb is drawn in, chosen per phase and theme.
struct SpeedOrbColors {
    QColor color;
    QColor glow;
    QColor body;
    QColor rim;
    bool dark = true;
    bool operator==(const SpeedOrbColors&) const = default;
};
SpeedOrbColors speedOrbColorsNow(SpeedPhase phase);

// The glass sphere and its liquid, halo, ripples, streaks and ring, centred in `size` with
// radius `r`.
void paintSpeedOrb(QPainter& painter, QSizeF size, double r, const SpeedOrbModel& model,
                   const SpeedOrbColors& colors);

// Repaints on every step of its model, and on nothing else.
class SpeedOrbPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harlix::SpeedOrbModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(int paints READ paints)  // counted for the benchmarks

public:
    explicit SpeedOrbPainter(QQuickItem* parent = nullptr);

    SpeedOrbModel* model() const { return model_; }
    void setModel(SpeedOrbModel* model);
    qreal radius() const { return radius_; }
    void setRadius(qreal r);
    int paints() const { return paints_; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void modelChanged();
    void radiusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QPointer<SpeedOrbModel> model_;
    qreal radius_ = 150;
    int paints_ = 0;
};

}  // namespace harlix
