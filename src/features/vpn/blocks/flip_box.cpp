#include "features/vpn/blocks/flip_box.h"

#include <QMatrix4x4>
#include <QQuickWindow>
#include <QVariantAnimation>

#include <chrono>

#include "design/motion.h"

namespace harlix {

void FlipShift::applyTo(QMatrix4x4* matrix) const {
    if (dy_ != 0.0) matrix->translate(0, static_cast<float>(dy_));
}

void FlipShift::setDy(double dy) {
    if (dy == dy_) return;
    dy_ = dy;
    update();
}

FlipBox::FlipBox(QQuickItem* parent) : QQuickItem(parent), transform_(new FlipShift(this)) {
    transform_->appendToItem(this);
}

bool FlipPlaces::note(int epoch, const QString& key, double top) {
    if (epoch != epoch_) {
        epoch_ = epoch;
        open_ = true;
        places_.clear();
    }
    if (!open_) return false;
    places_.insert(key, top);
    return true;
}

std::optional<double> FlipPlaces::take(int epoch, const QString& key) {
    if (epoch != epoch_) return std::nullopt;
    open_ = false;
    const auto it = places_.constFind(key);
    if (it == places_.constEnd()) return std::nullopt;
    const double top = *it;
    places_.erase(it);
    return top;
}

void FlipBox::setPlaces(FlipPlaces* places) {
    if (places == places_) return;
    places_ = places;
    Q_EMIT placesChanged();
}

void FlipBox::setViewportHeight(qreal h) {
    if (h == viewportHeight_) return;
    viewportHeight_ = h;
    Q_EMIT viewportHeightChanged();
}

std::optional<double> FlipBox::layoutTop() const {
    if (!window() || !laidOut_) return std::nullopt;
    // Where the layout put the box, without its own shift.
    if (QQuickItem* p = parentItem()) return p->mapToScene(position()).y();
    return y();
}

void FlipBox::setEpoch(int epoch) {
    if (epoch == plan_._epoch) return;
    // The layout of the new order has not run yet: the box still stands at its old place.
    const bool recorded = plan_.setEpoch(epoch, layoutTop(), value_);
    noted_ = recorded && places_ && !key_.isEmpty() && places_->note(epoch, key_, *plan_._from);
    if (recorded && !placing_) {
        // The window's polish pass lays the list out before it signals afterAnimating.
        placing_ = connect(window(), &QQuickWindow::afterAnimating, this, &FlipBox::afterLayout,
                           Qt::DirectConnection);
        window()->update();
    }
    Q_EMIT epochChanged();
}

void FlipBox::afterLayout() {
    disconnect(placing_);
    placing_ = {};
    noted_ = false;
    const std::optional<double> top = layoutTop();
    if (!top) {
        plan_._from.reset();
        return;
    }
    const double band = viewportHeight_ > 0 ? viewportHeight_ : window()->height();
    if (plan_.place(*top, height(), band)) {
        // The frame now rendering shows the old place; the slide starts once it is out.
        // A queued call still comes after a disconnect: the token tells a forgotten one.
        const int token = ++playToken_;
        connect(
            window(), &QQuickWindow::frameSwapped, this,
            [this, token] {
                if (token != playToken_) return;
                plan_.endHold();
                _play();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    applyShift();
}

void FlipBox::_play() {
    if (!window()) {
        value_ = 1.0;
        applyShift();
        return;
    }
    const auto span = Motion::d(std::chrono::milliseconds(280));
    if (!controller_) {
        controller_ = new QVariantAnimation(this);
        controller_->setStartValue(0.0);
        controller_->setEndValue(1.0);
        connect(controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            value_ = v.toDouble();
            applyShift();
        });
        connect(controller_, &QAbstractAnimation::finished, this, [this] {
            value_ = 1.0;
            applyShift();
        });
    }
    controller_->stop();
    if (span.count() == 0) {
        value_ = 1.0;
        applyShift();
        return;
    }
    ++slides_;
    value_ = 0.0;
    controller_->setDuration(static_cast<int>(span.count()));
    controller_->start();
    applyShift();
}

void FlipBox::applyShift() {
    const double before = transform_->dy();
    transform_->setDy(plan_.shift(value_));
    const bool nowSliding = plan_._holding || (plan_._offset != 0.0 && value_ < 1.0);
    if (transform_->dy() != before) Q_EMIT shiftChanged();
    if (nowSliding != sliding_) {
        sliding_ = nowSliding;
        Q_EMIT slidingChanged();
    }
}

void FlipBox::forget() {
    disconnect(placing_);
    placing_ = {};
    noted_ = false;
    plan_._from.reset();
    stopSlide();
}

void FlipBox::stopSlide() {
    ++playToken_;
    plan_._offset = 0.0;
    if (controller_) controller_->stop();
    value_ = 1.0;
    plan_._holding = false;
    applyShift();
}

void FlipBox::setKey(const QString& key) {
    if (key == key_) return;
    const bool another = !key_.isEmpty();
    key_ = key;
    if (another && window()) {
        if (placing_ && noted_ && places_) {
            // Re-sorted in place: the new row slides from where its old delegate saw it, or jumps.
            stopSlide();
            plan_._from = places_->take(plan_._epoch, key);
            noted_ = false;
        } else {
            // A list that uses this delegate for another row: the place it knows is the last row's.
            awaitLayout(window());
        }
    }
    Q_EMIT keyChanged();
}

void FlipBox::awaitLayout(QQuickWindow* w) {
    laidOut_ = false;
    forget();
    if (!w) return;
    // A row counts as laid out from the first frame it took part in.
    disconnect(laying_);
    laying_ = connect(
        w, &QQuickWindow::afterAnimating, this, [this] { laidOut_ = true; },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

void FlipBox::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) awaitLayout(data.window);
}

}  // namespace harlix
