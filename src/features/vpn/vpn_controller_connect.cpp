/*
 * Turns a connect intent into a start of the core. Both connect and connectBest store a new
 * Target, the latter after ranking its candidates, and end in _start, which builds a plan from the
 * current settings, finds OpenVPN credentials, publishes "connecting" and hands the configuration
 * over. Refusals and failures end up in the published state as a text or message key. Because a
 * stop or a newer connect can come in during an await, the steps before the core's start check
 * that their target is still the current one.
 */
#include "features/vpn/vpn_controller.h"

#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <QMap>

namespace harlix {

QCoro::Task<bool> VpnController::connect(ConfigEntry entry, bool persist, std::optional<QString> sessionId,
                                         bool routeSelf) {
    // Holds the controller for as long as the coroutine is suspended; the frame itself would keep
    // only a raw this.
    auto self = shared_from_this();
    if (_quitting) co_return false;
    // A fresh intent starts the count at 0, so _start logs "Connecting" and leaves the
    // reconnecting flag off.
    _attempts = 0;
    _gaveUp = false;
    // Copied first, because the entry is moved into the target below and its remark could not be
    // read afterwards.
    const QString remark = entry.remark;
    _target = std::make_shared<Target>(
        Target{{std::move(entry)}, std::move(sessionId), remark, false, persist, routeSelf});
    auto starting = _start();
    co_return co_await starting;
}

QCoro::Task<bool> VpnController::connectBest(std::vector<ConfigEntry> entries, QString remark, bool persist,
                                             bool routeSelf) {
    auto self = shared_from_this();
    if (_quitting) co_return false;
    _attempts = 0;
    // Gives the new list its stall switches back. _lastStallSwitch stays, so a switch made just
    // before still delays the next one.
    _stallSwitches = 0;
    _gaveUp = false;
    auto target = std::make_shared<Target>(Target{entries, std::nullopt, remark, true, persist, routeSelf});
    // Set before the ranking, so that steps still waiting for an older target give up, and so that
    // _gone can tell below whether this one was replaced.
    _target = target;
    _userStop = false;
    _cancelReconnect();
    VpnRuntime fresh;
    fresh.status = VpnState::connecting;
    fresh.activeRemark = remark;
    fresh.routeSelf = routeSelf;
    publish(std::move(fresh));

    // While this is set, stallSwitch declines, so two rankings do not compete over the target.
    _ranking = true;
    std::vector<ConfigEntry> ranked;
    if (parts_.rankForAuto) {
        try {
            // The list is copied in, since the fallbacks below still need the original order.
            auto ranking = parts_.rankForAuto(entries);
            ranked = co_await ranking;
        } catch (const std::exception& e) {
            dbg::print(dbg::vpn, QStringLiteral("ranking failed: ") + QString::fromUtf8(e.what()));
            ranked = entries;
        }
    } else {
        ranked = entries;
    }
    _ranking = false;
    if (_gone(target)) co_return false;

    // An empty ranking counts as none and the given order is used. The pool then keeps the first
    // 8: of 20 ranked candidates, the 12 last ones are dropped.
    std::vector<ConfigEntry> pool = autoPool(ranked.empty() ? std::move(entries) : std::move(ranked));
    _target =
        std::make_shared<Target>(Target{std::move(pool), std::nullopt, remark, true, persist, routeSelf});
    auto starting = _start();
    co_return co_await starting;
}

// Called on each start, so a reconnect picks up settings changed since the previous one.
BuildOptions VpnController::_buildOptions() const {
    const AppSettings& s = *parts_.settings->state();
    BuildOptions o;
    o.remoteDns = s.remoteDns();
    o.localDns = s.tunnelDns;
    o.split = SplitTunnel{s.splitMode, s.splitPackages};
    o.ipv6 = s.ipv6;
    o.logLevel = s.verboseLogs ? QStringLiteral("info") : QStringLiteral("warn");
    o.routingMode = s.routingMode;
    o.killSwitch = s.killSwitch;
    o.tunStack = s.tunStack;
    o.mtu = s.mtu;
    o.enableMux = s.enableMux;
    o.muxProtocol = s.muxProtocol;
    o.enableFragment = s.enableFragment;
    o.enableFakedns = s.enableFakedns;
    return o;
}

// Gives either a message key or plain text for the error state. A refused permission wins over any
// message; then come a message that is not blank, a code other than "error", and last
// "connectFailed". So code "ERROR" with a blank message gives "connectFailed", while code
// "timeout" without a message gives "timeout".
QString VpnController::_friendly(const std::exception& error) {
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) {
        if (platform->code() == QLatin1String("permission_denied"))
            return QStringLiteral("errVpnPermissionDenied");
        if (platform->message()) {
            const QString m = platform->message()->trimmed();
            if (!m.isEmpty()) return m;
        }
        const QString code = platform->code().trimmed();
        if (!code.isEmpty() && code.compare(QLatin1String("error"), Qt::CaseInsensitive) != 0) return code;
        return QStringLiteral("connectFailed");
    }
    QString text = QString::fromUtf8(error.what());
    // The prefix is 10 characters long: "Exception: no route" becomes "no route" after the trim.
    if (text.startsWith(QLatin1String("Exception:"))) text = text.mid(10);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("connectFailed") : text;
}

