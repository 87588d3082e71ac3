/*
 * Runs a quit as a chain of awaited steps, each raced against its own timer, while one overall
 * timer can end the process in the middle of the chain. run() arms that timer and starts _steps(),
 * which sends each step through _step() or _skip(); both hand the outcome to _report(). The end of
 * the chain and the overall timer meet in _exit(), where exited_ lets only the first one through.
 */
#include "core/desktop/quit_sequence.h"

#include "core/async_result.h"

#include <array>

namespace harlix {

namespace {
// Indexed by the enum's numeric value, so the names must stand in the order of QuitStep;
// quitStepFromName turns an index back into a step the same way.
constexpr std::array<const char*, 7> kSteps = {"disconnect", "proxy",  "ping", "preventClose",
                                               "tray",       "window", "flush"};
constexpr std::array<const char*, 4> kOutcomes = {"done", "failed", "timeout", "skipped"};

// A step racing its limit: whichever comes first sets the outcome, the other finds it set.
struct Race {
    AsyncResult<StepOutcome> outcome;
    QTimer limit;
};

// Takes run by value so that the callable and its captures live in this coroutine's frame until
// the task ends, even when a time-out has already let _step go on. A throw counts as a failed
// step.
QCoro::Task<void> drive(QuitStepRun run, std::shared_ptr<Race> race) {
    bool ok = false;
    try {
        ok = co_await run();
    } catch (...) {
        ok = false;
    }
    if (race->outcome.isSet()) co_return;
    race->limit.stop();
    race->outcome.set(ok ? StepOutcome::done : StepOutcome::failed);
}
}  // namespace

QString quitStepName(QuitStep step) { return QString::fromLatin1(kSteps[static_cast<std::size_t>(step)]); }

std::optional<QuitStep> quitStepFromName(const QString& name) {
    for (std::size_t i = 0; i < kSteps.size(); ++i)
        if (name == QLatin1String(kSteps[i])) return static_cast<QuitStep>(i);
    return std::nullopt;
}

QString stepOutcomeName(StepOutcome outcome) {
    return QString::fromLatin1(kOutcomes[static_cast<std::size_t>(outcome)]);
}

QString quitExitName(QuitExit how) {
    return how == QuitExit::sequence ? QStringLiteral("sequence") : QStringLiteral("timer");
}

bool quitDisconnects(std::optional<VpnState> status) {
    // An empty status compares unequal to each of these states, so it gives false.
    return status == VpnState::connected || status == VpnState::connecting ||
           status == VpnState::disconnecting;
}

std::shared_ptr<QuitSequence> QuitSequence::create(QuitParts parts) {
    return std::shared_ptr<QuitSequence>(new QuitSequence(std::move(parts)));
}

QuitSequence::QuitSequence(QuitParts parts) : parts_(std::move(parts)) {
    // Coarse timers may fire 5 % early: a limit is a limit.
    hardExitTimer_.setTimerType(Qt::PreciseTimer);
    hardExitTimer_.setSingleShot(true);
    QObject::connect(&hardExitTimer_, &QTimer::timeout, [this] { _exit(QuitExit::timer); });
}

bool QuitSequence::run() {
    if (started_) return false;
    started_ = true;
    clock_.start();
    // Armed before any step because the default step limits add up to 24 s: a disconnect and a
    // proxy that both hang use up the 12 s on their own.
    hardExitTimer_.start(parts_.timings.hardExit);
    if (parts_.beginQuit) parts_.beginQuit();
    try {
        if (parts_.hideWindow) parts_.hideWindow();
    } catch (...) {
        // A window that cannot be hidden is destroyed a few steps later anyway.
    }
    _steps();
    return true;
}

qint64 QuitSequence::elapsedMs() const { return clock_.isValid() ? clock_.elapsed() : -1; }

QCoro::Task<void> QuitSequence::_steps() {
    // Keeps the object alive until the chain ends, since run() returns without waiting for it and
    // the caller may drop its pointer.
    auto self = shared_from_this();
    const QuitTimings t = parts_.timings;
    if (parts_.needsDisconnect && parts_.needsDisconnect())
        co_await _step(QuitStep::disconnect, parts_.disconnect, t.disconnect);
    else
        _skip(QuitStep::disconnect);
    co_await _step(QuitStep::proxy, parts_.proxy, t.proxy);
    co_await _step(QuitStep::ping, parts_.ping, t.ping);

    // A missing step reports done and keeps the block going. If tray times out, window is reported
    // as skipped and flush still runs.
    bool blockOk =
        (co_await _step(QuitStep::preventClose, parts_.preventClose, t.preventClose)) == StepOutcome::done;
    if (blockOk)
        blockOk = (co_await _step(QuitStep::tray, parts_.tray, t.tray)) == StepOutcome::done;
    else
        _skip(QuitStep::tray);
    if (blockOk)
        co_await _step(QuitStep::window, parts_.window, t.window);
    else
        _skip(QuitStep::window);

    co_await _step(QuitStep::flush, parts_.flush, t.flush);
    // Set before the exit, which may never return.
    finished_ = true;
    _exit(QuitExit::sequence);
}

QCoro::Task<StepOutcome> QuitSequence::_step(QuitStep step, QuitStepRun run,
                                             std::chrono::milliseconds limit) {
    auto self = shared_from_this();
    const qint64 start = elapsedMs();
    StepOutcome outcome = StepOutcome::done;
    if (run) {
        auto race = std::make_shared<Race>();
        race->limit.setTimerType(Qt::PreciseTimer);
        race->limit.setSingleShot(true);
        // The slot lives as long as the timer inside race, so capturing the shared pointer there
        // would make race own itself and never be freed.
        Race* raw = race.get();
        QObject::connect(&race->limit, &QTimer::timeout, [raw] {
            if (!raw->outcome.isSet()) raw->outcome.set(StepOutcome::timeout);
        });
        race->limit.start(limit);
        drive(std::move(run), race);
        const StepOutcome& decided = co_await race->outcome;
        // Copied out because the reference points into race, which this frame releases at the end
        // of the block.
        outcome = decided;
    }
    _report(StepReport{step, outcome, start, elapsedMs()});
    co_return outcome;
}

void QuitSequence::_skip(QuitStep step) { _report(StepReport{step, StepOutcome::skipped, -1, -1}); }

void QuitSequence::_report(StepReport report) {
    // Nothing is told after the process was ended (a stand-in exit returns).
    if (exited_) return;
    reports_.push_back(report);
    if (parts_.onReport) parts_.onReport(report);
}

void QuitSequence::_exit(QuitExit how) {
    if (exited_) return;
    // If the callback returns, _steps can still run on; this flag then drops its later reports and
    // its own exit.
    exited_ = true;
    hardExitTimer_.stop();
    if (parts_.hardExit) parts_.hardExit(how, elapsedMs());
}

}  // namespace harlix
