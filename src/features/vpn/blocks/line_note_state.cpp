/*
 * Runs the measuring loop behind the note and derives its message key from the trusted level and
 * the tunnel's status. A single timer slot carries the loop: a fired timer runs a check, and the
 * check arms the next one with a delay that depends on its outcome. Hiding the window breaks the
 * loop and showing it arms a fresh check. Input setters do not touch the timer; they only change
 * what is displayed and what the next check is allowed to do.
 */
#include "features/vpn/blocks/line_note_state.h"

#include <QPointer>

#include "core/providers/app_scope.h"
#include "core/state/app_activity.h"

namespace harlix {

bool lineMeasurable(const VpnRuntime& runtime) {
    switch (runtime.status) {
        case VpnState::connecting:
        case VpnState::disconnecting:
        case VpnState::connected:
            return false;
        case VpnState::disconnected:
        case VpnState::error:
            break;
    }
    // The status can read disconnected or error while a reconnect is pending, so the flag has to
    // be asked too.
    return !runtime.reconnecting;
}

QString lineNoteKey(LineLevel level) {
    switch (level) {
        case LineLevel::good:
            break;
        case LineLevel::weak:
            return QStringLiteral("lineWeak");
        case LineLevel::foreignSlow:
            return QStringLiteral("lineForeignSlow");
        case LineLevel::restricted:
            return QStringLiteral("lineRestricted");
        case LineLevel::offline:
            return QStringLiteral("lineOffline");
    }
    return {};
}

namespace {

LineNoteParts appParts() {
    LineNoteParts parts;
    parts.timers = std::make_shared<QtLineNoteTimers>();
    parts.measure = [] { return LineQuality::measureLine(); };
    return parts;
}

LineNoteParts scopedParts() {
    ProviderContainer* c = AppScope::container();
    LineNoteParts parts = c ? *c->get(lineNotePartsProvider) : appParts();
    // Overwrites whatever visibility the container's parts carry, since the shared parts may have
    // been made long before this note.
    parts.visible = AppActivity::current().value().visible;
    return parts;
}

}  // namespace

ObjectProvider<const LineNoteParts> lineNotePartsProvider("lineNotePartsProvider", [](ProviderRef&) {
    return std::make_shared<const LineNoteParts>(appParts());
});

LineNoteState::LineNoteState(QObject* parent) : LineNoteState(scopedParts(), parent) {
    AppActivity::ensureListening();
    visible_ = AppActivity::current().value().visible;
    activity_ = connect(&AppActivity::current(), &NotifierBase::changed, this,
                        [this] { setWindowVisible(AppActivity::current().value().visible); });
}

LineNoteState::LineNoteState(LineNoteParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), visible_(parts_.visible), _wasVisible(parts_.visible) {}

void LineNoteState::start() {
    if (started_) return;
    started_ = true;
    // Sets the baseline for _onActivity. A note started while hidden lets its first check lapse,
    // and the later change to visible arms a new one.
    _wasVisible = visible_;
    _arm(kFirst);
}

LineNoteState::~LineNoteState() {
    disconnect(activity_);
    _timer.reset();
}

void LineNoteState::_changeInputs(const std::function<void()>& change) {
    // The key is compared around the change because many inputs leave it alone. With a trusted
    // weak level, going from disconnected to connecting turns "lineWeak" into an empty key and
    // emits noteChanged; going on to connected keeps it empty and emits only inputsChanged.
    const QString before = key();
    change();
    Q_EMIT inputsChanged();
    if (key() != before) Q_EMIT noteChanged();
}

void LineNoteState::setStatus(VpnState status) {
    if (status == status_) return;
    _changeInputs([&] { status_ = status; });
}

void LineNoteState::setStatusName(const QString& name) {
    // A name that matches no state leaves the status as it was.
    for (const VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                             VpnState::disconnecting, VpnState::error})
        if (vpnStateName(s) == name) return setStatus(s);
}

void LineNoteState::setReconnecting(bool on) {
    if (on == reconnecting_) return;
    _changeInputs([&] { reconnecting_ = on; });
}

void LineNoteState::setSweepRunning(bool on) {
    if (on == sweepRunning_) return;
    _changeInputs([&] { sweepRunning_ = on; });
}

