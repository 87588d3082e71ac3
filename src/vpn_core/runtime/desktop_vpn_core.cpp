/*
 * Runs one tunnel at a time as a chain of coroutines that share the state in Impl. A start hands
 * the engine's document to the service or to the fallback run, then a timer polls the engine, and
 * the first good sample moves the state from connecting to connected. Each start and stop raises
 * `generation`, and a step that resumes after a wait compares it, or the stream it began with,
 * before it touches shared state. A run is ended in a fixed order: polling stops, the engine is
 * told to stop, then the clean-up forgets how that engine was reached.
 */
#include "vpn_core/runtime/desktop_vpn_core.h"

#include "vpn_core/runtime/desktop_vpn_core_impl.h"

#include "data/models/json.h"
#include "platform/debug_console.h"
#include "vpn_core/runtime/error_keys.h"
#include "vpn_core/runtime/private_run_folder.h"
#include "vpn_core/runtime/start_diagnosis.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace harlix {

namespace {

// Takes the stream by value, so the coroutine itself keeps it alive until the close is done, after
// `traffic` has let it go.
QCoro::Task<void> closeStream(std::shared_ptr<ClashTrafficStream> stream) {
    auto closing = stream->close();
    co_await closing;
}

// An absent status becomes an absent window, not an empty one, so the tail keeps its last window
// and does not hand old lines on twice.
QCoro::Task<std::optional<QString>> serviceLog(std::shared_ptr<WindowsTunnelService> service) {
    auto request = service->status();
    std::optional<ServiceStatus> status = co_await request;
    if (!status) co_return std::nullopt;
    co_return status->log;
}

// A stop that nobody waits for; it still takes its place among the service client's starts and stops.
QCoro::Task<void> stopInBackground(std::shared_ptr<WindowsTunnelService> service) {
    auto stopping = service->stop();
    co_await stopping;
}

// Holds one log tail; dropping it ends the tail.
class TailListening final : public CoreLogListening {
public:
    explicit TailListening(std::shared_ptr<DesktopLogTail> tail) : tail_(std::move(tail)) {}
    ~TailListening() override { tail_->stop(); }

private:
    // The core remembers the tail only weakly, so this is the reference that keeps it alive
    // between ticks.
    std::shared_ptr<DesktopLogTail> tail_;
};

}  // namespace

QCoro::Task<void> DesktopVpnCore::Impl::start(QString config, VpnEngine startEngine,
                                              std::optional<OpenVpnCredentials> ovpnAuth) {
    auto self = shared_from_this();
    // Anything still waiting for an older start sees the new number when it resumes and ends
    // without emitting.
    const int g = ++generation;
    // The two retry helpers set this flag right before they call start(), so their start keeps the
    // used-up retry marks. Any other start clears them. One outside start therefore leads to at
    // most three passes: itself, one without IPv6 and one after a transient failure.
    if (retryPending) {
        retryPending = false;
    } else {
        v6RetryUsed = false;
        transientRetryUsed = false;
    }
    if (startEngine == VpnEngine::openvpn) {
        auto openvpn = _startOpenVpn(config, ovpnAuth);
        co_await openvpn;
        co_return;
    }

    _cleanupTunnelFiles();
    engine = VpnEngine::singbox;
    // Back to the default, because the service may have moved the port during an earlier run.
    controllerPort = kControllerPort;
    controllerSecret = _randomToken();
    _emit(VpnState::connecting);
    // Kept as received, before the IPv6 part is stripped and the controller added: a retry passes
    // it through start() again, which does both afresh.
    lastSingboxConfig = config;
    QString effective = config;
    if (StartDiagnosis::_tunNoV6(environment)) effective = StartDiagnosis::stripTunV6(effective);
    if (_usesXhttp(effective)) {
        _emit(VpnState::error, QStringLiteral("xhttpUnsupported"));
        co_return;
    }
    // Polling depends on this controller entry, so the port and secret written here must be the
    // ones the traffic stream later uses.
    const QString document = _withClashApi(effective, controllerPort, controllerSecret);
    const std::optional<QString> secret = controllerSecret;
    auto handing = _startViaService(VpnEngine::singbox, document, std::nullopt, secret);
    const std::optional<HandOverFailure> failure = co_await handing;
    // This check has to come before the look at `failure`: _startViaService also returns nothing
    // when a newer start or stop overtook it, and that must not begin polling.
    if (generation != g) co_return;
    if (!failure) {
        _beginPolling();
        co_return;
    }
    if (failure->noService) {
        // An installed app that is not root has its service to fix; running the engine itself
        // would ask for rights the install was meant to spare the user.
        if (!service->isElevated() && service->isInstalled()) {
            _emit(VpnState::error, kErrServiceUnavailable);
            co_return;
        }
        auto running = _startFallback(g, effective);
        co_await running;
        co_return;
    }
    // The service's error key stands in for a log here. True means another start has already run
    // and reported its own outcome, so no error may be emitted on top of it.
    auto retry = _retryWithoutV6(failure->key);
    const bool retried = co_await retry;
    if (!retried) _emit(VpnState::error, failure->key);
}

