/*
 * Turns the stores' states into one JSON document and merges such a document back in.
 * exportToClipboard waits for the three stores, then build serialises what document collects.
 * importFromText runs the other way, in the order configurations, subscriptions, settings; each
 * step goes through its controller, and a failing one ends the restore with an error. Both
 * directions share the same keys, so a key renamed in document must be renamed in importFromText
 * too.
 */
#include "features/backup/backup.h"

#include "features/backup/secret_clipboard.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"

#include <QGuiApplication>
#include <QHash>

namespace harlix {

namespace {

// Subscriptions in the order of the connect list's groups, then those the list does not show, in
// the store's order.
std::vector<const Subscription*> inListOrder(const SubscriptionList& subs, const QStringList& groupIds) {
    // Groups sub_c, x, sub_a over subscriptions a, b, c give c, a, b: an id without a subscription
    // is passed over and a repeated one counts once. The result points into `subs`, which must
    // outlive it.
    QHash<QString, const Subscription*> byGroup;
    byGroup.reserve(qsizetype(subs.size()));
    for (const Subscription& s : subs) byGroup.insert(QStringLiteral("sub_") + s.id, &s);
    std::vector<const Subscription*> out;
    out.reserve(subs.size());
    QSet<const Subscription*> placed;
    for (const QString& g : groupIds) {
        const auto it = byGroup.constFind(g);
        if (it == byGroup.constEnd() || placed.contains(*it)) continue;
        placed.insert(*it);
        out.push_back(*it);
    }
    for (const Subscription& s : subs)
        if (!placed.contains(&s)) out.push_back(&s);
    return out;
}

bool present(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

}  // namespace

const QStringList& Backup::leftOutSettings() {
    static const QStringList keys = {QStringLiteral("backendOrigin"), QStringLiteral("lastSelectedUri"),
                                     QStringLiteral("lastSelectedGroup")};
    return keys;
}

Json Backup::document(const BackupParts& parts) {
    const ImportedState& imported = *parts.imported->state();
    Json configs = Json::array();
    for (const CustomConfig& c : imported.configs) configs.push_back(c.toJson());
    Json groups = Json::array();
    for (const ImportGroup& g : imported.groups) groups.push_back(g.toJson());

    Json subs = Json::array();
    const QStringList order = parts.groupOrder ? parts.groupOrder() : QStringList();
    for (const Subscription* s : inListOrder(*parts.subscriptions->state(), order))
        subs.push_back(s->toJson());

    Json settings = parts.settings->state()->toJson();
    // Erasing an absent key does nothing, so the list may name settings that toJson leaves out.
    for (const QString& k : leftOutSettings()) settings.erase(toStd(k));

    Json doc = Json::object();
    doc["app"] = kApp;
    doc["version"] = 1;
    doc["imported"] = std::move(configs);
    doc["importedGroups"] = std::move(groups);
    doc["subscriptions"] = std::move(subs);
    doc["settings"] = std::move(settings);
    return doc;
}

QString Backup::build(const BackupParts& parts) {
    // Invalid UTF-8 in a name becomes a replacement character; the strict handler would throw and
    // lose the whole backup.
    return QString::fromStdString(document(parts).dump(2, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<BackupRestore> Backup::importFromText(BackupParts parts, QString text) {
    // The false turns off exceptions, so broken text comes back as discarded.
    const Json doc = Json::parse(text.trimmed().toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) co_return BackupRestore{};
    const auto app = doc.find("app");
    const bool ours = app != doc.end() && app->is_string() && app->get<std::string>() == kApp;
    // The app name is enough, and so is one of the three parts: {"imported": []} passes without a
    // name, while {"settings": null} does not. A part of the wrong type passes here and is skipped
    // below.
    if (!ours && !present(doc, "imported") && !present(doc, "subscriptions") && !present(doc, "settings"))
        co_return BackupRestore{};

    BackupResult counts;
    const auto imported = doc.find("imported");
    if (imported != doc.end() && imported->is_array()) {
        const auto groups = doc.find("importedGroups");
        // Stays empty when the groups are missing or not an array; importBackup is still called
        // with the configurations.
        std::optional<Json> groupItems;
        if (groups != doc.end() && groups->is_array()) groupItems = *groups;
        const std::optional<int> added = co_await parts.imported->importBackup(*imported, groupItems);
        if (!added)
            co_return BackupRestore{std::nullopt, QStringLiteral("the configurations could not be saved")};
        counts.configsAdded = *added;
    }
    const auto subs = doc.find("subscriptions");
    if (subs != doc.end() && subs->is_array()) {
        const std::optional<int> added = co_await parts.subscriptions->importBackup(*subs);
        if (!added)
            co_return BackupRestore{std::nullopt, QStringLiteral("the subscriptions could not be saved")};
        counts.subscriptionsAdded = *added;
    }
    const auto settings = doc.find("settings");
    if (settings != doc.end() && settings->is_object()) {
        // Unlike the two steps above, a value here means failure: it holds the reason.
        const std::optional<QString> refused = co_await parts.settings->restore(*settings);
        if (refused) co_return BackupRestore{std::nullopt, QStringLiteral("settings: ") + *refused};
    }
    if (parts.softRefresh) co_await parts.softRefresh();
    co_return BackupRestore{counts, std::nullopt};
}

QCoro::Task<QString> Backup::exportToClipboard(BackupParts parts, std::chrono::milliseconds clearAfter) {
    // A copy made while a store still loads would leave its part out.
    co_await parts.imported->ready();
    co_await parts.subscriptions->ready();
    co_await parts.settings->loaded();
    // No await lies between the reads in build, so the text shows the stores at one moment.
    const QString text = build(parts);
    putSecretText(*QGuiApplication::clipboard(), text, clearAfter);
    co_return text;
}

}  // namespace harlix
