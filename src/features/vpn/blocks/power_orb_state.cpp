/*
 * Keeps the orb's inputs, derives its look from them and drives the two clocks that turn its arc.
 * A setter that sees a change stores it, calls relook to rebuild the whole look, and calls
 * _syncSpin if the input bears on the spin. _syncSpin also runs when the app's activity or the
 * motion setting changes, and it keeps the frame ticker and the idle timer from running together,
 * since both write the same turn. The bounce is a separate animation whose value is multiplied
 * into the scale with the press and the pull.
 */
#include "features/vpn/blocks/power_orb_state.h"

#include <QAbstractAnimation>
#include <QLocale>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

#include "core/l10n/strings.h"
#include "core/state/app_activity.h"
#include "design/motion.h"
#include "design/tolmar_tokens.h"

namespace harlix {

namespace {

// The same pace as orbIdleStep, so the arc keeps its speed when one clock hands over to the other.
constexpr double kTurnMs = 8000;

// Runs for as long as it is not stopped, one tick per animation frame, with the time since it
// started.
class FrameTicker final : public QAbstractAnimation {
public:
    FrameTicker(std::function<void(int)> tick, QObject* parent)
        : QAbstractAnimation(parent), tick_(std::move(tick)) {}
    // A duration of -1 means undefined to Qt, so the animation does not end by itself.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { tick_(ms); }

private:
    std::function<void(int)> tick_;
};

VpnState stateOf(int index) {
    // An index outside the enum reads as disconnected, so the cast below yields only declared
    // states; error has to stay the last one.
    if (index < 0 || index > static_cast<int>(VpnState::error)) return VpnState::disconnected;
    return static_cast<VpnState>(index);
}

bool differs(qreal a, qreal b) { return a != b || std::isnan(a) != std::isnan(b); }

}  // namespace

PowerOrbState::PowerOrbState(QObject* parent) : PowerOrbState(AppActivity::current(), parent) {}

PowerOrbState::PowerOrbState(AppActivityValue& activity, QObject* parent)
    : QObject(parent), activity_(activity) {
    idleTimer_.setInterval(33);
    idleTimer_.setTimerType(Qt::PreciseTimer);
    connect(&idleTimer_, &QTimer::timeout, this, [this] { _idleStep(Clock::now()); });
    connect(&activity_, &NotifierBase::changed, this, &PowerOrbState::_syncSpin);
    connect(Motion::instance(), &Motion::mediaChanged, this, &PowerOrbState::_syncSpin);
    connect(TolmarTokens::instance(), &TolmarTokens::tokensChanged, this, &PowerOrbState::lookChanged);
    // Fills the look from the default inputs, so the getters are valid before any property is set.
    relook();
    _syncSpin();
}

PowerOrbState::~PowerOrbState() {
    // The activity is held by reference and used here, so it must outlive this object.
    disconnect(&activity_, nullptr, this, nullptr);
    _stopIdleTimer();
    stopFrameSpin();
}

void PowerOrbState::setStatus(int status) {
    const VpnState next = stateOf(status);
    if (next == state_) return;
    state_ = next;
    relook();
    // A status set while QML is still building the orb, or with animations turned off, changes the
    // look without a bounce.
    if (complete_ && !reduceMotion()) {
        if (!bounceCtl_) {
            bounceCtl_ = new QVariantAnimation(this);
            bounceCtl_->setStartValue(0.0);
            bounceCtl_->setEndValue(1.0);
            bounceCtl_->setDuration(620);
            connect(bounceCtl_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                bounce_ = orbBounce(v.toDouble());
                Q_EMIT scaleChanged();
            });
            // Stopping midway does not emit finished, so this runs only after a full bounce. It
            // sets the scale back to exactly 1 and lets bindings on bouncing read false.
            connect(bounceCtl_, &QAbstractAnimation::finished, this, [this] {
                bounce_ = 1;
                Q_EMIT scaleChanged();
            });
        }
        // Starting a running animation does nothing, so it is stopped first; a second status
        // change within 620 ms then bounces from the beginning.
        bounceCtl_->stop();
        bounceCtl_->start();
    }
    Q_EMIT statusChanged();
    _syncSpin();
}

void PowerOrbState::setWarning(bool on) {
    if (on == warning_) return;
    warning_ = on;
    relook();
    Q_EMIT warningChanged();
}

void PowerOrbState::setPull(qreal pull) {
    if (!differs(pull, pull_)) return;
    pull_ = pull;
    relook();
    // The scale contains the look's pullScale, so it has to be announced after relook has updated
    // it.
    Q_EMIT scaleChanged();
    Q_EMIT pullChanged();
}

void PowerOrbState::setCollapse(qreal collapse) {
    if (!differs(collapse, collapse_)) return;
    collapse_ = collapse;
    relook();
    Q_EMIT collapseChanged();
    // While not connected, crossing 0.34 in either direction can stop or restart the idle spin.
    _syncSpin();
}

