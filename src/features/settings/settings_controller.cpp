/*
 * Holds the settings record in memory, changes it through small edit functions and writes it to
 * the store as one JSON object. An edit is published at once, so readers see it before it is on
 * disk; its write waits until the stored record has been loaded. Edits made during the load are
 * also queued and replayed on top of what was read. Values that the ping, DNS and VPN code keep in
 * statics are pushed there by the setters concerned, and once more when the load ends. A stored
 * text that cannot be read is copied under another key before anything overwrites it.
 */
#include "features/settings/settings_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/app_storage.h"
#include "features/logs/log_buffer.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"

namespace harlix {

namespace {
constexpr int kDefaultPingTimeout = 6;
constexpr int kMinPingTimeout = 2;
constexpr int kMaxPingTimeout = 20;

// Data of an earlier version: objects under the first three, non-empty texts under the others.
constexpr const char* kLegacyObjectKeys[] = {"tolmar_subscriptions", "tolmar_imported_configs",
                                             "tolmar_connect_configs"};
constexpr const char* kLegacyTextKeys[] = {"tolmar_device_id", "tolmar_endpoints_doc",
                                           "tolmar_endpoint_last_good", "tolmar_token"};

QString key(const char* k) { return QString::fromLatin1(k); }
}  // namespace

// Gives whole seconds from 2 to 20 for whatever the JSON holds: 7.5 rounds to 8, 0 becomes 2, 100
// and infinity become 20, and a text or null gives the default 6.
int clampPingTimeout(const Json& value) {
    if (!value.is_number()) return kDefaultPingTimeout;
    const double number = value.get<double>();
    // NaN compares false with both bounds, so the clamp would let it through, and converting it to
    // int is undefined.
    if (std::isnan(number)) return kDefaultPingTimeout;
    // Clamped before the conversion, so that no huge or infinite value overflows the int.
    const double held = std::clamp(std::round(number), double(kMinPingTimeout), double(kMaxPingTimeout));
    return static_cast<int>(held);
}

void applyPingTimeout(const Json& seconds) {
    const std::chrono::milliseconds timeout = std::chrono::seconds(clampPingTimeout(seconds));
    RealPing::setTimeout(timeout);
    Tcping::setTimeout(timeout);
    PingService::setTimeout(timeout);
}

// A blank server changes nothing: the one set before stays in use.
void applyPingDns(const QString& server) {
    const QString trimmed = server.trimmed();
    if (!trimmed.isEmpty()) PingService::setPingDnsServer(trimmed);
}

void applyPingFragment(bool on) { PingService::setFragment(on); }

QString _sanitizeDns(const std::optional<QString>& text) {
    const QString trimmed = text.value_or(QString()).trimmed();
    // validateDnsAddress gives a value when the address is refused, so a true result here means
    // the text is unusable and the first known resolver takes its place.
    if (trimmed.isEmpty() || validateDnsAddress(trimmed)) return QString::fromLatin1(kKnownResolvers[0]);
    return trimmed;
}

// Reads a typed MTU: blank and "0" give 0, "1280" to "9000" give that number, and the rest gives
// none. So " 1400 " is 1400, while "1279" and "14x" are refused. None means a refusal and must not
// be confused with the valid 0.
std::optional<int> SettingsController::parseMtu(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A sign is let through in first place only. A lone "-" passes this loop and is refused by
        // the conversion below; "-5" converts and then fails the range.
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return std::nullopt;
    }
    bool ok = false;
    // Read as 64 bits, so a number too large for int is still compared correctly; one too large
    // even for that clears ok. The cast to int below then sees 9000 at most.
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok) return std::nullopt;
    if (value == 0 || (value >= 1280 && value <= 9000)) return int(value);
    return std::nullopt;
}

SettingsController::SettingsController(StoreGetter store)
    : Notifier<AppSettings>(AppSettings::builtInDefault()), store_(std::move(store)) {}

// The load takes shared_from_this, which needs an owning shared_ptr, so it cannot start in the
// constructor. The controller is returned while the load may still be running: until then state()
// is the built-in default plus any edits made so far, and loaded() tells when it is over.
std::shared_ptr<SettingsController> SettingsController::create(StoreGetter store) {
    std::shared_ptr<SettingsController> controller(new SettingsController(std::move(store)));
    controller->_load();
    return controller;
}

QCoro::Task<void> SettingsController::loaded() {
    auto self = shared_from_this();
    co_await _loaded;
}

// The answer of setters that find the value already in the state: success, with nothing published
// or written.
QCoro::Task<bool> SettingsController::_skipped() { co_return true; }