// Asks the service for a hello, repairs it if there is none, then sends the start, a second time
// if the first finds the service unavailable. An empty result means accepted or overtaken; the
// caller tells them apart by the generation.
QCoro::Task<std::optional<HandOverFailure>> DesktopVpnCore::Impl::_startViaService(
    VpnEngine runEngine, QString document, std::optional<QString> mgmtPassword,
    std::optional<QString> secret) {
    auto self = shared_from_this();
    const int g = generation;
    auto asking = service->hello();
    std::optional<ServiceHello> hello = co_await asking;
    if (!hello && !repairTried) {
        // Set before the wait, so that an overlapping start does not launch a second repair.
        repairTried = true;
        auto repairing = service->repair();
        hello = co_await repairing;
    }
    if (!hello) co_return HandOverFailure::unreachable();
    if (generation != g) co_return std::nullopt;
    if (runEngine == VpnEngine::openvpn && !hello->hasOpenVpn())
        co_return HandOverFailure::refused(QStringLiteral("openVpnNeedsInstaller"));

    // Set before the request goes out: a stop() that arrives during the wait must already know to
    // go through the service.
    viaService = true;
    const QString engineName = vpnEngineName(runEngine);
    auto starting = service->start(document, engineName, mgmtPassword, secret);
    ServiceReply reply = co_await starting;
    if (reply.error == kErrServiceUnavailable && generation == g) {
        auto refreshing = service->hello(true);
        const std::optional<ServiceHello> again = co_await refreshing;
        // Without a new hello the first reply stands and is reported below.
        if (again) {
            auto second = service->start(document, engineName, mgmtPassword, secret);
            reply = co_await second;
        }
    }
    // An overtaken start leaves `viaService` and the ports alone, since they may already belong to
    // the newer run.
    if (generation == g) {
        if (!reply.ok) {
            viaService = false;
            dbg::print(dbg::vpn, QStringLiteral("service refused ") + engineName + QStringLiteral(": ") +
                                     reply.detail.value_or(QString()));
            co_return HandOverFailure::refused(reply.error.value_or(kErrCoreLaunchFailed));
        }
        // The service may answer with another port. With 19090 asked for and 19105 in the reply,
        // `controllerPort` becomes 19105, and the polling client made afterwards connects there.
        // An absent or zero port keeps the default.
        if (reply.port && *reply.port > 0) {
            if (runEngine == VpnEngine::openvpn)
                managementPort = *reply.port;
            else
                controllerPort = *reply.port;
        }
    }
    co_return std::nullopt;
}

// Runs inside start(), which has already raised the generation. The profile is checked and
// completed before the service is asked, so a refused one never leaves the app.
QCoro::Task<void> DesktopVpnCore::Impl::_startOpenVpn(QString config,
                                                      std::optional<OpenVpnCredentials> ovpnAuth) {
    auto self = shared_from_this();
    _cleanupTunnelFiles();
    engine = VpnEngine::openvpn;
    _emit(VpnState::connecting);
    if (const std::optional<Refusal> refusal = openVpnPreflight(config, ovpnAuth.has_value())) {
        dbg::print(dbg::vpn,
                   QStringLiteral("refused ") + refusal->first + QStringLiteral(": ") + refusal->second);
        _emit(VpnState::error, refusal->first);
        co_return;
    }
    const std::optional<QString> payload = windowsOvpnPayload(config, ovpnAuth);
    if (!payload) {
        _emit(VpnState::error, QStringLiteral("openVpnNeedsCredentials"));
        co_return;
    }
    // One password per run, given to both sides: the service gets it with the start, the
    // management client logs in with the same one.
    const QString password = _randomToken();
    managementPort = kManagementPort;
    const int g = generation;
    const std::optional<QString> mgmtPassword = password;
    auto handing = _startViaService(VpnEngine::openvpn, *payload, mgmtPassword, std::nullopt);
    const std::optional<HandOverFailure> failure = co_await handing;
    if (generation != g) co_return;
    if (!failure) {
        management = std::make_shared<OpenVpnManagement>(password, managementPort, timings.management);
        management->start();
        _beginPolling();
        co_return;
    }
    // OpenVPN has no fallback run here, so a missing service ends the start, whereas sing-box may
    // go on to _startFallback.
    _emit(VpnState::error, failure->noService ? QStringLiteral("openVpnNeedsInstaller") : failure->key);
}

