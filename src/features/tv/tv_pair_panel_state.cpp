/*
 * Runs the TV's pairing as a coroutine loop that publishes its progress through `changed`. `_run`
 * gets a session, polls it and hands a received link to `_import`, which ends in an offer, a
 * duplicate or a refusal. An offer ends the loop; the user's answer then leads to `_addOffer` or
 * to a new loop. Loops are numbered by `runs_`, so a replaced one stops at its next check. After a
 * suspension a step must look at `alive` or for an empty answer before it touches a member,
 * because the panel may be gone.
 */
#include "features/tv/tv_pair_panel_state.h"

#include <algorithm>

#include "core/providers/app_scope.h"
#include "features/configs/display_names.h"
#include "features/settings/strings_provider.h"

namespace harlix {

namespace {
// Indexed by the value of `Phase`, so the order must match the enum: `Phase::confirm` is 2 and
// gives "confirm".
constexpr const char* kPhaseNames[] = {"opening", "waiting", "confirm", "adding", "done", "error"};
}  // namespace

TvPairPanelState::TvPairPanelState(QObject* parent) : QObject(parent) {}

TvPairPanelState::TvPairPanelState(TvPairParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

TvPairPanelState::~TvPairPanelState() {
    // Steps still suspended see this first, whether the cancel below resumes them now or later.
    *alive_ = false;
    countdown_.stop();
    // `stop_` only ends the waiting for a task, which then runs on; this token asks the poll's
    // request itself to end.
    if (cancel_) cancel_->cancel();
    // Resumes every suspended step here and now; each sees `alive_` and ends.
    stop_.cancel();
}

void TvPairPanelState::componentComplete() {
    if (!parts_.create) {
        if (ProviderContainer* c = AppScope::container()) {
            parts_ = *c->get(tvPairPartsProvider);
            parts_.locale = *c->get(localeProvider);  // the language in force when the pane opens
        }
    }
    if (parts_.create) start();
}

void TvPairPanelState::start() {
    if (started_) return;
    started_ = true;
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &TvPairPanelState::tick);
    countdown_.start();
    _startRun();
}

QString TvPairPanelState::phaseName(Phase phase) {
    return QString::fromLatin1(kPhaseNames[static_cast<int>(phase)]);
}

// Texts

QString TvPairPanelState::square() const {
    // The phases are tested before the session, because `done` and `confirm` can still hold the
    // session that brought the link.
    if (phase_ == Phase::done) return QStringLiteral("check");
    if (phase_ == Phase::confirm) return QStringLiteral("offer");
    if (!session_ || phase_ == Phase::opening) return QStringLiteral("spinner");
    return QStringLiteral("qr");
}

QString TvPairPanelState::squareKey() const { return phaseName() + QLatin1Char('/') + sessionId(); }

QString TvPairPanelState::qrText() const {
    return square() == QLatin1String("qr") ? session_->pairUrl : QString();
}

QString TvPairPanelState::shortUrl() const { return session_ ? tvShortUrl(session_->pairUrl) : QString(); }

QString TvPairPanelState::left() const {
    if (!session_) return {};
    return tvLeftText(session_->expiry, parts_.now());
}

QString TvPairPanelState::title() const {
    if (phase_ == Phase::done) return tvT("tvPairDone");
    if (phase_ == Phase::confirm) return tvT("tvPairOfferTitle");
    return tvT("tvPairTitle");
}

QString TvPairPanelState::lead() const {
    if (phase_ == Phase::done || phase_ == Phase::confirm) return {};
    return tvT("tvPairLead");
}

QString TvPairPanelState::orCodeText() const {
    if (!session_ || phase_ == Phase::done || phase_ == Phase::confirm) return {};
    return tvT("tvPairOrCode");
}

QString TvPairPanelState::status() const {
    if (phase_ == Phase::confirm) return {};
    if (phase_ == Phase::done) return message_.isEmpty() ? tvT("tvPairDoneLead") : message_;
    // A message goes before the texts below, so a failure or refusal stays readable while the next
    // session is being opened; `_run` clears it once that session is there.
    if (!message_.isEmpty()) return message_;
    if (phase_ == Phase::adding) return tvT("tvPairAdding");
    if (!session_) return {};
    return tvT("tvPairWaiting") + QStringLiteral("  \u00B7  ") +
           tvT("tvPairExpiresIn").replace(QLatin1String("%s"), left());
}

QString TvPairPanelState::name() const {
    if (phase_ == Phase::done) return addedName_;
    if (phase_ == Phase::confirm && offer_) return offer_->name;
    return {};
}

QString TvPairPanelState::nameShown() const {
    const QString n = name();
    return n.isEmpty() ? QString() : QStringLiteral("\u00AB") + n + QStringLiteral("\u00BB");
}

QString TvPairPanelState::from() const {
    if (phase_ != Phase::confirm || !offer_) return {};
    return tvT("tvPairOfferFrom").replace(QLatin1String("%s"), tvLinkHost(offer_->url));
}

QStringList TvPairPanelState::buttons() const {
    if (phase_ == Phase::done) return {tvT("tvPairGoConnect"), tvT("tvPairAgain")};
    if (phase_ == Phase::confirm) return {tvT("tvPairOfferAdd"), tvT("tvPairOfferDecline")};
    return {};
}

// Layout

qreal TvPairPanelState::scaleFor(qreal height) { return std::clamp(height / 540.0, 0.85, 1.6); }

bool TvPairPanelState::sideBySideAt(qreal width) { return width >= 720; }

void TvPairPanelState::setPaneWidth(qreal w) {
    if (w == paneWidth_) return;
    paneWidth_ = w;
    Q_EMIT layoutChanged();
}

void TvPairPanelState::setPaneHeight(qreal h) {
    if (h == paneHeight_) return;
    paneHeight_ = h;
    Q_EMIT layoutChanged();
}

// Actions

void TvPairPanelState::goConnect() {
    if (phase_ == Phase::done) Q_EMIT goConnectRequested();
}

void TvPairPanelState::again() {
    // No loop runs in `done`, so a new one is started below. `lastCreate_` is kept, so the new
    // session still respects the floor after the previous one.
    if (phase_ != Phase::done) return;
    phase_ = Phase::opening;
    session_.reset();
    message_.clear();
    addedName_.clear();
    Q_EMIT changed();
    _startRun();
}

void TvPairPanelState::acceptOffer() {
    if (phase_ != Phase::confirm || !offer_) return;
    // Retires the loop if this call came from inside the `changed` that `_import` emits: `_import`
    // then returns to a loop that is no longer the current one and ends.
    ++runs_;
    auto adding = _addOffer();
    (void)adding;
}

void TvPairPanelState::declineOffer() {
    if (phase_ != Phase::confirm) return;
    offer_.reset();
    session_.reset();
    phase_ = Phase::waiting;
    message_ = tvT("tvPairDeclined");
    Q_EMIT changed();
    _startRun();
}

void TvPairPanelState::tick() {
    if (phase_ == Phase::waiting) Q_EMIT changed();
}

void TvPairPanelState::_startRun() {
    // Counted up before `_run` starts, as that takes the new value for its own number: with 2
    // here, loop 1 sees 1 != 2 and stops. A QCoro task starts at once and runs on when its handle
    // is dropped.
    ++runs_;
    auto running = _run();
    (void)running;
}

// The loop

QCoro::Task<void> TvPairPanelState::_spaceAfter(std::optional<QDateTime> last) {
    const StepCount step(steps_);
    if (!last) co_return;
    // With a floor of 2,000 ms and `last` 500 ms ago, 1,500 ms are left to sleep; with `last` 3 s
    // ago the result is negative and there is no pause.
    const qint64 ahead = parts_.now().msecsTo(last->addMSecs(kFloor.count()));
    if (ahead <= 0) co_return;
    auto sleep = parts_.sleep;
    auto pausing = sleep(std::chrono::milliseconds(ahead), stop_);
    co_await pausing;
}

QCoro::Task<void> TvPairPanelState::_run() {
    const StepCount step(steps_);
    // The step's own share of the flag stays readable when the panel is gone. `ours` tests it
    // first, so `runs_` isn't read then.
    const std::shared_ptr<bool> alive = alive_;
    const quint64 run = runs_;
    // Another loop took over (an answer given while this one was still reporting its offer).
    const auto ours = [&] { return *alive && run == runs_; };
    std::chrono::milliseconds delay = kFloor;
    // Failures in a row wait 2, 4, 8, 16 and then 30 s, as 32 is clamped. Only an answered poll
    // sets the delay back; a created session doesn't.
    const auto backOff = [&delay] { delay = std::clamp(delay * 2, kFloor, kLongestRetry); };
    for (;;) {
        if (!ours() || phase_ == Phase::done || phase_ == Phase::confirm) co_return;
        if (!session_ || parts_.now() >= session_->expiry) {
            session_.reset();
            phase_ = Phase::opening;
            Q_EMIT changed();
            co_await _spaceAfter(lastCreate_);
            if (!ours()) co_return;
            // Stamped before the request, so the floor counts from start to start and failed
            // attempts count too.
            lastCreate_ = parts_.now();
            auto create = parts_.create;
            auto creating = untilStopped(create(), stop_);
            const std::optional<ApiResult<TvPairSession>> answered = co_await creating;
            if (!answered || !ours()) co_return;
            const ApiResult<TvPairSession>& created = *answered;
            const bool usable =
                created.ok() && tvSessionUsable(created.value().id, created.value().code,
                                                created.value().pollToken, created.value().pairUrl);
            // An answer that is ok but lacks a usable id, code, token or URL is retried like a
            // failed one. The `ok` test below keeps `error` from being asked of a good answer.
            if (!usable) {
                if (!created.ok() && created.error().cancelled()) co_return;
                co_await _retryLater(delay);
                if (!ours()) co_return;
                backOff();
                continue;
            }
            session_ = created.value();
            phase_ = Phase::waiting;
            message_.clear();
            Q_EMIT changed();
        }
        // Keeps polls that are answered at once from following each other in a tight loop; after a
        // long poll there is nothing left to wait.
        co_await _spaceAfter(lastWait_);
        if (!ours()) co_return;
        if (parts_.now() >= session_->expiry) continue;
        lastWait_ = parts_.now();
        HttpCancel token;
        cancel_ = token;
        auto wait = parts_.wait;
        auto polling = untilStopped(wait(*session_, token), stop_);
        const std::optional<ApiResult<TvPairResult>> answered = co_await polling;
        if (!answered || !ours()) co_return;
        const ApiResult<TvPairResult>& answer = *answered;
        cancel_.reset();
        if (!answer.ok()) {
            if (answer.error().cancelled()) co_return;
            // The session is kept, so the code stays on screen and the same session is polled
            // again unless it expires during the pause.
            co_await _retryLater(delay);
            if (!ours()) co_return;
            backOff();
            continue;
        }
        delay = kFloor;
        if (!message_.isEmpty() && phase_ == Phase::waiting) {
            message_.clear();
            Q_EMIT changed();
        }
        switch (answer.value().status) {
            case TvPairStatus::pending:
                break;
            case TvPairStatus::expired:
                session_.reset();
                break;
            case TvPairStatus::paired:
                co_await _import(answer.value());
                if (!ours() || phase_ != Phase::waiting) co_return;  // done, offered, or being added
                session_.reset();
                break;
        }
    }
}

QCoro::Task<void> TvPairPanelState::_retryLater(std::chrono::milliseconds delay) {
    const StepCount step(steps_);
    phase_ = session_ ? Phase::waiting : Phase::error;
    message_ = tvT("tvPairFailed");
    Q_EMIT changed();
    auto sleep = parts_.sleep;
    auto pausing = sleep(delay, stop_);
    co_await pausing;
}

QCoro::Task<void> TvPairPanelState::_import(TvPairResult result) {
    const StepCount step(steps_);
    const std::shared_ptr<bool> alive = alive_;
    phase_ = Phase::adding;
    Q_EMIT changed();
    const QString url = result.subUrl.trimmed();
    if (!tvOfferableLink(url)) {
        // Nothing is fetched or opened; the loop makes a new session.
        phase_ = Phase::waiting;
        message_ = tvT("tvPairRefused");
        Q_EMIT changed();
        co_return;
    }
    const QString name = tidyName(result.name);
    auto ready = parts_.subsReady;
    // The stored list has to be loaded first, or a link already stored could pass as new. False
    // means that `stop_` fired.
    auto loading = untilStopped(ready(), stop_);
    const bool loaded = co_await loading;
    if (!loaded || !*alive) co_return;
    const SubscriptionList subs = parts_.subs();
    // Exact comparison after trimming: a URL that differs only in case or a final slash counts as
    // new.
    const bool present =
        std::any_of(subs.begin(), subs.end(), [&](const Subscription& s) { return s.url.trimmed() == url; });
    if (present) {
        phase_ = Phase::done;
        addedName_ = name;
        message_ = tvT("tvPairDuplicate");
        Q_EMIT changed();
        _focusPrimarySoon();
        co_return;
    }
    offer_ = Offer{url, name};
    phase_ = Phase::confirm;
    message_.clear();
    Q_EMIT changed();
    _focusPrimarySoon();
}

QCoro::Task<void> TvPairPanelState::_addOffer() {
    const StepCount step(steps_);
    const std::shared_ptr<bool> alive = alive_;
    // Taken out of the member, so a second accept finds nothing to add; the copy lives in the
    // frame for the name shown at the end.
    const Offer offer = *offer_;
    offer_.reset();
    phase_ = Phase::adding;
    Q_EMIT changed();
    const QString name = offer.name.isEmpty() ? Strings(parts_.locale).t("subscriptionDefault") : offer.name;
    auto add = parts_.add;
    auto adding = untilStopped(add(name, offer.url), stop_);
    const std::optional<SubResult<Subscription>> result = co_await adding;
    if (!result || !*alive) co_return;
    const SubResult<Subscription>& added = *result;
    bool ok = added.ok();
    // A link that downloads but holds no configs counts as a failure, so the entry just stored is
    // removed again before the user is told.
    if (ok && added.value->configUris.isEmpty()) {
        auto remove = parts_.remove;
        auto removing = untilStopped(remove(added.value->id), stop_);
        const std::optional<bool> removed = co_await removing;
        if (!removed || !*alive) co_return;
        ok = false;
    }
    if (ok) {
        parts_.pingNew(QSet<QString>{added.value->id});
        phase_ = Phase::done;
        addedName_ = name;
        message_.clear();
        Q_EMIT changed();
        _focusPrimarySoon();
        co_return;
    }
    phase_ = Phase::waiting;
    message_ = tvT("tvPairAddFailed");
    // No loop runs at this point, as the accept retired it; a fresh session and a new loop let the
    // user try again.
    session_.reset();
    Q_EMIT changed();
    _startRun();
}

}  // namespace harlix
