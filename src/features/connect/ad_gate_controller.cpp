/*
 * Turns connect requests into numbered jobs and lets a newer request overtake one that is still
 * waiting. A request goes through _run, which takes the next number, _connectTarget, which marks
 * the job as pending, and _dialTarget, which stops a live tunnel, waits for it to end and dials.
 * _seq tells a waiting job whether it is still the latest, while _job feeds busy(), pendingUri()
 * and pendingBest(). A disconnect raises _seq as well when a job is pending, so that job gives up
 * after its wait.
 */
#include "features/connect/ad_gate_controller.h"

#include "core/system_proxy/system_proxy.h"
#include "core/system_proxy/windows_system_proxy.h"
#include "platform/debug_console.h"

#include <QCoroTimer>
#include <QTimer>

namespace harlix {

namespace {

// Waits `limit`, or less when `source` announces a status other than `from`. The timer is precise:
// a coarse one may fire several per cent late, and this wait sits between a stop and a start.
QCoro::Task<void> waitForStatusChange(std::shared_ptr<NotifierBase> source, std::function<VpnState()> status,
                                      VpnState from, std::chrono::milliseconds limit) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Without a source nothing can shorten the wait, so it lasts the full limit. The timer is also
    // the context object of the connection, so the lambda and its references to locals go away
    // with it.
    if (source)
        QObject::connect(source.get(), &NotifierBase::changed, &timer, [&timer, &status, from] {
            // Restarting with 0 replaces the remaining limit and lets the wait end from the event
            // loop, not from inside the notifier's signal.
            if (status() != from) timer.start(0);
        });
    timer.start(limit);
    co_await qCoro(timer).waitForTimeout();
}

// A tunnel that is still disconnecting counts as live, because a new dial has to wait for its end
// too.
bool live(VpnState s) {
    return s == VpnState::connected || s == VpnState::connecting || s == VpnState::disconnecting;
}

}  // namespace

// The object must be owned by a shared_ptr from the start, since the coroutines call
// shared_from_this(). The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<AdGateController> AdGateController::create(AdGateParts parts) {
    return std::shared_ptr<AdGateController>(new AdGateController(std::move(parts)));
}

AdGateController::AdGateController(AdGateParts parts)
    : Notifier<AdGateState>(AdGateState{}), parts_(std::move(parts)) {}

QCoro::Task<void> AdGateController::connectWithAds(ConfigEntry entry, bool isFree) {
    auto job = std::make_shared<const _Job>(_Job{{entry}, entry.remark, false, isFree});
    auto running = _run(std::move(job));
    co_await std::move(running);
}

QCoro::Task<void> AdGateController::connectFree(ConfigEntry entry) {
    auto connecting = connectWithAds(std::move(entry), true);
    co_await std::move(connecting);
}

QCoro::Task<void> AdGateController::connectBestWithAds(std::vector<ConfigEntry> entries, QString remark) {
    auto job = std::make_shared<const _Job>(_Job{std::move(entries), std::move(remark), true, false});
    auto running = _run(std::move(job));
    co_await std::move(running);
}

QCoro::Task<void> AdGateController::_run(std::shared_ptr<const _Job> job) {
    // Holds the controller until the coroutine ends, even if its other owners let go during a
    // suspension.
    auto self = shared_from_this();
    _log(QStringLiteral("run isFree=") + (job->isFree ? QStringLiteral("true") : QStringLiteral("false")) +
         QStringLiteral(" best=") + (job->best ? QStringLiteral("true") : QStringLiteral("false")));
    // The number is taken before the first suspension, so a later request is visible to older jobs
    // at once. If job 1 waits for a stop and a second request makes _seq 2, job 1 finds 2 != 1 and
    // leaves without dialling.
    const int number = ++_seq;
    auto connecting = _connectTarget(std::move(job), number);
    co_await std::move(connecting);
}

