#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

#include "features/vpn/blocks/drag_decider.h"
#include "features/vpn/blocks/swipe_state.h"

class QPointerEvent;
class QVariantAnimation;

namespace harlix {

// The gesture of a swipe-to-ping row: it watches the presses that reach its content and takes a
// drag only when the first clear move goes toward the start edge of the reading direction; a
// vertical drag or one the other way stays with the content and the list. The content is drawn
// moved by `contentShift` (a transform), so taps still land on it where it is seen.
class SwipeArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pinging READ pinging WRITE setPinging NOTIFY pingingChanged)
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled WRITE setSwipeEnabled NOTIFY swipeEnabledChanged)
    Q_PROPERTY(bool rtl READ rtl WRITE setRtl NOTIFY rtlChanged)
    Q_PROPERTY(qreal pull READ pull NOTIFY pullChanged)
    Q_PROPERTY(qreal contentShift READ contentShift NOTIFY pullChanged)
    Q_PROPERTY(qreal markOpacity READ markOpacity NOTIFY pullChanged)
    Q_PROPERTY(bool markArmed READ markArmed NOTIFY pullChanged)
    Q_PROPERTY(qreal markSize READ markSize NOTIFY pullChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(QString pingText READ pingText CONSTANT)  // the row's accessible ping action

public:
    explicit SwipeArea(QQuickItem* parent = nullptr);

    bool pinging() const { return state_.pinging; }
    void setPinging(bool on);
    bool swipeEnabled() const { return state_.enabled; }
    void setSwipeEnabled(bool on);
    bool rtl() const { return rtl_; }
    void setRtl(bool on);
    qreal pull() const { return state_._pull; }
    qreal contentShift() const { return state_.contentShift(rtl_); }
    qreal markOpacity() const { return state_.markOpacity(); }
    bool markArmed() const { return state_.markArmed(); }
    qreal markSize() const { return state_.markSize(); }
    bool dragging() const { return dragging_; }
    static QString pingText();

Q_SIGNALS:
    void ping();
    void haptic(const QString& kind);  // "selection" or "medium", as played
    void pingingChanged();
    void swipeEnabledChanged();
    void rtlChanged();
    void pullChanged();
    void draggingChanged();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void press(QPointF at);
    bool moveTo(QPointF at, QPointerEvent* event);  // true when the move is the row's
    void finish();
    void apply(const SwipeStep& step);
    void setDragging(bool on);

    SwipeState state_;
    DragDecider decider_;
    bool rtl_ = false;
    bool dragging_ = false;
    bool ignoring_ = false;  // this press's drag went to someone else
    double lastX_ = 0.0;
    QVariantAnimation* spring_ = nullptr;  // made on first use
};

}  // namespace harlix
