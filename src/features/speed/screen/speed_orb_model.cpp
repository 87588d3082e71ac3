/*
 * Animates the speed orb and supplies the texts at its centre. A new state from the screen is
 * stored at once and the centre values follow it directly, while the painter's quantities move
 * towards it in step(), once per ticker frame; under reduced motion snap() puts the main ones
 * there without easing. Both paths end in _bump(), which asks for a repaint and reports the centre
 * only if it differs. So the public phase can lag state_.phase by a frame.
 */
#include "features/speed/screen/speed_orb_model.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "features/speed/screen/speed_screen_state.h"
#include "features/speed/screen/speed_views.h"

namespace harlix {

namespace {

bool transferPhase(SpeedPhase p) { return p == SpeedPhase::download || p == SpeedPhase::upload; }
bool runningPhase(SpeedPhase p) { return p != SpeedPhase::idle && p != SpeedPhase::done; }
double fractional(double v) { return v - std::floor(v); }

}  // namespace

// The logarithm keeps slow rates visible: 100 Mbit/s already fills about 0.67. Negative rates
// count as 0 and rates above 1000 stay at 1.
double _levelOf(double mbps) {
    return std::clamp(std::log(1 + std::max(mbps, 0.0)) / std::log(1001.0), 0.0, 1.0);
}

SpeedOrbModel::SpeedOrbModel(QObject* parent) : QObject(parent) {
    // Steps of 0.381966 (the golden ratio's) spread the positions as 0, 0.38, 0.76, 0.15 and so
    // on, so the first few are well spaced however many streaks() asks for. All later move at one
    // speed, which keeps the spacing.
    for (int i = 0; i < kSparks; ++i) sparks[static_cast<std::size_t>(i)] = fractional(i * 0.381966);
}

double SpeedOrbModel::_target(const SpeedState& s) const {
    switch (s.phase) {
        case SpeedPhase::idle:
            return 0.12;
        case SpeedPhase::preparing:
        case SpeedPhase::latency:
            return 0.16;
        case SpeedPhase::download:
        case SpeedPhase::upload:
            // The floor of 0.14 leaves some liquid in the orb while the rate is still 0.
            return std::max(_levelOf(s.mbps), 0.14);
        case SpeedPhase::done:
            return std::max(_levelOf(s.downMbps.value_or(0)), 0.14);
    }
    return 0.12;
}

// Ripples and the ring are dropped because, with no frames to age them, they would stand still on
// the orb.
void SpeedOrbModel::snap(const SpeedState& s) {
    phase = s.phase;
    level = _target(s);
    shownMbps = s.mbps;
    ripples.clear();
    flash = 0;
}

void SpeedOrbModel::step(const SpeedState& s, double dt) {
    phase = s.phase;
    time += dt;
    const bool transfer = transferPhase(phase);
    // The factor is capped at 1 so that a long step lands on the target and can't overshoot; a 50
    // ms step covers 13% of the gap.
    level += (_target(s) - level) * std::min(2.6 * dt, 1.0);
    shownMbps += (s.mbps - shownMbps) * std::min(3 * dt, 1.0);
    // Relative change since the last step, so it is non-zero only in the frame that first sees a
    // new rate: 100 to 110 gives 0.1 and an energy target of 1.05. Must run before lastMbps is
    // overwritten; a last rate of 0 gives no jump.
    const double jump = transfer && lastMbps > 0 ? std::abs(s.mbps - lastMbps) / std::max(lastMbps, 1.0) : 0;
    lastMbps = s.mbps;
    double energyTarget = 0.3;
    if (phase == SpeedPhase::idle || phase == SpeedPhase::done)
        energyTarget = 0.18;
    else if (transfer)
        energyTarget = 0.45 + std::min(6 * jump, 0.8);
    energy += (energyTarget - energy) * std::min(2 * dt, 1.0);
    activity += ((runningPhase(phase) ? 1.0 : 0.0) - activity) * std::min(3 * dt, 1.0);
    // A ripple's age runs from 0 to 1 in 1.6 seconds and is then erased.
    for (double& r : ripples) r += dt / 1.6;
    std::erase_if(ripples, [](double r) { return r >= 1; });
    // 0 means no ring, so setState() starts it at 0.001; it runs for about 0.9 seconds.
    if (flash > 0) {
        flash += dt / 0.9;
        if (flash >= 1) flash = 0;
    }
    if (transfer) {
        // In rounds per second: 0.35 at rate 0, 1.45 at 99 Mbit/s. The eased rate avoids jerks.
        const double speed = 0.35 + 0.55 * std::log10(shownMbps + 1);
        for (double& p : sparks) p = fractional(p + speed * dt);
    }
}

void SpeedOrbModel::setState(const SpeedState& n) {
    // The old state is copied first, since both triggers below compare against it. In the latency
    // phase a changed progress counts as a new probe.
    const SpeedState o = state_;
    state_ = n;
    if (n.phase != o.phase && n.phase == SpeedPhase::done) flash = 0.001;
    if (n.phase == SpeedPhase::latency && n.progress != o.progress) ripples.push_back(0);
    if (reduced_) snap(n);
    _bump();
}

void SpeedOrbModel::frame(double elapsed) {
    // A last_ of 0 marks a fresh start and counts as 16 ms. A clock that went back gives 0, and a
    // pause of 3 seconds gives 0.05.
    const double dt = last_ == 0 ? 0.016 : std::min(std::max(elapsed - last_, 0.0), 0.05);
    last_ = elapsed;
    step(state_, dt);
    _bump();
}

void SpeedOrbModel::setScreen(SpeedScreenState* screen) {
    if (screen_ == screen) return;
    if (screen_) disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    if (screen_) {
        connect(screen_, &SpeedScreenState::speedChanged, this, [this] { setState(screen_->speed()); });
        setState(screen_->speed());
        if (reduced_) snap(state_);
    }
    Q_EMIT screenChanged();
}

void SpeedOrbModel::setReduced(bool reduced) {
    if (reduced_ == reduced) return;
    reduced_ = reduced;
    if (reduced_) {
        snap(state_);
        _bump();
    } else {
        // Makes the next frame a fresh start, so the time spent without motion isn't counted.
        last_ = 0;
    }
    Q_EMIT reducedChanged();
}

// Call after the state or the level has changed: the comparison with the last reported centre
// decides whether QML re-reads the texts.
void SpeedOrbModel::_bump() {
    ++repaint_;
    Q_EMIT repaintChanged();
    const Centre now = _centre();
    if (now == centre_) return;
    centre_ = now;
    Q_EMIT centreChanged();
}

SpeedOrbModel::Centre SpeedOrbModel::_centre() const {
    const double v = numberValue();
    // NaN is unequal to itself, so keeping it in Centre would report a change on every frame; an
    // empty optional compares equal.
    return {state_.phase, std::isnan(v) ? std::nullopt : std::optional<double>(v), deep()};
}

QString SpeedOrbModel::number() const {
    return state_.phase == SpeedPhase::idle ? QString() : numberText(numberValue());
}

double SpeedOrbModel::numberValue() const {
    std::optional<double> v;
    switch (state_.phase) {
        case SpeedPhase::idle:
            break;
        case SpeedPhase::preparing:
        case SpeedPhase::latency:
            if (state_.pingMs) v = *state_.pingMs;
            break;
        case SpeedPhase::download:
        case SpeedPhase::upload:
            v = state_.mbps;
            break;
        case SpeedPhase::done:
            v = state_.downMbps;
            break;
    }
    return v.value_or(std::nan(""));
}

// The value may be one QML is still easing, so the format follows the current phase: 41.6 becomes
// 42 in the ping phases. NaN is caught before lround, which has no defined result for it.
QString SpeedOrbModel::numberText(double value) const {
    if (state_.phase == SpeedPhase::idle) return QString();
    if (std::isnan(value)) return QStringLiteral("-");
    if (state_.phase == SpeedPhase::preparing || state_.phase == SpeedPhase::latency)
        return QString::number(std::lround(value));
    return speedMbps(value);
}

QString SpeedOrbModel::unit() const {
    switch (state_.phase) {
        case SpeedPhase::idle:
            return QString();
        case SpeedPhase::preparing:
        case SpeedPhase::latency:
            return QStringLiteral("ms");
        default:
            return QStringLiteral("Mbps");
    }
}

QString SpeedOrbModel::labelKey() const {
    switch (state_.phase) {
        case SpeedPhase::idle:
            return QStringLiteral("speedStart");
        case SpeedPhase::preparing:
            return QStringLiteral("speedPhasePrep");
        case SpeedPhase::latency:
            return QStringLiteral("speedPhasePing");
        case SpeedPhase::download:
            return QStringLiteral("speedPhaseDown");
        case SpeedPhase::upload:
            return QStringLiteral("speedPhaseUp");
        case SpeedPhase::done:
            // The result shown when done is the download rate, as in numberValue().
            return QStringLiteral("speedDownload");
    }
    return QStringLiteral("speedStart");
}

QString SpeedOrbModel::nameKey() const {
    if (state_.phase == SpeedPhase::idle) return QStringLiteral("speedStart");
    if (state_.phase == SpeedPhase::done) return QStringLiteral("speedAgain");
    return QStringLiteral("speedStop");
}

int SpeedOrbModel::streaks() const {
    if (!transferPhase(phase)) return 0;
    // Rate 0 gives 8, 100 gives 19 and 1000 gives 24. The upper bound equals kSparks, because the
    // painter uses each number below the count as an index into sparks.
    const double n = std::round(16 * std::log(1 + shownMbps) / std::log(1001.0) + 8);
    return static_cast<int>(std::clamp(n, 8.0, 26.0));
}

}  // namespace harlix