void PowerOrbState::setSize(qreal size) {
    if (!differs(size, geometry_.size)) return;
    geometry_.size = size;
    relook();
    Q_EMIT sizeChanged();
}

void PowerOrbState::setPillSize(QSizeF size) {
    if (size == geometry_.pill) return;
    geometry_.pill = size;
    relook();
    Q_EMIT pillSizeChanged();
}

void PowerOrbState::setTickers(bool on) {
    if (on == tickers_) return;
    tickers_ = on;
    Q_EMIT tickersChanged();
    _syncSpin();
}

void PowerOrbState::relook() {
    // Rebuilt as a whole from all inputs, so no part of the look can lag behind another;
    // lookChanged follows even when the result is equal.
    look_ = orbLookOf(state_, warning_, pull_, collapse_, geometry_);
    Q_EMIT lookChanged();
}

QString PowerOrbState::accessibleName() const { return Strings(QLocale()).t(look_.nameKey); }

QString PowerOrbState::accessibleDescription() const { return Strings(QLocale()).t(look_.descriptionKey); }

bool PowerOrbState::bouncing() const {
    return bounceCtl_ && bounceCtl_->state() == QAbstractAnimation::Running;
}

void PowerOrbState::pressDown() {
    if (pressed_) return;
    pressed_ = true;
    Q_EMIT scaleChanged();
}

void PowerOrbState::tapUp() {
    // The press is released before tapped goes out, so handlers see the orb at rest. A tap without
    // a press before it, as from a keyboard or a screen reader, is still reported.
    if (pressed_) {
        pressed_ = false;
        Q_EMIT scaleChanged();
    }
    Q_EMIT tapped();
}

void PowerOrbState::tapCancel() {
    if (!pressed_) return;
    pressed_ = false;
    Q_EMIT scaleChanged();
}

bool PowerOrbState::reduceMotion() const {
    const std::optional<MotionMedia>& media = Motion::appMedia();
    // With no media setting known, motion is allowed.
    return media && media->disableAnimations;
}

bool PowerOrbState::_shouldSpin() const {
    const AppActivityState& a = activity_.value();
    // A hidden window stops even the busy spin.
    return orbSpinOf({state_, collapse_, tickers_ && a.visible, reduceMotion(), a.focused}) !=
           OrbSpin::stopped;
}

void PowerOrbState::_syncSpin() {
    const AppActivityState& a = activity_.value();
    const OrbSpin next = orbSpinOf({state_, collapse_, tickers_ && a.visible, reduceMotion(), a.focused});
    if (next == OrbSpin::stopped) {
        _stopIdleTimer();
        stopFrameSpin();  // the arc stays where it is
    } else if (next == OrbSpin::busy) {
        _stopIdleTimer();
        // A spin already running must keep its start turn: the ticker's time goes on counting, so
        // taking a new start turn would make the arc jump.
        if (!frameSpinRunning()) {
            if (!frameSpin_) {
                // The turn is computed from the start and not summed up per frame, so late frames
                // cause no drift: from 0.25, 4000 ms later it is 0.75.
                frameSpin_ = new FrameTicker(
                    [this](int ms) { setTurn(std::fmod(turnAtStart_ + ms / kTurnMs, 1.0)); }, this);
            }
            turnAtStart_ = turn_;
            frameSpin_->start();
        }
    } else {
        stopFrameSpin();
        // Starting an active timer would restart its interval, so frequent syncs could keep
        // putting off the next step.
        if (!idleTimer_.isActive()) idleTimer_.start();
    }
    if (next == spin_) return;
    spin_ = next;
    Q_EMIT spinChanged();
}

void PowerOrbState::_stopIdleTimer() {
    idleTimer_.stop();
    // Forgets the last step so that a pause is not counted as elapsed time when the idle spin
    // resumes.
    lastIdleStep_.reset();
}

void PowerOrbState::stopFrameSpin() {
    if (frameSpin_) frameSpin_->stop();
}

bool PowerOrbState::frameSpinRunning() const {
    return frameSpin_ && frameSpin_->state() == QAbstractAnimation::Running;
}

void PowerOrbState::_idleStep(Clock::time_point now) {
    // The first step after a start has no predecessor and is taken as one 33 ms interval, which
    // moves 0.004125 of a turn.
    const Clock::time_point previous = lastIdleStep_.value_or(now - std::chrono::milliseconds(33));
    lastIdleStep_ = now;
    const double step = orbIdleStep(std::chrono::duration_cast<std::chrono::microseconds>(now - previous));
    // Wraps at a full turn: 0.998 plus 0.004 becomes 0.002.
    setTurn(std::fmod(turn_ + step, 1.0));
}

void PowerOrbState::setTurn(qreal turn) {
    if (turn == turn_) return;
    turn_ = turn;
    Q_EMIT turnChanged();
}

}  // namespace harlix
