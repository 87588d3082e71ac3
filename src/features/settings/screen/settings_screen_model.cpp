/*
 * Turns the stored settings into a flat list of screen rows, and turns taps on those rows into
 * settings writes, sheets, dialogs and toasts. Once started, every change of the settings notifier
 * rebuilds the whole list, so a write does not patch the row it affects. A tap goes through
 * tapRow, which flips a switch, runs an action or opens a sheet or dialog; pickTile and
 * pressButton then take the answer and store it. Collaborators arrive as callables in parts_, and
 * coroutines copy what they need before suspending, because the model can be destroyed while they
 * wait. The last part reshapes the same state into variants for QML, with fallbacks for reads made
 * before the collaborators are present.
 */
#include "features/settings/screen/settings_screen_model.h"

#include "core/l10n/text_format.h"
#include "core/providers/app_scope.h"
#include "features/settings/screen/backup_text_check.h"
#include "features/settings/screen/privacy_policy.h"
#include "features/settings/screen/settings_labels.h"
#include "features/settings/settings_controller.h"
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/model/proxy_profile.h"

#include <QColor>
#include <QPointer>

#include <cmath>

namespace harlix {

namespace {
using Setter = QCoro::Task<bool> (SettingsController::*)(bool);

// The switch rows: title key, subtitle key, the field, its setter, and whether it is a
// connection setting the running tunnel does not pick up.
struct SwitchRow {
    const char* section;
    // Serves three purposes: the row's identity in taps, the lookup key in switchRowOf, and the
    // translation key of the title.
    const char* key;
    const char* subtitleKey;
    // A pointer to member, so one table row can read its flag from whichever settings snapshot it
    // is applied to.
    bool AppSettings::*field;
    Setter setter;
    // Makes switchRow offer the reconnect hint after a write.
    bool network;
};

// Built once on first use and not changed afterwards, so the pointers switchRowOf hands out stay
// valid.
const std::vector<SwitchRow>& switchRows() {
    using C = SettingsController;
    static const std::vector<SwitchRow> rows = {
        {"sectionDisplay", "simpleTheme", "simpleThemeSub", &AppSettings::simpleTheme, &C::setSimpleTheme,
         false},
        {"sectionConfigs", "autoUpdateSubs", "autoUpdateSubsSub", &AppSettings::autoUpdateSubs,
         &C::setAutoUpdateSubs, false},
        {"sectionConfigs", "autoRemoveEndedSubs", "autoRemoveEndedSubsSub", &AppSettings::autoRemoveEndedSubs,
         &C::setAutoRemoveEndedSubs, false},
        {"sectionConfigs", "groupByProtocol", "groupByProtocolHint", &AppSettings::groupByProtocol,
         &C::setGroupByProtocol, false},
        {"sectionConfigs", "autoPing", "autoPingSub", &AppSettings::autoPing, &C::setAutoPing, false},
        {"sectionNetwork", "killSwitchToggle", "killSwitchSub", &AppSettings::killSwitch, &C::setKillSwitch,
         true},
        {"sectionNetwork", "muxToggle", "muxSub", &AppSettings::enableMux, &C::setEnableMux, true},
        {"sectionNetwork", "fragmentToggle", "fragmentSub", &AppSettings::enableFragment,
         &C::setEnableFragment, true},
        {"sectionAdvanced", "fakednsToggle", "fakednsSub", &AppSettings::enableFakedns, &C::setEnableFakedns,
         true},
        {"sectionAdvanced", "ipv6Toggle", "ipv6Sub", &AppSettings::ipv6, &C::setIpv6, true},
    };
    return rows;
}

// Null means the key is not a switch; tapRow relies on that to fall through to the other rows.
const SwitchRow* switchRowOf(const QString& key) {
    for (const SwitchRow& r : switchRows())
        if (key == QLatin1String(r.key)) return &r;
    return nullptr;
}

constexpr std::chrono::milliseconds kLookWait{200};
constexpr int kHintMs = 5000;
constexpr const char* kCorePrefix = "core:";

// Flattens an entry for QML. The optional checked state becomes false for rows that have none, so
// kind has to be read to tell an off switch from a plain row.
QVariantMap entryMap(const SettingsEntry& e) {
    return {{QStringLiteral("section"), e.section},
            {QStringLiteral("row"), e.row},
            {QStringLiteral("kind"), e.kind},
            {QStringLiteral("title"), e.title},
            {QStringLiteral("value"), e.value},
            {QStringLiteral("subtitle"), e.subtitle},
            {QStringLiteral("checked"), e.checked.value_or(false)},
            {QStringLiteral("rtl"), e.rtl},
            {QStringLiteral("shown"), e.shown}};
}
}  // namespace

SettingsScreenModel::SettingsScreenModel(QObject* parent) : QObject(parent) {}

SettingsScreenModel::SettingsScreenModel(SettingsScreenParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

// The base QObject would drop this connection only after the members here are gone, so it is cut
// first; a change signalled during teardown then cannot reach _rebuild.
SettingsScreenModel::~SettingsScreenModel() { QObject::disconnect(settingsSub_); }

// Parts passed to the constructor win; otherwise they come from the app's container. With neither,
// the model stays unstarted and the row actions return early.
void SettingsScreenModel::componentComplete() {
    if (!parts_.settings) {
        if (ProviderContainer* c = AppScope::container()) parts_ = *c->get(settingsScreenPartsProvider);
    }
    if (parts_.settings) start();
}

// The guard matters because a second connection would make each settings change rebuild the list
// twice.
void SettingsScreenModel::start() {
    if (started_) return;
    started_ = true;
    settingsSub_ =
        QObject::connect(parts_.settings.get(), &NotifierBase::changed, this, [this] { _rebuild(true); });
    _rebuild(true);
    _loadVersions();
}

// Coming back into view rebuilds with kicking allowed, so a rule set refresh that did not complete
// the cache earlier is tried again. Before start there is nothing to rebuild from, so only the
// flag changes.
void SettingsScreenModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    Q_EMIT shownChanged();
    if (shown_ && started_) _rebuild(true);
}

void SettingsScreenModel::setHost(QQuickItem* host) {
    if (host_ == host) return;
    host_ = host;
    Q_EMIT hostChanged();
}

// Returns a copy, so a caller works on one consistent snapshot even if a write lands meanwhile.
// parts_.settings must be set; callers check it, or started_, beforehand.
AppSettings SettingsScreenModel::_settings() const { return *parts_.settings->state(); }

Strings SettingsScreenModel::_strings() const { return parts_.strings(); }

// The pointer leads into entries_, which each rebuild replaces, so it must not be kept across one.
// Null when no row has that name.
const SettingsEntry* SettingsScreenModel::entry(const QString& row) const {
    for (const SettingsEntry& e : entries_)
        if (e.row == row) return &e;
    return nullptr;
}

// Builds a complete new list and swaps it in at the end. mayKick permits starting a rule set
// refresh: it is true for start, a settings change and reappearing, and false for rebuilds that
// follow a refresh, a version load or a drag.
void SettingsScreenModel::_rebuild(bool mayKick) {
    const AppSettings s = _settings();
    const Strings t = _strings();
    std::vector<SettingsEntry> out;
    // The returned reference points into the vector and is invalidated by the next add, so any
    // adjustment to the row has to come before that.
    auto add = [&](const char* section, const QString& row, const char* kind, QString value = QString(),
                   QString subtitle = QString()) -> SettingsEntry& {
        SettingsEntry e;
        e.section = QString::fromLatin1(section);
        e.row = row;
        e.kind = QString::fromLatin1(kind);
        e.title = row.isEmpty() ? QString() : t.t(row);
        // The direction has to be worked out before the next statement moves the value away.
        e.rtl = isRightToLeftValue(value);
        e.value = std::move(value);
        e.subtitle = std::move(subtitle);
        out.push_back(std::move(e));
        return out.back();
    };
    // The key must be one from the switch table, as the lookup result is used directly. Section,
    // title and flag then come from the table, so a switch is described in one place.
    auto addSwitch = [&](const char* key) {
        const SwitchRow* r = switchRowOf(QString::fromLatin1(key));
        SettingsEntry& e =
            add(r->section, QString::fromLatin1(r->key), "switch", QString(), t.t(r->subtitleKey));
        e.checked = s.*(r->field);
    };

    // The order of these calls is the order on screen. Rows of one section must stay adjacent,
    // since sectionsList starts a new block whenever the section changes.
    add("sectionDisplay", QStringLiteral("theme"), "row", themeLabel(t, s.themeMode, s.darkPalette));
    addSwitch("simpleTheme");
    // The row stays in the list and is only marked hidden, so entry() and rowMap() still find it.
    out.back().shown = simpleThemeShown(s.themeMode, s.darkPalette);
    SettingsEntry& accent = add("sectionDisplay", QStringLiteral("accent"), "accent", memberName(s.accent));
    accent.title.clear();
    add("sectionDisplay", QStringLiteral("language"), "row", languageLabel(t, s.language));

    addSwitch("autoUpdateSubs");
    addSwitch("autoRemoveEndedSubs");
    addSwitch("groupByProtocol");
    addSwitch("autoPing");
    // While the slider is held, the dragged value replaces the stored one without being saved. A
    // drag at 7.6 shows as 8 here, the same rounding endDrag applies when it stores the value.
    const double seconds = dragged_.value_or(static_cast<double>(s.pingTimeoutSec));
    add("sectionConfigs", QStringLiteral("pingTimeout"), "slider",
        fmt(t.t("secondsSuffix"), QString::number(static_cast<int>(std::lround(seconds)))),
        t.t("pingTimeoutHint"));

    // The two selectors carry no section of their own; sectionsList recognises them by kind and
    // lets them break the list between the config rows and the connection rows.
    add("", QStringLiteral("proxyMode"), "selector", connectionModeName(s.connectionMode)).title.clear();
    add("", QStringLiteral("windowForm"), "selector", memberName(s.windowForm));

    // Only smart routing looks at the rule sets; the refresh a kick starts ends in a rebuild of its own.
    bool pending = false;
    // Fewer than two cached rule sets counts as pending, and that only alters the label of the
    // routing row.
    if (s.routingMode == RoutingMode::smart && parts_.cachedRuleSets) pending = parts_.cachedRuleSets() < 2;
    if (pending && mayKick && !refreshing_ && parts_.refreshRuleSets) {
        // Set before the task is created, because a QCoro task begins running at once and clears
        // the flag itself when it finishes. Until then further rebuilds start no second refresh.
        refreshing_ = true;
        Q_EMIT ruleSetsKicked();
        _refreshRuleSets();
    }
    add("sectionConnection", QStringLiteral("routingMode"), "row", routingLabel(t, s.routingMode, pending));
    add("sectionConnection", QStringLiteral("tunnelDns"), "row", dnsLabel(t, s.tunnelDns));
    add("sectionConnection", QStringLiteral("dnsTunnelResolvers"), "row",
        resolversLabel(t, s.dnsTunnelResolvers));

    add("navLogs", QStringLiteral("navLogs"), "row");

    addSwitch("killSwitchToggle");
    addSwitch("muxToggle");
    addSwitch("fragmentToggle");

    add("sectionAdvanced", QStringLiteral("tunStack"), "row", stackLabel(t, s.tunStack));
    add("sectionAdvanced", QStringLiteral("mtuTitle"), "row", mtuLabel(t, s.mtu));
    addSwitch("fakednsToggle");
    addSwitch("ipv6Toggle");

    add("sectionData", QStringLiteral("backupTitle"), "row");
    add("sectionData", QStringLiteral("restoreTitle"), "row");

    add("sectionAbout", QStringLiteral("privacyPolicy"), "row");
    // Empty until _loadVersions has an answer, and filled by the rebuild that follows it.
    add("sectionAbout", QStringLiteral("version"), "row", appVersion_.value_or(QString()));
    QStringList lines;
    if (coresExpanded_)
        for (const CoreVersion& v : cores_) lines.append(v.name + QLatin1Char(' ') + v.version);
    SettingsEntry& cores =
        add("sectionAbout", QStringLiteral("coreVersions"), "cores", QString(), lines.join('\n'));
    // Hidden until at least one core version is known. The checked flag is reused here for whether
    // the row is unfolded, and the subtitle has its lines only in that state.
    cores.shown = !cores_.isEmpty();
    cores.checked = coresExpanded_;

    entries_ = std::move(out);
    Q_EMIT entriesChanged();
}

QCoro::Task<void> SettingsScreenModel::_refreshRuleSets() {
    // A QPointer turns null when its object is destroyed, which makes it the one thing that can be
    // tested after a suspension before touching members.
    QPointer<SettingsScreenModel> self(this);
    // Copied into the coroutine frame so that the callable and its captures outlive the model if
    // it goes away during the wait.
    auto refresh = parts_.refreshRuleSets;
    co_await refresh();
    if (!self) co_return;
    refreshing_ = false;
    // Kicking is off here. If the refresh left one set cached, the row stays pending, but a
    // rebuild with kicking on would start the next refresh at once and loop for as long as it kept
    // failing.
    _rebuild(false);
}

// The app version gets a rebuild of its own so that it shows without waiting for the core
// versions. The model is tested again after each wait, since it can vanish during either one.
QCoro::Task<void> SettingsScreenModel::_loadVersions() {
    QPointer<SettingsScreenModel> self(this);
    const auto appVersion = parts_.appVersion;
    const auto coreVersions = parts_.coreVersions;
    std::optional<QString> version;
    if (appVersion) version = co_await appVersion();
    if (!self) co_return;
    appVersion_ = version;
    _rebuild(false);
    QList<CoreVersion> cores;
    if (coreVersions) cores = co_await coreVersions();
    if (!self) co_return;
    cores_ = cores;
    _rebuild(false);
}

void SettingsScreenModel::_toast(const QString& key, const QString& text, const QString& icon, int durationMs,
                                 const QString& actionKey) {
    // A toast without a button drops the previous action; otherwise a late press could still run a
    // reconnect that belonged to an older toast.
    if (actionKey.isEmpty()) toastAction_ = nullptr;
    Q_EMIT toastRequested(key, text, actionKey, icon, durationMs);
}

// Offers a reconnect after a connection setting was edited. It does nothing when the screen is
// gone or no status source is given, and showsReconnectHint decides from the kind of edit, whether
// the value differs, and the current status.
void SettingsScreenModel::_hint(SettingsEdit edit, bool changed) {
    if (!_stillShown() || !parts_.status) return;
    if (!showsReconnectHint(edit, changed, parts_.status())) return;
    const Strings t = _strings();
    QPointer<SettingsScreenModel> self(this);
    auto reconnect = parts_.reconnectNow;
    // The action may run after the model is gone, so the signal depends on the pointer while the
    // reconnect itself still goes ahead.
    toastAction_ = [self, reconnect]() -> QCoro::Task<void> {
        if (self) Q_EMIT self->reconnectStarted();
        if (reconnect) co_await reconnect();
    };
    Q_EMIT toastRequested(QStringLiteral("settingApplyOnReconnect"), t.t("settingApplyOnReconnect"),
                          QStringLiteral("reconnectAction"), QStringLiteral("restart"), kHintMs);
}

QCoro::Task<void> SettingsScreenModel::runToastAction() {
    if (!toastAction_) co_return;
    // The member is emptied before the wait, so a second press finds nothing to run. The closure
    // has to live in this local until the await ends, because a lambda coroutine reads its
    // captures through the closure object.
    auto action = std::move(toastAction_);
    toastAction_ = nullptr;
    co_await action();
}

// origin is the value in force when the sheet opened. pickTile compares the pick with it to decide
// whether anything changed, so it stays fixed while the sheet is up.
void SettingsScreenModel::_openSheet(SettingsSheet sheet, QString origin) {
    sheet_ = std::move(sheet);
    sheetOrigin_ = std::move(origin);
    Q_EMIT sheetChanged();
}

// Signals only if a sheet was open. Closing destroys the sheet's contents, so callers copy out its
// kind and tiles first.
void SettingsScreenModel::_closeSheet() {
    if (!sheet_) return;
    sheet_.reset();
    Q_EMIT sheetChanged();
}

void SettingsScreenModel::_openDialog(SettingsDialog dialog) {
    dialog_ = std::move(dialog);
    Q_EMIT dialogChanged();
}

void SettingsScreenModel::_closeDialog() {
    if (!dialog_) return;
    dialog_.reset();
    Q_EMIT dialogChanged();
}

// Drops whatever is open without storing anything; text typed into a dialog is lost.
void SettingsScreenModel::dismiss() {
    _closeSheet();
    _closeDialog();
}

void SettingsScreenModel::typeText(const QString& text) {
    if (!dialog_) return;
    dialog_->text = text;
    dialog_->error.reset();  // typing after a refusal clears it
    Q_EMIT dialogChanged();
}

// The row name is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle after the first suspension. Unknown names fall through without effect.
QCoro::Task<void> SettingsScreenModel::tapRow(QString row) {
    if (!started_) co_return;
    if (const SwitchRow* r = switchRowOf(row)) {
        // A tap beside the switch turns it the other way.
        co_await switchRow(row, !(_settings().*(r->field)));
        co_return;
    }
    if (row == QLatin1String("theme"))
        _openTheme();
    else if (row == QLatin1String("language"))
        _openLanguage();
    else if (row == QLatin1String("routingMode"))
        _openRouting();
    else if (row == QLatin1String("tunnelDns"))
        _openDns();
    else if (row == QLatin1String("dnsTunnelResolvers"))
        _openResolvers();
    else if (row == QLatin1String("tunStack"))
        _openStack();
    else if (row == QLatin1String("mtuTitle"))
        _openMtu();
    else if (row == QLatin1String("restoreTitle"))
        _openRestore();
    else if (row == QLatin1String("navLogs"))
        Q_EMIT logsRequested();
    else if (row == QLatin1String("privacyPolicy")) {
        const Strings t = _strings();
        // The policy text is chosen by the locale of the same strings object as its title, so both
        // are in one language.
        Q_EMIT policyRequested(t.t("privacyPolicy"), privacyPolicyFor(t.locale()));
    } else if (row == QLatin1String("backupTitle"))
        co_await _exportBackup();
    else if (row == QLatin1String("version"))
        co_await _checkUpdate();
    else if (row == QLatin1String("windowPortrait"))
        co_await chooseForm(WindowForm::portrait);
    else if (row == QLatin1String("windowLandscape"))
        co_await chooseForm(WindowForm::landscape);
    else if (row == QLatin1String("coreVersions")) {
        // With no versions loaded the row is hidden, so there is nothing to unfold.
        if (cores_.isEmpty()) co_return;
        coresExpanded_ = !coresExpanded_;
        _rebuild(false);
    } else if (row.startsWith(QLatin1String(kCorePrefix))) {
        // The rest after the prefix is the core's name: "core:abc" loses its first five characters
        // and gives "abc". The copied text uses the raw version string, whereas the row shows the
        // short one.
        const QString name = row.mid(static_cast<int>(std::strlen(kCorePrefix)));
        for (const CoreVersion& v : cores_) {
            if (v.name != name) continue;
            const QString text = v.name + QLatin1Char(' ') + v.raw;
            if (parts_.copyText) parts_.copyText(text);
            Q_EMIT textCopied(text);
            _toast(QStringLiteral("copied"), _strings().t("copied"), QStringLiteral("copy"));
        }
    }
}

QCoro::Task<void> SettingsScreenModel::switchRow(QString row, bool value) {
    const SwitchRow* r = switchRowOf(row);
    if (!started_ || !r) co_return;
    auto settings = parts_.settings;
    // The setter starts running as soon as the task is made, so the hint can appear without
    // waiting for the write to finish. Nothing after the await touches this, which may be gone by
    // then.
    auto write = ((*settings).*(r->setter))(value);
    if (r->network) _hint(SettingsEdit::networkSwitch, true);
    co_await write;
}

QCoro::Task<void> SettingsScreenModel::chooseAccent(QString name) {
    const std::optional<AppAccent> accent = appAccentFromName(name);
    if (!started_ || !accent) co_return;
    auto settings = parts_.settings;
    co_await settings->setAccent(*accent);
}

// The inverse of accentIndex: both use positions in kAppAccents. An index outside it, such as -1
// for no selection, is ignored. The dropped task keeps running on its own.
void SettingsScreenModel::setAccentIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kAppAccents.size())) return;
    chooseAccent(memberName(kAppAccents[static_cast<size_t>(index)]));
}

