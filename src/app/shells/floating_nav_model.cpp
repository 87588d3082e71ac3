/*
 * Moves the highlight of a tab bar: it follows a drag and otherwise springs to the selected tab.
 * Positions are logical, counted in tabs from 0, and become mirrored only where a pointer's x is
 * converted. Taps and releases merely emit `chosen`; the highlight sets off once the owner answers
 * with setIndex.
 */
#include "app/shells/floating_nav_model.h"

#include <algorithm>
#include <cmath>

namespace harlix {

namespace {

constexpr double kMaxSlot = 96;
constexpr double kRestDistance = 1e-3;
constexpr double kRestVelocity = 1e-2;

}  // namespace

double FloatingNavModel::springOmega() { return std::sqrt(kStiffness); }

// The second value is the exact derivative of the first, so a new spring can take over in
// mid-flight. From 0 to 1 at rest, at t = 1/w, the position is 1 - 2/e, about 0.26.
FloatingNavModel::SpringPoint FloatingNavModel::springAt(double from, double velocity, double to, double t) {
    // Critical damping: d(t) = (d0 + (v0 + w d0) t) e^(-w t), no overshoot.
    const double w = springOmega();
    const double d0 = from - to;
    const double b = velocity + w * d0;
    const double e = std::exp(-w * t);
    return {to + (d0 + b * t) * e, (velocity - w * b * t) * e};
}

double FloatingNavModel::slotWidthFor(double screenWidth, int n) {
    // Also avoids dividing by zero. Otherwise 4 tabs on a width of 360 get 80 each, and 5 on 600
    // would get 112 but are held to 96.
    if (n <= 0) return kMaxSlot;
    return std::min(kMaxSlot, (screenWidth - 40) / n);
}

double FloatingNavModel::logicalAt(double x, double slotW, int n, bool rtl) {
    const double last = std::max(0, n - 1);
    // Taking off a half puts whole numbers at slot centres: x = 200 with slots of 80 gives 2, or 1
    // of 4 tabs when mirrored.
    const double p = std::clamp(x / slotW - 0.5, 0.0, last);
    return rtl ? last - p : p;
}

std::optional<int> FloatingNavModel::releaseTarget(double pos, int n, int index) {
    const int target = std::clamp(static_cast<int>(std::lround(pos)), 0, std::max(0, n - 1));
    if (target == index) return std::nullopt;
    return target;
}

FloatingNavModel::FloatingNavModel(QObject* parent) : QObject(parent) {
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &FloatingNavModel::tick);
}

void FloatingNavModel::setCount(int n) {
    if (n == count_) return;
    count_ = n;
    Q_EMIT changed();
    settle();
}

void FloatingNavModel::setIndex(int i) {
    if (i == index_) return;
    index_ = i;
    Q_EMIT changed();
    settle();
}

void FloatingNavModel::setRtl(bool rtl) {
    if (rtl == rtl_) return;
    rtl_ = rtl;
    Q_EMIT changed();
    // pos_ itself stays, but the place where it is drawn moves.
    Q_EMIT posChanged();
}

void FloatingNavModel::setScreenWidth(qreal w) {
    if (w == screenWidth_) return;
    screenWidth_ = w;
    Q_EMIT changed();
    Q_EMIT posChanged();
}

void FloatingNavModel::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    Q_EMIT changed();
}

// At position 1.25 tab 1 gets 0.75, tab 2 gets 0.25 and the others 0.
qreal FloatingNavModel::emphasis(int i) const { return std::clamp(1 - std::abs(pos_ - i), 0.0, 1.0); }

void FloatingNavModel::tapAt(qreal x) {
    Q_EMIT chosen(static_cast<int>(std::lround(logicalAt(x, slotW(), count_, rtl_))));
}

void FloatingNavModel::dragTo(qreal x) {
    // A running spring would pull against the finger.
    timer_.stop();
    dragging_ = true;
    velocity_ = 0;
    setPos(logicalAt(x, slotW(), count_, rtl_));
}

void FloatingNavModel::release() {
    if (!dragging_) return;
    dragging_ = false;
    if (auto target = releaseTarget(pos_, count_, index_)) {
        Q_EMIT posChanged();
        Q_EMIT chosen(*target);
        return;
    }
    settle();
}

void FloatingNavModel::settle() {
    const double target = std::clamp(index_, 0, std::max(0, count_ - 1));
    if (reduceMotion_) {
        timer_.stop();
        velocity_ = 0;
        setPos(target);
        return;
    }
    // Starts from the present position and speed, so a change of target causes no jump.
    springFrom_ = pos_;
    springVelocity_ = velocity_;
    springTo_ = target;
    clock_.start();
    if (!timer_.isActive()) timer_.start();
    Q_EMIT posChanged();
}

void FloatingNavModel::finishMotion() {
    if (!timer_.isActive()) return;
    timer_.stop();
    velocity_ = 0;
    setPos(springTo_);
}

void FloatingNavModel::tick() {
    // Uses elapsed time, not a count of ticks, so late ticks do not slow the motion.
    const SpringPoint p = springAt(springFrom_, springVelocity_, springTo_, clock_.nsecsElapsed() / 1e9);
    velocity_ = p.v;
    // Both must be small: a highlight crossing the target at speed is not at rest.
    if (std::abs(p.x - springTo_) < kRestDistance && std::abs(p.v) < kRestVelocity) {
        timer_.stop();
        velocity_ = 0;
        setPos(springTo_);
        return;
    }
    setPos(p.x);
}

void FloatingNavModel::setPos(double p) {
    pos_ = p;
    Q_EMIT posChanged();
}

}  // namespace harlix
