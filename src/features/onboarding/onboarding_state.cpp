/*
 * Runs the first-run wizard over two stores outside itself: the container holds the page and the
 * notifications flag, the settings hold the choices. A tap or a pick writes to one of them, and
 * the view learns of it when that store's change signal comes back through `_wire`, so the getters
 * work their answers out anew from the stores. Settings writes are coroutines counted in
 * `pending_`, and each checks that the state is still there before it touches it. Finishing
 * happens once, guarded by `finished_`.
 */
#include "features/onboarding/onboarding_state.h"

#include "core/l10n/app_locale.h"
#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "design/tolmar_tokens.h"
#include "features/connect/dashboard_requests.h"
#include "features/settings/settings_controller.h"

#include <QVariantMap>

namespace harlix {

using onboarding::Action;
using onboarding::Look;
using onboarding::Step;

StateProvider<int> _onbPageProvider("_onbPageProvider", [](ProviderRef&) { return 0; });
StateProvider<bool> _onbAskNotificationsProvider("_onbAskNotificationsProvider",
                                                 [](ProviderRef&) { return false; });

OnboardingState::OnboardingState(QObject* parent) : QObject(parent) {}

OnboardingState::OnboardingState(OnboardingParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
    _wire();
}

OnboardingState::~OnboardingState() {
    // Cut here because QObject would do it only after `parts_` and `shown_` are destroyed, too
    // late for a handler that reads them.
    for (const auto& w : wires_) disconnect(w);
}

void OnboardingState::componentComplete() {
    // A container here means the constructor has already wired the parts; wiring again would
    // double each handler.
    if (parts_.container) return;
    if (ProviderContainer* c = AppScope::container()) parts_ = *c->get(onboardingPartsProvider);
    _wire();
    // Bindings read before this point saw page 0 and the built-in settings, so all three groups
    // are announced to be read again.
    Q_EMIT stepsChanged();
    Q_EMIT pageChanged();
    Q_EMIT settingsChanged();
}

void OnboardingState::_wire() {
    if (!parts_.container || !parts_.settings) return;
    ProviderContainer* c = parts_.container;
    wires_.push_back(connect(&c->entry(_onbPageProvider), &ProviderEntry::changed, this,
                             [this] { Q_EMIT pageChanged(); }));
    // The flag changes the list of steps, and with it which step an index stands for and which
    // buttons it has, so the page is announced along with the list.
    wires_.push_back(connect(&c->entry(_onbAskNotificationsProvider), &ProviderEntry::changed, this, [this] {
        Q_EMIT stepsChanged();
        Q_EMIT pageChanged();
    }));
    wires_.push_back(
        connect(parts_.settings.get(), &NotifierBase::changed, this, [this] { _settingsPublished(); }));
    // Fills `shown_` from the settings as they are, so that later publications are compared with
    // something real.
    _settingsPublished();
}

// The settings publish on a change of any field; only the five shown here matter to the pages.
// Switching verbose logs, for example, leaves the five names equal and returns early, so the
// language rows and look cards are not built again. A new setting shown by a page has to join this
// list, or its change goes unannounced.
void OnboardingState::_settingsPublished() {
    const AppSettings& s = *parts_.settings->state();
    QStringList now{memberName(s.language), memberName(s.themeMode), memberName(s.darkPalette),
                    memberName(s.accent), connectionModeName(s.connectionMode)};
    if (now == shown_) return;
    shown_ = std::move(now);
    Q_EMIT settingsChanged();
}

std::vector<Step> OnboardingState::steps() const {
    const bool ask = parts_.container && parts_.container->get(_onbAskNotificationsProvider);
    return onboarding::steps(ask);
}

// The stored page is fitted to the list on each read, not only when set, because the notifications
// flag can change the list's length after the page was stored.
int OnboardingState::index() const {
    const int stored = parts_.container ? parts_.container->get(_onbPageProvider) : 0;
    return onboarding::clampIndex(stored, static_cast<int>(steps().size()));
}

// There is no range check here: it relies on `index()` staying within `steps()` and on that list
// not being empty.
Step OnboardingState::step() const { return steps()[static_cast<std::size_t>(index())]; }

QStringList OnboardingState::stepNames() const {
    QStringList names;
    for (Step s : steps()) names << onboarding::memberName(s);
    return names;
}

QString OnboardingState::secondaryKey() const {
    const auto b = buttons();
    return b.secondary ? QString::fromLatin1(b.secondary->key) : QString();
}

// Lets the getters answer before the parts arrive, or without settings at all, with the built-in
// defaults. It returns a copy, so one getter reads all its fields from the same state.
static AppSettings settingsOf(const std::shared_ptr<SettingsController>& settings) {
    return settings ? *settings->state() : AppSettings::builtInDefault();
}

QString OnboardingState::localeName() const {
    return resolveLocale(settingsOf(parts_.settings).language).name();
}

bool OnboardingState::rightToLeft() const {
    return columnOf(resolveLocale(settingsOf(parts_.settings).language)) == text_tables::fa;
}

QString OnboardingState::languageName() const { return memberName(settingsOf(parts_.settings).language); }

QVariantList OnboardingState::languages() const {
    // The labels are made with the strings of the language in force, so a new language needs all
    // rows anew, not just the two whose `selected` mark changes.
    const AppLanguage current = settingsOf(parts_.settings).language;
    const Strings strings(resolveLocale(current));
    auto label = [&](AppLanguage language) { return languageLabel(strings, language); };
    QVariantList rows;
    for (AppLanguage language : kAppLanguages)
        rows << QVariantMap{{QStringLiteral("value"), memberName(language)},
                            {QStringLiteral("label"), label(language)},
                            {QStringLiteral("selected"), language == current}};
    return rows;
}

QString OnboardingState::lookName() const {
    return onboarding::memberName(onboarding::lookOf(settingsOf(parts_.settings)));
}

// Each card depends on three settings: the language for its label, the look for its `selected`
// mark and the accent for its preview. Picking an accent therefore recolours the cards, apart from
// the one with its own violet.
QVariantList OnboardingState::looks() const {
    const AppSettings s = settingsOf(parts_.settings);
    const Look current = onboarding::lookOf(s);
    const Strings strings(resolveLocale(s.language));
    QVariantList cards;
    for (Look look : onboarding::kLooks) {
        const auto preview = onboarding::lookPreview(look);
        // Night violet previews its own violet; the others the accent in force.
        const AccentPair pair = look == Look::darkSeller ? AccentPair{QColor(0xFF8B6CF6), QColor(0xFF9D83FF)}
                                                         : TolmarTokens::accentColors(s.accent);
        cards << QVariantMap{{QStringLiteral("look"), onboarding::memberName(look)},
                             {QStringLiteral("label"), strings.t(preview.labelKey)},
                             {QStringLiteral("background"), preview.background},
                             {QStringLiteral("card"), preview.card},
                             {QStringLiteral("text"), preview.text},
                             {QStringLiteral("accentA"), pair.first},
                             {QStringLiteral("accentB"), pair.second},
                             {QStringLiteral("selected"), look == current}};
    }
    return cards;
}

// The position in `kAppAccents` is also what `pickAccent` takes, so the two must keep using the
// same list. An accent not in the list answers 0, the same as the first one.
int OnboardingState::accentIndex() const {
    const AppAccent accent = settingsOf(parts_.settings).accent;
    for (std::size_t i = 0; i < kAppAccents.size(); ++i)
        if (kAppAccents[i] == accent) return static_cast<int>(i);
    return 0;
}

QString OnboardingState::modeName() const {
    return connectionModeName(settingsOf(parts_.settings).connectionMode);
}

bool OnboardingState::tap(const QString& key) {
    // The buttons are copied before an action runs, as `_run` may move to another step. Only the
    // current step's keys count, so a late tap with the key of a button no longer shown returns
    // false; if two buttons shared a key, the order skip, secondary, primary would decide.
    const auto b = buttons();
    if (b.skip && key == QLatin1String(onboarding::kSkip.key)) {
        _run(onboarding::kSkip.action);
        return true;
    }
    if (b.secondary && key == QLatin1String(b.secondary->key)) {
        _run(b.secondary->action);
        return true;
    }
    if (key == QLatin1String(b.primary.key)) {
        _run(b.primary.action);
        return true;
    }
    return false;
}

void OnboardingState::_run(Action action) {
    switch (action) {
        case Action::next:
            next();
            return;
        case Action::back:
            back();
            return;
        case Action::finish:
            _finish(false);
            return;
        case Action::finishAndAdd:
            _finish(true);
            return;
        case Action::requestNotifications:
            // A second tap while the platform answers asks nothing more.
            if (asking_ || !parts_.requestNotifications) return;
            // Set before the call, since the request may be answered without waiting, as the app's
            // own part does. The coroutine then clears the flag inside the call, and setting it
            // afterwards would block every later request.
            asking_ = true;
            _requestNotifications(QPointer(this), parts_.requestNotifications);
            return;
    }
}

// `next()` and `back()` do not check the ends themselves: `back()` on the first page passes -1 and
// relies on the clamp here. The page is stored in the container only, and `pageChanged` follows
// from the container's entry.
void OnboardingState::goTo(int index) {
    if (!parts_.container) return;
    parts_.container->set(_onbPageProvider, onboarding::clampIndex(index, static_cast<int>(steps().size())));
}

void OnboardingState::pickLanguage(const QString& value) {
    const auto language = appLanguageFromName(value);
    if (!language || !parts_.settings) return;
    _track(parts_.settings->setLanguage(*language));
}

void OnboardingState::pickLook(const QString& name) {
    const auto look = onboarding::lookFromName(name);
    if (!look || !parts_.settings) return;
    // A look is a group of separate settings. Each setter holds one kind of value, so at most one
    // of the three tests matches, and each write is counted by itself: a look with two setters
    // raises `pending_` by two.
    for (const onboarding::LookSetter& setter : onboarding::lookSetters(*look)) {
        if (const auto* mode = std::get_if<ThemeMode>(&setter)) _track(parts_.settings->setThemeMode(*mode));
        if (const auto* palette = std::get_if<DarkPalette>(&setter))
            _track(parts_.settings->setDarkPalette(*palette));
        if (const auto* accent = std::get_if<AppAccent>(&setter)) _track(parts_.settings->setAccent(*accent));
    }
}

void OnboardingState::pickAccent(int accent) {
    // The index comes from QML as a signed number, so the size is cast to int; compared as
    // unsigned, a negative index would turn into a huge one.
    if (accent < 0 || accent >= static_cast<int>(kAppAccents.size()) || !parts_.settings) return;
    _track(parts_.settings->setAccent(kAppAccents[static_cast<std::size_t>(accent)]));
}

// The mode goes through its own part and not through `_track`, so it is not counted in
// `pendingWrites()`.
void OnboardingState::pickMode(const QString& name) {
    const auto mode = connectionModeFromName(name);
    if (mode && parts_.changeMode) parts_.changeMode(*mode);
}

void OnboardingState::_track(QCoro::Task<bool> write) {
    // Counted before `_settle` starts, because a write that has already ended is settled within
    // that call, and the count would otherwise pass through -1.
    ++pending_;
    _settle(QPointer(this), std::move(write));
}

// The task is moved into the coroutine, which keeps it until the write has ended even if the
// wizard closes first.
QCoro::Task<void> OnboardingState::_settle(QPointer<OnboardingState> self, QCoro::Task<bool> write) {
    co_await write;
    if (self) --self->pending_;
}

void OnboardingState::_finish(bool openAdd) {
    if (finished_ || !parts_.settings) return;
    // Never set back, so a second tap on a finishing button neither writes again nor announces
    // `done` twice.
    finished_ = true;
    // The request is stored before `finishedChanged` goes out, so whatever reacts to that signal
    // already finds it in the container.
    if (openAdd && parts_.container) parts_.container->set(openAddSheetOnHomeProvider, true);
    ++pending_;
    Q_EMIT finishedChanged();
    _finishing(QPointer(this), parts_.settings);
}

// Holding the controller by shared pointer lets the write run to its end after the wizard is gone;
// only the count and `done` need the state.
QCoro::Task<void> OnboardingState::_finishing(QPointer<OnboardingState> self,
                                              std::shared_ptr<SettingsController> settings) {
    co_await settings->setOnboardingDone();
    if (!self) co_return;
    --self->pending_;
    Q_EMIT self->done();
}

QCoro::Task<void> OnboardingState::_requestNotifications(QPointer<OnboardingState> self,
                                                         std::function<QCoro::Task<bool>()> request) {
    // Whatever the platform answers, or when it has no answer at all, the wizard moves on.
    co_await request();
    if (!self) co_return;
    // Cleared before the page moves, so that a user who comes back to this step can ask again.
    self->asking_ = false;
    self->next();
}

}  // namespace harlix