// Only moves the label; nothing is stored until endDrag. Values are held to 2 to 20 seconds, so
// 25.3 becomes 20.
void SettingsScreenModel::dragSeconds(double seconds) {
    if (!started_) return;
    dragged_ = std::clamp(seconds, 2.0, 20.0);
    _rebuild(false);
}

// Stores the dragged value as whole seconds, so 7.5 is saved as 8. The override is cleared before
// the rebuild so that the row goes back to showing the stored setting. Without a drag in progress
// it does nothing.
QCoro::Task<void> SettingsScreenModel::endDrag() {
    if (!dragged_) co_return;
    const double seconds = *dragged_;
    dragged_.reset();
    auto settings = parts_.settings;
    auto write = settings->setPingTimeoutSec(static_cast<double>(std::lround(seconds)));
    _rebuild(false);
    co_await write;
}

// Sets the timeout in one step without a drag, applying the clamp itself. Any leftover drag value
// is cleared first, since it would otherwise hide the new setting in _rebuild and pingSeconds.
QCoro::Task<void> SettingsScreenModel::slideSeconds(double seconds) {
    if (!started_) co_return;
    dragged_.reset();
    auto settings = parts_.settings;
    co_await settings->setPingTimeoutSec(static_cast<double>(std::lround(std::clamp(seconds, 2.0, 20.0))));
}

