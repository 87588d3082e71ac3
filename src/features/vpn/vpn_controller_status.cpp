/*
 * Turns the core's status events into the published connection state and decides when a lost
 * connection is tried again, given up or stopped. _onStatus is the entry for events: it publishes
 * first, then arms or cancels the timers for reconnecting and for a stuck stop. The intent flags
 * _wantConnected, _userStop, _gaveUp and _quitting separate a drop from a wanted stop, and
 * _attempts carries the retry count from one failed start to the next. Restarts and switches run
 * as coroutines that stop, wait for the teardown to land and only then start again.
 */
#include "features/vpn/vpn_controller.h"

#include "features/logs/log_buffer.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/connection_keys.h"
#include "vpn_core/runtime/error_keys.h"

#include <QCoro/QCoroTimer>

namespace harlix {

namespace {

bool isUp(VpnState s) { return s == VpnState::connected || s == VpnState::connecting; }

// A one-shot timer on the controller's loop.
std::unique_ptr<QTimer> oneShot(QObject* context, std::chrono::milliseconds delay,
                                std::function<void()> fire) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(delay);
    // The slot holding the timer is its only owner, so resetting the slot cancels it; with the
    // controller as context, the callback also dies with the controller.
    QObject::connect(timer.get(), &QTimer::timeout, context, std::move(fire));
    timer->start();
    return timer;
}

// Drops a timer from inside its own timeout without deleting it under its own feet.
void forget(std::unique_ptr<QTimer>& slot) {
    // The slot is empty before the callback goes on, so the callback can put a new timer into it.
    if (slot) slot.release()->deleteLater();
}

}  // namespace

void VpnController::_onStatus(const VpnStatus& event) {
    // Events during a pending start are dropped before _lastNative changes, so they never count as
    // a transition.
    if (_pendingStart != 0) return;
    const VpnState s = event.state;
    const std::optional<QString>& message = event.message;
    const VpnState previous = _lastNative;
    _lastNative = s;
    const bool loginError = s == VpnState::error && _isLoginError(message);

    _logStatus(previous, event);

    VpnRuntime::Changes changes{.status = s, .stats = event.stats};
    // An error event without a text keeps the error already shown; any other state without one
    // clears it.
    if (message)
        changes.error = message;
    else if (s != VpnState::error)
        changes.clearError = true;
    if (s == VpnState::connecting || s == VpnState::disconnected) changes.clearInternet = true;
    if (s == VpnState::disconnected) changes.dnsOnly = false;
    if (loginError) changes.credentialsUri = _credentialsUriFor(message);
    // Published before the reconnect decision, because _scheduleReconnect reads the error back
    // from state().
    _publishWith(changes);

    // The same login would fail again, so the wish to be connected is dropped and the branch below
    // schedules nothing.
    if (loginError) {
        _wantConnected = false;
        _cancelReconnect();
        if (state()->reconnecting) _publishWith({.reconnecting = false});
    }

    if (s == VpnState::disconnecting)
        _armStopWatchdog();
    else
        _cancelStopWatchdog();

    if (s != VpnState::connected) {
        _stall.reset();
        _cancelDnsKeepalive();
        const bool ended = s == VpnState::disconnected || s == VpnState::error;
        // A first connect that fails is not retried: previous is then connecting and _attempts is
        // 0. After a drop, the first failed retry also comes from connecting, but _attempts is 1
        // by then, so the series goes on.
        if (ended && (previous == VpnState::connected || _attempts > 0) && _wantConnected && !_userStop)
            _scheduleReconnect();
        // No timer here means that no retry is coming, so the session is over and its saved record
        // is emptied.
        if (ended && !_reconnectTimer) {
            if (state()->reconnecting) _publishWith({.reconnecting = false});
            _saveSession(nullptr, nullptr);
        }
        return;
    }

    // A connection that came up earns a full new series of retries for its next drop.
    _attempts = 0;
    if (_stall.feed(event.stats, parts_.clock.now())) stallSwitch();
    _cancelReconnect();
    if (state()->reconnecting) _publishWith({.reconnecting = false});
    // Repeated connected events only bring counters; the internet check and the DNS keepalive
    // choice belong to the transition.
    if (previous == VpnState::connected) return;
    _verifyInternet();
    if (state()->dnsOnly)
        _dnsKeepalive();
    else
        _cancelDnsKeepalive();
}