// The two flags come from the last plan _start accepted, so the same text from a sing-box
// connection is not taken for a refused login.
bool VpnController::_isLoginError(const std::optional<QString>& text) const {
    return _isOpenVpn && _needsAuth && _isOvpnAuthError(text);
}

std::optional<QString> VpnController::_credentialsUriFor(const std::optional<QString>& text) const {
    if (_isLoginError(text)) return _activeLink;
    return std::nullopt;
}

// Swallows every failure. _start awaits this inside its own try block, where an exception from the
// labels would otherwise be published as a failed connection.
QCoro::Task<void> VpnController::_pushNotificationLabels() {
    auto self = shared_from_this();
    if (!parts_.strings) co_return;
    try {
        const Strings strings = parts_.strings();
        QMap<QString, QString> labels;
        labels.insert(QStringLiteral("connecting"), strings.t("connecting"));
        labels.insert(QStringLiteral("connected"), strings.t("statusConnected"));
        labels.insert(QStringLiteral("disconnect"), strings.t("disconnect"));
        labels.insert(QStringLiteral("pause"), strings.t("notifPause"));
        labels.insert(QStringLiteral("resume"), strings.t("notifResume"));
        labels.insert(QStringLiteral("paused"), strings.t("notifPaused"));
        auto handing = parts_.core->setNotificationLabels(std::move(labels));
        co_await handing;
    } catch (...) {
    }
}