QCoro::Task<void> SettingsScreenModel::chooseForm(WindowForm form) {
    if (!started_ || _settings().windowForm == form) co_return;
    auto settings = parts_.settings;
    auto apply = parts_.applyWindowForm;
    QPointer<SettingsScreenModel> self(this);
    // The stored form never lags behind the window's shape.
    co_await settings->setWindowForm(form);
    if (self) Q_EMIT self->windowFormApplied(memberName(form));
    // Uses the copied callable and no member, so the window still takes the stored form if the
    // screen closed during the write.
    if (apply) co_await apply(form);
}

void SettingsScreenModel::pickForm(const QString& form) {
    if (form == QLatin1String("portrait"))
        chooseForm(WindowForm::portrait);
    else if (form == QLatin1String("landscape"))
        chooseForm(WindowForm::landscape);
}

// Writes no setting itself: the switch is left to changeMode. A name that is not a connection mode
// is ignored.
void SettingsScreenModel::pickMode(const QString& mode) {
    const std::optional<ConnectionMode> m = connectionModeFromName(mode);
    if (started_ && m && parts_.changeMode) parts_.changeMode(*m);
}

// Sheets.

void SettingsScreenModel::_openTheme() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsSheet sheet{QStringLiteral("theme"), t.t("theme"), QString(), {}};
    for (const ThemeLook& look : themeLooks()) {
        // The look's label key is also the tile id, which _pickLook matches against the same
        // table. The swatch holds background, surface and dot, in that order.
        sheet.tiles.push_back({QString::fromLatin1(look.labelKey),
                               t.t(look.labelKey),
                               QString(),
                               isCurrentLook(look, s.themeMode, s.darkPalette),
                               {look.background, look.surface, lookDotColor(look, s.accent)}});
    }
    _openSheet(std::move(sheet), QString());
}

