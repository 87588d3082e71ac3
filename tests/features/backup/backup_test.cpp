/*
 * Runs Backup::build() and Backup::importFromText() against real controllers whose data files lie
 * in a temporary directory. The tests cover the layout of the text, what a restore adds and in
 * which order, and what it leaves alone. The fixture writes the stored JSON first and creates the
 * controllers afterwards, so seed() or load() has to run before parts is used. Tests that check
 * what was saved call reload(), which opens the same files again.
 */
#include "features/backup/backup.h"

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harlix {
namespace {

// The part after # is only a label. This link and the next one differ in that label and in the
// order of their parameters, and a restore has to treat them as one connection.
const char* kVless =
    "vless://"
    "11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls&sni=de.example.com&type=ws#DE";
// The same connection written another way.
const char* kVlessAgain =
    "vless://"
    "11111111-2222-3333-4444-555555555555@de.example.com:443?type=ws&sni=de.example.com&security=tls#Other";
const char* kTrojan = "trojan://secret@fr.example.com:443#FR";
const char* kSocks = "socks5://198.51.100.20:1080#S";

// The remark is built from the id, so a restored record can be traced to its source. An empty
// group means the configuration belongs to none.
Json config(const std::string& id, const std::string& uri, const std::string& group = "") {
    return Json{{"id", id},
                {"remark", "r-" + id},
                {"uri", uri},
                {"addedAt", "2026-05-01T10:00:00.000"},
                {"groupId", group}};
}
Json group(const std::string& id, const std::string& name) {
    return Json{{"id", id}, {"name", name}, {"createdAt", "2026-05-01T10:00:00.000"}};
}
// userNamed is written out as false because a record without the key is read as named by the user,
// which a later test checks.
Json sub(const std::string& id, const std::string& url) {
    return Json{{"id", id},
                {"name", "n-" + id},
                {"url", url},
                {"configUris", Json::array({kTrojan})},
                {"userNamed", false}};
}

// The stores of a data file of its own, seeded before they load.
class BackupOnStore : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }

    // Writes under the controllers' own storage keys, before they exist, so that load() finds the
    // data as if left by an earlier run. A failed assertion here ends only this helper, not the
    // test that called it.
    void seed(const Json& configs, const Json& groups, const Json& subs) {
        storage = std::make_shared<AppStorage>();
        ASSERT_TRUE(
            test::await(storage->writeJson(QString::fromLatin1(ImportedConfigsController::kStorageKey),
                                           Json{{"items", configs}, {"groups", groups}})));
        ASSERT_TRUE(test::await(storage->writeJson(QString::fromLatin1(SubscriptionsController::kStorageKey),
                                                   Json{{"items", subs}})));
        load();
    }
    void load() {
        // Keeps the storage that seed() opened; a new one is made when a test starts without data
        // or after reload().
        if (!storage) storage = std::make_shared<AppStorage>();
        auto client = std::make_shared<SubClient>(
            std::make_shared<HttpClient>(), [] { return std::optional<QString>(QStringLiteral("1.0.0")); });
        parts.imported = ImportedConfigsController::create(storage);
        parts.subscriptions = SubscriptionsController::create(
            storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // The settings controller's callback owns this copy, so clearing the storage member alone
        // would not close the store.
        auto store = storage;
        parts.settings = SettingsController::create([store] { return store; });
        // The controllers load asynchronously; their state may be read only after these three
        // waits.
        test::await(parts.imported->ready());
        test::await(parts.subscriptions->ready());
        test::await(parts.settings->loaded());
        // Reads the member at the time of the call, so a test may set the order after seeding.
        parts.groupOrder = [this] { return groupOrder; };
        parts.softRefresh = [this]() -> QCoro::Task<void> {
            // Only counts the call, which lets a test check whether a restore got as far as the
            // refresh.
            ++softRefreshes;
            co_return;
        };
    }
    // Drops every holder of the open store and opens it again: what a restart reads.
    void reload() {
        // Both have to go before load(): parts holds the controllers that share the storage, and
        // load() would reuse a storage that is still set.
        parts = BackupParts{};
        storage.reset();
        load();
    }
    // There are three outcomes: a result when the restore went through, an error when the settings
    // could not be read, and neither when the text is not a backup.
    BackupRestore restore(const std::string& text) {
        return test::await(Backup::importFromText(parts, QString::fromStdString(text)));
    }

    // This helper and the two after it list the state in its own order, so comparisons cover order
    // as well as content.
    std::vector<std::string> configUris() const {
        std::vector<std::string> out;
        for (const CustomConfig& c : parts.imported->state()->configs) out.push_back(c.uri.toStdString());
        return out;
    }
    std::vector<std::string> groupIds() const {
        std::vector<std::string> out;
        for (const ImportGroup& g : parts.imported->state()->groups) out.push_back(g.id.toStdString());
        return out;
    }
    std::vector<std::string> subUrls() const {
        std::vector<std::string> out;
        for (const Subscription& s : *parts.subscriptions->state()) out.push_back(s.url.toStdString());
        return out;
    }

    // The directory comes first because the paths below are built from it. Members are destroyed
    // in reverse, so the controllers and the storage are released before the variables are
    // restored and the directory goes. The variables cover Windows as well as systems that follow
    // the XDG paths.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    BackupParts parts;
    QStringList groupOrder;
    int softRefreshes = 0;
};

TEST_F(BackupOnStore, TheTextHoldsEveryPartInItsOrderAndLayout) {
    seed(Json::array({config("c1", kVless, "g1"), config("c2", kTrojan)}),
         Json::array({group("g1", "Берлин")}),
         Json::array({sub("a", "https://a.example/s"), sub("b", "https://b.example/s"),
                      sub("c", "https://c.example/s")}));
    // Entries for subscriptions are "sub_" plus the id. Here c and a come from this list, b is
    // missing from it and goes last, and "imported" and the unknown "sub_gone" add nothing.
    groupOrder = {QStringLiteral("sub_c"), QStringLiteral("imported"), QStringLiteral("sub_a"),
                  QStringLiteral("sub_gone")};
    const QString text = Backup::build(parts);
    const Json doc = Json::parse(text.toStdString());

    std::vector<std::string> keys;
    // Compared in document order, which requires a Json type that keeps its keys as inserted
    // instead of sorting them.
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "imported", "importedGroups", "subscriptions",
                                              "settings"}));
    EXPECT_EQ(doc["app"], "quindle");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["imported"][0], parts.imported->state()->configs[0].toJson());
    EXPECT_EQ(doc["imported"][1]["uri"], kTrojan);
    EXPECT_EQ(doc["importedGroups"][0]["name"], "Берлин");

    std::vector<std::string> subOrder;
    for (const Json& s : doc["subscriptions"]) subOrder.push_back(s["id"]);
    EXPECT_EQ(subOrder, (std::vector<std::string>{"c", "a", "b"}))
        << "the connect list's order, then the subscriptions it does not show";
    // Subscription b is third in the backup but second in the store, hence the two different
    // indexes.
    EXPECT_EQ(doc["subscriptions"][2], (*parts.subscriptions->state())[1].toJson())
        << "the object of the stored list";

    // The expected settings are the current ones less three keys. Each key is first checked to
    // exist, so renaming one fails here instead of making the absence check pass for nothing.
    Json settings = parts.settings->state()->toJson();
    for (const char* k : {"backendOrigin", "lastSelectedUri", "lastSelectedGroup"}) {
        EXPECT_TRUE(settings.contains(k)) << k;
        EXPECT_FALSE(doc["settings"].contains(k)) << k << " stays on this installation";
        settings.erase(k);
    }
    EXPECT_EQ(doc["settings"], settings);

    const std::string raw = text.toStdString();
    // rfind() with position 0 can match only at the start, so this pins the opening of the text,
    // including its two-space indent.
    EXPECT_EQ(raw.rfind("{\n  \"app\": \"quindle\",\n  \"version\": 1,\n  \"imported\": [\n    {\n", 0), 0u)
        << raw.substr(0, 120);
    EXPECT_NE(raw.find("\"name\": \"Берлин\""), std::string::npos) << "written unescaped";
}