QCoro::Task<void> AdGateController::_connectTarget(std::shared_ptr<const _Job> job, int number) {
    auto self = shared_from_this();
    _job = job;
    // The exception is kept until the pending mark has been cleared, then thrown on to the caller.
    // Otherwise a failed dial would leave busy() true.
    std::exception_ptr failure;
    try {
        auto dialling = _dialTarget(job, number);
        co_await std::move(dialling);
    } catch (...) {
        failure = std::current_exception();
    }
    // An older job that ends after a newer one began leaves the newer one's mark alone.
    if (_job == job) _job.reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AdGateController::_dialTarget(std::shared_ptr<const _Job> job, int number) {
    auto self = shared_from_this();
    if (live(parts_.status())) {
        auto stopping = parts_.disconnect();
        co_await std::move(stopping);
        // With the defaults this is at most 30 waits of 150 ms, about 4.5 seconds. Each pass reads
        // the status anew, so a move from connected to disconnecting uses up one pass and the next
        // waits on the new status. When the passes run out, the code goes on to the number check
        // and the dial.
        for (int i = 0; i < parts_.polls; ++i) {
            const VpnState now = parts_.status();
            if (now == VpnState::disconnected) break;
            auto pause = waitForStatusChange(parts_.statusChanges, parts_.status, now, parts_.pollEvery);
            co_await std::move(pause);
        }
        // Checked just after the stop, where the job has been suspended and another request may
        // have come in. With no live tunnel the code reaches the dial without such a wait.
        if (_seq != number) {
            _log(QStringLiteral("job ") + QString::number(number) +
                 QStringLiteral(" overtaken while stopping"));
            co_return;
        }
    }
    // Beside the dial, never in its way.
    _warnForeignProxy();
    // Free configurations are dialled with persist off. A best-of job is created with isFree
    // false, so it is dialled with persist on.
    const bool persist = !job->isFree;
    if (job->best) {
        auto dialling = parts_.connectBest(job->entries, job->remark, persist);
        co_await std::move(dialling);
    } else {
        // front() needs at least one entry; connectWithAds, which makes the jobs that are not
        // best-of, puts exactly one in.
        auto dialling = parts_.connect(job->entries.front(), persist);
        co_await std::move(dialling);
    }
}

// _job is left in place here: the overtaken job clears it when its own coroutine ends, so busy()
// can stay true for a while after the stop was requested.
QCoro::Task<void> AdGateController::disconnectWithAds() {
    auto self = shared_from_this();
    // A job still waiting for the old tunnel must not dial after the user's stop.
    if (_job) ++_seq;
    _log(QStringLiteral("disconnect isFree=") +
         (isFreeUri(parts_.activeUri()) ? QStringLiteral("true") : QStringLiteral("false")));
    auto stopping = parts_.disconnect();
    co_await std::move(stopping);
}

// Asks for the free rows on each call, so the answer follows the list as it is now. A missing or
// empty link, or no source of rows, gives false.
bool AdGateController::isFreeUri(const std::optional<QString>& uri) const {
    if (!uri || uri->isEmpty() || !parts_.freeRows) return false;
    for (const PingedConfig& row : parts_.freeRows())
        if (row.entry.uri == *uri) return true;
    return false;
}

std::optional<QString> AdGateController::pendingUri() const {
    if (!_job || _job->best || _job->entries.empty()) return std::nullopt;
    return _job->entries.front().uri;
}

std::optional<AdGateController::PendingBest> AdGateController::pendingBest() const {
    if (!_job || !_job->best) return std::nullopt;
    return PendingBest{_job->entries, _job->remark};
}

// _dialTarget does not await this task, so it holds the controller itself and checks mounted()
// again once the capture is back.
QCoro::Task<void> AdGateController::_warnForeignProxy() {
    auto self = shared_from_this();
    if (!parts_.systemProxy || (parts_.proxyModeInUse && parts_.proxyModeInUse())) co_return;
    auto capturing = parts_.systemProxy->capture();
    const std::optional<Json> snapshot = co_await std::move(capturing);
    if (!snapshot || !mounted()) co_return;
    if (WindowsSystemProxy::isLocalProxy(*snapshot)) _toast();
}

void AdGateController::_toast() {
    // Both the getter and the notices it returns may be missing; the message is then dropped.
    const std::shared_ptr<GateNotices> notices = parts_.notices ? parts_.notices() : nullptr;
    if (!notices) return;
    notices->toast(parts_.strings().t(u"otherProxyOn"), true);
}

void AdGateController::_log(const QString& text) const { dbg::print(u"adgate", text); }

}  // namespace harlix