void SettingsScreenModel::_openLanguage() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsSheet sheet{QStringLiteral("language"), t.t("language"), QString(), {}};
    for (AppLanguage l : kAppLanguages)
        sheet.tiles.push_back({memberName(l), languageLabel(t, l), QString(), l == s.language, {}});
    _openSheet(std::move(sheet), memberName(s.language));
}

void SettingsScreenModel::_openRouting() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsSheet sheet{QStringLiteral("routing"), t.t("routingMode"), QString(), {}};
    sheet.tiles.push_back({QStringLiteral("smart"),
                           t.t("routingSmart"),
                           t.t("routingSmartSub"),
                           s.routingMode == RoutingMode::smart,
                           {}});
    sheet.tiles.push_back({QStringLiteral("global"),
                           t.t("routingGlobal"),
                           t.t("routingGlobalSub"),
                           s.routingMode == RoutingMode::global,
                           {}});
    _openSheet(std::move(sheet), memberName(s.routingMode));
}

void SettingsScreenModel::_openDns() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsSheet sheet{QStringLiteral("dns"), t.t("pickDns"), QString(), {}};
    for (const DnsPreset& p : dnsPresets()) {
        const QString address = QString::fromLatin1(p.address);
        // The address itself is the tile id, so _pickDns can store the pick without a lookup.
        sheet.tiles.push_back({address, t.t(p.labelKey), address, address == s.tunnelDns, {}});
    }
    const bool custom = isCustomDns(s.tunnelDns);
    // This id is not an address; _pickDns catches it before anything is stored. The subtitle shows
    // the stored address when it is a custom one, and a description otherwise.
    sheet.tiles.push_back({QStringLiteral("dnsCustom"),
                           t.t("dnsCustom"),
                           custom ? s.tunnelDns : t.t("dnsCustomSub"),
                           custom,
                           {}});
    _openSheet(std::move(sheet), s.tunnelDns);
}

