/*
 * Checks the shape of pasted backup text in stages, from the whole document through its lists to
 * its settings, and refuses at the first stage that fails.
 */
#include "features/settings/screen/backup_text_check.h"

#include "data/models/json.h"
#include "features/backup/backup.h"
#include "features/settings/app_settings.h"

namespace harlix {

namespace {
bool present(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && !it->is_null();
}

bool listOrAbsent(const Json& doc, const char* key) {
    return !present(doc, key) || doc.find(key)->is_array();
}
}  // namespace

bool isRestorableBackup(const QString& text) {
    // The false turns off parse exceptions; broken text comes back as a discarded value instead,
    // tested next.
    const Json doc = Json::parse(text.trimmed().toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    const auto app = doc.find("app");
    const bool ours = app != doc.end() && app->is_string() && app->get<std::string>() == Backup::kApp;
    if (!ours && !present(doc, "imported") && !present(doc, "subscriptions") && !present(doc, "settings"))
        return false;
    if (!listOrAbsent(doc, "imported") || !listOrAbsent(doc, "importedGroups") ||
        !listOrAbsent(doc, "subscriptions"))
        return false;
    if (!present(doc, "settings")) return true;
    const Json& settings = *doc.find("settings");
    if (!settings.is_object() || AppSettings::fromJson(settings).error) return false;
    // fromJson ignores unknown keys, so {"foo": 1} reads without error and would yield nothing but
    // defaults. Comparing with the keys of a full record catches that.
    const Json record = AppSettings::builtInDefault().toJson();
    for (const auto& [key, value] : settings.items())
        if (record.contains(key)) return true;
    return false;
}

}  // namespace harlix
