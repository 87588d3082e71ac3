/*
 * Drives one animation by the spin rules and publishes its value as the turn. A change of busy
 * goes to sync, which asks the rule for the round button or the pill, and act carries the answer
 * out on the animation. No rule is asked before componentComplete, when the properties set in QML
 * are in place. The end of a finishing run comes back through act as a reset.
 */
#include "features/vpn/blocks/group_button_turn.h"

#include <QLocale>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>

#include "core/l10n/strings.h"
#include "design/motion.h"

namespace harlix {

namespace {
constexpr std::chrono::milliseconds kTurn(900);
}

GroupButtonTurn::GroupButtonTurn(QObject* parent) : QObject(parent) {
    // The pill re-decides when motion is turned off or on.
    connect(Motion::instance(), &Motion::mediaChanged, this, [this] {
        if (complete_ && !round_) sync();
    });
}

QString GroupButtonTurn::cancelText() { return Strings(QLocale()).t("cancelShort"); }
QString GroupButtonTurn::updateText() { return Strings(QLocale()).t("refreshAction"); }
QString GroupButtonTurn::pingTestText() { return Strings(QLocale()).t("pingTest"); }
QString GroupButtonTurn::pingText() { return Strings(QLocale()).t("ping"); }

bool GroupButtonTurn::turning() const { return anim_ && anim_->state() == QAbstractAnimation::Running; }

void GroupButtonTurn::componentComplete() {
    complete_ = true;
    // An idle round button gets none here and so makes no animation yet; an idle pill gets reset,
    // which makes it.
    if (round_)
        act(spin_.start(busy_));
    else
        sync();
}

void GroupButtonTurn::setBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    Q_EMIT busyChanged();
    if (complete_) sync();
}

void GroupButtonTurn::setRound(bool on) {
    if (on == round_) return;
    round_ = on;
    Q_EMIT roundChanged();
}

void GroupButtonTurn::sync() {
    if (round_)
        act(spin_.update(busy_, turning()));
    else
        act(updateButtonSpin(busy_, Motion::d(kTurn).count() != 0, turning()));
}

void GroupButtonTurn::act(SpinAction action) {
    if (action == SpinAction::none) return;
    if (!anim_) {
        anim_ = new QVariantAnimation(this);
        connect(anim_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setTurn(v.toDouble()); });
        connect(anim_, &QAbstractAnimation::stateChanged, this, [this] {
            if (turning() != wasTurning_) {
                wasTurning_ = turning();
                Q_EMIT turningChanged();
            }
        });
        // Stopping an endless run also reports finished; only the finishing run's end counts.
        connect(anim_, &QAbstractAnimation::finished, this, [this] {
            if (anim_->loopCount() == 1) act(spin_.runEnded());
        });
    }
    const auto span = Motion::d(kTurn);
    switch (action) {
        case SpinAction::none:
            return;
        case SpinAction::repeat:
            anim_->stop();
            if (span.count() == 0) {  // with motion off the icon stands still
                setTurn(0.0);
                return;
            }
            // A run ends one whole turn past where the icon stands, so the jump back at each loop
            // lands on the same angle and is not seen.
            anim_->setStartValue(turn_);
            anim_->setEndValue(turn_ + 1.0);
            anim_->setDuration(static_cast<int>(span.count()));
            anim_->setLoopCount(-1);
            anim_->start();
            return;
        case SpinAction::runToEnd: {
            // The rest of the turn at the same speed.
            const qreal at = turn_ - static_cast<int>(turn_);
            // Stopped while the loop count is still -1, so the handler above ignores this end;
            // with the count already at 1 it would take it for the finishing run's.
            anim_->stop();
            setTurn(at);
            anim_->setStartValue(at);
            anim_->setEndValue(1.0);
            anim_->setLoopCount(1);
            // From 0.25 with a span of 900 ms the rest takes 675 ms. With motion off the span is 0
            // and the run lasts 1 ms.
            anim_->setDuration(std::max(1, static_cast<int>((1.0 - at) * static_cast<double>(span.count()))));
            anim_->start();
            return;
        }
        case SpinAction::reset:
            anim_->stop();
            setTurn(0.0);
            return;
    }
}

void GroupButtonTurn::setTurn(qreal t) {
    // A repeat from 0.3 runs to 1.3, so 1.1 is kept as 0.1; the 1.0 that ends a finishing run
    // becomes 0, upright.
    if (t >= 1.0) t -= static_cast<int>(t);
    if (t == turn_) return;
    turn_ = t;
    Q_EMIT turnChanged();
}

}  // namespace harlix
