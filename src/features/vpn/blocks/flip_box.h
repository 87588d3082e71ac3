#pragma once

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QPointer>
#include <QQuickItem>

#include "features/vpn/blocks/flip_plan.h"

class QQuickWindow;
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

// Where a list's rows stood when their group's reorder count last rose, by row key. A list
// re-sorted in place gives its delegates other rows: each then slides its new row from the
// place the row's old delegate noted. Noting ends with the first row that takes a place, so a
// change that brings new rows and a new count together slides nothing.
class FlipPlaces : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FlipPlaces(QObject* parent = nullptr) : QObject(parent) {}
    // True when the place was kept: the count is new, or noting is still open for it.
    bool note(int epoch, const QString& key, double top);
    // The place noted for `key` at `epoch`, once.
    std::optional<double> take(int epoch, const QString& key);

private:
    int epoch_ = 0;
    bool open_ = false;
    QHash<QString, double> places_;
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
    // The row shown. A list may use the box for another row: a new key forgets the last one's
    // place, and takes the new row's from `places` when the count has just risen.
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(harlix::FlipPlaces* places READ places WRITE setPlaces NOTIFY placesChanged)
    Q_PROPERTY(qreal shift READ shift NOTIFY shiftChanged)
    Q_PROPERTY(bool sliding READ sliding NOTIFY slidingChanged)

public:
    explicit FlipBox(QQuickItem* parent = nullptr);

    int epoch() const { return plan_._epoch; }
    void setEpoch(int epoch);
    qreal viewportHeight() const { return viewportHeight_; }
    void setViewportHeight(qreal h);
    QString key() const { return key_; }
    void setKey(const QString& key);
    FlipPlaces* places() const { return places_; }
    void setPlaces(FlipPlaces* places);
    qreal shift() const { return transform_->dy(); }
    bool sliding() const { return sliding_; }
    // The slides this row has played.
    int slides() const { return slides_; }

Q_SIGNALS:
    void epochChanged();
    void viewportHeightChanged();
    void keyChanged();
    void placesChanged();
    void shiftChanged();
    void slidingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    std::optional<double> layoutTop() const;
    void afterLayout();
    void _play();
    void applyShift();
    // Drops a noted place and any slide: the row stands where its layout puts it.
    void forget();
    // Ends a slide and its hold; a noted place stays.
    void stopSlide();
    // Notes nothing until the box has been through a layout in `w`.
    void awaitLayout(QQuickWindow* w);

    FlipPlan plan_;
    FlipShift* transform_;
    QVariantAnimation* controller_ = nullptr;  // made on first use
    double value_ = 1.0;                       // the controller's value; 1 at rest
    qreal viewportHeight_ = 0;
    bool laidOut_ = false;  // it has been through a layout in a window
    bool sliding_ = false;
    int slides_ = 0;
    QString key_;
    QPointer<FlipPlaces> places_;
    bool noted_ = false;  // its own place went into `places_` for the pending count
    QMetaObject::Connection placing_;
    QMetaObject::Connection laying_;
    int playToken_ = 0;  // names the slide start awaited once the held frame is out
};

}  // namespace harlix
