#pragma once

#include <QtQml/qqmlregistration.h>
#include <QEasingCurve>
#include <QObject>

#include <chrono>

namespace harlix {

// The standard cubic easings as Bézier curves (Qt's named cubic curves are polynomials).
QEasingCurve cubicEaseOut();
QEasingCurve cubicEaseIn();
QEasingCurve cubicEaseInOut();

// The page transition of every pushed route: 500 ms with the field set (the iOS form), else
// 280 ms. It does not pass through Motion::d.
class TolmarPageTransitionsBuilder {
public:
    explicit TolmarPageTransitionsBuilder(bool longForm = false) : long_(longForm) {}
    std::chrono::milliseconds transitionDuration() const {
        return std::chrono::milliseconds(long_ ? 500 : 280);
    }

private:
    bool long_;
};

// The fade-through of a transition at animation value t (0 to 1; back again for a pop): the
// app background fades in over the first 40 %, the page fades in from 30 % while it grows from
// 97 % to full size.
class _FadeThrough {
public:
    static qreal backdrop(qreal t);
    static qreal content(qreal t);
    static qreal scale(qreal t);
};

// The same for QML: the desktop's builder and the three curves.
class TolmarPageTransitions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(QEasingCurve easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeIn READ easeIn CONSTANT)
    Q_PROPERTY(QEasingCurve easeInOut READ easeInOut CONSTANT)

public:
    explicit TolmarPageTransitions(QObject* parent = nullptr) : QObject(parent) {}
    static int duration() {
        return static_cast<int>(TolmarPageTransitionsBuilder().transitionDuration().count());
    }
    static QEasingCurve easeOut() { return cubicEaseOut(); }
    static QEasingCurve easeIn() { return cubicEaseIn(); }
    static QEasingCurve easeInOut() { return cubicEaseInOut(); }
    Q_INVOKABLE qreal backdrop(qreal t) const { return _FadeThrough::backdrop(t); }
    Q_INVOKABLE qreal content(qreal t) const { return _FadeThrough::content(t); }
    Q_INVOKABLE qreal scale(qreal t) const { return _FadeThrough::scale(t); }
};

}  // namespace harlix