void SettingsScreenModel::_openStack() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsSheet sheet{QStringLiteral("stack"), t.t("tunStack"), t.t("tunStackSub"), {}};
    for (const StackChoice& c : stackChoices()) {
        const QString value = QString::fromLatin1(c.value);
        sheet.tiles.push_back({value, t.t(c.labelKey), QString(), value == s.tunStack, {}});
    }
    _openSheet(std::move(sheet), s.tunStack);
}

QCoro::Task<void> SettingsScreenModel::pickTile(QString id) {
    if (!sheet_) co_return;
    // Copied now because the branches below close the sheet, which destroys the object these come
    // from.
    const QString kind = sheet_->kind;
    bool known = false;
    for (const SettingsTile& tile : sheet_->tiles) known = known || tile.id == id;
    // An id that is not among the open sheet's tiles is dropped, so the branches can rely on it.
    // In the routing branch, for instance, anything other than "global" can only be "smart".
    if (!known) co_return;
    const QString origin = sheetOrigin_;
    auto settings = parts_.settings;
    if (kind == QLatin1String("theme")) {
        co_await _pickLook(id);
    } else if (kind == QLatin1String("language")) {
        _closeSheet();
        if (const std::optional<AppLanguage> l = appLanguageFromName(id)) co_await settings->setLanguage(*l);
    } else if (kind == QLatin1String("routing")) {
        _closeSheet();
        const RoutingMode mode = id == QLatin1String("global") ? RoutingMode::global : RoutingMode::smart;
        auto write = settings->setRoutingMode(mode);
        // Picking the current entry still writes but counts as unchanged: opened on "smart", a
        // pick of "smart" passes false, a pick of "global" passes true.
        _hint(SettingsEdit::routing, id != origin);
        co_await write;
    } else if (kind == QLatin1String("dns")) {
        co_await _pickDns(id);
    } else if (kind == QLatin1String("stack")) {
        _closeSheet();
        auto write = settings->setTunStack(id);
        _hint(SettingsEdit::stack, id != origin);
        co_await write;
    }
}

QCoro::Task<void> SettingsScreenModel::_pickLook(QString id) {
    _closeSheet();
    const AppSettings s = _settings();
    const ThemeLook* chosen = nullptr;
    for (const ThemeLook& look : themeLooks())
        if (id == QLatin1String(look.labelKey)) chosen = &look;
    // Picking the look already in use just closes the sheet, without the pause or any write.
    if (!chosen || isCurrentLook(*chosen, s.themeMode, s.darkPalette)) co_return;
    const ThemeLook look = *chosen;
    QPointer<SettingsScreenModel> self(this);
    auto settings = parts_.settings;
    // The sheet's exit plays before the whole app changes colour.
    const std::chrono::milliseconds pause = parts_.motion ? parts_.motion(kLookWait) : kLookWait;
    if (pause.count() > 0 && parts_.wait) co_await parts_.wait(pause);
    // Leaving the screen during the pause cancels the change; nothing has been written up to this
    // point.
    if (!self || !self->_stillShown()) co_return;
    // All the writes are started before the first is awaited, so palette and accent do not wait
    // for the mode to be saved. The optionals stay empty for a look that sets no palette.
    auto mode = settings->setThemeMode(look.mode);
    std::optional<QCoro::Task<bool>> palette;
    std::optional<QCoro::Task<bool>> accent;
    if (look.mode == ThemeMode::dark && look.palette) {
        palette.emplace(settings->setDarkPalette(*look.palette));
        // This one palette also brings its own accent, replacing the stored accent.
        if (*look.palette == DarkPalette::seller) accent.emplace(settings->setAccent(AppAccent::violet));
    }
    co_await mode;
    if (palette) co_await std::move(*palette);
    if (accent) co_await std::move(*accent);
}

