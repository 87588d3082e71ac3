#pragma once

#include "core/async_result.h"
#include "core/l10n/strings.h"
#include "core/state/notifier.h"
#include "features/configs/config_entry.h"
#include "features/vpn/stall_watch.h"
#include "features/vpn/start_plan.h"
#include "features/vpn/vpn_runtime.h"
#include "vpn_core/build/build_options.h"
#include "vpn_core/runtime/vpn_core.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class AppStorage;
class OpenVpnCredentialStore;
class SettingsController;
class SubscriptionsController;

// The connect dock's current choice, as the controller compares it with a dropped connection.
struct DockChoice {
    QString key;    // the configuration's link, or "auto:" + group id for an automatic choice
    QString label;  // the configuration's remark, or the group's label
    // Set for an automatic choice: the group's candidates.
    std::optional<std::vector<ConfigEntry>> candidates;
};

// The controller's clock: monotonic, so that a change of the wall clock moves no cool-down.
struct VpnClock {
    std::function<StallWatch::Clock::time_point()> now;

    static VpnClock system();
};

// Every wait of the controller, settable so that a test runs the back-off in moments.
struct VpnPeriods {
    // Before reconnect attempts 1 to 4; there is no fifth.
    std::array<std::chrono::milliseconds, 4> backoff{
        std::chrono::milliseconds(2000), std::chrono::milliseconds(5000), std::chrono::milliseconds(10000),
        std::chrono::milliseconds(20000)};
    // An unconfirmed stop is sent again after the first, and settled from the core's state after
    // the second.
    std::chrono::milliseconds stopResend{12000};
    std::chrono::milliseconds stopSettle{10000};
    // How a restart waits for its own stop to land.
    std::chrono::milliseconds disconnectPoll{150};
    int disconnectPolls = 30;

    // --- health watchers: begin ---
    std::chrono::milliseconds internetFirstWait{1200};
    std::chrono::milliseconds internetRetryWait{2000};
    std::chrono::milliseconds internetRecheckWait{20000};
    std::chrono::milliseconds dnsKeepalive{600000};
    std::chrono::milliseconds stallCooldown{60000};  // doubled with each switch
    // --- health watchers: end ---
};

// Everything the controller works with, handed in by its provider (or by a test).
struct VpnControllerParts {
    std::shared_ptr<VpnCore> core;
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::shared_ptr<SettingsController> settings;
    // The texts of the language in force, read at the moment of use.
    std::function<Strings()> strings;
    // Tells of every change of the language; may be null.
    std::shared_ptr<NotifierBase> language;
    // The connect list's ranking of candidates, best first; empty: the candidates keep their order.
    std::function<QCoro::Task<std::vector<ConfigEntry>>(std::vector<ConfigEntry>)> rankForAuto;
    // The connect dock's choice; empty or giving none: no choice.
    std::function<std::optional<DockChoice>()> dockChoice;
    // Records the WireGuard key fingerprints of a configuration being started.
    std::function<QCoro::Task<void>(QString)> recordWgKeys;
    VpnClock clock = VpnClock::system();
    VpnPeriods periods;

    // --- health watchers: begin ---
    std::shared_ptr<SubscriptionsController> subscriptions;  // the DNS keep-alive refreshes through it
    // --- health watchers: end ---
};

// An error of the native host: a code and an optional message. A core may raise it from start;
// "superseded" means a newer start took over, "permission_denied" that the system refused.
class PlatformError : public std::exception {
public:
    PlatformError(QString code, std::optional<QString> message = std::nullopt);
    const QString& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString code_;
    std::optional<QString> message_;
    QByteArray what_;
};

// True for the two message keys of a refused OpenVPN login.
bool _isOvpnAuthError(const std::optional<QString>& text);

// The app's one connection controller: turns one intent (a configuration, or the best of a list)
// into a start of the tunnel core, follows the core's events, reconnects after drops, and keeps a
// record of the running connection so that a restarted app takes over a tunnel still up.
//
// Every asynchronous step remembers the target it began with and gives up when the controller's
// target is no longer that object, or the user stopped.
class VpnController final : public Notifier<VpnRuntime>, public std::enable_shared_from_this<VpnController> {
public:
    static constexpr const char* kLiveSessionKey = "tolmar_live_session";

    // Publishes the initial record, subscribes to the core and starts the start-up takeover.
    static std::shared_ptr<VpnController> create(VpnControllerParts parts);
    ~VpnController() override;

