/*
 * Feeds mouse events, both those filtered from the children and the item's own, through one path:
 * press(), moveTo(), finish(). DragDecider says whether a press becomes a drag, SwipeState does
 * the arithmetic, and apply() carries out the SwipeStep it returns as haptics, the ping signal and
 * the spring-back. The item repaints nothing itself; bindings follow pullChanged.
 */
#include "features/vpn/blocks/swipe_area.h"

#include <QLocale>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <chrono>

#include "core/l10n/strings.h"
#include "design/motion.h"
#include "design/tolmar_haptics.h"

namespace harlix {

SwipeArea::SwipeArea(QQuickItem* parent) : QQuickItem(parent), decider_(SwipeState::allowedSign(false)) {
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

QString SwipeArea::pingText() { return Strings(QLocale()).t("ping"); }

void SwipeArea::setPinging(bool on) {
    if (on == state_.pinging) return;
    state_.pinging = on;
    Q_EMIT pingingChanged();
}

void SwipeArea::setSwipeEnabled(bool on) {
    if (on == state_.enabled) return;
    const double before = state_._pull;
    apply(state_.setEnabled(on));
    if (!on) {
        // Cleared before the ungrab, which comes back through mouseUngrabEvent() into finish();
        // with dragging_ still set, that would end the drag a second time.
        setDragging(false);
        if (keepMouseGrab()) ungrabMouse();
    }
    if (before != state_._pull) Q_EMIT pullChanged();
    Q_EMIT swipeEnabledChanged();
}

void SwipeArea::setRtl(bool on) {
    if (on == rtl_) return;
    rtl_ = on;
    decider_.allowedSign = SwipeState::allowedSign(on);
    Q_EMIT rtlChanged();
    // The pull itself is unchanged, but contentShift flips its sign with rtl and shares this
    // signal.
    Q_EMIT pullChanged();
}

void SwipeArea::press(QPointF at) {
    ignoring_ = false;
    decider_.down(at);
    lastX_ = at.x();
}

bool SwipeArea::moveTo(QPointF at, QPointerEvent* event) {
    if (!state_.enabled || ignoring_) return false;
    if (!dragging_) {
        switch (decider_.move(at)) {
            case DragDecider::Verdict::undecided:
            case DragDecider::Verdict::pass:
                return false;
            case DragDecider::Verdict::giveUp:
                // Holds until the next press, so later moves of this one are not put to the
                // decider again.
                ignoring_ = true;
                return false;
            case DragDecider::Verdict::accept:
                break;
        }
        // A row caught on its way back keeps its present pull and is dragged on from there.
        state_.grab();
        if (spring_) spring_->stop();
        setDragging(true);
        // The drag is the row's now: a tap waiting in the content must not fire on release.
        if (event && event->pointCount() > 0) {
            QEventPoint& point = event->point(0);
            event->clearPassiveGrabbers(point);
            event->setExclusiveGrabber(point, this);
        } else {
            grabMouse();
        }
        // Keeps a flickable ancestor from taking the pointer once the row has the drag.
        setKeepMouseGrab(true);
    }
    // lastX_ is still the press position on the first accepted move, so the travel spent deciding
    // counts too: pressed at 200 and accepted at 180, a resting left-to-right row jumps to a pull
    // of 20.
    const SwipeStep step = state_.update(at.x() - lastX_, rtl_);
    lastX_ = at.x();
    apply(step);
    if (step.moved) Q_EMIT pullChanged();
    return true;
}

void SwipeArea::finish() {
    decider_.lastPointerGone();
    // A release and the loss of the grab can both arrive for one drag; the second finds dragging_
    // false and stops here.
    if (!dragging_) return;
    setDragging(false);
    setKeepMouseGrab(false);
    apply(state_.end());
}

void SwipeArea::apply(const SwipeStep& step) {
    if (step.haptic == SwipeHaptic::selection) {
        [[maybe_unused]] auto cue = TolmarHaptics::selection();
        Q_EMIT haptic(QStringLiteral("selection"));
    } else if (step.haptic == SwipeHaptic::medium) {
        [[maybe_unused]] auto cue = TolmarHaptics::medium();
        Q_EMIT haptic(QStringLiteral("medium"));
    }
    // A handler may set pinging during this emit. The spring-back still runs, because the step is
    // already settled and springTick() does not look at pinging.
    if (step.ping) Q_EMIT ping();
    if (!step.springBack) return;
    const auto span = Motion::d(std::chrono::milliseconds(280));
    if (!spring_) {
        spring_ = new QVariantAnimation(this);
        spring_->setStartValue(0.0);
        spring_->setEndValue(1.0);
        // The animation runs evenly from 0 to 1; the easing is applied in springTick().
        connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (state_.springTick(v.toDouble())) Q_EMIT pullChanged();
        });
    }
    spring_->stop();
    // With no time to animate, one tick at 1.0 puts the pull back to 0 at once.
    if (span.count() == 0) {
        if (state_.springTick(1.0)) Q_EMIT pullChanged();
        return;
    }
    spring_->setDuration(static_cast<int>(span.count()));
    spring_->start();
}

void SwipeArea::setDragging(bool on) {
    if (on == dragging_) return;
    dragging_ = on;
    Q_EMIT draggingChanged();
}

bool SwipeArea::childMouseEventFilter(QQuickItem*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Only noted, not taken, so the content still gets its press. Scene coordinates are
            // mapped to this item because the child's own move along with the shifted content.
            if (e->button() == Qt::LeftButton) press(mapFromScene(e->scenePosition()));
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            return moveTo(mapFromScene(e->scenePosition()), e);
        }
        case QEvent::MouseButtonRelease: {
            // Read before finish() clears it; returning true keeps a drag's release from the
            // content.
            const bool mine = dragging_;
            finish();
            return mine;
        }
        case QEvent::UngrabMouse:
            return false;
        default:
            return false;
    }
}

void SwipeArea::mousePressEvent(QMouseEvent* event) {
    press(event->position());
    event->accept();
}

void SwipeArea::mouseMoveEvent(QMouseEvent* event) {
    if (!moveTo(event->position(), event)) event->ignore();
}

void SwipeArea::mouseReleaseEvent(QMouseEvent*) { finish(); }

// Another gesture won the pointer: a cancel ends the drag as a release would.
void SwipeArea::mouseUngrabEvent() { finish(); }

}  // namespace harlix