TEST_F(BackupOnStore, EmptyStoresGiveEmptyArrays) {
    // Loaded without seeding, so the controllers start from no stored data. Empty lists must still
    // be written as arrays, not left out or written as null.
    load();
    const std::string raw = Backup::build(parts).toStdString();
    EXPECT_NE(raw.find("\n  \"imported\": [],\n  \"importedGroups\": [],\n  \"subscriptions\": [],\n"),
              std::string::npos)
        << raw;
}

// Restoring an installation's own backup must change nothing: links already stored are skipped,
// and the text built afterwards is the same to the last character.
TEST_F(BackupOnStore, RestoringTheBackupJustMadeAddsNothing) {
    seed(Json::array({config("c1", kVless, "g1"), config("c2", kTrojan)}), Json::array({group("g1", "G")}),
         Json::array({sub("a", "https://a.example/s")}));
    ASSERT_TRUE(test::await(parts.settings->setAccent(AppAccent::cyan)));
    // A restore sets this flag itself, so without this line the two texts compared at the end
    // would differ.
    ASSERT_TRUE(test::await(parts.settings->setOnboardingDone())) << "as a restore leaves it";
    const QString text = Backup::build(parts);

    const BackupRestore r = restore(text.toStdString());
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->configsAdded, 0);
    EXPECT_EQ(r.result->subscriptionsAdded, 0);
    // The refresh runs after a successful restore even if nothing was added.
    EXPECT_EQ(softRefreshes, 1);
    EXPECT_EQ(configUris(), (std::vector<std::string>{kVless, kTrojan}));
    EXPECT_EQ(groupIds(), (std::vector<std::string>{"g1"}));
    EXPECT_EQ(subUrls(), (std::vector<std::string>{"https://a.example/s"}));
    EXPECT_EQ(Backup::build(parts), text);
}

