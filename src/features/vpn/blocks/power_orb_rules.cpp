/*
 * Holds the orb's decisions as functions of their arguments, apart from the colours, which come
 * from the tokens in force. orbSpinOf picks how the arc turns, orbIdleStep and orbBounce turn time
 * into movement, and orbLookOf derives the rest of the look from the state, pull and collapse.
 * None of them keeps state between calls beyond easing curves built once, so a caller can
 * recompute at will.
 */
#include "features/vpn/blocks/power_orb_rules.h"

#include <QEasingCurve>
#include <QMetaEnum>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/theme_transitions.h"
#include "design/tolmar_tokens.h"

namespace harlix {

namespace {

template <typename E>
QString memberName(E value) {
    // Works only for enums registered with Qt's meta-object system; a value without a key gives an
    // empty string.
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

double easeOut(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(t);
}

// Overshoots and settles on 1, period 0.4.
double elasticOut(double t) {
    constexpr double period = 0.4;
    if (t <= 0) return 0;
    // The ends are pinned because the formula alone gives 1 + 1/1024 at t = 1, which would leave
    // the bounce slightly off its rest scale.
    if (t >= 1) return 1;
    return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * std::numbers::pi / period) + 1;
}

}  // namespace

QString orbSpinName(OrbSpin spin) { return memberName(spin); }
QString orbToneName(OrbTone tone) { return memberName(tone); }
QString orbIconName(OrbIcon icon) { return memberName(icon); }

bool orbBusy(VpnState state) { return state == VpnState::connecting || state == VpnState::disconnecting; }

OrbSpin orbSpinOf(const OrbSpinInputs& in) {
    // The order is the rule: not being shown stops even a busy spin, while a busy spin goes on
    // despite reduced motion or a lost focus.
    if (!in.tickers) return OrbSpin::stopped;
    if (orbBusy(in.state)) return OrbSpin::busy;
    if (in.reduceMotion) return OrbSpin::stopped;
    // Folded into the pill while not connected, the arc is hidden anyway.
    if (in.state != VpnState::connected && in.collapse >= 0.34) return OrbSpin::stopped;
    return in.focused ? OrbSpin::idle : OrbSpin::stopped;
}

double orbIdleStep(std::chrono::microseconds elapsed) {
    // A 33 ms gap moves 0.004125 of a turn. The cap takes over at 400 ms, so a stalled timer does
    // not make the arc leap, and a negative gap moves nothing.
    return std::clamp(static_cast<double>(elapsed.count()) / 8'000'000.0, 0.0, 0.05);
}

double orbBounce(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Both branches give 1.22 at t = 0.28, so the scale does not jump there. The elastic part then
    // passes its target, so the orb dips below its rest size, to about 0.945 near t = 0.42, before
    // it settles on 1.
    if (t <= 0.28) return 1.0 + 0.22 * easeOut(t / 0.28);
    return 1.22 - 0.22 * elasticOut((t - 0.28) / 0.72);
}

OrbLook orbLookOf(VpnState state, bool warning, double pull, double collapse, const OrbGeometry& g) {
    OrbLook look;
    look.connected = state == VpnState::connected;
    look.tone = look.connected ? (warning ? OrbTone::warningTone : OrbTone::goFill) : OrbTone::accent;
    // NaN clamps to nothing useful; read it as none.
    look.pull = std::isnan(pull) ? 0.0 : std::clamp(pull, 0.0, 1.5);
    const double x = std::isnan(collapse) ? 0.0 : std::clamp(collapse, 0.0, 1.0);
    static const QEasingCurve inOut = cubicEaseInOut();
    const double t = inOut.valueForProgress(x);
    look.easedCollapse = t;
    look.ring = std::clamp(1.0 - t / 0.34, 0.0, 1.0);
    // Busy comes first, so a full pull shows no bolt while a tunnel starts or stops.
    look.icon = orbBusy(state) ? OrbIcon::progress : look.pull >= 1 ? OrbIcon::bolt : OrbIcon::power;
    look.iconSize = lerp(0.34 * g.size, 17, t);
    look.box = QSizeF(lerp(g.size, g.pill.width(), t), lerp(g.size, g.pill.height(), t));
    // Runs on the uneased collapse, unlike the size and box: the label stays hidden up to 0.55 and
    // is half revealed at 0.775.
    look.reveal = std::clamp((x - 0.55) / 0.45, 0.0, 1.0);
    // Growth ends at 1.08 with a pull of 1, although the pull itself may go on to 1.5.
    look.pullScale = 1.0 + 0.08 * std::min(look.pull, 1.0);
    // A tunnel still connecting or disconnecting is also announced with the disconnect name.
    const bool live = look.connected || orbBusy(state);
    look.nameKey = live ? "disconnect" : "connect";
    switch (state) {
        case VpnState::connected:
            look.descriptionKey = warning ? "statusNoInternet" : "statusConnected";
            break;
        case VpnState::connecting:
            look.descriptionKey = "statusConnecting";
            break;
        case VpnState::disconnecting:
            look.descriptionKey = "statusDisconnecting";
            break;
        case VpnState::error:
            look.descriptionKey = "statusError";
            break;
        case VpnState::disconnected:
            look.descriptionKey = "statusReady";
            break;
    }
    return look;
}

QColor orbToneColor(OrbTone tone) {
    switch (tone) {
        case OrbTone::goFill:
            return TolmarTokens::goFill();
        case OrbTone::warningTone:
            return TolmarTokens::warningTone();
        case OrbTone::accent:
            break;
    }
    return TolmarTokens::accent();
}

QColor orbForeground(VpnState state, bool warning) {
    // The warning counts only while connected, matching the choice of tone in orbLookOf.
    if (state != VpnState::connected) return TolmarTokens::onAccent();
    if (warning) return QColor::fromRgba(0xFF14101FU);
    return TolmarTokens::_dark() ? QColor::fromRgba(0xFF0B3B2EU) : QColor(Qt::white);
}

}  // namespace harlix
