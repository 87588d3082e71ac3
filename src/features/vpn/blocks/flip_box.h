#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

#include "features/vpn/blocks/flip_plan.h"

class QVariantAnimation;

namespace harlix {

// The vertical shift a flip draws its row with; Qt Quick hits an item through its transforms,
// so taps land on the row where it is seen.
class FlipShift : public QQuickTransform {
    Q_OBJECT

public:
    explicit FlipShift(QObject* parent = nullptr) : QQuickTransform(parent) {}
    void applyTo(QMatrix4x4* matrix) const override;
    void setDy(double dy);
    double dy() const { return dy_; }

private:
    double dy_ = 0.0;
};

// A row of a re-sortable group. A new `epoch` (the group's reorder count) notes where the row
// is seen; once the list has been laid out anew, the row is drawn back there for one frame and
// then slides to its new place over 280 ms. Only its transform moves: nothing is laid out again
// while it slides, and a row off the window at both places jumps.
// The shift is the box's own transform: QML must not assign `transform` on it (that replaces it).
class FlipBox : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int epoch READ epoch WRITE setEpoch NOTIFY epochChanged)
    // The band a row must touch, before or after, to slide; the window's height while 0.
    Q_PROPERTY(qreal viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportHeightChanged)
    Q_PROPERTY(qreal shift READ shift NOTIFY shiftChanged)
    Q_PROPERTY(bool sliding READ sliding NOTIFY slidingChanged)

public:
    explicit FlipBox(QQuickItem* parent = nullptr);

    int epoch() const { return plan_._epoch; }
    void setEpoch(int epoch);
    qreal viewportHeight() const { return viewportHeight_; }
    void setViewportHeight(qreal h);
    qreal shift() const { return transform_->dy(); }
    bool sliding() const { return sliding_; }
    // The slides this row has played.
    int slides() const { return slides_; }

Q_SIGNALS:
    void epochChanged();
    void viewportHeightChanged();
    void shiftChanged();
    void slidingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    std::optional<double> layoutTop() const;
    void afterLayout();
    void _play();
    void applyShift();

    FlipPlan plan_;
    FlipShift* transform_;
    QVariantAnimation* controller_ = nullptr;  // made on first use
    double value_ = 1.0;                       // the controller's value; 1 at rest
    qreal viewportHeight_ = 0;
    bool laidOut_ = false;  // it has been through a layout in a window
    bool sliding_ = false;
    int slides_ = 0;
    QMetaObject::Connection placing_;
};

}  // namespace harlix