// The backup shares the group id g1 with the store but names it differently, and it carries no
// version key, so neither may stop the restore.
TEST_F(BackupOnStore, WhatARestoreAddsIsStoredAndComesFirst) {
    seed(Json::array({config("c1", kVless)}), Json::array({group("g1", "Mine")}),
         Json::array({sub("a", "https://a.example/s")}));
    const Json backup{{"app", "quindle"},
                      {"imported", Json::array({config("n1", kTrojan, "g2"), config("n2", kSocks, "g1")})},
                      {"importedGroups", Json::array({group("g1", "Theirs"), group("g2", "New")})},
                      {"subscriptions", Json::array({sub("b", "https://b.example/s")})},
                      {"settings", Json{{"accent", "rose"}, {"mtu", 1400}}}};
    const BackupRestore r = restore(backup.dump());
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->configsAdded, 2);
    EXPECT_EQ(r.result->subscriptionsAdded, 1);

    // Reads everything back from disk, so the checks below cover what was saved and not just what
    // is in memory.
    reload();
    EXPECT_EQ(configUris(), (std::vector<std::string>{kTrojan, kSocks, kVless})) << "backup order, then ours";
    EXPECT_EQ(groupIds(), (std::vector<std::string>{"g1", "g2"})) << "new groups after ours";
    EXPECT_EQ(parts.imported->state()->groups[0].name, QStringLiteral("Mine"))
        << "an existing id keeps its name";
    EXPECT_EQ(parts.imported->state()->configs[0].groupId, QStringLiteral("g2"));
    // Groups are matched by id alone: n2 belonged to "Theirs" in the backup and ends up in our
    // "Mine".
    EXPECT_EQ(parts.imported->state()->configs[1].groupId, QStringLiteral("g1"));
    EXPECT_EQ(subUrls(), (std::vector<std::string>{"https://b.example/s", "https://a.example/s"}));
    EXPECT_EQ(parts.settings->state()->accent, AppAccent::rose);
    EXPECT_EQ(parts.settings->state()->mtu, 1400);
}

// One restore into a store that holds c1 (kVless) in group g1 and subscription a.
struct RestoreCase {
    std::string name;
    std::string text;
    // The first number is configurations added, the second subscriptions added.
    std::optional<std::pair<int, int>> counts;  // none: not a backup
    std::vector<std::string> configs;           // links afterwards, in order
    std::vector<std::string> groups;            // group ids afterwards
    std::vector<std::string> subs;              // subscription links afterwards
};

std::string text(const Json& j) { return j.dump(); }