void VpnController::_logStatus(VpnState previous, const VpnStatus& event) {
    const VpnState s = event.state;
    // A repeated state is logged only when it brings a message.
    if (s == previous && !event.message) return;
    if (s == VpnState::connected && previous != VpnState::connected) {
        appLog(LogLevel::info, QStringLiteral("Connected: ") + state()->activeRemark.value_or(QString()));
    } else if (s == VpnState::disconnected && previous != VpnState::disconnected) {
        appLog(LogLevel::info,
               _userStop ? QStringLiteral("Disconnected") : QStringLiteral("Disconnected (dropped)"));
    } else if (s == VpnState::error) {
        appLog(LogLevel::error,
               QStringLiteral("Error: ") + event.message.value_or(QStringLiteral("unknown")));
    }
}

void VpnController::_scheduleReconnect() {
    if (_userStop || !_wantConnected || !_target || _quitting) return;
    // A timer already waiting stands for this drop; a second event must not use up another
    // attempt.
    if (_isLoginError(state()->error) || _reconnectTimer) return;
    // Attempts 0 to 3 pick backoff[0] to backoff[3]; the fifth call in a row finds 4 and gives up,
    // so backoff needs at least four entries.
    if (_attempts < 4) {
        const std::chrono::milliseconds delay = parts_.periods.backoff[static_cast<std::size_t>(_attempts)];
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
        appLog(LogLevel::warn,
               QStringLiteral("Connection dropped; retry %1 in %2 s").arg(_attempts + 1).arg(seconds));
        ++_attempts;
        _publishWith({.reconnecting = true});
        _reconnectTimer = oneShot(this, delay, [this] {
            // Emptied first, since a filled slot would make _scheduleReconnect ignore the failure
            // of this very retry.
            forget(_reconnectTimer);
            if (_userStop || !_wantConnected || _quitting || isUp(state()->status)) return;
            _start();
        });
        return;
    }
    _publishWith(
        {.status = VpnState::error, .error = QStringLiteral("connectFailed"), .reconnecting = false});
    _wantConnected = false;
    // Lets retryAfterGiveUp make one more try later.
    _gaveUp = true;
    appLog(LogLevel::error, QStringLiteral("Gave up reconnecting after %1 tries").arg(_attempts));
}

void VpnController::_cancelReconnect() { _reconnectTimer.reset(); }

// The flags are set before the first suspension, so a disconnected event arriving during the stop
// is not taken for a drop. A stop that throws is swallowed here; the watchdog armed before it
// follows up.
QCoro::Task<void> VpnController::disconnect() {
    auto self = shared_from_this();
    _userStop = true;
    _wantConnected = false;
    _gaveUp = false;
    // Counted so that _awaitOwnStop can tell a later stop from the one it waits for.
    ++_stops;
    _cancelReconnect();
    _publishWith({.status = VpnState::disconnecting, .reconnecting = false});
    _armStopWatchdog();
    try {
        auto stopping = parts_.core->stop();
        co_await stopping;
    } catch (...) {
    }
}

void VpnController::_armStopWatchdog() {
    // Repeated disconnecting events must not push the deadline back.
    if (_stopWatchdog) return;
    _stopWatchdog = oneShot(this, parts_.periods.stopResend, [this] {
        forget(_stopWatchdog);
        if (state()->status != VpnState::disconnecting) return;
        dbg::print(
            dbg::vpn,
            QStringLiteral("still disconnecting after %1 s, re-sending stop")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(parts_.periods.stopResend).count()));
        // The core is passed as a parameter, not captured: the coroutine's frame keeps its
        // parameters, while the lambda object is gone after this statement.
        [](std::shared_ptr<VpnCore> core) -> QCoro::Task<void> {
            try {
                auto stopping = core->stop();
                co_await stopping;
            } catch (...) {
            }
        }(parts_.core);
        _stopWatchdog = oneShot(this, parts_.periods.stopSettle, [this] {
            forget(_stopWatchdog);
            if (state()->status == VpnState::disconnecting) _stopWatchdogSecond();
        });
    });
}

// Last step of a stop that never reported back: asks the core for its real state and settles on
// that.
QCoro::Task<void> VpnController::_stopWatchdogSecond() {
    auto self = shared_from_this();
    // Stays error when the query throws, which leads to the unconfirmed branch below.
    VpnState native = VpnState::error;
    try {
        auto asking = parts_.core->query();
        native = co_await asking;
    } catch (...) {
    }
    // The awaited answer may come after the stop has landed or the controller has gone.
    if (!mounted() || state()->status != VpnState::disconnecting) co_return;
    dbg::print(dbg::vpn, QStringLiteral("teardown never reported back (native=") + vpnStateName(native) +
                             QStringLiteral("); settling"));
    _userStop = true;
    _wantConnected = false;
    _cancelReconnect();
    // Only what the core confirms is shown as done: an unconfirmed stop may leave the engine,
    // its routes or the system proxy in place.
    if (native == VpnState::connected || native == VpnState::disconnected)
        _publishWith({.status = native, .reconnecting = false, .dnsOnly = false, .clearInternet = true});
    else
        _publishWith({.status = VpnState::error,
                      .error = kErrCoreLaunchFailed,
                      .reconnecting = false,
                      .dnsOnly = false,
                      .clearInternet = true});
    // The next event is then compared with the state shown here, not with the one before the stop.
    _lastNative = state()->status;
}

