/*
 * Builds the cubic easings from Bézier control points and derives the three fade-through curves
 * from eased slices of one progress value.
 */
#include "design/theme_transitions.h"

#include <QPointF>

#include <algorithm>

namespace harlix {

namespace {

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

// The part of t inside [begin, end], eased; 0 before, 1 after.
qreal interval(qreal t, qreal begin, qreal end) {
    // These exits also clamp t outside the slice. For `content`, t = 0.65 becomes 0.35 / 0.7 = 0.5
    // before easing.
    if (t <= begin) return 0;
    if (t >= end) return 1;
    static const QEasingCurve ease = cubicEaseOut();
    return ease.valueForProgress((t - begin) / (end - begin));
}

}  // namespace

QEasingCurve cubicEaseOut() { return bezier(0.215, 0.61, 0.355, 1.0); }
QEasingCurve cubicEaseIn() { return bezier(0.55, 0.055, 0.675, 0.19); }
QEasingCurve cubicEaseInOut() { return bezier(0.645, 0.045, 0.355, 1.0); }

qreal _FadeThrough::backdrop(qreal t) { return interval(t, 0.0, 0.4); }
qreal _FadeThrough::content(qreal t) { return interval(t, 0.3, 1.0); }
// Stays at 0.97 until `content` starts at t = 0.3.
qreal _FadeThrough::scale(qreal t) { return 0.97 + 0.03 * content(t); }

}  // namespace harlix