// Each row starts from the same small store, so unchanged lists mean that nothing was taken over.
// A null "imported" does not make an object a backup, while the app name alone does, with counts
// of 0 and 0. A clashing id does not block a new link: c1 with kTrojan is added and counted. In
// the row with doubles, the second trojan link lacks only its label, so it counts as the same
// connection and the result is 1 and 1. Backup groups are read only when "imported" is an array,
// even an empty one.
const std::vector<RestoreCase> kRestoreCases = {
    {"not JSON", "{\"app\": \"quindle\",", std::nullopt, {kVless}, {"g1"}, {"https://a.example/s"}},
    {"an array at the top",
     text(Json::array({Json{{"app", "quindle"}}})),
     std::nullopt,
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"an object with none of the keys",
     text(Json{{"version", 1}, {"imported", nullptr}}),
     std::nullopt,
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"the app name alone",
     "  " + text(Json{{"app", "quindle"}}) + "\n",
     std::pair{0, 0},
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"settings alone, without the app name",
     text(Json{{"settings", Json{{"accent", "amber"}}}}),
     std::pair{0, 0},
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"ids that clash with new links",
     text(Json{{"imported", Json::array({config("c1", kTrojan)})},
               {"subscriptions", Json::array({sub("a", "https://b.example/s")})}}),
     std::pair{1, 1},
     {kTrojan, kVless},
     {"g1"},
     {"https://b.example/s", "https://a.example/s"}},
    {"a link of a stored connection written another way, under a new id",
     text(Json{{"imported", Json::array({config("x9", kVlessAgain)})}}),
     std::pair{0, 0},
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"one connection twice and one link twice",
     text(Json{
         {"imported",
          Json::array({config("n1", kTrojan), config("n2", "trojan://secret@fr.example.com:443")})},
         {"subscriptions", Json::array({sub("b", "https://b.example/s"), sub("c", "https://b.example/s")})}}),
     std::pair{1, 1},
     {kTrojan, kVless},
     {"g1"},
     {"https://b.example/s", "https://a.example/s"}},
    {"empty links, elements that are not objects, and a group id this installation has",
     text(Json{{"imported", Json::array({config("n1", ""), 7, "x", Json::array()})},
               {"importedGroups", Json::array({1, group("g1", "renamed")})},
               {"subscriptions", Json::array({sub("b", ""), nullptr})}}),
     std::pair{0, 0},
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"groups without configurations are not restored",
     text(Json{{"app", "quindle"}, {"importedGroups", Json::array({group("g2", "New")})}}),
     std::pair{0, 0},
     {kVless},
     {"g1"},
     {"https://a.example/s"}},
    {"groups alone are restored with an empty list of configurations",
     text(Json{{"imported", Json::array()}, {"importedGroups", Json::array({group("g2", "New")})}}),
     std::pair{0, 0},
     {kVless},
     {"g1", "g2"},
     {"https://a.example/s"}},
};

TEST_F(BackupOnStore, RestoreCases) {
    for (const RestoreCase& c : kRestoreCases) {
        SCOPED_TRACE(c.name);
        // A directory for each row, put over the fixture's through the three variables, so no row
        // reads files left by another.
        test::TempDir own;
        test::ScopedEnv a{"APPDATA", (own / "roaming").string()};
        test::ScopedEnv x{"XDG_CONFIG_HOME", (own / "config").string()};
        test::ScopedEnv d{"XDG_DATA_HOME", (own / "xdg").string()};
        parts = BackupParts{};
        storage.reset();
        // The fixture lives through the whole loop, so the count has to start again for each row.
        softRefreshes = 0;
        seed(Json::array({config("c1", kVless, "g1")}), Json::array({group("g1", "G")}),
             Json::array({sub("a", "https://a.example/s")}));

        const BackupRestore r = restore(c.text);
        // Text that is not a backup is not reported as an error either; both fields stay empty.
        EXPECT_FALSE(r.error);
        if (c.counts) {
            ASSERT_TRUE(r.result);
            EXPECT_EQ(r.result->configsAdded, c.counts->first);
            EXPECT_EQ(r.result->subscriptionsAdded, c.counts->second);
            EXPECT_EQ(softRefreshes, 1);
        } else {
            EXPECT_FALSE(r.result);
            EXPECT_EQ(softRefreshes, 0) << "nothing changes";
        }
        EXPECT_EQ(configUris(), c.configs);
        EXPECT_EQ(groupIds(), c.groups);
        EXPECT_EQ(parts.imported->state()->groups[0].name, QStringLiteral("G")) << "ours keeps its name";
        EXPECT_EQ(subUrls(), c.subs);
        // Taken under new ids where they clashed; every id stays unique.
        std::set<QString> ids;
        for (const CustomConfig& cc : parts.imported->state()->configs) ids.insert(cc.id);
        // A set drops repeated ids, so equal sizes prove them unique. In the row with clashing
        // ids, two configurations must give two ids.
        EXPECT_EQ(ids.size(), parts.imported->state()->configs.size());
        std::set<QString> subIds;
        for (const Subscription& s : *parts.subscriptions->state()) subIds.insert(s.id);
        EXPECT_EQ(subIds.size(), parts.subscriptions->state()->size());
        // parts and storage outlive the loop body, so they are released here, before the row's
        // directory is removed.
        parts = BackupParts{};
        storage.reset();
    }
}

