/*
 * Runs the settings screen's model against a real controller and store in a temporary folder, and
 * replaces the outside effects with lambdas that write text into one event list. SetUp places the
 * rule files and opens the controller but makes no model, so a test can set the answer fields
 * first and then call makeModel or restart. The lambdas read the fixture's fields when they are
 * called, so status or update may also change while the model lives. Events stay in the list
 * across a restart until a test clears it.
 */
#pragma once

// The settings screen's model over the real settings controller and store in a temporary
// APPDATA, with every outside effect recorded in order.
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/settings/screen/settings_screen_model.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/build/rule_set_cache.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix::test {

class SettingsScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        // Both rule sets in place, so that smart routing asks for nothing unless a test says so.
        writeRuleFile("geosite-a", "SRS1");
        writeRuleFile("geoip-a", "SRS1");
        const std::string roaming = (dir / "roaming").string();
        // Built once for each test and kept by restart. Its environment reader answers APPDATA and
        // reports other names as unset.
        rules = std::make_unique<RuleSetCache>(
            [roaming](const char* name) -> std::optional<QString> {
                if (std::string(name) == "APPDATA") return QString::fromStdString(roaming);
                return std::nullopt;
            },
            std::nullopt, HttpClient::shared());
        openController();
    }
    void TearDown() override {
        model.reset();
        controller.reset();
        storage.reset();
    }

    void openController() {
        // The order matters: the model's parts hold the controller, and the controller's factory
        // holds the storage. Dropping them from the outside in ends the old set before a new one
        // opens the same files.
        model.reset();
        controller.reset();
        storage.reset();
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        controller = SettingsController::create([store] { return store; });
        // The state is read right after this by tests and by the model, so loading has to be
        // finished here.
        await(controller->loaded());
    }
    // The app closed and started again over the same files.
    void restart() {
        openController();
        makeModel();
    }

    SettingsScreenParts parts() {
        SettingsScreenParts p;
        p.settings = controller;
        p.strings = [this] { return Strings(QLocale(language)); };
        p.status = [this] { return status; };
        // The return type is spelled out because a lambda with co_return is a coroutine and cannot
        // deduce it.
        p.reconnectNow = [this]() -> QCoro::Task<bool> {
            events.push_back("reconnectNow");
            co_return true;
        };
        p.changeMode = [this](ConnectionMode mode) {
            events.push_back("mode " + connectionModeName(mode).toStdString());
        };
        p.applyWindowForm = [this](WindowForm form) -> QCoro::Task<void> {
            // The form is stored before the window changes shape.
            events.push_back("apply " + memberName(form).toStdString() + " stored " +
                             memberName(controller->state()->windowForm).toStdString());
            co_return;
        };
        p.cachedRuleSets = [this] { return static_cast<int>(rules->cachedPaths().size()); };
        p.refreshRuleSets = [this]() -> QCoro::Task<void> {
            events.push_back("refresh");
            co_await rules->refresh();
        };
        p.exportBackup = [this]() -> QCoro::Task<QString> {
            events.push_back("export");
            co_return QStringLiteral("{\"app\":\"quindle\"}");
        };
        p.restoreBackup = [this](QString text) -> QCoro::Task<BackupRestore> {
            events.push_back("restore");
            restoredTexts.push_back(text);
            const BackupRestore answer = restoreAnswer;  // a member co_returned would be moved from
            co_return answer;
        };
        p.appVersion = [this]() -> QCoro::Task<std::optional<QString>> {
            // Copied to a local for the same reason as the restore answer: the member must still
            // hold its value for the next call.
            const std::optional<QString> version = appVersion;
            co_return version;
        };
        p.coreVersions = [this]() -> QCoro::Task<QList<CoreVersion>> {
            const QList<CoreVersion> list = cores;
            co_return list;
        };
        p.checkUpdate = [this]() -> QCoro::Task<std::optional<UpdateInfo>> {
            const std::optional<UpdateInfo> info = update;
            co_return info;
        };
        // The host may be null, and then the event has no " over " part, as in "updateSheet
        // 1.5.0".
        p.offerUpdate = [this](QPointer<QQuickItem> host, UpdateInfo info) -> QCoro::Task<void> {
            events.push_back("updateSheet " + info.latest.toStdString() +
                             (host ? " over " + host->objectName().toStdString() : std::string()));
            co_return;
        };
        p.copyText = [this](QString text) { events.push_back("copy " + text.toStdString()); };
        // Records the length and returns at once, so a test sees the pause without spending the
        // time.
        p.wait = [this](std::chrono::milliseconds ms) -> QCoro::Task<void> {
            events.push_back("wait " + std::to_string(ms.count()));
            co_return;
        };
        p.motion = [this](std::chrono::milliseconds ms) {
            return reducedMotion ? std::chrono::milliseconds(0) : ms;
        };
        return p;
    }

    SettingsScreenModel& makeModel() {
        model = std::make_unique<SettingsScreenModel>(parts());
        // Connected before start, so that a toast or kick sent while starting is recorded too. The
        // text and the number are left out of the event; a toast with an empty key therefore reads
        // "toast  icon error", with two spaces.
        QObject::connect(
            model.get(), &SettingsScreenModel::toastRequested, model.get(),
            [this](const QString& key, const QString&, const QString& action, const QString& icon, int) {
                events.push_back("toast " + key.toStdString() +
                                 (action.isEmpty() ? "" : " action " + action.toStdString()) +
                                 (icon.isEmpty() ? "" : " icon " + icon.toStdString()));
            });
        QObject::connect(model.get(), &SettingsScreenModel::ruleSetsKicked, model.get(),
                         [this] { events.push_back("kick"); });
        model->start();
        settle();
        return *model;
    }

    // Lets the model's own follow-ups (versions, a rule-set refresh) run out.
    void settle() {
        // A fixed number of event loop turns, not a wait for a condition: a follow-up that needs
        // more than five turns would still be running afterwards.
        for (int i = 0; i < 5; ++i) await(QCoro::sleepFor(std::chrono::milliseconds(0)));
    }

    // A missing row gives a text that fails the comparison instead of a null pointer being read.
    std::string valueOf(const char* row) {
        const SettingsEntry* e = model->entry(QString::fromLatin1(row));
        return e ? e->value.toStdString() : std::string("<no row>");
    }
    // The raw record, for comparing before and after an edit; an absent record and an empty one
    // stay different.
    std::optional<QString> storedText() {
        return await(storage->read(QString::fromLatin1(SettingsController::kStorageKey)));
    }
    // Writes a setting straight through the controller, as another screen would.
    void given(QCoro::Task<bool>&& write) { EXPECT_TRUE(await(std::move(write))); }

    void writeRuleFile(const char* name, const std::string& content) {
        const std::filesystem::path p = dir / "roaming" / "Harlix" / "rules" / (std::string(name) + ".srs");
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream is closed at the end of the statement, so the whole content is on
        // disk before anything looks for it.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    }

    // Must stay the first member: the environment values below are built from it, and members are
    // destroyed in reverse order.
    TempDir dir;
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    // The rule sets of the temporary folder; without an origin a refresh downloads nothing.
    std::unique_ptr<RuleSetCache> rules;
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> controller;
    std::unique_ptr<SettingsScreenModel> model;

    QString language = QStringLiteral("en");
    VpnState status = VpnState::disconnected;
    bool reducedMotion = false;
    std::optional<QString> appVersion = QStringLiteral("1.4.0 (12)");
    QList<CoreVersion> cores;
    std::optional<UpdateInfo> update;
    // A success by default: a result and no error text. A test of a failure swaps the two.
    BackupRestore restoreAnswer{BackupResult{2, 1}, std::nullopt};
    std::vector<QString> restoredTexts;
    std::vector<std::string> events;
};

}  // namespace harlix::test