QCoro::Task<void> SettingsScreenModel::_pickDns(QString id) {
    _closeSheet();
    if (id == QLatin1String("dnsCustom")) {
        // The sheet is already closed here, so the dialog does not open on top of it, and it is
        // skipped if the screen has gone from view.
        if (_stillShown()) _openCustomDns();
        co_return;
    }
    // Read before the write begins, as the comparison below needs the old address.
    const QString stored = _settings().tunnelDns;
    auto settings = parts_.settings;
    auto write = settings->setTunnelDns(id);
    _hint(SettingsEdit::dnsPreset, id != stored);
    co_await write;
}

// Dialogs.

void SettingsScreenModel::_openCustomDns() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsDialog dlg;
    dlg.kind = QStringLiteral("dnsCustom");
    dlg.title = t.t("dnsCustomTitle");
    dlg.help = t.t("dnsCustomSub");
    // A preset address is not offered for editing; the field then starts empty and shows the
    // placeholder.
    dlg.text = isCustomDns(s.tunnelDns) ? s.tunnelDns : QString();
    dlg.placeholder = QStringLiteral("https://dns.quad9.net/dns-query");
    dlg.buttons = {{QStringLiteral("cancel"), t.t("cancel")}, {QStringLiteral("save"), t.t("save")}};
    _openDialog(std::move(dlg));
}

void SettingsScreenModel::_openResolvers() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    SettingsDialog dlg;
    dlg.kind = QStringLiteral("resolvers");
    dlg.title = t.t("dnsTunnelResolvers");
    dlg.help = t.t("dnsTunnelResolversHint");
    // A blank setting stands for the built-in resolvers, so these are listed one per line as a
    // starting point. Saving them unedited passes the list on as explicit text, while the reset
    // button passes an empty string.
    dlg.text = s.dnsTunnelResolvers.trimmed().isEmpty() ? DnsTunnelResolvers::builtIn().join('\n')
                                                        : s.dnsTunnelResolvers;
    dlg.placeholder = DnsTunnelResolvers::builtIn().value(0);
    dlg.multiline = true;
    dlg.buttons = {{QStringLiteral("dnsTunnelResolversReset"), t.t("dnsTunnelResolversReset")},
                   {QStringLiteral("cancel"), t.t("cancel")},
                   {QStringLiteral("save"), t.t("save")}};
    _openDialog(std::move(dlg));
}

void SettingsScreenModel::_openMtu() {
    const AppSettings s = _settings();
    const Strings t = _strings();
    // Remembered for _saveMtu, which compares the new value with the one shown when the dialog
    // opened.
    dialogMtu_ = s.mtu;
    SettingsDialog dlg;
    dlg.kind = QStringLiteral("mtu");
    dlg.title = t.t("mtuTitle");
    dlg.help = t.t("mtuSub");
    // Values below 1 mean automatic and leave the field empty, so the placeholder is seen instead.
    dlg.text = s.mtu < 1 ? QString() : QString::number(s.mtu);
    dlg.placeholder = t.t("mtuAuto");
    dlg.buttons = {{QStringLiteral("cancel"), t.t("cancel")}, {QStringLiteral("save"), t.t("save")}};
    _openDialog(std::move(dlg));
}

void SettingsScreenModel::_openRestore() {
    const Strings t = _strings();
    SettingsDialog dlg;
    dlg.kind = QStringLiteral("restore");
    dlg.title = t.t("restoreTitle");
    dlg.help = t.t("restorePasteHint");
    dlg.placeholder = QStringLiteral("{ \"app\": \"quindle\", … }");
    dlg.multiline = true;
    dlg.buttons = {{QStringLiteral("cancel"), t.t("cancel")},
                   {QStringLiteral("restoreTitle"), t.t("restoreTitle")}};
    _openDialog(std::move(dlg));
}

QCoro::Task<void> SettingsScreenModel::pressButton(QString key) {
    if (!dialog_) co_return;
    bool known = false;
    for (const auto& [k, label] : dialog_->buttons) known = known || k == key;
    // Only a button the open dialog really has is acted on; a late press with another dialog's key
    // does nothing.
    if (!known) co_return;
    // Copied because the resolvers and restore branches close the dialog before using the text.
    // The DNS and MTU branches read the dialog themselves, as they may have to keep it open to
    // show an error.
    const QString kind = dialog_->kind;
    const QString text = dialog_->text;
    if (key == QLatin1String("cancel")) {
        _closeDialog();
    } else if (kind == QLatin1String("dnsCustom")) {
        co_await _saveCustomDns();
    } else if (kind == QLatin1String("resolvers")) {
        _closeDialog();
        // The answer is a local of its own: GCC 12 destroys a temporary made by ?: inside a
        // co_await expression twice.
        const QString answer = key == QLatin1String("dnsTunnelResolversReset") ? QString() : text;
        auto answering = _answerResolvers(answer);
        co_await answering;
    } else if (kind == QLatin1String("mtu")) {
        co_await _saveMtu();
    } else if (kind == QLatin1String("restore")) {
        _closeDialog();
        co_await _restore(text);
    }
}

