/*
 * Runs a speed test as a coroutine and publishes its steps as new SpeedState values. start() notes
 * the connection in startKey_, builds a test, awaits it and stores the result, while progress
 * arrives through _onProgress. running_ names the current test, so emptying it makes late progress
 * and the waiting start() drop what they bring; cancel() and dispose() both rely on that. Objects
 * come from create(), because the load and the coroutines need an owning shared_ptr.
 */
#include "features/speed/speed_controller.h"

#include "core/app_storage.h"
#include "vpn_core/measure/warm_probe.h"
#include "vpn_core/runtime/proxy_mode_core.h"

namespace harlix {

namespace {

// Preparing counts as running, so a second start() is refused even before a test object exists.
bool inProgress(SpeedPhase phase) { return phase != SpeedPhase::idle && phase != SpeedPhase::done; }

bool throughTunnel(const VpnRuntime& r) { return r.status == VpnState::connected && !r.dnsOnly; }

}  // namespace

std::optional<QString> speedBlocker(const VpnRuntime& runtime, bool sweepBusy) {
    if (runtime.status == VpnState::connecting || runtime.status == VpnState::disconnecting ||
        runtime.reconnecting)
        return QStringLiteral("speedWaitConnect");
    if (sweepBusy) return QStringLiteral("speedWaitPing");
    return std::nullopt;
}

std::optional<QString> SpeedController::_runtimeKey(const VpnRuntime& runtime) {
    if (!throughTunnel(runtime)) return std::nullopt;
    // None and an empty link are different keys: losing a connection that has no activeUri goes
    // from "" to none, which _onRuntime sees as a change.
    return runtime.activeUri.value_or(QString());
}

SpeedController::SpeedController(SpeedControllerParts parts)
    : Notifier(SpeedState{}), parts_(std::move(parts)) {
    if (!parts_.bulkInFlight) parts_.bulkInFlight = &WarmProbe::bulkInFlight;
    if (!parts_.proxyModeInfo) parts_.proxyModeInfo = [] { return ProxyModeCore::info().value(); };
    if (!parts_.makeTest)
        parts_.makeTest = [](QString route, std::function<bool()> abortTest) {
            return std::make_shared<SpeedTest>(std::move(route), std::move(abortTest));
        };
}

std::shared_ptr<SpeedController> SpeedController::create(SpeedControllerParts parts) {
    auto controller = std::shared_ptr<SpeedController>(new SpeedController(std::move(parts)));
    SpeedController* self = controller.get();
    if (self->parts_.vpn) {
        Notifier<VpnRuntime>* vpn = self->parts_.vpn.get();
        QObject::connect(vpn, &NotifierBase::changed, self, [self, vpn] { self->_onRuntime(*vpn->state()); });
    }
    // Called here and not in the constructor: _load() uses shared_from_this(), which needs the
    // shared_ptr to exist already.
    controller->_load();
    return controller;
}

// A bulk download blocks a start but does not stop a running test, whose abort callback asks
// _sweepStarted() alone.
bool SpeedController::sweepBusy() const { return _sweepStarted() || parts_.bulkInFlight() >= 1; }

QCoro::Task<void> SpeedController::loaded() {
    auto self = shared_from_this();
    co_await loaded_;
}

void SpeedController::_onRuntime(const VpnRuntime& runtime) {
    // A test begun without a tunnel has the key none, which holds while connecting and changes
    // once the tunnel is in use. A tunnel test is cancelled as soon as the status leaves
    // connected.
    if (inProgress(state()->phase) && _runtimeKey(runtime) != startKey_) cancel();
}

QCoro::Task<void> SpeedController::start() {
    auto self = shared_from_this();
    if (inProgress(state()->phase)) co_return;
    cancelled_ = false;
    const VpnRuntime runtime = parts_.vpn ? *parts_.vpn->state() : VpnRuntime{};
    if (speedBlocker(runtime, sweepBusy())) co_return;
    startKey_ = _runtimeKey(runtime);

    // The typed empty optionals clear the last run's figures, where a bare std::nullopt would mean
    // no change. path, server, history and noteSeen keep their values here.
    publish(state()->copyWith({.phase = SpeedPhase::preparing,
                               .mbps = 0.0,
                               .progress = 0.0,
                               .pingMs = std::optional<int>(),
                               .jitterMs = std::optional<int>(),
                               .downMbps = std::optional<double>(),
                               .upMbps = std::optional<double>(),
                               .stability = std::optional<SpeedStability>(),
                               .errorKey = std::optional<QString>()}));

    const bool tunnel = throughTunnel(runtime);
    QString route = QStringLiteral("DIRECT");
    if (tunnel) {
        // Proxy mode: the tunnel is reached through its local proxy; a full tunnel carries all.
        if (const std::optional<ProxyModeInfo> info = parts_.proxyModeInfo(); info && info->port > 0)
            route = QStringLiteral("PROXY ") + info->host + QLatin1Char(':') + QString::number(info->port);
    }
    // The path records whether the tunnel is in use, not what the route string says: a full tunnel
    // gives route DIRECT with path tunnel.
    const SpeedPath path = tunnel ? SpeedPath::tunnel : SpeedPath::direct;
    // A listener may have called cancel() during the preparing publish, when running_ held no test
    // to stop; the flag carries that call to this point.
    if (cancelled_) {
        _finishError(std::nullopt);
        co_return;
    }
    const std::optional<QString> server = tunnel ? runtime.activeRemark : std::nullopt;
    publish(state()->copyWith({.path = std::optional(path), .server = server}));

    // The callbacks hold the controller weakly: it owns the test through running_, so a strong
    // hold kept by the test would tie the two together in a cycle.
    const std::weak_ptr<SpeedController> weak = self;
    auto test = parts_.makeTest(route, [weak] {
        const auto controller = weak.lock();
        return controller && controller->_sweepStarted();
    });
    // Set before run(), since _onProgress drops reports from a test that is not in running_.
    running_ = test;
    const std::weak_ptr<SpeedTest> sender = test;
    auto running = test->run([weak, sender](const SpeedProgress& p) {
        const auto controller = weak.lock();
        const auto from = sender.lock();
        if (controller && from) controller->_onProgress(from, p);
    });
    SpeedOutcome outcome;
    bool failed = false;
    try {
        outcome = co_await running;
    } catch (...) {
        failed = true;
    }
    // When cancel() emptied running_ it has already published idle, and when a newer start()
    // replaced it the state belongs to that run, so this one leaves without publishing.
    if (!mounted() || running_ != test) {
        if (running_ == test) running_.reset();
        co_return;
    }
    // Cleared before publishing: a listener may start the next test at once.
    running_.reset();
    if (failed || !outcome.result) {
        const QString why = outcome.error ? outcome.error->text : QString();
        if (why == QStringLiteral("aborted"))
            _finishError(QStringLiteral("speedPingAborted"));
        else if (why == QStringLiteral("cancelled"))
            _finishError(std::nullopt);
        else
            _finishError(QStringLiteral("speedFailed"));
        co_return;
    }

    const SpeedResult& r = *outcome.result;
    SpeedRecord record;
    record.at = QDateTime::currentDateTime();
    record.path = path;
    record.server = server;
    record.ping = r.latencyMs;
    record.jitter = r.jitterMs;
    record.down = r.downMbps;
    record.up = r.upMbps;
    // With five records stored, the new one goes first, the first four old ones follow and the
    // fifth drops out.
    std::vector<SpeedRecord> history{record};
    for (const SpeedRecord& old : state()->history) {
        if (history.size() >= SpeedState::kHistoryLength) break;
        history.push_back(old);
    }
    // A result with neither rate still ends as done and enters the history, but carries
    // speedFailed.
    const bool nothing = !r.downMbps && !r.upMbps;
    publish(
        state()->copyWith({.phase = SpeedPhase::done,
                           .mbps = r.downMbps.value_or(0.0),
                           .progress = 1.0,
                           .pingMs = std::optional(r.latencyMs),
                           .jitterMs = std::optional(r.jitterMs),
                           .downMbps = r.downMbps,
                           .upMbps = r.upMbps,
                           .errorKey = nothing ? std::optional(QStringLiteral("speedFailed")) : std::nullopt,
                           .history = history}));
    auto saving = _save(std::move(history));
    co_await saving;
}

void SpeedController::_onProgress(const std::shared_ptr<SpeedTest>& sender, const SpeedProgress& p) {
    if (!mounted() || running_ != sender) return;
    // Figures missing from a report are left out of the change, so a ping of 20 measured early
    // stays on show while later reports bring none. The upload rate is not taken from here; it is
    // set from the final result.
    SpeedState::Changes c{.phase = p.phase, .mbps = p.mbps, .progress = p.progress};
    if (p.pingMs) c.pingMs = p.pingMs;
    if (p.jitterMs) c.jitterMs = p.jitterMs;
    if (p.downMbps) c.downMbps = p.downMbps;
    if (p.stability) c.stability = p.stability;
    publish(state()->copyWith(c));
}

void SpeedController::_finishError(std::optional<QString> key) {
    if (!mounted()) return;
    publish(state()->copyWith(
        {.phase = SpeedPhase::idle, .mbps = 0.0, .progress = 0.0, .errorKey = std::move(key)}));
}

void SpeedController::cancel() {
    cancelled_ = true;
    // running_ is emptied before the test is told to stop, so anything the test reports during its
    // cancel() is already ignored. The idle state is then published here, because the waiting
    // start() will return silently.
    const std::shared_ptr<SpeedTest> test = std::exchange(running_, nullptr);
    if (test) test->cancel();
    if (inProgress(state()->phase)) _finishError(std::nullopt);
}

void SpeedController::dispose() {
    if (const std::shared_ptr<SpeedTest> test = std::exchange(running_, nullptr)) test->cancel();
    Notifier::dispose();
}

QCoro::Task<void> SpeedController::acceptNote() {
    auto self = shared_from_this();
    publish(state()->copyWith({.noteSeen = true}));
    if (!parts_.storage) co_return;
    auto writing = parts_.storage->writeJson(QString::fromLatin1(kNoteKey), Json{{"seen", true}});
    co_await writing;  // a failed write is only a note shown again
}

QCoro::Task<void> SpeedController::_save(std::vector<SpeedRecord> history) {
    auto self = shared_from_this();
    if (!parts_.storage) co_return;
    Json items = Json::array();
    for (const SpeedRecord& r : history) items.push_back(r.toJson());
    auto writing =
        parts_.storage->writeJson(QString::fromLatin1(kHistoryKey), Json{{"items", std::move(items)}});
    co_await writing;
}

QCoro::Task<void> SpeedController::_load() {
    auto self = shared_from_this();
    // Sets loaded_ on every way out, early returns included, so that a caller of loaded() is not
    // left waiting. It is declared after self and so destroyed before it, while the controller is
    // still held.
    struct Done {
        AsyncResult<bool>& loaded;
        ~Done() { loaded.set(true); }
    } const done{loaded_};
    if (!parts_.storage) co_return;
    std::optional<Json> stored;
    std::optional<Json> note;
    try {
        auto readingHistory = parts_.storage->readJson(QString::fromLatin1(kHistoryKey));
        stored = co_await readingHistory;
        auto readingNote = parts_.storage->readJson(QString::fromLatin1(kNoteKey));
        note = co_await readingNote;
    } catch (...) {
        co_return;
    }
    std::vector<SpeedRecord> history;
    if (stored && stored->is_object()) {
        const auto items = stored->find("items");
        if (items != stored->end()) {
            if (!items->is_array()) co_return;
            for (const Json& item : *items) {
                SpeedRecordReading reading = SpeedRecord::fromJson(item);
                // One failing element discards the whole stored history and the note flag with it,
                // even when it stands past the fifth place. An element with neither record nor
                // error is merely skipped.
                if (reading.error) co_return;
                if (reading.record && history.size() < SpeedState::kHistoryLength)
                    history.push_back(std::move(*reading.record));
            }
        }
    } else if (stored) {
        co_return;  // not an object: nothing reads
    }
    bool seen = false;
    if (note && note->is_object())
        if (const auto it = note->find("seen"); it != note->end()) seen = *it == Json(true);
    if (!mounted()) co_return;
    publish(state()->copyWith({.history = std::move(history), .noteSeen = seen}));
}

}  // namespace harlix
