/*
 * Turns the settings record into JSON and back, and fills in what a stored object lacks. fromJson
 * starts from missingKeyDefaults and lets a Reader overwrite the fields whose keys are present;
 * the Reader remembers the first type error, which discards the whole record at the end. toJson
 * writes the same keys, with enumerations stored by their memberName text, so the names must stay
 * in step with the matching lookup functions. copyWith and remoteDns work on a finished record and
 * change nothing in it.
 */
#include "features/settings/app_settings.h"

#include "core/builtin_values.h"
#include "core/endpoint/app_env.h"
#include "features/settings/settings_controller.h"
#include "vpn_core/model/dns_parts.h"

#include <cmath>

namespace harlix {

QString memberName(AppAccent accent) {
    switch (accent) {
        case AppAccent::violet:
            return QStringLiteral("violet");
        case AppAccent::blue:
            return QStringLiteral("blue");
        case AppAccent::rose:
            return QStringLiteral("rose");
        case AppAccent::amber:
            return QStringLiteral("amber");
        case AppAccent::cyan:
            return QStringLiteral("cyan");
    }
    return {};
}

std::optional<AppAccent> appAccentFromName(const QString& name) {
    for (AppAccent accent : kAppAccents)
        if (memberName(accent) == name) return accent;
    return std::nullopt;
}

QString memberName(WindowForm form) {
    return form == WindowForm::landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
}

QString memberName(ThemeMode mode) {
    return mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}

namespace {

// Reads the fields of one object; the first wrong type is kept and ends the reading.
class Reader {
public:
    // Only a reference is kept, so the map must outlive the reader, and the pointers handed out by
    // present point into it.
    explicit Reader(const Json& map) : map_(map) {}

    const std::optional<SettingsReadError>& error() const { return error_; }

    // The present value, or null for an absent key (both count as missing).
    const Json* present(const char* key) const {
        auto it = map_.find(key);
        if (it == map_.end() || it->is_null()) return nullptr;
        return &*it;
    }

    void text(const char* key, QString& field) {
        // A missing key, a wrong type or an earlier error leaves the field as it was, which is how
        // the defaults survive.
        if (const Json* v = must(key, &Json::is_string, "a string")) field = toQ(v->get<std::string>());
    }
    void flag(const char* key, bool& field) {
        if (const Json* v = must(key, &Json::is_boolean, "a boolean")) field = v->get<bool>();
    }
    // Truncated toward zero; none when missing or of the wrong type.
    std::optional<double> number(const char* key) {
        const Json* v = must(key, &Json::is_number, "a number");
        if (!v) return std::nullopt;
        return std::trunc(v->get<double>());
    }
    void texts(const char* key, QStringList& field) {
        const Json* v = must(key, &Json::is_array, "an array");
        if (!v) return;
        // Cleared only once the value is known to be an array: a missing key keeps the old list,
        // while an empty array empties it.
        field.clear();
        // Items that are not strings are dropped without an error: ["a", 1, "b"] reads as a and b.
        for (const Json& item : *v)
            if (item.is_string()) field.append(toQ(item.get<std::string>()));
    }
    // A string value, or none for a missing value or any other type (enumerations never fail).
    std::optional<QString> name(const char* key) const {
        // Goes through present rather than must, so it neither records an error nor stops after
        // one.
        const Json* v = present(key);
        if (!v || !v->is_string()) return std::nullopt;
        return toQ(v->get<std::string>());
    }

private:
    // The shared gate of the typed readers. The type test comes in as a pointer to one of Json's
    // own is_ methods, and the result is null for a missing key, a wrong type or any call after
    // the first error.
    const Json* must(const char* key, bool (Json::*is)() const noexcept, const char* expected) {
        // Keeps the first error from being overwritten by a later one.
        if (error_) return nullptr;
        const Json* v = present(key);
        if (!v) return nullptr;
        if (!(v->*is)()) {
            error_ = SettingsReadError{QStringLiteral("%1: expected %2, found %3")
                                           .arg(QString::fromLatin1(key), QString::fromLatin1(expected),
                                                QString::fromLatin1(v->type_name()))};
            return nullptr;
        }
        return v;
    }