QCoro::Task<void> SettingsScreenModel::_saveCustomDns() {
    const QString text = dialog_->text.trimmed();
    if (const std::optional<DnsAddressError> error = SingBoxBuilder::validateDnsAddress(text)) {
        static const char* const keys[] = {"dnsErrEmpty", "dnsErrScheme", "dnsErrPath", "dnsErrHost",
                                           "dnsErrPort"};
        // Given a value up front so that the key is set even for an error the switch does not
        // list.
        const char* key = "dnsErrHost";
        switch (*error) {
            case DnsAddressError::empty:
                key = keys[0];
                break;
            case DnsAddressError::scheme:
                key = keys[1];
                break;
            case DnsAddressError::path:
                key = keys[2];
                break;
            case DnsAddressError::host:
                key = keys[3];
                break;
            case DnsAddressError::port:
                key = keys[4];
                break;
        }
        // A refused address leaves the dialog open with the typed text intact; the message stays
        // until the next typeText.
        dialog_->error = _strings().t(key);
        Q_EMIT dialogChanged();
        co_return;
    }
    _closeDialog();
    auto settings = parts_.settings;
    auto write = settings->setTunnelDns(text);
    // Saving from this dialog is passed on as a change even if the same address was entered again.
    _hint(SettingsEdit::dnsCustom, true);
    co_await write;
}

QCoro::Task<void> SettingsScreenModel::_answerResolvers(QString answer) {
    QPointer<SettingsScreenModel> self(this);
    auto settings = parts_.settings;
    auto write = settings->setDnsTunnelResolvers(answer);
    co_await write;
    // Here the hint waits for the write to finish, unlike in the other savers, so the model has to
    // be checked first.
    if (self) self->_hint(SettingsEdit::resolvers, true);
}

QCoro::Task<void> SettingsScreenModel::_saveMtu() {
    const std::optional<int> mtu = SettingsController::parseMtu(dialog_->text);
    if (!mtu) {
        dialog_->error = _strings().t("mtuInvalid");
        Q_EMIT dialogChanged();
        co_return;
    }
    // Zero and negative stored values are treated as the same automatic setting: a stored -1
    // becomes 0, and saving 0 over it is not a change.
    const int before = dialogMtu_ < 1 ? 0 : dialogMtu_;
    _closeDialog();
    auto settings = parts_.settings;
    auto write = settings->setMtu(*mtu);
    _hint(SettingsEdit::mtu, *mtu != before);
    co_await write;
}

QCoro::Task<void> SettingsScreenModel::_restore(QString text) {
    if (text.trimmed().isEmpty() || !_stillShown()) co_return;
    // Taken before the restore runs, so the result is reported in the language the user started in
    // even if the restore changes it.
    const Strings t = _strings();
    // Read first: only a backup is handed to the restore, which would otherwise write what it
    // could before it met the part that does not read.
    if (!isRestorableBackup(text)) {
        _toast(QStringLiteral("backupInvalid"), t.t("backupInvalid"), QStringLiteral("error"));
        co_return;
    }
    QPointer<SettingsScreenModel> self(this);
    auto restore = parts_.restoreBackup;
    const BackupRestore r = co_await restore(text);
    if (!self || !self->_stillShown()) co_return;
    // There are three outcomes: an error text shown as it is, no result at all, which is reported
    // as an invalid backup, and success with the counts of added configs and subscriptions.
    if (r.error) {
        self->_toast(QString(), *r.error, QStringLiteral("error"));
    } else if (!r.result) {
        self->_toast(QStringLiteral("backupInvalid"), t.t("backupInvalid"), QStringLiteral("error"));
    } else {
        self->_toast(QStringLiteral("restoreDone"),
                     fmt(t.t("restoreDone"), QString::number(r.result->configsAdded),
                         QString::number(r.result->subscriptionsAdded)),
                     QString());
    }
}

QCoro::Task<void> SettingsScreenModel::_exportBackup() {
    QPointer<SettingsScreenModel> self(this);
    auto exportBackup = parts_.exportBackup;
    const QString text = co_await exportBackup();
    if (!self) co_return;
    // The signal goes out even when the screen is no longer in view; only the toast depends on
    // that.
    Q_EMIT self->textCopied(text);
    if (self->_stillShown())
        self->_toast(QStringLiteral("backupCopied"), self->_strings().t("backupCopied"), QString());
}

QCoro::Task<void> SettingsScreenModel::_checkUpdate() {
    QPointer<SettingsScreenModel> self(this);
    const Strings t = _strings();
    _toast(QStringLiteral("updateChecking"), t.t("updateChecking"), QStringLiteral("sync"));
    auto check = parts_.checkUpdate;
    // Not a co_await inside ?: , which GCC 12 miscompiles.
    std::optional<UpdateInfo> info;
    if (check) info = co_await check();
    if (!self || !self->_stillShown()) co_return;
    // No update information covers both a check that returned nothing and a build of the model
    // without a check function.
    if (!info) {
        self->_toast(QStringLiteral("updCheckFailed"), t.t("updCheckFailed"), QStringLiteral("error"));
    } else if (compareVersions(info->latest, info->current) > 0) {
        // The callable is copied to a local so that it survives the wait. The host is read only
        // now, after the check, so the offer gets the current one.
        if (auto offer = self->parts_.offerUpdate) co_await offer(self->host_, *info);
    } else {
        self->_toast(QStringLiteral("updateLatest"), t.t("updateLatest"), QStringLiteral("check"));
    }
}

// For QML.