// Called once the engine has been handed over and its port is known. The connect limit counts from
// here, not from the user's start, so time spent on a hello or a repair does not use it up.
void DesktopVpnCore::Impl::_beginPolling() {
    QElapsedTimer since;
    since.start();
    pollingSince = since;
    lastDown = 0;
    lastUp = 0;
    misses = 0;
    if (engine == VpnEngine::openvpn) notConnectedSince.reset();
    _stopPolling();
    if (engine == VpnEngine::singbox)
        traffic = std::make_shared<ClashTrafficStream>(controllerPort, controllerSecret, timings.traffic);
    pollTimer = std::make_unique<QTimer>();
    pollTimer->setInterval(periods.poll);
    const bool openvpn = engine == VpnEngine::openvpn;
    // The timer belongs to Impl; a strong reference in its callback would keep both alive for
    // good.
    std::weak_ptr<Impl> weak = weak_from_this();
    QObject::connect(pollTimer.get(), &QTimer::timeout, [weak, openvpn] {
        const std::shared_ptr<Impl> impl = weak.lock();
        if (!impl) return;
        // Ticks are not serialised: a tick still waiting does not hold the next one back.
        if (openvpn)
            impl->_tickOpenVpn();
        else
            impl->_tickSingbox();
    });
    pollTimer->start();
}

void DesktopVpnCore::Impl::_stopPolling() {
    if (pollTimer) {
        pollTimer->stop();
        pollTimer.reset();
    }
    // `traffic` is emptied before the close begins, which is how a tick still waiting on this
    // stream learns that its run is over. A second call finds nothing left to do.
    if (std::shared_ptr<ClashTrafficStream> stream = std::exchange(traffic, nullptr))
        closeStream(std::move(stream));
}

// Forgets the run without asking the service to stop. Since it clears `viaService` and
// `fallbackControl`, which say how to reach the engine, any stop request has to be sent before
// this call.
void DesktopVpnCore::Impl::_cleanupTunnelFiles() {
    _stopPolling();
    viaService = false;
    if (std::shared_ptr<OpenVpnManagement> client = std::exchange(management, nullptr)) client->dispose();
    notConnectedSince.reset();
    // A wrapper still running stops its engine once its control file is gone. The run folder and
    // the wrapper's log stay, for the log tail.
    if (std::optional<QString> config = std::exchange(fallbackConfig, std::nullopt)) QFile::remove(*config);
    if (std::optional<QString> control = std::exchange(fallbackControl, std::nullopt))
        QFile::remove(*control);
    fallbackState.reset();
    wrapper.reset();
}

// Must run before _cleanupTunnelFiles: afterwards neither branch applies and nothing would be
// sent.
void DesktopVpnCore::Impl::_stopCoreKeepingAuth() {
    // Sent without waiting; the service client still puts it before any later start.
    if (viaService)
        stopInBackground(service);
    else if (fallbackControl)
        PrivateRunFolder::writeFile(*fallbackControl, QByteArrayLiteral("stop"));
}

QCoro::Task<void> DesktopVpnCore::Impl::_tickSingbox() {
    auto self = shared_from_this();
    const std::shared_ptr<ClashTrafficStream> stream = traffic;
    if (!stream) co_return;
    auto polling = stream->poll();
    const std::optional<ClashTotals> sample = co_await polling;
    // Compares the stream rather than the generation, because polling can also end within one
    // generation, for example when another tick has given the start up.
    if (traffic != stream) co_return;
    if (sample) {
        misses = 0;
        _emitTotals(sample->first, sample->second);
        co_return;
    }
    if (state == VpnState::connecting) {
        bool exited = false;
        if (viaService) {
            auto asking = service->status();
            const std::optional<ServiceStatus> status = co_await asking;
            // Only a clear "not running" counts as exited. No reply leaves it false, and the
            // connect limit decides.
            exited = status && !status->running;
        }
        // The status request was another wait. Overlapping ticks may all get this far, but the
        // first to give up empties `traffic`, and the others end here.
        if (traffic != stream) co_return;
        auto givingUp = _giveUpConnecting(exited);
        co_await givingUp;
        co_return;
    }
    _reportCoreGone();
}