void VpnController::_cancelStopWatchdog() { _stopWatchdog.reset(); }

QCoro::Task<bool> VpnController::retryLast() {
    auto self = shared_from_this();
    if (!_target) co_return false;
    _attempts = 0;
    _gaveUp = false;
    appLog(LogLevel::info, QStringLiteral("Retrying the last connect"));
    auto starting = _start();
    co_return co_await starting;
}

// Waits at most disconnectPolls pauses for the teardown. Running out of polls is not a failure;
// the result is false only when the controller is going, another stop came in or the target was
// replaced. With _stops at 3 on entry, a further disconnect makes it 4 and the caller's restart is
// dropped.
QCoro::Task<bool> VpnController::_awaitOwnStop(std::shared_ptr<Target> target) {
    auto self = shared_from_this();
    const int stops = _stops;
    for (int i = 0; i < parts_.periods.disconnectPolls && state()->status != VpnState::disconnected; ++i) {
        auto pause = QCoro::sleepFor(parts_.periods.disconnectPoll);
        co_await pause;
    }
    co_return mounted() && !_quitting && _stops == stops && _target == target;
}

QCoro::Task<bool> VpnController::reconnectNow() {
    auto self = shared_from_this();
    std::shared_ptr<Target> target = _target;
    if (!target || _quitting) co_return false;
    auto stopping = disconnect();
    co_await stopping;
    auto landing = _awaitOwnStop(target);
    if (!co_await landing) co_return false;
    auto retrying = retryLast();
    co_return co_await retrying;
}

// Spends the give-up mark even when the dock's choice no longer matches the target. A best-of
// target matches by label, a single one by connection key, and without a choice the old target is
// tried.
QCoro::Task<bool> VpnController::retryAfterGiveUp() {
    auto self = shared_from_this();
    const VpnState s = state()->status;
    if (!_gaveUp || !_target || s == VpnState::connected || s == VpnState::connecting ||
        s == VpnState::disconnecting)
        co_return false;
    _gaveUp = false;
    const std::optional<DockChoice> choice = parts_.dockChoice ? parts_.dockChoice() : std::nullopt;
    const Target& target = *_target;
    bool retry = !choice;
    if (choice && target.best) retry = choice->candidates.has_value() && choice->label == target.remark;
    if (choice && !target.best)
        retry = !target.entries.empty() && !choice->candidates &&
                connKey(choice->key) == connKey(target.entries.front().uri);
    if (!retry) co_return false;
    // Leaves a single try: if it fails, _scheduleReconnect finds no attempt left and gives up
    // again; if it connects, _onStatus sets the count to 0.
    _attempts = 4;
    appLog(LogLevel::info, QStringLiteral("Back in the foreground; trying the dropped connection again"));
    auto starting = _start();
    co_return co_await starting;
}

QCoro::Task<void> VpnController::reconnectForMode() {
    auto self = shared_from_this();
    if (_isOpenVpn || _ranking || !isUp(state()->status)) co_return;
    auto retrying = retryLast();
    co_await retrying;
}

QCoro::Task<void> VpnController::switchTo(ConfigEntry entry, std::optional<QString> sessionId) {
    auto self = shared_from_this();
    if (_quitting) co_return;
    const VpnState s = state()->status;
    // A stop already under way is waited for too, so that the new connect does not overlap it.
    if (isUp(s) || s == VpnState::disconnecting) {
        std::shared_ptr<Target> target = _target;
        auto stopping = disconnect();
        co_await stopping;
        auto landing = _awaitOwnStop(target);
        if (!co_await landing) co_return;
    }
    auto connecting = connect(std::move(entry), true, std::move(sessionId));
    co_await connecting;
}

void VpnController::relabelActive(QString remark, QString uri) {
    if (!state()->activeUri) return;
    _publishWith({.activeRemark = remark, .activeUri = uri});
    if (_target && !_target->best && _target->entries.size() == 1) {
        // Changed in place, so the pointer comparison in _awaitOwnStop still holds and later
        // retries use the new link.
        _target->entries = {ConfigEntry{remark, uri}};
        _target->remark = remark;
    }
}

void VpnController::beginQuit() {
    // Nothing here sets this back; it also bars scheduled retries, reconnectNow and switchTo.
    _quitting = true;
    _wantConnected = false;
    _cancelReconnect();
    _cancelDnsKeepalive();
}

}  // namespace harlix