// Edits are functions of a record rather than finished records. While the load runs they are
// queued too, because the stored record will replace the present state: an early setIpv6(true) is
// then run again on the loaded record and changes that one field only.
void SettingsController::_patch(const Edit& edit) {
    publish(edit(*state()));
    if (pending_) pending_->push_back(edit);
}

// Writes the state as it stands after the waits, not as it stood at the edit. Several edits made
// during the load therefore each write the full record with all of them in it, and none puts back
// an older one.
QCoro::Task<bool> SettingsController::_persist() {
    auto self = shared_from_this();
    co_await _loaded;
    // If the unreadable text could not be copied, the write is given up, since it would destroy
    // the only copy. A later edit tries again.
    if (!co_await _keepUnreadable()) co_return false;
    const Json record = state()->toJson();
    co_return co_await _store()->writeJson(key(kStorageKey), record);
}

// A plain function, not a coroutine: the edit is in the state before the caller gets the task, and
// only the write is left to await.
QCoro::Task<bool> SettingsController::_edit(Edit edit) {
    _patch(edit);
    return _persist();
}

QCoro::Task<bool> SettingsController::_keepUnreadable() {
    auto self = shared_from_this();
    if (!unreadable_) co_return true;
    // A copy, because another write may reset the member while this one is suspended.
    const QString text = *unreadable_;
    if (!co_await _store()->write(key(kUnreadableKey), text)) co_return false;
    if (!unreadable_) co_return true;  // another write copied it meanwhile
    unreadable_.reset();
    appLog(LogLevel::warn, QStringLiteral("Stored settings did not read (%1); kept under %2, defaults in use")
                               .arg(unreadableWhy_, key(kUnreadableKey)));
    co_return true;
}

// Takes one of three paths: a record that reads is published; an object with unusable content
// leaves the defaults in the state; no object at all makes a first record. The queued edits, the
// statics and the release of waiting writes follow in all three.
QCoro::Task<void> SettingsController::_load() {
    auto self = shared_from_this();
    std::shared_ptr<AppStorage> store = _store();
    const std::optional<QString> text = co_await store->read(key(kStorageKey));
    std::optional<Json> object;
    if (text) {
        object = parseJson(*text);
        // Valid JSON of another type, such as a list, counts as unreadable too.
        if (object && !object->is_object()) object.reset();
        // A record that does not read is kept aside before anything is written over it.
        if (!object && !text->trimmed().isEmpty()) {
            unreadable_ = *text;
            unreadableWhy_ = QStringLiteral("not a JSON object");
        }
    }
    if (object) {
        SettingsReading reading = AppSettings::fromJson(*object);
        if (reading.settings) {
            publish(std::move(*reading.settings));
        } else {
            // Nothing is written on this path. The text stays where it is until the next edit's
            // _persist copies it aside and then overwrites it.
            unreadable_ = *text;
            unreadableWhy_ = reading.error->message;
        }
    } else {
        // Reached with no stored text, a blank one or one that is no object. Data left by an
        // earlier version marks a returning user, who then skips the onboarding.
        const bool legacy = co_await _hasLegacyData();
        AppSettings first = AppSettings::builtInDefault();
        first.reduceEffects = true;
        first.onboardingDone = legacy;
        publish(first);
        // Writes to the store directly: _persist would wait for _loaded, which is set only at the
        // end of this method, and neither would ever finish.
        if (co_await _keepUnreadable()) co_await store->writeJson(key(kStorageKey), first.toJson());
    }
    // The queue is taken and closed before the replay, and nothing suspends from here to the end,
    // so no edit can slip in between. Closed, it also stops _patch from gathering edits that would
    // never be replayed.
    std::vector<Edit> queued = std::move(*pending_);
    pending_.reset();
    for (const Edit& edit : queued) publish(edit(*state()));
    // Comes after the replay, so the statics get the final values and not those of the stored
    // record that an early edit has changed.
    _applyStatics({Static::pingTimeout, Static::pingDns, Static::pingFragment, Static::tunnelResolvers,
                   Static::preferredMode});
    // Last on purpose: this lets the waiting _persist calls go on, and they write whatever the
    // state holds by then.
    _loaded.set(true);
}

// One hit is enough. Objects count by being readable as JSON, texts only when they are not empty.
QCoro::Task<bool> SettingsController::_hasLegacyData() {
    auto self = shared_from_this();
    std::shared_ptr<AppStorage> store = _store();
    for (const char* k : kLegacyObjectKeys)
        if (co_await store->readJson(key(k))) co_return true;
    for (const char* k : kLegacyTextKeys) {
        const std::optional<QString> text = co_await store->read(key(k));
        if (text && !text->isEmpty()) co_return true;
    }
    co_return false;
}