    // Each gives true when the start was handed to the core without failure: not a report of a
    // working connection, which comes with the core's events.
    QCoro::Task<bool> connect(ConfigEntry entry, bool persist, std::optional<QString> sessionId,
                              bool routeSelf = false);
    QCoro::Task<bool> connectBest(std::vector<ConfigEntry> entries, QString remark, bool persist,
                                  bool routeSelf);
    // The user's stop.
    QCoro::Task<void> disconnect();
    QCoro::Task<bool> retryLast();
    // A stop, a wait for it to land, and a retryLast.
    QCoro::Task<bool> reconnectNow();
    // Once after a give-up, when the dock still shows the dropped connection.
    QCoro::Task<bool> retryAfterGiveUp();
    // Restarts a sing-box connection in the newly preferred mode.
    QCoro::Task<void> reconnectForMode();
    QCoro::Task<void> switchTo(ConfigEntry entry, std::optional<QString> sessionId);
    // Renames the active connection without a restart.
    void relabelActive(QString remark, QString uri);
    // The quit's first step: no reconnect, keep-alive or start happens after it, so that no engine
    // outlives the app.
    void beginQuit();
    bool quitting() const { return _quitting; }

    // Health watchers.
    void verifyInternet();
    // "PROXY host:port" of the local proxy while a proxy-mode connection is up, else none.
    QCoro::Task<std::optional<QString>> ownTrafficProxy();
    QCoro::Task<bool> stallSwitch();

    // At most 8 candidates, the first ones.
    static std::vector<ConfigEntry> autoPool(std::vector<ConfigEntry> entries);
    // The configurations of the live best-of connection.
    const std::vector<ConfigEntry>& liveMembers() const { return _members; }

    // Completes when the start-up takeover has ended.
    QCoro::Task<void> resynced();

    void dispose() override;

    // The connection the controller is responsible for; kept after a stop for retryLast.
    struct Target {
        std::vector<ConfigEntry> entries;  // one, or the best-of candidates best first
        std::optional<QString> sessionId;
        QString remark;
        bool best = false;
        bool persist = false;
        bool routeSelf = false;
    };
    const std::shared_ptr<Target>& target() const { return _target; }

    // Internals that tests and the benchmark reach.
    void _onStatus(const VpnStatus& event);
    BuildOptions _buildOptions() const;
    static QString _friendly(const std::exception& error);
    bool _isLoginError(const std::optional<QString>& text) const;
    std::optional<QString> _credentialsUriFor(const std::optional<QString>& text) const;
    static Json _sessionJson(const Target& target, const StartPlan& plan);
    int attempts() const { return _attempts; }
    bool gaveUp() const { return _gaveUp; }
    bool wantConnected() const { return _wantConnected; }

private:
    explicit VpnController(VpnControllerParts parts);

    void _init();
    QCoro::Task<void> _resync();
    void _saveSession(std::shared_ptr<Target> target, const StartPlan* plan);
    QCoro::Task<bool> _start();
    QCoro::Task<void> _pushNotificationLabels();
    void _logStatus(VpnState previous, const VpnStatus& event);
    void _scheduleReconnect();
    void _cancelReconnect();
    void _armStopWatchdog();
    void _cancelStopWatchdog();
    QCoro::Task<void> _stopWatchdogSecond();
    // After a stop: waits for disconnected, at most the poll count; true when nothing came in
    // between (no other stop, the same target), so that the restart may go ahead.
    QCoro::Task<bool> _awaitOwnStop(std::shared_ptr<Target> target);
    void _publishWith(const VpnRuntime::Changes& changes);
    bool _gone(const std::shared_ptr<Target>& target) const;

    // --- health watchers: begin (private helpers of the stall switch, internet check and DNS keep-alive) ---
    QCoro::Task<void> _verifyInternet(bool recheck = false);
    QCoro::Task<bool> _probe204();
    void _dnsKeepalive();
    void _cancelDnsKeepalive();
    QCoro::Task<void> _dnsTick();
    // Made on first use; each keeps its own generation and timer.
    std::shared_ptr<class InternetCheck> _internetCheck();
    std::shared_ptr<class InternetCheck> _internet;
    std::shared_ptr<class DnsKeepalive> _keepalive;
    // --- health watchers: end ---

    VpnControllerParts parts_;

    std::shared_ptr<Target> _target;
    StallWatch _stall;
    int _stallSwitches = 0;
    std::optional<StallWatch::Clock::time_point> _lastStallSwitch;  // never cleared
    bool _switching = false;
    bool _ranking = false;
    bool _wantConnected = false;
    bool _userStop = false;
    VpnState _lastNative = VpnState::disconnected;
    // Set from a start's fresh "connecting" until the core is asked to start: the core still running
    // meanwhile reports its old state, which would flicker a restart in place back to connected.
    int _pendingStart = 0;
    int _startSeq = 0;
    std::unique_ptr<QTimer> _reconnectTimer;
    std::unique_ptr<QTimer> _dnsTimer;
    int _attempts = 0;
    bool _gaveUp = false;
    int _internetGen = 0;
    std::unique_ptr<QTimer> _stopWatchdog;
    std::optional<QString> _activeLink;
    std::vector<ConfigEntry> _members;
    bool _isOpenVpn = false;
    bool _needsAuth = false;
    Broadcast<VpnStatus>::Subscription _statusSub;

    // Counts the user's stops, so that a restart waiting for its own stop sees another one.
    int _stops = 0;
    bool _quitting = false;
    AsyncResult<bool> _resynced;
    QMetaObject::Connection _languageLink;
};

}  // namespace harlix
