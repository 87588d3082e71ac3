/*
 * Turns snapshots of the speed test and the VPN connection into what the screen shows, and taps
 * into calls on the controller. A change in either notifier replaces the held snapshot and goes
 * through _changed(), which rebuilds the cached block views and then emits speedChanged. The
 * remaining getters compute their answers from the snapshots on demand. A third input, whether a
 * sweep is busy, has no notifier here and is polled while the tickers are on. A first start goes
 * through the consent note.
 */
#include "features/speed/screen/speed_screen_state.h"

#include <QPointer>

#include "core/l10n/text_format.h"
#include "features/speed/speed_controller.h"

namespace harlix {

// Both snapshots are read from parts_ because the argument has already been moved from; this
// relies on parts_ being declared before them. Neither notifier may be null.
SpeedScreenState::SpeedScreenState(SpeedScreenParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      speed_(parts_.speed->state()),
      runtime_(parts_.vpn->state()) {
    connect(parts_.speed.get(), &NotifierBase::changed, this, &SpeedScreenState::_onSpeed);
    connect(parts_.vpn.get(), &NotifierBase::changed, this, [this] {
        runtime_ = parts_.vpn->state();
        _changed();
    });
    // The views are filled directly, without signals, so the first _changed() compares against
    // real content and tells only true differences.
    stabilityView_ = _stabilityView();
    stepsView_ = _stepsView();
    verdictView_ = _verdictView();
    historyView_ = _historyView();
}

SpeedScreenState::~SpeedScreenState() = default;

bool SpeedScreenState::running() const {
    return speed_->phase != SpeedPhase::idle && speed_->phase != SpeedPhase::done;
}

std::optional<QString> SpeedScreenState::blockerKey() const {
    if (running()) return std::nullopt;  // a blocker never stops a running test
    // sweepBusy_ is the last polled value, not a fresh call, so it stays as it was while the
    // tickers are off.
    return speedBlocker(*runtime_, sweepBusy_);
}

SpeedOrbAction SpeedScreenState::orbAction() const {
    if (running()) return SpeedOrbAction::cancel;
    return blockerKey() ? SpeedOrbAction::none : SpeedOrbAction::start;
}

bool SpeedScreenState::routeDirect() const {
    // At rest the route follows the live connection, and a DNS-only connection counts as direct.
    // In any other phase, done included, it comes from the test's own state, so connecting or
    // disconnecting then does not relabel the result. A missing path counts as direct.
    if (speed_->phase == SpeedPhase::idle) {
        return !(runtime_->status == VpnState::connected && !runtime_->dnsOnly);
    }
    return speed_->path.value_or(SpeedPath::direct) == SpeedPath::direct;
}

std::optional<QString> SpeedScreenState::routeServer() const {
    const std::optional<QString> server =
        speed_->phase == SpeedPhase::idle ? runtime_->activeRemark : speed_->server;
    // An empty name becomes no name, so routeKey() falls back to the tunnel text instead of
    // formatting a blank server.
    if (server && server->isEmpty()) return std::nullopt;
    return server;
}

QString SpeedScreenState::routeKey() const {
    if (routeDirect()) return QStringLiteral("speedDirect");
    return routeServer() ? QStringLiteral("speedViaServer") : QStringLiteral("speedViaTunnel");
}

QString SpeedScreenState::routeText() const {
    const Strings strings = parts_.strings();
    const QString key = routeKey();
    if (key == QLatin1String("speedViaServer")) return fmt(strings.t(key), *routeServer());
    return strings.t(key);
}

QString SpeedScreenState::hint() const { return running() ? parts_.strings().t("speedTapStop") : QString(); }

std::optional<QString> SpeedScreenState::messageKey() const {
    if (running()) return std::nullopt;
    // A blocker outranks the last test's error, which shows again once the blocker is gone.
    if (const std::optional<QString> b = blockerKey()) return b;
    return speed_->errorKey;
}

QString SpeedScreenState::messageText() const {
    const std::optional<QString> key = messageKey();
    return key ? parts_.strings().t(*key) : QString();
}

// A message that is not a blocker can only be the error key, since messageKey() has just these two
// sources.
bool SpeedScreenState::messageIsError() const { return messageKey() && !blockerKey(); }

std::optional<SpeedStabilityLine> SpeedScreenState::stability() const {
    // There is no phase check, so the line can already show during a test, unlike the verdict,
    // which waits for the done phase and a download result.
    if (!verdictMode() || !speed_->stability) return std::nullopt;
    return speedStabilityLine(parts_.strings(), *speed_->stability);
}

std::optional<std::vector<SpeedVerdict::Row>> SpeedScreenState::verdict() const {
    if (!verdictMode() || speed_->phase != SpeedPhase::done || !speed_->downMbps) return std::nullopt;
    return SpeedVerdict::rows(*speed_);
}

std::vector<SpeedHistoryRow> SpeedScreenState::history() const {
    return speedHistoryRows(parts_.strings(), speed_->history, parts_.now());
}

void SpeedScreenState::_onSpeed() {
    const std::shared_ptr<const SpeedState> previous = speed_;
    speed_ = parts_.speed->state();
    const SpeedState& n = *speed_;
    bool samplesMoved = false;
    // Only the step into preparing clears the trace; further updates within that phase leave it
    // alone. The old trace therefore stays visible after a test until the next one begins.
    if (n.phase == SpeedPhase::preparing && (!previous || previous->phase != SpeedPhase::preparing)) {
        samples_.clear();
        samplesMoved = true;
    } else if (n.phase == SpeedPhase::download || n.phase == SpeedPhase::upload) {
        // An update that moves neither the rate nor the phase, such as progress alone, adds no
        // point. Download at 42 followed by upload at 42 still adds one, because the phase
        // differs. Nothing here trims the list to kTraceCapacity.
        if (!(previous && previous->mbps == n.mbps && previous->phase == n.phase)) {
            samples_.push_back({n.phase == SpeedPhase::upload, n.mbps});
            samplesMoved = true;
        }
    }
    if (samplesMoved) Q_EMIT samplesChanged();
    _changed();
}

// The mode is not cached, so rebuilding the views is enough to apply a new one.
void SpeedScreenState::refresh() { _changed(); }

void SpeedScreenState::_changed() {
    const auto renew = [this](auto& held, auto fresh, void (SpeedScreenState::*told)()) {
        // Equal content keeps the held list and stays silent. New content is stored before its
        // signal goes out, so a handler reading the property gets the new value.
        if (fresh == held) return;
        held = std::move(fresh);
        Q_EMIT(this->*told)();
    };
    renew(stabilityView_, _stabilityView(), &SpeedScreenState::stabilityChanged);
    renew(stepsView_, _stepsView(), &SpeedScreenState::stepsChanged);
    renew(verdictView_, _verdictView(), &SpeedScreenState::verdictChanged);
    renew(historyView_, _historyView(), &SpeedScreenState::historyChanged);
    Q_EMIT speedChanged();
}

void SpeedScreenState::tap() {
    switch (orbAction()) {
        case SpeedOrbAction::none:
            return;
        case SpeedOrbAction::cancel:
            parts_.cancel();
            return;
        case SpeedOrbAction::start:
            break;
    }
    // Without consent the tap only opens the note; the start then comes from answerNote().
    if (!speed_->noteSeen) {
        if (noteOpen_) return;  // the note is modal
        noteOpen_ = true;
        Q_EMIT noteChanged();
        return;
    }
    // A QCoro task starts running at once and goes on when its handle is dropped, so the result
    // needs no keeping.
    parts_.start();
}

void SpeedScreenState::answerNote(std::optional<bool> answer) {
    // A second answer to the same note ends here, so one note cannot start two tests.
    if (!noteOpen_) return;
    noteOpen_ = false;
    Q_EMIT noteChanged();
    // Both "Cancel" and a tap outside only close the note.
    if (answer == true) _acceptAndStart();
}

QCoro::Task<void> SpeedScreenState::_acceptAndStart() {
    // The screen can be destroyed while accept() is suspended. Both functions are therefore copied
    // into the coroutine's frame, and self is checked before going on; no member is touched after
    // the first co_await.
    const QPointer<SpeedScreenState> self(this);
    std::function<QCoro::Task<void>()> accept = parts_.acceptNote;
    std::function<QCoro::Task<void>()> start = parts_.start;
    co_await accept();
    if (!self) co_return;
    co_await start();
}

void SpeedScreenState::setTickers(bool on) {
    if (tickers_ == on) return;
    tickers_ = on;
    if (!on) {
        poll_.reset();
    } else if (!poll_) {
        // Takes a fresh reading so the first tick compares with the present, not with a value left
        // from before the tickers went off.
        sweepBusy_ = parts_.sweepBusy();  // without a rebuild
        _armPoll();
    }
    Q_EMIT tickersChanged();
}

void SpeedScreenState::_armPoll() {
    poll_ = parts_.timers->start(kPollPeriod, [this] {
        // This callback belongs to the timer in poll_, and re-arming overwrites poll_. Parking the
        // timer in spentPoll_ keeps it alive while its callback runs; the next tick replaces it.
        spentPoll_ = std::move(poll_);
        // Re-arming comes before _poll() because a listener may turn the tickers off during the
        // rebuild. That resets the new timer, whereas arming afterwards would bring the poll back.
        _armPoll();
        _poll();
    });
}

void SpeedScreenState::_poll() {
    const bool busy = parts_.sweepBusy();
    if (busy == sweepBusy_) return;
    sweepBusy_ = busy;
    _changed();
}

QVariantMap SpeedScreenState::_stabilityView() const {
    const std::optional<SpeedStabilityLine> line = stability();
    // An empty map stands for no line.
    if (!line) return {};
    return {{QStringLiteral("key"), line->key},
            {QStringLiteral("text"), line->text},
            {QStringLiteral("tone"), line->tone}};
}

QVariantList SpeedScreenState::_stepsView() const {
    const Strings strings = parts_.strings();
    QVariantList out;
    for (const SpeedStep& s : speedSteps(strings, *speed_)) {
        out.append(QVariantMap{{QStringLiteral("key"), s.key},
                               {QStringLiteral("label"), strings.t(s.key)},
                               {QStringLiteral("value"), s.value},
                               {QStringLiteral("unit"), s.unit},
                               {QStringLiteral("active"), s.active},
                               {QStringLiteral("progress"), s.progress},
                               {QStringLiteral("jitter"), s.jitter.value_or(QString())}});
    }
    // A cell without jitter carries an empty string, so the key is present in every map.
    return out;
}

QVariantList SpeedScreenState::_verdictView() const {
    const std::optional<std::vector<SpeedVerdict::Row>> rows = verdict();
    if (!rows) return {};
    const Strings strings = parts_.strings();
    QVariantList out;
    for (const SpeedVerdict::Row& r : *rows) {
        out.append(QVariantMap{{QStringLiteral("key"), r.key},
                               {QStringLiteral("label"), strings.t(r.key)},
                               {QStringLiteral("fit"), SpeedVerdict::fitName(r.fit)},
                               {QStringLiteral("fitText"), strings.t(SpeedVerdict::fitKey(r.fit))},
                               {QStringLiteral("tone"), SpeedVerdict::fitTone(r.fit)}});
    }
    return out;
}

QVariantList SpeedScreenState::_historyView() const {
    QVariantList out;
    for (const SpeedHistoryRow& r : history()) {
        out.append(QVariantMap{{QStringLiteral("title"), r.title},
                               {QStringLiteral("time"), r.time},
                               {QStringLiteral("down"), r.down},
                               {QStringLiteral("up"), r.up},
                               {QStringLiteral("ping"), r.ping},
                               {QStringLiteral("bar"), r.bar}});
    }
    return out;
}

}  // namespace harlix