// Copies fields of the current state into the statics, so a caller has to patch first. The ping
// DNS server has no field of its own: it follows tunnelDns.
void SettingsController::_applyStatics(std::initializer_list<Static> steps) const {
    const AppSettings& s = *state();
    for (Static step : steps) {
        switch (step) {
            case Static::pingTimeout:
                applyPingTimeout(Json(s.pingTimeoutSec));
                break;
            case Static::pingDns:
                applyPingDns(s.tunnelDns);
                break;
            case Static::pingFragment:
                applyPingFragment(s.enableFragment);
                break;
            case Static::tunnelResolvers:
                DnsTunnelResolvers::setCurrent(DnsTunnelResolvers::parse(s.dnsTunnelResolvers));
                break;
            case Static::preferredMode:
                ModeSwitchingVpnCore::setPreferred(s.connectionMode);
                break;
        }
    }
}

QCoro::Task<bool> SettingsController::setLastSelection(QString uri, QString group) {
    const AppSettings& s = *state();
    // The two are compared as a pair, so the same address picked in another group is still stored.
    if (s.lastSelectedUri == uri && s.lastSelectedGroup == group) return _skipped();
    // Captured by value, as the queued edit may run again after this call has returned.
    return _edit([uri, group](const AppSettings& r) {
        return r.copyWith({.lastSelectedGroup = group, .lastSelectedUri = uri});
    });
}

QCoro::Task<bool> SettingsController::setVerboseLogs(bool on) {
    if (state()->verboseLogs == on) return _skipped();
    return _edit([on](const AppSettings& r) { return r.copyWith({.verboseLogs = on}); });
}

QCoro::Task<bool> SettingsController::setLastSubPageId(QString id) {
    if (state()->lastSubPageId == id) return _skipped();
    return _edit([id](const AppSettings& r) { return r.copyWith({.lastSubPageId = id}); });
}

QCoro::Task<bool> SettingsController::setLastConnectTabIndex(int index) {
    if (state()->lastConnectTabIndex == index) return _skipped();
    return _edit([index](const AppSettings& r) { return r.copyWith({.lastConnectTabIndex = index}); });
}

QCoro::Task<bool> SettingsController::setOnboardingDone() {
    if (state()->onboardingDone) return _skipped();
    return _edit([](const AppSettings& r) { return r.copyWith({.onboardingDone = true}); });
}

// Takes the slider's fraction: 7.6 is stored as 8, and 1 as 2. There is no equality check, so each
// call writes.
QCoro::Task<bool> SettingsController::setPingTimeoutSec(double seconds) {
    _patch([seconds](const AppSettings& r) {
        return r.copyWith({.pingTimeoutSec = clampPingTimeout(Json(seconds))});
    });
    _applyStatics({Static::pingTimeout, Static::pingDns, Static::tunnelResolvers});
    return _persist();
}

QCoro::Task<bool> SettingsController::setConnectionMode(ConnectionMode mode) {
    if (state()->connectionMode == mode) return _skipped();
    _patch([mode](const AppSettings& r) { return r.copyWith({.connectionMode = mode}); });
    // The preference changes at once, without waiting for the write. If the load is still running,
    // it sets the preference again from the replayed record, which includes this edit.
    ModeSwitchingVpnCore::setPreferred(mode);
    return _persist();
}

// Without the equality check that setAccent has, so choosing the current language publishes and
// writes again. The plain switches below do the same.
QCoro::Task<bool> SettingsController::setLanguage(AppLanguage language) {
    return _edit([language](const AppSettings& r) { return r.copyWith({.language = language}); });
}

QCoro::Task<bool> SettingsController::setAccent(AppAccent accent) {
    if (state()->accent == accent) return _skipped();
    return _edit([accent](const AppSettings& r) { return r.copyWith({.accent = accent}); });
}

QCoro::Task<bool> SettingsController::setDarkPalette(DarkPalette palette) {
    if (state()->darkPalette == palette) return _skipped();
    return _edit([palette](const AppSettings& r) { return r.copyWith({.darkPalette = palette}); });
}

QCoro::Task<bool> SettingsController::setThemeMode(ThemeMode mode) {
    if (state()->themeMode == mode) return _skipped();
    return _edit([mode](const AppSettings& r) { return r.copyWith({.themeMode = mode}); });
}

QCoro::Task<bool> SettingsController::setIpv6(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.ipv6 = on}); });
}

QCoro::Task<bool> SettingsController::setEnableFakedns(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.enableFakedns = on}); });
}

QCoro::Task<bool> SettingsController::setMtu(int mtu) {
    return _edit([mtu](const AppSettings& r) {
        // Goes through parseMtu as text, which keeps the range rule in one place: 1400 stays 1400,
        // while 1000 is refused and stored as 0.
        return r.copyWith({.mtu = parseMtu(QString::number(mtu)).value_or(0)});
    });
}