QVariantList SettingsScreenModel::sectionsList() const {
    QVariantList sections;
    QString current;
    QVariantList rows;
    auto flush = [&] {
        // With no open section there is nothing to emit. This happens at the very start and
        // between the two neighbouring selectors, where the second would otherwise add an empty
        // block.
        if (current.isEmpty()) return;
        sections.append(QVariantMap{{QStringLiteral("key"), current},
                                    {QStringLiteral("title"), _strings().t(current)},
                                    {QStringLiteral("rows"), rows}});
        rows.clear();
    };
    for (const SettingsEntry& e : entries_) {
        if (e.kind == QLatin1String("selector")) {
            flush();
            current.clear();
            sections.append(
                QVariantMap{{QStringLiteral("key"), e.row}, {QStringLiteral("rows"), QVariantList()}});
            continue;
        }
        if (e.section != current) {
            flush();
            current = e.section;
        }
        rows.append(entryMap(e));
    }
    // The last section has no successor to close it, so it is emitted here.
    flush();
    return sections;
}

QVariantMap SettingsScreenModel::rowMap() const {
    QVariantMap map;
    for (const SettingsEntry& e : entries_) map.insert(e.row, entryMap(e));
    return map;
}

QVariantMap SettingsScreenModel::sectionTitles() const {
    QVariantMap map;
    if (!parts_.strings) return map;
    const Strings t = _strings();
    // Several entries share a section; inserting the same key again simply replaces the equal
    // title.
    for (const SettingsEntry& e : entries_)
        if (!e.section.isEmpty()) map.insert(e.section, t.t(e.section));
    return map;
}

QVariant SettingsScreenModel::sheetValue() const {
    // An invalid variant reads as undefined in QML, which is how the view tells that no sheet is
    // open.
    if (!sheet_) return QVariant();
    QVariantList tiles;
    for (const SettingsTile& tile : sheet_->tiles) {
        QVariantList swatch;
        // fromRgba takes the top byte as alpha, so swatch values have to include it: 0xFF000000 is
        // opaque black, while 0x00000000 draws nothing.
        for (quint32 c : tile.swatch) swatch.append(QColor::fromRgba(c));
        tiles.append(QVariantMap{{QStringLiteral("id"), tile.id},
                                 {QStringLiteral("title"), tile.title},
                                 {QStringLiteral("subtitle"), tile.subtitle},
                                 {QStringLiteral("checked"), tile.checked},
                                 {QStringLiteral("swatch"), swatch}});
    }
    return QVariantMap{{QStringLiteral("kind"), sheet_->kind},
                       {QStringLiteral("title"), sheet_->title},
                       {QStringLiteral("help"), sheet_->help},
                       {QStringLiteral("tiles"), tiles}};
}

// Works like sheetValue. A missing error becomes an empty string, so the view can bind to it
// directly.
QVariant SettingsScreenModel::dialogValue() const {
    if (!dialog_) return QVariant();
    QVariantList buttons;
    for (const auto& [key, label] : dialog_->buttons)
        buttons.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), label}});
    return QVariantMap{{QStringLiteral("kind"), dialog_->kind},
                       {QStringLiteral("title"), dialog_->title},
                       {QStringLiteral("help"), dialog_->help},
                       {QStringLiteral("text"), dialog_->text},
                       {QStringLiteral("placeholder"), dialog_->placeholder},
                       {QStringLiteral("error"), dialog_->error.value_or(QString())},
                       {QStringLiteral("multiline"), dialog_->multiline},
                       {QStringLiteral("buttons"), buttons}};
}

// QML can evaluate bindings before componentComplete has fetched the parts, so this getter and
// those below test for them and fall back to a fixed value.
bool SettingsScreenModel::rightToLeft() const { return parts_.strings && _strings().isFa(); }

QString SettingsScreenModel::localeName() const {
    return parts_.strings ? _strings().locale().name() : QStringLiteral("en");
}

// Position of the stored accent in kAppAccents, or 0 when the settings are absent or the accent is
// not listed.
int SettingsScreenModel::accentIndex() const {
    if (!parts_.settings) return 0;
    const AppAccent accent = _settings().accent;
    for (size_t i = 0; i < kAppAccents.size(); ++i)
        if (kAppAccents[i] == accent) return static_cast<int>(i);
    return 0;
}

QString SettingsScreenModel::connectionMode() const {
    return parts_.settings ? connectionModeName(_settings().connectionMode) : QStringLiteral("tun");
}

QString SettingsScreenModel::windowForm() const {
    return parts_.settings ? memberName(_settings().windowForm) : QStringLiteral("portrait");
}

QVariantList SettingsScreenModel::formOptions() const {
    if (!parts_.settings) return {};
    const Strings t = _strings();
    const WindowForm form = _settings().windowForm;
    QVariantList options;
    // The key is the row name tapRow understands, and the form is the name pickForm takes; both
    // end in chooseForm.
    options.append(QVariantMap{{QStringLiteral("form"), QStringLiteral("portrait")},
                               {QStringLiteral("key"), QStringLiteral("windowPortrait")},
                               {QStringLiteral("title"), t.t("windowPortrait")},
                               {QStringLiteral("subtitle"), t.t("windowPortraitSub")},
                               {QStringLiteral("selected"), form == WindowForm::portrait}});
    options.append(QVariantMap{{QStringLiteral("form"), QStringLiteral("landscape")},
                               {QStringLiteral("key"), QStringLiteral("windowLandscape")},
                               {QStringLiteral("title"), t.t("windowLandscape")},
                               {QStringLiteral("subtitle"), t.t("windowLandscapeSub")},
                               {QStringLiteral("selected"), form == WindowForm::landscape}});
    return options;
}

QString SettingsScreenModel::formHeading() const {
    return parts_.strings ? _strings().t("windowForm") : QString();
}

// The dragged value comes first and unrounded, so the handle follows the pointer smoothly while
// the row's label shows whole seconds.
double SettingsScreenModel::pingSeconds() const {
    if (dragged_) return *dragged_;
    return parts_.settings ? static_cast<double>(_settings().pingTimeoutSec) : 6.0;
}

}  // namespace harlix
