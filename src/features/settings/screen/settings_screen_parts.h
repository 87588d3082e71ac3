#pragma once

#include "core/l10n/strings.h"
#include "core/providers/core_version.h"
#include "core/providers/provider_container.h"
#include "core/telemetry/update_check.h"
#include "features/backup/backup.h"
#include "features/settings/app_settings.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class SettingsController;

// What the settings screen reads and drives. `settingsScreenPartsOf` builds the app's from a
// container; tests and the inspect tool hand in their own.
struct SettingsScreenParts {
    std::shared_ptr<SettingsController> settings;
    std::function<Strings()> strings;
    // The connection's status, read once per hint.
    std::function<VpnState()> status;
    std::function<QCoro::Task<bool>()> reconnectNow;
    std::function<void(ConnectionMode)> changeMode;
    std::function<QCoro::Task<void>(WindowForm)> applyWindowForm;
    // How many of the rule-set files are in place and valid now; a refresh that ends when done.
    std::function<int()> cachedRuleSets;
    std::function<QCoro::Task<void>()> refreshRuleSets;
    // Puts the backup on the clipboard; gives its text.
    std::function<QCoro::Task<QString>()> exportBackup;
    std::function<QCoro::Task<BackupRestore>(QString)> restoreBackup;
    // None while unknown or when it failed.
    std::function<QCoro::Task<std::optional<QString>>()> appVersion;
    std::function<QCoro::Task<QList<CoreVersion>>()> coreVersions;
    // A fresh check each call; none when it got no answer.
    std::function<QCoro::Task<std::optional<UpdateInfo>>()> checkUpdate;
    // Offers a newer release over the screen's item (the notices' small update sheet); ends when
    // the offer has closed or the screen went.
    std::function<QCoro::Task<void>(QPointer<QQuickItem>, UpdateInfo)> offerUpdate;
    std::function<void(QString)> copyText;
    // The theme look's pause, and the length animations have on this platform (zero when reduced).
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait;
    std::function<std::chrono::milliseconds(std::chrono::milliseconds)> motion;
};

SettingsScreenParts settingsScreenPartsOf(ProviderContainer& container);

// What a SettingsScreenModel made by QML runs on: settingsScreenPartsOf the AppScope container,
// unless overridden.
extern ObjectProvider<const SettingsScreenParts> settingsScreenPartsProvider;

}  // namespace harlix