QCoro::Task<bool> SettingsController::setTunStack(QString stack) {
    return _edit([stack](const AppSettings& r) { return r.copyWith({.tunStack = stack}); });
}

QCoro::Task<bool> SettingsController::setEnableFragment(bool on) {
    _patch([on](const AppSettings& r) { return r.copyWith({.enableFragment = on}); });
    applyPingFragment(on);
    return _persist();
}

QCoro::Task<bool> SettingsController::setEnableMux(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.enableMux = on}); });
}

QCoro::Task<bool> SettingsController::setKillSwitch(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.killSwitch = on}); });
}

QCoro::Task<bool> SettingsController::setDnsTunnelResolvers(QString text) {
    const QStringList list = DnsTunnelResolvers::parse(text);
    // Empty stands for the built-in list; a text that spells it out keeps its entries.
    const QString stored = DnsTunnelResolvers::isBuiltIn(list) ? QString() : list.join(QLatin1Char('\n'));
    _patch([stored](const AppSettings& r) { return r.copyWith({.dnsTunnelResolvers = stored}); });
    // Gets the parsed list rather than the stored text, which is empty for the built-in list.
    DnsTunnelResolvers::setCurrent(list);
    return _persist();
}

// The first flag of the outcome tells whether the address was accepted, the second whether it was
// written. A refused address changes nothing; true with false means it is in use now but did not
// reach the store.
QCoro::Task<TunnelDnsOutcome> SettingsController::setTunnelDns(QString text) {
    auto self = shared_from_this();
    const QString trimmed = text.trimmed();
    if (validateDnsAddress(trimmed)) co_return TunnelDnsOutcome{false, false};
    _patch([trimmed](const AppSettings& r) { return r.copyWith({.tunnelDns = trimmed}); });
    applyPingDns(trimmed);
    const bool written = co_await _persist();
    co_return TunnelDnsOutcome{true, written};
}

QCoro::Task<bool> SettingsController::setRoutingMode(RoutingMode mode) {
    return _edit([mode](const AppSettings& r) { return r.copyWith({.routingMode = mode}); });
}

QCoro::Task<bool> SettingsController::setAutoPing(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.autoPing = on}); });
}

QCoro::Task<bool> SettingsController::setGroupByProtocol(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.groupByProtocol = on}); });
}

QCoro::Task<bool> SettingsController::setAutoRemoveEndedSubs(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.autoRemoveEndedSubs = on}); });
}

QCoro::Task<bool> SettingsController::setAutoUpdateSubs(bool on) {
    return _edit([on](const AppSettings& r) { return r.copyWith({.autoUpdateSubs = on}); });
}

QCoro::Task<bool> SettingsController::setSimpleTheme(bool on) {
    if (state()->simpleTheme == on) return _skipped();
    return _edit([on](const AppSettings& r) { return r.copyWith({.simpleTheme = on}); });
}

// Records the choice only; moving the window to the new form is a separate call, such as the
// screen's applyWindowForm part.
QCoro::Task<bool> SettingsController::setWindowForm(WindowForm form) {
    if (state()->windowForm == form) return _skipped();
    return _edit([form](const AppSettings& r) { return r.copyWith({.windowForm = form}); });
}

// Replaces the record with one from a backup and gives none on success, else the reason as text. A
// map that does not read changes nothing. When only the write fails, the restored settings stay in
// use in memory.
QCoro::Task<std::optional<QString>> SettingsController::restore(Json map) {
    auto self = shared_from_this();
    SettingsReading reading = AppSettings::fromJson(map);
    if (!reading.settings) co_return reading.error->message;
    const std::shared_ptr<const AppSettings> previous = state();
    _patch([incoming = std::move(*reading.settings), previous](const AppSettings&) {
        // Copied, not moved, because _load may run the same edit a second time.
        AppSettings s = incoming;
        s.backendOrigin = previous->backendOrigin;
        s.connectionMode = previous->connectionMode;
        s.windowForm = previous->windowForm;
        s.closeHintShown = previous->closeHintShown;
        s.lastSelectedUri = previous->lastSelectedUri;
        s.lastSelectedGroup = previous->lastSelectedGroup;
        // Set whatever the backup says, so a restore never brings the onboarding back.
        s.onboardingDone = true;
        return s;
    });
    // The preferred mode is left out, as the connection mode is one of the fields kept from the
    // previous record.
    _applyStatics({Static::pingTimeout, Static::pingDns, Static::pingFragment, Static::tunnelResolvers});
    if (!co_await _persist()) co_return QStringLiteral("the settings could not be saved");
    co_return std::nullopt;
}

}  // namespace harlix