// The group "gone" is neither in the store nor in the backup. The configuration is still taken
// over, with its group cleared so that it does not point at nothing.
TEST_F(BackupOnStore, ARestoredConfigurationLosesAGroupNoOneHas) {
    seed(Json::array(), Json::array(), Json::array());
    ASSERT_TRUE(restore(text(Json{{"imported", Json::array({config("n1", kTrojan, "gone")})}})).result);
    ASSERT_EQ(parts.imported->state()->configs.size(), 1u);
    EXPECT_TRUE(parts.imported->state()->configs[0].groupId.isEmpty());
    EXPECT_EQ(parts.imported->state()->configs[0].id, QStringLiteral("n1")) << "a free id is kept";
    EXPECT_EQ(parts.imported->state()->configs[0].remark, QStringLiteral("r-n1"));
}

// A support link that is refused is dropped on its own; the subscription around it is still
// restored with its other fields.
TEST_F(BackupOnStore, RestoredSubscriptionsKeepTheirFieldsAndASafeSupportLink) {
    seed(Json::array(), Json::array(), Json::array());
    struct Row {
        std::string name;
        Json supportUrl;
        // None when the link must not survive the restore.
        std::optional<QString> kept;
    };
    const std::vector<Row> rows = {
        {"an https link", "https://help.example/chat", QStringLiteral("https://help.example/chat")},
        {"a telegram link", "tg://resolve?domain=helpdesk", QStringLiteral("tg://resolve?domain=helpdesk")},
        {"a script", "javascript:alert(1)", std::nullopt},
        {"plain http to a web host", "http://help.example/", std::nullopt},
        {"a local file", "file:///etc/passwd", std::nullopt},
    };
    Json items = Json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Each row gets an id and an address of its own, because two items with one address would
        // be merged into one.
        Json s = sub("s" + std::to_string(i), "https://s" + std::to_string(i) + ".example/");
        s["supportUrl"] = rows[i].supportUrl;
        s["usedBytes"] = 5;
        s["announce"] = "hello";
        items.push_back(s);
    }
    Json unnamed = sub("u", "https://u.example/");
    // Removes the key altogether, since a missing key and a stored false are read differently.
    unnamed.erase("userNamed");
    items.push_back(unnamed);

    const BackupRestore r = restore(text(Json{{"subscriptions", items}}));
    ASSERT_TRUE(r.result);
    // Five rows and the unnamed one: six in all.
    EXPECT_EQ(r.result->subscriptionsAdded, int(rows.size()) + 1);
    reload();
    const SubscriptionList& list = *parts.subscriptions->state();
    ASSERT_EQ(list.size(), rows.size() + 1);
    // The indexes match the rows because the store was empty and a restore keeps the backup's
    // order.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(list[i].supportUrl, rows[i].kept);
        EXPECT_EQ(list[i].usedBytes, 5);
        EXPECT_EQ(list[i].announce, QStringLiteral("hello"));
        EXPECT_EQ(list[i].configUris, QStringList{QString::fromLatin1(kTrojan)});
        EXPECT_FALSE(list[i].userNamed);
    }
    EXPECT_TRUE(list.back().userNamed) << "an item without the key was named by its user";
}

// Settings are applied last, so a value that cannot be read leaves the configurations and
// subscriptions already restored in place and ends the restore before the refresh.
TEST_F(BackupOnStore, SettingsThatDoNotReadEndTheRestoreAfterTheStores) {
    seed(Json::array(), Json::array(), Json::array());
    // The accent is valid and the mtu is text where a number belongs, which shows whether settings
    // are taken over one by one or as a whole.
    const Json backup{{"app", "quindle"},
                      {"imported", Json::array({config("n1", kTrojan)})},
                      {"subscriptions", Json::array({sub("b", "https://b.example/s")})},
                      {"settings", Json{{"accent", "rose"}, {"mtu", "large"}}}};
    const BackupRestore r = restore(backup.dump());
    EXPECT_FALSE(r.result);
    ASSERT_TRUE(r.error);
    // The message has to name the setting that could not be read.
    EXPECT_NE(r.error->indexOf(u"mtu"), -1) << r.error->toStdString();
    EXPECT_EQ(softRefreshes, 0);
    reload();
    EXPECT_EQ(configUris(), (std::vector<std::string>{kTrojan})) << "what came before the settings stays";
    EXPECT_EQ(subUrls(), (std::vector<std::string>{"https://b.example/s"}));
    // The valid "rose" was not applied either: one unreadable value leaves all the settings as
    // they were.
    EXPECT_EQ(parts.settings->state()->accent, AppAccent::violet);
}

}  // namespace
}  // namespace harlix