QCoro::Task<void> DesktopVpnCore::Impl::_tickOpenVpn() {
    auto self = shared_from_this();
    const std::shared_ptr<OpenVpnManagement> client = management;
    if (!client) co_return;
    // Looked at before the connection, so that a known cause is reported at once and not as a
    // timeout or a lost engine.
    if (const std::optional<QString> fatal = client->fatalKey()) {
        const int g = generation;
        _stopPolling();
        _stopCoreKeepingAuth();
        _cleanupTunnelFiles();
        if (generation == g) _emit(VpnState::error, *fatal);
        co_return;
    }
    if (!client->isConnected()) {
        if (state == VpnState::connecting) {
            auto givingUp = _giveUpConnecting(false);
            co_await givingUp;
        } else {
            _reportCoreGone();
        }
        co_return;
    }
    // An answering management interface clears the misses even when the tunnel is not connected;
    // that case has its own clock below.
    misses = 0;
    if (client->stateName() == QStringLiteral("CONNECTED")) {
        notConnectedSince.reset();
        _emitTotals(client->bytesReceived().value_or(0), client->bytesSent().value_or(0));
        co_return;
    }
    if (state == VpnState::connected) {
        // The clock starts at the first tick out of "CONNECTED" and is dropped when that state
        // returns, so a short reconnect stays invisible. With a limit of 25000 ms and a poll each
        // 1000 ms, the run ends about 25 ticks later.
        if (!notConnectedSince) {
            QElapsedTimer since;
            since.start();
            notConnectedSince = since;
        }
        if (notConnectedSince->elapsed() > periods.notConnectedLimit.count()) {
            _stopPolling();
            _stopCoreKeepingAuth();
            _cleanupTunnelFiles();
            _emit(VpnState::disconnected);
        }
    } else if (state == VpnState::connecting) {
        auto givingUp = _giveUpConnecting(false);
        co_await givingUp;
    }
}

void DesktopVpnCore::Impl::_emitTotals(std::int64_t down, std::int64_t up) {
    // A sample that arrives during or after a stop must not turn the state back to connected.
    if (state != VpnState::connecting && state != VpnState::connected) return;
    const VpnStats stats = deltaStats(down, up, lastDown, lastUp);
    // Stored only after the difference was taken, as the base for the next sample. _beginPolling
    // sets both to zero for a new engine.
    lastDown = down;
    lastUp = up;
    _emit(VpnState::connected, std::nullopt, stats);
}

void DesktopVpnCore::Impl::_reportCoreGone() {
    if (state != VpnState::connected) return;
    // Misses must come in a row, as a good sample resets them. The count goes 1, 2, 3 and returns
    // each time; the fourth ends the run.
    if (++misses < 4) return;
    _stopPolling();
    _stopCoreKeepingAuth();
    _cleanupTunnelFiles();
    _emit(VpnState::disconnected);
}

QCoro::Task<void> DesktopVpnCore::Impl::_giveUpConnecting(bool exited) {
    auto self = shared_from_this();
    // Called at each unanswered tick while connecting, and mostly returns here. At 25000 ms it
    // still waits, at 25001 it gives up; an engine known to have exited skips the wait.
    if (!exited && (!pollingSince || pollingSince->elapsed() <= periods.connectLimit.count())) co_return;
    // Stopped before the first wait, so that no further tick starts giving up the same run.
    _stopPolling();
    const int g = generation;
    // Remembered now because a newer start may change `viaService` during the status request.
    const bool throughService = viaService;
    QString log;
    if (throughService) {
        auto asking = service->status();
        const std::optional<ServiceStatus> status = co_await asking;
        if (status) log = status->log;
    } else {
        log = _fallbackLogText();
    }
    std::optional<QString> message = StartDiagnosis::_diagnoseLog(log);
    // The service runs elevated, so a refusal names the adapter rather than missing rights.
    if (throughService && message == kErrNeedsAdmin) message = kErrTunAdapterFailed;
    // The clean-up below acts on whatever run is current, so an overtaken step must end before it.
    if (generation != g) co_return;
    _stopCoreKeepingAuth();
    _cleanupTunnelFiles();
    if (generation != g) co_return;
    // The log was read before the clean-up, and both retries search that same text. IPv6 goes
    // first; the error is emitted only when neither restarts the engine.
    auto v6 = _retryWithoutV6(log);
    if (co_await v6) co_return;
    auto transient = _retryTun(log);
    if (co_await transient) co_return;
    _emit(VpnState::error, message.value_or(kErrCouldNotConnect));
}