void LineNoteState::setSpeedPhase(SpeedPhase phase) {
    if (phase == speedPhase_) return;
    _changeInputs([&] { speedPhase_ = phase; });
}

QString LineNoteState::speedPhaseName() const {
    // Strips the prefix that setSpeedPhaseName puts back, so "SpeedPhase.idle" is seen by QML as
    // "idle" and both directions agree.
    return speedPhaseText(speedPhase_).mid(QStringLiteral("SpeedPhase.").size());
}

void LineNoteState::setSpeedPhaseName(const QString& name) {
    for (const SpeedPhase p : {SpeedPhase::idle, SpeedPhase::preparing, SpeedPhase::latency,
                               SpeedPhase::download, SpeedPhase::upload, SpeedPhase::done})
        if (speedPhaseText(p) == QStringLiteral("SpeedPhase.") + name) return setSpeedPhase(p);
}

void LineNoteState::setWindowVisible(bool visible) {
    visible_ = visible;
    // Before start() there is no schedule to adjust, so only the baseline follows along.
    if (!started_) {
        _wasVisible = visible;
        return;
    }
    _onActivity();
}

LineLevel LineNoteState::showing() const {
    switch (status_) {
        case VpnState::connecting:
        case VpnState::disconnecting:
        case VpnState::connected:
            return LineLevel::good;
        case VpnState::disconnected:
        case VpnState::error:
            break;
    }
    // The trusted level is kept through a tunnel session, so it shows again as soon as the tunnel
    // is down, before any new measurement.
    return _shown;
}

QString LineNoteState::text() const {
    const QString k = key();
    return k.isEmpty() ? QString() : parts_.strings.t(k);
}

bool LineNoteState::_can() const {
    VpnRuntime runtime;
    runtime.status = status_;
    runtime.reconnecting = reconnecting_;
    return lineMeasurable(runtime) && !sweepRunning_ &&
           (speedPhase_ == SpeedPhase::idle || speedPhase_ == SpeedPhase::done);
}

void LineNoteState::_arm(std::chrono::milliseconds delay) {
    // Dropping the old timer cancels it, which keeps at most one check pending.
    _timer.reset();
    _timer = parts_.timers->start(delay, [this] {
        auto checking = _check();  // runs on by itself; the note is its context
        (void)checking;
    });
    Q_EMIT armed(delay.count());
}

QCoro::Task<void> LineNoteState::_check() {
    // Hiding and showing the window can fire a second check during a measurement. It may leave
    // without arming, because the running one arms the next check when it ends.
    if (_busy) co_return;
    // Hidden: the activity listener arms the next check when the window shows again.
    if (!visible_) co_return;
    if (!_can()) {
        _arm(kNotAllowed);
        co_return;
    }
    // The note can be destroyed during the await; after it, no member may be touched until this
    // pointer has been tested.
    QPointer<LineNoteState> self(this);
    _busy = true;
    auto measuring = parts_.measure();
    const LineLevel level = co_await measuring;
    if (!self) co_return;
    _busy = false;
    // Asked again because a tunnel, sweep or speed test may have begun during the await. Such a
    // result is dropped without touching _last, so it cannot confirm a later one.
    if (!_can()) {
        Q_EMIT measured(level, false);
        _arm(kNotAllowed);
        co_return;
    }
    // Starting from good, a first weak result is only remembered and checked again after 4 s; a
    // second weak one is shown and the pace drops to 60 s. If the second is restricted instead, it
    // becomes the new candidate and needs its own repeat.
    const bool confirmed = level == LineLevel::good || level == _last;
    _last = level;
    Q_EMIT measured(level, true);
    if (confirmed && level != _shown) {
        const QString before = key();
        _shown = level;
        if (key() != before) Q_EMIT noteChanged();
    }
    _arm(confirmed ? kTrusted : kUnconfirmed);
}

void LineNoteState::_onActivity() {
    const bool visible = visible_;
    // Only the change from hidden to visible arms a check; being told "visible" again leaves the
    // pending delay alone.
    if (visible && !_wasVisible) _arm(kShown);
    if (!visible) _timer.reset();
    _wasVisible = visible;
}

}  // namespace harlix
