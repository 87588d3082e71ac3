/*
 * Runs a ConfigsController over a data file in a temporary directory, so a test can drive the list
 * and check both the published state and what was stored. The free functions build links and JSON
 * texts in the stored layouts; start() writes such texts under their keys, builds the storage and
 * controllers on them and waits for the start-up. From then on measuring batches wait in
 * `scripted` for the test's answers. The clock, connection and fetch states are plain members read
 * through callbacks. start() calls stop() first, so a test may start repeatedly, but the directory
 * and those members carry over.
 */
#pragma once

// The connect list's controller over the real data file in a temporary APPDATA, with measuring
// scripted by the test and a clock the test moves.

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/configs_cache.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/scripted_measuring.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix::test {

inline const char* kBenchUuid = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

// A VLESS link to host:443 named by its fragment.
inline QString vlessLink(const std::string& host, const std::string& name) {
    return QString::fromStdString(std::string("vless://") + kBenchUuid + "@" + host +
                                  ":443?security=tls&type=tcp#" + name);
}
// An information line of a subscription (a placeholder host).
inline QString infoLink(const std::string& name) { return vlessLink("0.0.0.0", name); }

inline QString subsDoc(const std::vector<Json>& items) {
    Json doc = Json::object();
    doc["items"] = items;
    return toQ(doc.dump());
}
// Without a url the entry gets a placeholder one derived from its id, so entries with different
// ids never share a url.
inline Json subEntry(const std::string& id, const std::string& name, const QStringList& links,
                     const std::string& url = "") {
    Json uris = Json::array();
    for (const QString& l : links) uris.push_back(toStd(l));
    return Json{{"id", id},
                {"name", name},
                {"url", url.empty() ? "https://p.example/" + id : url},
                {"configUris", uris}};
}
inline QString importedDoc(const QStringList& links) {
    Json items = Json::array();
    // Ids count from 1 in the order of the links: i1, i2 and so on.
    int n = 0;
    for (const QString& l : links)
        items.push_back(Json{{"id", "i" + std::to_string(++n)},
                             {"uri", toStd(l)},
                             {"remark", toStd(ConfigEntry::remarkFromUri(l))}});
    return toQ(Json{{"items", items}}.dump());
}
// A row without a ping is written with an explicit null, which rowTexts() later shows as "-".
inline Json cacheRow(const QString& uri, std::optional<int> ping) {
    return Json{{"remark", toStd(ConfigEntry::remarkFromUri(uri))},
                {"uri", toStd(uri)},
                {"ping", ping ? Json(*ping) : Json(nullptr)}};
}
// The id has the list's form, "sub_a" for subscription "a", and doubles as the name. Fields a test
// does not care about are written as null instead of being left out.
inline Json cacheGroup(const std::string& id, std::vector<Json> rows) {
    return Json{{"id", id},
                {"name", id},
                {"subtitle", nullptr},
                {"usedFraction", nullptr},
                {"remainingLabel", nullptr},
                {"kind", "customSub"},
                {"endedReason", nullptr},
                {"announce", nullptr},
                {"endsSoon", false},
                {"configs", rows}};
}
inline QString cacheDoc(std::vector<Json> groups, std::vector<Json> imported) {
    return toQ(Json{{"groups", groups}, {"imported", imported}}.dump());
}

// "Name ms" with " pinging" for a flagged row; "-" without latency.
inline std::vector<std::string> rowTexts(const std::vector<PingedConfig>& rows) {
    // For example, a flagged row A1 at 90 ms gives "A1 90 pinging" and an idle one never measured
    // gives "A3 -".
    std::vector<std::string> out;
    for (const PingedConfig& r : rows)
        out.push_back(toStd(r.entry.remark) + " " + (r.ping ? std::to_string(*r.ping) : "-") +
                      (r.pinging ? " pinging" : ""));
    return out;
}

// Switches the automatic work off, so a test that wants automatic pings has to turn them on itself
// after start().
inline const QString kQuiet =
    QStringLiteral(R"({"autoUpdateSubs":false,"autoPing":false,"autoRemoveEndedSubs":false})");

class ConfigsBench : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
    void TearDown() override { stop(); }

    // Also runs before the first start(), when the pointers are still empty. Held measurements are
    // let go and the event loop settles before anything is destroyed; the controller goes first
    // because its callbacks read this fixture, and the rest follow in the reverse order of their
    // creation.
    void stop() {
        scripted.releaseAll();
        settle();
        if (controller) controller->dispose();
        controller.reset();
        settings.reset();
        imported.reset();
        subs.reset();
        storage.reset();
    }

    // Writes the texts over the data file (quiet settings unless given), starts everything and
    // lets the start-up end.
    std::shared_ptr<ConfigsController> start(std::vector<std::pair<QString, QString>> writes = {}) {
        stop();
        bool hasSettings = false;
        // Quiet settings are added only when the caller wrote none, so a test's own settings text
        // is not overwritten.
        for (const auto& w : writes) hasSettings |= w.first == settingsKey();
        if (!hasSettings) writes.emplace_back(settingsKey(), kQuiet);
        storage = std::make_shared<AppStorage>();
        for (const auto& [key, text] : writes) EXPECT_TRUE(await(storage->write(key, text)));
        // Dropped before the next one is built, so two storages are never open on the file at once
        // and the controllers start from what was really written.
        storage.reset();
        storage = std::make_shared<AppStorage>();
        auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                                  [] { return std::optional<QString>("1"); });
        subs = SubscriptionsController::create(
            storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        imported = ImportedConfigsController::create(storage);
        // The callback holds its own pointer to this storage, independent of the member that
        // stop() resets.
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        ConfigsControllerParts parts;
        parts.storage = storage;
        parts.subscriptions = subs;
        parts.imported = imported;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QLocale::English)); };
        parts.fetchStates = [this] { return fetchStates; };
        // Each new set of fetch states is kept in the history too, so a short-lived state such as
        // "fetching" can still be checked afterwards.
        parts.setFetchStates = [this](QHash<QString, QString> s) {
            fetchStates = std::move(s);
            fetchHistory.push_back(fetchStates);
        };
        parts.connection = [this] { return connection; };
        parts.clock.monotonic = [this] { return monotonic; };
        parts.clock.now = [] { return QDateTime::currentDateTime(); };
        parts.measuring = scripted.measuring();
        // Both limits are copied here, so a test has to change them before it calls start().
        parts.slowSubscription = slowSubscription;
        parts.rankBudget = rankBudget;
        scripted.batches.clear();
        scripted.singles.clear();
        seen.clear();
        controller = ConfigsController::create(std::move(parts));
        // The controller is also the context object, so the connection ends with it and a
        // restarted bench does not record twice.
        QObject::connect(controller.get(), &NotifierBase::changed, controller.get(),
                         [this] { seen.push_back(*controller->state()); });
        // What the start-up measures (rows new since the cache) ends at once, without results.
        scripted.autoAnswer = [](ScriptedBatch&) {};
        await(controller->started());
        settle();
        scripted.autoAnswer = nullptr;
        // What the start-up measured and published is forgotten, so batch counts and `seen` begin
        // at zero for the test.
        scripted.batches.clear();
        seen.clear();
        return controller;
    }

    static QString settingsKey() { return QString::fromLatin1(SettingsController::kStorageKey); }
    static QString subsKey() { return QString::fromLatin1(SubscriptionsController::kStorageKey); }
    static QString importedKey() { return QString::fromLatin1(ImportedConfigsController::kStorageKey); }
    static QString cacheKey() { return QString::fromLatin1(kConnectConfigsKey); }

    // The published state. It can lag behind controller->current() until a coalesced publish goes
    // out, which is what flushPublishes() waits for.
    const ConfigsState& now() const { return *controller->state(); }
    std::vector<std::string> group(size_t i) const { return rowTexts(now().groups.at(i).configs); }
    std::vector<std::string> importedRows() const { return rowTexts(now().importedConfigs); }
    // The cache as stored, compact.
    std::string storedCache() {
        // Parsing and dumping again removes differences in whitespace, so two results can be
        // compared as strings.
        const std::optional<QString> text = await(storage->read(cacheKey()));
        return text ? Json::parse(toStd(*text)).dump() : std::string();
    }
    bool waitFor(const std::function<bool()>& condition) { return spinUntil(condition); }
    // Waits until the scripted measuring has seen `n` batches.
    bool batchCount(size_t n) {
        return spinUntil([&] { return scripted.batches.size() >= n; });
    }
    // Lets the coalesced publish go out.
    void flushPublishes() {
        // The same state object behind current() and state() means nothing is left to publish;
        // comparing contents alone could pass too early.
        spinUntil([&] {
            return controller->current().groups.size() == now().groups.size() &&
                   &controller->current() == controller->state().get();
        });
    }

    TempDir dir;
    // Declared after `dir` because the values are built from its path and members are initialised
    // in declaration order.
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};

    QHash<QString, QString> fetchStates;
    std::vector<QHash<QString, QString>> fetchHistory;
    ConnectionView connection;
    // Moves only when a test adds to it, and start() does not set it back.
    std::chrono::milliseconds monotonic{10'000'000};
    std::chrono::milliseconds slowSubscription{25'000};
    std::chrono::milliseconds rankBudget{14'000};
    ScriptedMeasuring scripted;
    std::vector<ConfigsState> seen;

    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SubscriptionsController> subs;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ConfigsController> controller;
};

}  // namespace harlix::test