QCoro::Task<bool> DesktopVpnCore::Impl::_retryWithoutV6(QString text) {
    auto self = shared_from_this();
    if (engine != VpnEngine::singbox || !lastSingboxConfig) co_return false;
    if (v6RetryUsed || !StartDiagnosis::isV6TunFailure(text)) co_return false;
    v6RetryUsed = true;
    // Written before the restart, because start() decides from the environment's marker whether to
    // strip IPv6.
    StartDiagnosis::writeMarker(environment);
    dbg::print(dbg::desktop, QStringLiteral("tun v6 address refused; retrying IPv4-only"));
    // No wait may come between this and start(), or another start could take the flag for itself.
    retryPending = true;
    const QString config = *lastSingboxConfig;
    auto again = start(config, VpnEngine::singbox, std::nullopt);
    co_await again;
    co_return true;
}

QCoro::Task<bool> DesktopVpnCore::Impl::_retryTun(QString text) {
    auto self = shared_from_this();
    if (engine != VpnEngine::singbox || !lastSingboxConfig) co_return false;
    if (transientRetryUsed || !StartDiagnosis::isTransientTunFailure(text)) co_return false;
    transientRetryUsed = true;
    const int g = generation;
    auto pause = QCoro::sleepFor(periods.transientWait);
    co_await pause;
    if (generation == g) {
        dbg::print(dbg::desktop, QStringLiteral("tun start lost a race; retrying once"));
        retryPending = true;
        const QString config = *lastSingboxConfig;
        auto again = start(config, VpnEngine::singbox, std::nullopt);
        co_await again;
    }
    // Also true when a newer start or stop came during the pause: nothing is restarted then, but
    // the caller must not emit an error over the newer run.
    co_return true;
}

QCoro::Task<void> DesktopVpnCore::Impl::stop() {
    auto self = shared_from_this();
    const int g = ++generation;
    // Repeats the state so that a listener still gets an answer; the raised generation has already
    // ended any waiting step.
    if (state == VpnState::disconnected) {
        _emit(VpnState::disconnected);
        co_return;
    }
    _stopPolling();
    _emit(VpnState::disconnecting);
    // Set when the engine outlived the stop: the tunnel may still carry traffic, so the stop is
    // not shown as done, and the run stays known for the next stop to try again.
    std::optional<QString> failure;
    if (viaService) {
        auto stopping = service->stop();
        const ServiceReply stopped = co_await stopping;
        if (generation != g) co_return;
        // The service answers a stop with "ok" false only while the engine still runs; no reply
        // says nothing either way and leaves it to the engine's controller.
        if (!stopped.ok && stopped.error != kErrServiceUnavailable)
            failure = stopped.error.value_or(kErrCoreLaunchFailed);
    } else if (fallbackControl) {
        PrivateRunFolder::writeFile(*fallbackControl, QByteArrayLiteral("stop"));
    }
    if (!failure) {
        auto down = _waitForCoreDown();
        const bool released = co_await down;
        if (generation != g) co_return;
        if (!released) failure = kErrCoreLaunchFailed;
    }
    // Returns before the clean-up, so `viaService` or `fallbackControl` survives, and the state is
    // error rather than disconnected. The next stop thus takes the full path again.
    if (failure) {
        dbg::print(dbg::vpn, QStringLiteral("stop failed: the engine still runs"));
        _emit(VpnState::error, *failure);
        co_return;
    }
    // Comes after the wait, which still needs the management client and the wrapper's state file
    // to see whether the engine is down.
    _cleanupTunnelFiles();
    if (generation != g) co_return;
    _emit(VpnState::disconnected);
}