// Works on whatever _target holds at the call, so callers set it first. Gives true once the core's
// start has ended without an exception.
QCoro::Task<bool> VpnController::_start() {
    auto self = shared_from_this();
    // A copy of the pointer: _target may change during the awaits below, and _gone compares the
    // two.
    std::shared_ptr<Target> target = _target;
    if (!target || _quitting) co_return false;

    _userStop = false;
    _cancelReconnect();
    // Withdraws an earlier request for credentials at once; the fresh record follows only after
    // the plan and the credential read.
    if (state()->credentialsUri) _publishWith({.clearCredentials = true});

    const QString remark = target->remark;
    const auto refuse = [this](const QString& error) {
        _publishWith({.status = VpnState::error, .error = error, .reconnecting = false});
        _wantConnected = false;
    };

    StartPlan plan;
    try {
        // A refusal here or just below leaves _activeLink, _members and the login flags as they
        // were, since they are set only from an accepted plan.
        plan = StartPlan::of(target->best, target->entries, _buildOptions());
    } catch (const std::exception& e) {
        const QString text = _friendly(e);
        refuse(text);
        appLog(LogLevel::error, QStringLiteral("Connect refused: ") + text);
        co_return false;
    }
    // The refusal is a message key and goes into the state; the detail goes only to the logs.
    if (plan.refusal) {
        const QString key = *plan.refusal;
        if (plan.detail)
            dbg::print(dbg::vpn, QStringLiteral("refused ") + key + QStringLiteral(": ") + *plan.detail);
        refuse(key);
        appLog(LogLevel::error,
               QStringLiteral("Connect refused: ") + key +
                   (plan.detail ? QStringLiteral(" (") + *plan.detail + QStringLiteral(")") : QString()));
        co_return false;
    }

    _activeLink = plan.uri;
    _members = plan.members;
    _isOpenVpn = plan.engine == VpnEngine::openvpn;
    _needsAuth = plan.needsAuth;

    std::optional<OpenVpnCredentials> auth;
    if (plan.engine == VpnEngine::openvpn && plan.needsAuth) {
        if (plan.uri && parts_.credentials) {
            // Stored credentials win over those in the configuration. A failed read counts as
            // nothing stored, so the inline ones still get their chance.
            try {
                const QString link = *plan.uri;
                auto reading = parts_.credentials->read(link);
                auth = co_await reading;
            } catch (...) {
                auth.reset();
            }
        }
        if (!auth) auth = plan.inlineAuth;
        // Checked before anything is published, or an outdated start could put its credentials
        // error over a newer connection's state.
        if (_gone(target)) co_return false;
        if (!auth) {
            _cancelReconnect();
            _publishWith({.status = VpnState::error,
                          .error = QStringLiteral("openVpnNeedsCredentials"),
                          .reconnecting = false,
                          .credentialsUri = plan.uri});
            _wantConnected = false;
            appLog(LogLevel::warn, QStringLiteral("OpenVPN needs a username and password: ") + remark);
            co_return false;
        }
    }

    VpnRuntime fresh;
    fresh.status = VpnState::connecting;
    fresh.activeRemark = remark;
    fresh.activeSessionId = target->sessionId;
    fresh.activeUri = plan.uri;
    fresh.reconnecting = _attempts > 0;
    fresh.routeSelf = target->routeSelf;
    fresh.dnsOnly = plan.dnsOnly;
    publish(std::move(fresh));
    _wantConnected = true;
    // Numbers this start, so that its cleanup can tell its own mark from that of a later start.
    const int seq = ++_startSeq;
    _pendingStart = seq;
    // Clears the mark on every way out, exceptions and early returns included, but only its own:
    // if start 6 began while start 5 waited, the mark is 6 and the end of start 5 leaves it alone.
    struct PendingStart {
        int& pending;
        int seq;
        ~PendingStart() {
            if (pending == seq) pending = 0;
        }
    } pendingStart{_pendingStart, seq};

    const QString engineWord = plan.engine == VpnEngine::openvpn ? QStringLiteral("OpenVPN")
                               : plan.dnsOnly                    ? QStringLiteral("DNS only")
                                                                 : QStringLiteral("sing-box");
    // Gives for example "Reconnecting to Home (sing-box, best of 5)" when _attempts is above 0 and
    // the target has five candidates.
    QString line = (_attempts == 0 ? QStringLiteral("Connecting") : QStringLiteral("Reconnecting")) +
                   QStringLiteral(" to ") + remark + QStringLiteral(" (") + engineWord;
    if (target->best) line += QStringLiteral(", best of ") + QString::number(target->entries.size());
    appLog(LogLevel::info, line + QStringLiteral(")"));

    try {
        auto labelling = _pushNotificationLabels();
        co_await labelling;
        if (_gone(target)) co_return false;
        auto recording = parts_.recordWgKeys(plan.configText);
        co_await recording;
        if (_gone(target)) co_return false;
        // Saved only after the last check of the target, so an overtaken start does not write its
        // session over the newer one.
        _saveSession(target, &plan);
        _lastNative = VpnState::connecting;
        // Cleared before the call, not after it, because the core may report on this very start
        // while it is still awaited.
        if (_pendingStart == seq) _pendingStart = 0;
        auto starting = parts_.core->start(plan.configText, plan.engine, std::move(auth));
        co_await starting;
        co_return true;
    } catch (const std::exception& e) {
        const auto* platform = dynamic_cast<const PlatformError*>(&e);
        // The newer start owns the state now; an error published here would cover its
        // "connecting".
        if (platform && platform->code() == QLatin1String("superseded")) co_return false;
        const QString text = _friendly(e);
        _cancelReconnect();
        // The credentials link is set only for a refused OpenVPN login; other failures carry the
        // text alone.
        _publishWith({.status = VpnState::error,
                      .error = text,
                      .reconnecting = false,
                      .credentialsUri = _credentialsUriFor(text)});
        _wantConnected = false;
        appLog(LogLevel::error, QStringLiteral("Connect failed (") + remark + QStringLiteral("): ") + text);
        co_return false;
    }
}

}  // namespace harlix