    const Json& map_;
    std::optional<SettingsReadError> error_;
};

// A JSON number within int, or 0 past it (no stored tab index or MTU is that large).
int wholeNumber(double value) {
    // This has to come before the cast, as converting a double outside int's range is undefined.
    // NaN needs its own test because every ordered comparison with it is false. 3000000000 gives
    // 0.
    if (std::isnan(value) || std::fabs(value) > 2147483647.0) return 0;
    return static_cast<int>(value);
}

// Overwrites the field only when the key holds a string that fromName recognises; otherwise the
// default stays and no error is raised.
template <typename E, typename FromName>
void member(const Reader& r, const char* key, E& field, FromName fromName) {
    if (auto name = r.name(key))
        if (auto value = fromName(*name)) field = *value;
}

Json jsonText(const QString& s) { return Json(toStd(s)); }

}  // namespace

AppSettings AppSettings::missingKeyDefaults() {
    AppSettings s;
    // The one default that can't be a field initialiser in the header, since it is worked out from
    // the built-in values at run time.
    s.backendOrigin = defaultBackendOrigin(BuiltinValues::instance());
    return s;
}

// Differs from reading an empty object, which goes through missingKeyDefaults alone and gives the
// system language and a portrait window.
AppSettings AppSettings::builtInDefault() {
    AppSettings s = missingKeyDefaults();
    s.language = AppLanguage::en;
    s.windowForm = WindowForm::landscape;
    return s;
}

SettingsReading AppSettings::fromJson(const Json& map) {
    if (!map.is_object())
        return {std::nullopt, SettingsReadError{QStringLiteral("settings: expected an object, found %1")
                                                    .arg(QString::fromLatin1(map.type_name()))}};
    AppSettings s = missingKeyDefaults();
    Reader r(map);
    r.text("backendOrigin", s.backendOrigin);
    {
        std::optional<QString> dns;
        QString given;
        // Tells an absent key from a present one: _sanitizeDns gets no value for the first and the
        // text, even an empty one, for the second. With a wrong type the text stays empty, but the
        // recorded error discards the record anyway.
        if (r.present("tunnelDns")) {
            r.text("tunnelDns", given);
            dns = given;
        }
        s.tunnelDns = _sanitizeDns(dns);
    }
    member(r, "splitMode", s.splitMode, splitModeFromName);
    r.texts("splitPackages", s.splitPackages);
    r.flag("autoUpdateSubs", s.autoUpdateSubs);
    r.flag("autoPing", s.autoPing);
    r.flag("autoRemoveEndedSubs", s.autoRemoveEndedSubs);
    r.flag("hasFreeAccess", s.hasFreeAccess);
    if (auto n = r.number("lastConnectTabIndex")) s.lastConnectTabIndex = wholeNumber(*n);
    r.text("lastSelectedUri", s.lastSelectedUri);
    r.text("lastSelectedGroup", s.lastSelectedGroup);
    r.flag("onboardingDone", s.onboardingDone);
    member(r, "darkPalette", s.darkPalette, darkPaletteFromName);
    r.text("lastSubPageId", s.lastSubPageId);
    r.text("importCategoryFilter", s.importCategoryFilter);
    r.flag("verboseLogs", s.verboseLogs);
    r.flag("closeHintShown", s.closeHintShown);
    member(r, "language", s.language, appLanguageFromName);
    // An empty optional never equals a string, so a missing, mistyped or unknown name ends up
    // dark.
    s.themeMode = r.name("themeMode") == QStringLiteral("light") ? ThemeMode::light : ThemeMode::dark;
    member(r, "accent", s.accent, appAccentFromName);
    member(r, "routingMode", s.routingMode, routingModeFromName);
    r.flag("killSwitch", s.killSwitch);
    r.text("tunStack", s.tunStack);
    if (auto n = r.number("mtu")) {
        // Past int the decimal text is no MTU either.
        const bool inRange = !std::isnan(*n) && std::fabs(*n) <= 2147483647.0;
        // The number goes through parseMtu as decimal text, so a stored value meets the
        // controller's own parsing: 1400.7 was truncated by number and arrives as "1400". What it
        // turns down becomes 0, the field's default.
        s.mtu = inRange ? SettingsController::parseMtu(QString::number(qint64(*n))).value_or(0) : 0;
    }
    r.flag("ipv6", s.ipv6);
    r.flag("allowLan", s.allowLan);
    r.flag("enableMux", s.enableMux);
    r.text("muxProtocol", s.muxProtocol);
    r.flag("enableFragment", s.enableFragment);
    r.flag("enableFakedns", s.enableFakedns);
    r.flag("reduceEffects", s.reduceEffects);
    r.flag("simpleTheme", s.simpleTheme);
    r.flag("groupByProtocol", s.groupByProtocol);
    {
        const Json* v = r.present("pingTimeoutSec");
        // Read without must, so a wrong type here records no error; clampPingTimeout gets the raw
        // value, or a JSON null when the key is missing.
        s.pingTimeoutSec = clampPingTimeout(v ? *v : Json());
    }
    r.text("dnsTunnelResolvers", s.dnsTunnelResolvers);
    s.connectionMode =
        r.name("connectionMode") == QStringLiteral("proxy") ? ConnectionMode::proxy : ConnectionMode::tun;
    s.windowForm =
        r.name("windowForm") == QStringLiteral("landscape") ? WindowForm::landscape : WindowForm::portrait;
    // One check at the end is enough, because the typed readers do nothing after the first error.
    // The half-filled record is dropped here.
    if (r.error()) return {std::nullopt, r.error()};
    return {std::move(s), std::nullopt};
}

// Writes every field, defaults included, so the key set is always complete; isRestorableBackup
// uses it as the list of known keys. A new field needs a line here and one in fromJson, or it is
// lost between saving and loading.
Json AppSettings::toJson() const {
    Json packages = Json::array();
    for (const QString& p : splitPackages) packages.push_back(toStd(p));
    Json j = Json::object();
    j["backendOrigin"] = jsonText(backendOrigin);
    j["tunnelDns"] = jsonText(tunnelDns);
    j["splitMode"] = jsonText(memberName(splitMode));
    j["splitPackages"] = std::move(packages);
    j["autoUpdateSubs"] = autoUpdateSubs;
    j["autoPing"] = autoPing;
    j["autoRemoveEndedSubs"] = autoRemoveEndedSubs;
    j["hasFreeAccess"] = hasFreeAccess;
    j["lastConnectTabIndex"] = lastConnectTabIndex;
    j["lastSelectedUri"] = jsonText(lastSelectedUri);
    j["lastSelectedGroup"] = jsonText(lastSelectedGroup);
    j["onboardingDone"] = onboardingDone;
    j["darkPalette"] = jsonText(memberName(darkPalette));
    j["lastSubPageId"] = jsonText(lastSubPageId);
    j["importCategoryFilter"] = jsonText(importCategoryFilter);
    j["verboseLogs"] = verboseLogs;
    j["closeHintShown"] = closeHintShown;
    j["language"] = jsonText(memberName(language));
    j["themeMode"] = jsonText(memberName(themeMode));
    j["accent"] = jsonText(memberName(accent));
    j["routingMode"] = jsonText(memberName(routingMode));
    j["killSwitch"] = killSwitch;
    j["tunStack"] = jsonText(tunStack);
    j["mtu"] = mtu;
    j["ipv6"] = ipv6;
    j["allowLan"] = allowLan;
    j["enableMux"] = enableMux;
    j["muxProtocol"] = jsonText(muxProtocol);
    j["enableFragment"] = enableFragment;
    j["enableFakedns"] = enableFakedns;
    j["reduceEffects"] = reduceEffects;
    j["simpleTheme"] = simpleTheme;
    j["groupByProtocol"] = groupByProtocol;
    j["pingTimeoutSec"] = pingTimeoutSec;
    j["dnsTunnelResolvers"] = jsonText(dnsTunnelResolvers);
    j["connectionMode"] =
        jsonText(connectionMode == ConnectionMode::proxy ? QStringLiteral("proxy") : QStringLiteral("tun"));
    j["windowForm"] = jsonText(memberName(windowForm));
    return j;
}

AppSettings AppSettings::copyWith(const Changes& c) const {
    // Starting from a full copy carries over the fields Changes doesn't offer: splitMode,
    // splitPackages, importCategoryFilter, allowLan and muxProtocol.
    AppSettings s = *this;
    auto take = [](auto& field, const auto& change) {
        // Tests whether a value was given, not what it is, so false, 0 and an empty string do
        // replace the field.
        if (change) field = *change;
    };
    take(s.accent, c.accent);
    take(s.autoPing, c.autoPing);
    take(s.autoRemoveEndedSubs, c.autoRemoveEndedSubs);
    take(s.autoUpdateSubs, c.autoUpdateSubs);
    take(s.backendOrigin, c.backendOrigin);
    take(s.closeHintShown, c.closeHintShown);
    take(s.connectionMode, c.connectionMode);
    take(s.darkPalette, c.darkPalette);
    take(s.dnsTunnelResolvers, c.dnsTunnelResolvers);
    take(s.enableFakedns, c.enableFakedns);
    take(s.enableFragment, c.enableFragment);
    take(s.enableMux, c.enableMux);
    take(s.groupByProtocol, c.groupByProtocol);
    take(s.hasFreeAccess, c.hasFreeAccess);
    take(s.ipv6, c.ipv6);
    take(s.killSwitch, c.killSwitch);
    take(s.language, c.language);
    take(s.lastConnectTabIndex, c.lastConnectTabIndex);
    take(s.lastSelectedGroup, c.lastSelectedGroup);
    take(s.lastSelectedUri, c.lastSelectedUri);
    take(s.lastSubPageId, c.lastSubPageId);
    take(s.mtu, c.mtu);
    take(s.onboardingDone, c.onboardingDone);
    take(s.pingTimeoutSec, c.pingTimeoutSec);
    take(s.reduceEffects, c.reduceEffects);
    take(s.routingMode, c.routingMode);
    take(s.simpleTheme, c.simpleTheme);
    take(s.themeMode, c.themeMode);
    take(s.tunStack, c.tunStack);
    take(s.tunnelDns, c.tunnelDns);
    take(s.verboseLogs, c.verboseLogs);
    take(s.windowForm, c.windowForm);
    return s;
}

QString AppSettings::remoteDns() const {
    if (isEncryptedDns(tunnelDns)) return tunnelDns;
    const char* resolver = kKnownResolvers[0];
    for (const char* known : kKnownResolvers)
        if (tunnelDns == QLatin1String(known)) resolver = known;
    return QStringLiteral("https://%1/dns-query").arg(QLatin1String(resolver));
}

}  // namespace harlix
