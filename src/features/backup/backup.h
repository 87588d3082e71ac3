#pragma once

#include "data/models/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class ImportedConfigsController;
class SubscriptionsController;
class SettingsController;

// What a backup reads and restores through.
struct BackupParts {
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subscriptions;
    std::shared_ptr<SettingsController> settings;
    // The ids of the connect list's groups ("sub_" + a subscription's id), in the list's order.
    std::function<QStringList()> groupOrder;
    // Rebuilds the connect list from the stores after a restore.
    std::function<QCoro::Task<void>()> softRefresh;
};

// The counts of a restore.
struct BackupResult {
    int configsAdded = 0;
    int subscriptionsAdded = 0;
};

// A restore: the counts, or none with no error when the text is not a backup; with an error, the
// step that failed (what came before it stays restored).
struct BackupRestore {
    std::optional<BackupResult> result;
    std::optional<QString> error;
};

// The user's configurations, groups, subscriptions and settings as one JSON text, and back. The
// text holds every server secret and subscription token.
class Backup {
public:
    static constexpr const char* kApp = "quindle";
    // Settings bound to this installation that a backup leaves out.
    static const QStringList& leftOutSettings();

    // The backup text of the stores' present states; they must have loaded.
    static QString build(const BackupParts& parts);
    // The backup object itself, before it is written out.
    static Json document(const BackupParts& parts);

    // Adds what is new, never removes or overwrites, except the settings, which it replaces.
    static QCoro::Task<BackupRestore> importFromText(BackupParts parts, QString text);

    // Once the stores have loaded, puts build() on the clipboard, marked secret for clipboard managers, and
    // clears it after `clearAfter` if the clipboard still holds it. Needs a QGuiApplication. Gives the text
    // it put there.
    static QCoro::Task<QString> exportToClipboard(
        BackupParts parts, std::chrono::milliseconds clearAfter = std::chrono::seconds(60));
};

}  // namespace harlix