// True once the engine no longer answers, false when it still does at the end of the wait.
QCoro::Task<bool> DesktopVpnCore::Impl::_waitForCoreDown() {
    auto self = shared_from_this();
    QElapsedTimer waited;
    waited.start();
    // The wrapper's state file says whether it has let the engine go; without a run of our own
    // there is none, and only the engine's API tells.
    const std::optional<QString> stateFile = fallbackState;
    for (;;) {
        // A missing or unreadable state file counts as released and leaves the answer to the
        // engine's API. A readable one must say "stopped" before the API is even asked.
        bool released = true;
        if (stateFile) {
            QFile file(*stateFile);
            if (file.exists() && file.open(QIODevice::ReadOnly))
                released = file.readAll().trimmed() == QByteArrayLiteral("stopped");
        }
        if (released) {
            auto asking = _coreApiAlive();
            if (!co_await asking) co_return true;
        }
        // Checked after a look, so there is at least one whatever the limit. With 15000 ms and
        // steps of 250 ms there are at most about 60 pauses.
        if (waited.elapsed() >= periods.stopLimit.count()) co_return false;
        auto pause = QCoro::sleepFor(periods.stopStep);
        co_await pause;
    }
}

QCoro::Task<bool> DesktopVpnCore::Impl::_coreApiAlive() {
    auto self = shared_from_this();
    // For OpenVPN the management connection stands for the engine; without a client it counts as
    // down.
    if (engine == VpnEngine::openvpn) co_return management && management->isConnected();
    const std::optional<QString> noSecret;
    auto asking = ClashTrafficStream::answers(controllerPort, noSecret);
    co_return co_await asking;
}

DesktopVpnCore::DesktopVpnCore(std::shared_ptr<WindowsTunnelService> service, QProcessEnvironment environment,
                               Periods periods, Timings timings, FallbackRunPlatform fallback)
    : d_(std::make_shared<Impl>(std::move(service), std::move(environment), periods, timings,
                                std::move(fallback))) {
    // A plain back pointer: waiting coroutines can keep Impl alive longer than the core, so the
    // destructor has to clear it.
    d_->owner = this;
}

DesktopVpnCore::~DesktopVpnCore() {
    // Steps still under way end at their next look at the generation and emit nothing.
    d_->owner = nullptr;
    ++d_->generation;
    d_->_cleanupTunnelFiles();
    // The caller's listening object may outlive the core, so its tail is silenced here.
    if (std::shared_ptr<DesktopLogTail> tail = d_->currentTail.lock()) tail->stop();
}

QCoro::Task<void> DesktopVpnCore::start(QString config, VpnEngine engine,
                                        std::optional<OpenVpnCredentials> ovpnAuth) {
    // The local reference keeps Impl alive if the core is destroyed during the wait; `this` is not
    // used after it.
    std::shared_ptr<Impl> impl = d_;
    auto starting = impl->start(config, engine, ovpnAuth);
    co_await starting;
}

QCoro::Task<void> DesktopVpnCore::stop() {
    std::shared_ptr<Impl> impl = d_;
    auto stopping = impl->stop();
    co_await stopping;
}

QCoro::Task<VpnState> DesktopVpnCore::query() { co_return d_->state; }

// Only the latest listener gets lines: a new call silences the tail before it, even if its holder
// still exists. The tail looks at once, so lines from a log file can reach `onLine` before this
// returns.
std::unique_ptr<CoreLogListening> DesktopVpnCore::coreLogs(QObject* context,
                                                           std::function<void(const QString&)> onLine) {
    if (std::shared_ptr<DesktopLogTail> previous = d_->currentTail.lock()) previous->stop();
    QPointer<QObject> guard(context);
    std::weak_ptr<Impl> weak = d_;
    std::shared_ptr<WindowsTunnelService> service = d_->service;
    auto tail = std::make_shared<DesktopLogTail>(
        [guard, onLine = std::move(onLine)](const QString& line) {
            if (guard) onLine(line);
        },
        [weak] {
            const std::shared_ptr<Impl> impl = weak.lock();
            return impl ? impl->fallbackLog : std::nullopt;
        },
        [weak] {
            const std::shared_ptr<Impl> impl = weak.lock();
            // The log file is followed only when a fallback run has left one and the service does
            // not carry the current run. Before any run, or once the core is gone, the service is
            // asked.
            return !impl || impl->viaService || !impl->fallbackLog;
        },
        [service] { return serviceLog(service); }, d_->timings.logTail);
    d_->currentTail = tail;
    tail->start();
    return std::make_unique<TailListening>(std::move(tail));
}

QCoro::Task<std::optional<QString>> DesktopVpnCore::urltestNow() {
    // Port and secret are copied before the wait, so the request does not depend on the core still
    // existing or on a later start changing them.
    const int port = d_->controllerPort;
    const QString secret = d_->controllerSecret;
    auto asking = clashUrltestNow(port, secret);
    co_return co_await asking;
}

}  // namespace harlix
