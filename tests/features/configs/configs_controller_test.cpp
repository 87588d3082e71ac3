/*
 * Exercises the configs controller end to end: start-up from the cache, rebuilds against the
 * stores, ordering, downloads, publishing and the work done at open time, then a few pure helpers.
 * Small builders turn links and rows into the JSON documents that the stores and the cache read,
 * and `start()` writes those documents to a temporary data file before it opens the stores and the
 * controller over it. The controller reads its clocks, locale, fetch states and connection through
 * callbacks into the fixture, so a test steers it by changing fixture members. States published
 * from creation on are gathered in `seen`, and latency sweeps wait in `scripted`. A repeated
 * `start()` acts as a restart, because whatever it does not overwrite stays in the file.
 */
#include "features/configs/configs_controller.h"

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "features/configs/configs_cache.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/scripted_measuring.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/subscription_server.h"
#include "support/test_paths.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

// Shared by all links built here, so two links to the same host that differ only in their fragment
// have the same connection key. The tests on renamed rows depend on that.
const char* kUuid = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

// A VLESS link to host:443 named by its fragment.
QString link(const std::string& host, const std::string& name, const std::string& extra = "") {
    // `extra` goes before the `#` and so joins the query. The name is inserted as it is, so a
    // caller encodes spaces itself: `A2%20renamed` is shown as `A2 renamed`.
    return QString::fromStdString(std::string("vless://") + kUuid + "@" + host +
                                  ":443?security=tls&type=tcp" + extra + "#" + name);
}
// A subscription's information line (a placeholder host).
QString infoLine(const std::string& name) { return link("0.0.0.0", name); }

// Starting from an explicit array keeps an empty list as `[]`; a default-made value would be
// written as `null`.
Json texts(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(toStd(s));
    return out;
}

QString subsDocument(const std::vector<Json>& items) {
    Json doc = Json::object();
    doc["items"] = items;
    return toQ(doc.dump());
}
// The fields in `extra` are set last, so they can add to or replace the basic ones. Without links
// the item has an empty `configUris`, as a subscription that has not been downloaded yet.
Json subItem(const std::string& id, const std::string& name, const QStringList& links,
             Json extra = Json::object()) {
    Json item = Json::object();
    item["id"] = id;
    item["name"] = name;
    item["url"] = "https://p.example/" + id;
    item["configUris"] = texts(links);
    for (auto it = extra.begin(); it != extra.end(); ++it) item[it.key()] = it.value();
    return item;
}
QString importedDocument(const QStringList& links) {
    Json items = Json::array();
    // The elements of a braced list are evaluated left to right, so `++n` in the id has run before
    // the remark reads `n`: the first link gets `i1` and `Hand 1`. These remarks differ on purpose
    // from the link fragments, which lets a test tell a name taken from the store from one kept in
    // the cache.
    int n = 0;
    for (const QString& l : links)
        items.push_back(Json{
            {"id", "i" + std::to_string(++n)}, {"uri", toStd(l)}, {"remark", "Hand " + std::to_string(n)}});
    return toQ(Json{{"items", items}}.dump());
}

// Row and group objects as the cache keeps them.
Json row(const QString& uri, std::optional<int> ping) {
    // The name comes from the link's fragment, and a missing latency is written as an explicit
    // null. A row for `H1` with 15 thus reads back as `H1 15`.
    return Json{{"remark", toStd(ConfigEntry::remarkFromUri(uri))},
                {"uri", toStd(uri)},
                {"ping", ping ? Json(*ping) : Json(nullptr)}};
}
Json group(const std::string& id, const std::string& name, const std::optional<std::string>& subtitle,
           std::vector<Json> rows) {
    // Only the id, name, subtitle and rows vary. The other fields are present with neutral values,
    // since the cache is also compared as a whole document; a test that needs another kind
    // overwrites `kind` afterwards.
    return Json{{"id", id},
                {"name", name},
                {"subtitle", subtitle ? Json(*subtitle) : Json(nullptr)},
                {"usedFraction", nullptr},
                {"remainingLabel", nullptr},
                {"kind", "customSub"},
                {"endedReason", nullptr},
                {"announce", nullptr},
                {"endsSoon", false},
                {"configs", rows}};
}
QString cacheText(std::vector<Json> groups, std::vector<Json> imported) {
    return toQ(Json{{"groups", groups}, {"imported", imported}}.dump());
}
// Settings with the automatic work switched off, so that only what a test calls runs.
const QString kQuietSettings =
    QStringLiteral(R"({"autoUpdateSubs":false,"autoPing":false,"autoRemoveEndedSubs":false})");

// The rows of a state as "link ping pinging" lines, groups by id.
std::vector<std::string> rowsOf(const std::vector<PingedConfig>& rows) {
    // A latency of 90 gives `A1 90`, a row without one gives `A1 -`, and a row in a running sweep
    // gets ` pinging` added. Comparing such lines checks name, latency, mark and order in one
    // step.
    std::vector<std::string> out;
    for (const PingedConfig& r : rows)
        out.push_back(toStd(r.entry.remark) + " " + (r.ping ? std::to_string(*r.ping) : "-") +
                      (r.pinging ? " pinging" : ""));
    return out;
}
QStringList groupIds(const ConfigsState& s) {
    QStringList ids;
    for (const ConfigGroup& g : s.groups) ids.append(g.id);
    return ids;
}

// Stands in for the settings' language: tells its listeners of a change.
class LanguageSwitch final : public Notifier<int> {
public:
    LanguageSwitch() : Notifier<int>(0) {}
    // The number carries no language. Listeners only learn that something changed, and the
    // controller then asks its `strings` callback, which reads the fixture's `locale`.
    void set(int v) { publish(v); }
};

// The controller over the real data file in a temporary APPDATA, with its stores and settings; a
// restart opens everything anew over the same files.
class ConfigsList : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    void TearDown() override { stop(); }

    // Works before the first `start()` as well as after it, since the controller may be null. The
    // controller goes first and the storage last, the reverse of how `start()` makes them, because
    // the controller's parts hold shared pointers to the stores, which in turn work on the
    // storage.
    void stop() {
        // Nothing may stay suspended on a measurement once the controller goes.
        scripted.releaseAll();
        test::settle();
        if (controller) controller->dispose();
        controller.reset();
        settings.reset();
        imported.reset();
        subs.reset();
        storage.reset();
    }

    // Writes raw texts over the data file, then starts everything and lets the start-up end.
    std::shared_ptr<ConfigsController> start(const std::vector<std::pair<QString, QString>>& writes = {}) {
        // Ends the previous run first, so no two controllers work on the same file. Keys missing
        // from `writes` keep what the earlier run left: a call without arguments is a plain
        // restart, and a test that loops over cases must rewrite each key that an earlier case may
        // have changed.
        stop();
        storage = std::make_shared<AppStorage>();
        for (const auto& [key, text] : writes) EXPECT_TRUE(test::await(storage->write(key, text)));
        // The writing instance is dropped before the next is made. With a plain assignment the new
        // one would be constructed while the old one still had the file, and the stores should
        // read what was really written, not the writer's memory.
        storage.reset();
        storage = std::make_shared<AppStorage>();
        auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                                  [] { return std::optional<QString>("1"); });
        subs = SubscriptionsController::create(
            storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        imported = ImportedConfigsController::create(storage);
        // The settings get their own shared pointer to this run's storage instead of following the
        // `storage` member, which a later start replaces.
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        ConfigsControllerParts parts;
        parts.storage = storage;
        parts.subscriptions = subs;
        parts.imported = imported;
        parts.settings = settings;
        // This and the callbacks below read the fixture member at each call, so a change made in
        // the middle of a test takes effect without a restart. The fixture must outlive the
        // controller for that, which `stop()` in `TearDown` ensures.
        parts.strings = [this] { return Strings(locale); };
        parts.language = language;
        parts.fetchStates = [this] { return fetchStates; };
        parts.connection = [this] { return connection; };
        parts.clock.monotonic = [this] { return monotonic; };
        parts.clock.now = [this] { return wall; };
        // Copied, unlike the callbacks: a different delay has to be set before `start()`.
        parts.settleAfter = settleAfter;
        parts.measuring = scripted.measuring();
        // Batches and states of the previous run are forgotten here, so later counts concern only
        // the run that begins now.
        scripted.batches.clear();
        seen.clear();
        controller = ConfigsController::create(std::move(parts));
        // The first state is recorded by hand because the signal can be connected only once the
        // controller exists. Connecting before `started()` is awaited then catches the states
        // published during start-up, such as the one with the cached list.
        seen.push_back(*controller->state());
        // The controller is also the context object, so the connection ends together with it.
        QObject::connect(controller.get(), &NotifierBase::changed, controller.get(),
                         [this] { seen.push_back(*controller->state()); });
        // Waits for the start-up work but not for a sweep it launches: rows may still be marked as
        // pinging when this returns, as no batch is answered by itself.
        test::await(controller->started());
        return controller;
    }
    // A key that was never written reads as an empty string. That is not valid JSON, so
    // `storedJson` must be used only for documents that exist.
    QString stored(const char* key) {
        return test::await(storage->read(QString::fromLatin1(key))).value_or(QString());
    }
    // The stored document as compact JSON text, so that spacing does not count.
    QString storedJson(const char* key) { return toQ(Json::parse(toStd(stored(key))).dump()); }
    // Refreshes started since the last start, told by `refreshing` turning true.
    int refreshesSeen() const {
        // Counts changes from false to true, not states: refreshing values of true, true, false,
        // true give 2. A refresh publishes several states while it runs, and those must not count
        // again.
        int n = 0;
        bool was = false;
        for (const ConfigsState& s : seen) {
            if (s.refreshing && !was) ++n;
            was = s.refreshing;
        }
        return n;
    }
    // Waits in real time with the event loop running, so the controller's timers can fire. The
    // fake clocks do not move meanwhile. The duration is a coroutine parameter and therefore lives
    // in the coroutine's frame.
    void pause(std::chrono::milliseconds ms) {
        test::await([](std::chrono::milliseconds d) -> QCoro::Task<void> {
            auto p = QCoro::sleepFor(d);
            co_await std::move(p);
        }(ms));
    }

    // Must be declared before the three environment guards: they build their paths from it, and
    // members are destroyed in reverse order, so the guards go before the folder does.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    // Qt derives its folders from the XDG variables on Linux and from `APPDATA` on Windows.
    // Setting them all keeps the user's own data out of the tests on either platform.
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};

    // Keyed by the bare subscription id, such as `b`, while the group of that subscription has the
    // id `sub_b`.
    QHash<QString, QString> fetchStates;
    ConnectionView connection;
    QLocale locale{QLocale::English};
    std::shared_ptr<LanguageSwitch> language = std::make_shared<LanguageSwitch>();
    // Stands still until a test adds to it. The spacing of the open-time work is measured on this
    // clock.
    std::chrono::milliseconds monotonic{10'000'000};
    // The fixed wall time against which expiry texts and the age of downloads are worked out.
    QDateTime wall{QDate(2027, 3, 10), QTime(12, 0)};
    // Far longer than any pause in these tests, so when `subsSettled` is seen true, it was the
    // open-time work that set it and not this delay.
    std::chrono::milliseconds settleAfter{20'000};
    std::vector<ConfigsState> seen;
    // Sweeps wait for the test; none is answered unless a test says so.
    test::ScriptedMeasuring scripted;

    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SubscriptionsController> subs;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ConfigsController> controller;
};

// The stores' own keys, turned into `QString` for writing; `stored()` takes the raw character form
// instead.
const QString kSubs = QString::fromLatin1(SubscriptionsController::kStorageKey);
const QString kImported = QString::fromLatin1(ImportedConfigsController::kStorageKey);
const QString kSettings = QString::fromLatin1(SettingsController::kStorageKey);
const QString kCache = QString::fromLatin1(kConnectConfigsKey);
const QString kOrder = QString::fromLatin1(kGroupOrderKey);

// The cached name `H1` and the store's name `Hand 1` differ, which tells the two phases apart:
// first the cache as it is, then the same row renamed but still at 15. The store lists A1 before
// A2, yet the rebuilt group shows A2 first because 40 is less than 90. The information line is
// left out of `2 configs`, has no latency and is not measured.
TEST_F(ConfigsList, StartShowsTheCachedListAtOnceThenRebuildsItWithLatenciesKept) {
    const QString a1 = link("198.51.100.1", "A1"), a2 = link("198.51.100.2", "A2"),
                  info = infoLine("Traffic");
    const QString h1 = link("203.0.113.9", "H1");
    start({{kSettings, kQuietSettings},
           {kSubs, subsDocument({subItem("a", "Panel", {a1, a2, info})})},
           {kImported, importedDocument({h1})},
           {kCache, cacheText({group("sub_a", "Panel", "2 configs",
                                     {row(a2, 40), row(a1, 90), row(info, std::nullopt)})},
                              {row(h1, 15)})}});

    // The first state with cacheLoaded holds the cached rows and latencies, before any rebuild.
    const auto first =
        std::find_if(seen.begin(), seen.end(), [](const ConfigsState& s) { return s.cacheLoaded; });
    ASSERT_NE(first, seen.end());
    ASSERT_EQ(first->groups.size(), 1u);
    EXPECT_EQ(rowsOf(first->groups[0].configs), (std::vector<std::string>{"A2 40", "A1 90", "Traffic -"}));
    EXPECT_EQ(rowsOf(first->importedConfigs), (std::vector<std::string>{"H1 15"}));

    // The rebuild takes the stores' rows and names and keeps every latency; nothing new to measure.
    const ConfigsState& s = *controller->state();
    EXPECT_TRUE(s.cacheLoaded);
    EXPECT_EQ(rowsOf(s.groups[0].configs), (std::vector<std::string>{"A2 40", "A1 90", "Traffic -"}));
    EXPECT_EQ(rowsOf(s.importedConfigs), (std::vector<std::string>{"Hand 1 15"}));
    EXPECT_TRUE(scripted.batches.empty());

    // Compared as a whole document, so a lost field or a changed order fails too. Only the
    // hand-added row differs from the seeded cache, having taken the store's name.
    const QString expected =
        cacheText({group("sub_a", "Panel", "2 configs", {row(a2, 40), row(a1, 90), row(info, std::nullopt)})},
                  {Json{{"remark", "Hand 1"}, {"uri", toStd(h1)}, {"ping", 15}}});
    EXPECT_EQ(storedJson(kConnectConfigsKey), expected);

    // A second start over the files it wrote shows and writes the same.
    start();
    EXPECT_EQ(storedJson(kConnectConfigsKey), expected);
}

TEST_F(ConfigsList, AnUnreadableCacheStartsEmptyAndAnOlderOneIsMigrated) {
    const QString a1 = link("198.51.100.1", "A1"), a2 = link("198.51.100.2", "A2"),
                  a3 = link("198.51.100.3", "A3");
    // An older layout kept hand-added links as a group of kind `imported`. The builder writes
    // `customSub`, so the kind is replaced on the next line.
    Json oldGroup = group("imp", "Mine", std::nullopt, {row(a1, 10), row(a2, std::nullopt), row(a3, 30)});
    oldGroup["kind"] = "imported";
    struct Case {
        const char* name;
        QString cache;
        std::vector<std::string> groups;  // ids
        std::vector<std::string> imported;
    };
    // One latency of the wrong type makes the whole cache count as unreadable, not just its row.
    // Imported groups move only into an empty imported list; when that list already has `A1 5`,
    // the group `imp` stays a group and nothing is merged.
    const std::vector<Case> cases = {
        {"ping as a string",
         toQ(R"({"groups":[],"imported":[{"remark":"x","uri":"vless://u@198.51.100.4:1#x","ping":"5"}]})"),
         {},
         {}},
        {"not JSON", QStringLiteral("{groups"), {}, {}},
        {"imported groups move to the imported list",
         cacheText({oldGroup}, {}),
         {},
         {"A1 10", "A2 -", "A3 30"}},
        {"kept when the imported list has rows", cacheText({oldGroup}, {row(a1, 5)}), {"imp"}, {"A1 5"}},
    };
    // `seen` starts afresh with each start, so the first state with `cacheLoaded` belongs to this
    // case and not to the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty stores, so the start-up rebuild would leave nothing: look at the cache's state.
        start({{kSettings, kQuietSettings}, {kSubs, subsDocument({})}, {kCache, c.cache}});
        const auto first =
            std::find_if(seen.begin(), seen.end(), [](const ConfigsState& s) { return s.cacheLoaded; });
        ASSERT_NE(first, seen.end());
        std::vector<std::string> ids;
        for (const ConfigGroup& g : first->groups) ids.push_back(toStd(g.id));
        EXPECT_EQ(ids, c.groups);
        EXPECT_EQ(rowsOf(first->importedConfigs), c.imported);
    }
}

// Two rules are checked together. A latency is looked up within its own group, first by the exact
// link and then by the connection key. And a row is measured automatically only if it is new, can
// be measured, and stands in a group that was listed before and is not being fetched, or in the
// imported list.
TEST_F(ConfigsList, RebuildsCarryLatenciesByLinkThenConnectionKeyAndMeasureOnlyNewRowsOfKnownGroups) {
    const QString a1 = link("198.51.100.1", "A1"), a2 = link("198.51.100.2", "A2"),
                  info = infoLine("Traffic");
    // The same link stands in both groups with different latencies, 70 in A and 200 in B, so a
    // lookup across all groups would mix them up.
    const QString shared = link("198.51.100.7", "Both");
    // Same host as `a2` under another name: the exact link is not found, but the connection key
    // is, and the row keeps 40.
    const QString renamed = link("198.51.100.2", "A2%20renamed");
    const QString fresh = link("198.51.100.3", "New");
    const QString b1 = link("198.51.100.9", "B1");
    const QString c1 = link("198.51.100.11", "C1");
    const QString h1 = link("203.0.113.9", "H1"), h2 = link("203.0.113.10", "H2");
    start(
        {{kSettings, kQuietSettings},
         {kSubs, subsDocument({subItem("a", "A", {a1, a2, shared, info}), subItem("b", "B", {b1, shared})})},
         {kImported, importedDocument({h1})},
         {kCache, cacheText({group("sub_a", "A", "3 configs",
                                   {row(a1, 90), row(a2, 40), row(shared, 70), row(info, std::nullopt)}),
                             group("sub_b", "B", "2 configs", {row(b1, 20), row(shared, 200)})},
                            {row(h1, 15)})}});

    // Across a restart: A's links come back in another order, one renamed, one new and a new
    // information line; B is fetching; C is a subscription not listed before; a new hand-added row.
    fetchStates = {{QStringLiteral("b"), QStringLiteral("fetching")}};
    // Settings and cache are not rewritten, so this run compares the new store contents with the
    // cache that the first run saved.
    start({{kSubs, subsDocument({subItem("a", "A", {fresh, renamed, shared, a1, infoLine("Expires")}),
                                 subItem("b", "B", {b1, shared, link("198.51.100.12", "B2")}),
                                 subItem("c", "C", {c1})})},
           {kImported, importedDocument({h1, h2})}});
    const ConfigsState& s = *controller->state();
    ASSERT_EQ(groupIds(s), (QStringList{"sub_a", "sub_b", "sub_c"}));
    // Measured rows sort to 40, 70, 90, and the unmeasured ones follow in store order. `New` is
    // being measured because A was already known; the information line `Expires` is new too but
    // gets no sweep.
    EXPECT_EQ(rowsOf(s.groups[0].configs),
              (std::vector<std::string>{"A2 renamed 40", "Both 70", "A1 90", "New - pinging", "Expires -"}));
    // B2 is new in a known group, but B is being fetched, so the row waits. C1 below waits because
    // its whole group is new.
    EXPECT_EQ(rowsOf(s.groups[1].configs), (std::vector<std::string>{"B1 20", "Both 200", "B2 -"}));
    EXPECT_EQ(rowsOf(s.groups[2].configs), (std::vector<std::string>{"C1 -"}));
    EXPECT_EQ(rowsOf(s.importedConfigs), (std::vector<std::string>{"Hand 1 15", "Hand 2 - pinging"}));
    ASSERT_EQ(scripted.batches.size(), 1u);
    // A single sweep covers both lists, with the rows of the groups ahead of the imported ones.
    EXPECT_EQ(scripted.batches[0]->links, (QStringList{fresh, h2}));

    // A quiet rebuild (a language change, a prune) measures nothing and marks nothing new; the row
    // still being measured keeps its mark.
    const QString h3 = link("203.0.113.11", "H3");
    ASSERT_TRUE(test::await(imported->importDetailed(h3)));
    test::await(controller->_softRefreshQuiet());
    EXPECT_EQ(scripted.batches.size(), 1u);
    // Returns a copy, so the result does not depend on the controller keeping that state.
    // `ADD_FAILURE` is used because a fatal assertion returns without a value, which a lambda with
    // a result does not allow.
    const auto rowFor = [this](const QString& uri) {
        for (const PingedConfig& r : controller->state()->importedConfigs)
            if (r.entry.uri == uri) return r;
        ADD_FAILURE() << "no row for " << toStd(uri);
        return PingedConfig{};
    };
    EXPECT_EQ(controller->state()->importedConfigs.size(), 3u);
    EXPECT_TRUE(rowFor(h2).pinging);
    EXPECT_FALSE(rowFor(h3).pinging);
    // Once listed, even unmeasured, a row is no longer new: the next plain rebuild leaves it to a
    // refresh too.
    test::await(controller->softRefresh());
    // Still one batch: `h3` was listed by the quiet rebuild, so the plain rebuild no longer finds
    // it new.
    EXPECT_EQ(scripted.batches.size(), 1u);
}

TEST_F(ConfigsList, GroupsFollowTheSavedOrderAndReorderSavesIt) {
    // All subscriptions share one host, as only the ids and their order matter here.
    const auto subsOf = [](const std::vector<std::string>& ids) {
        std::vector<Json> items;
        for (const std::string& id : ids) items.push_back(subItem(id, id, {link("198.51.100.1", id)}));
        return subsDocument(items);
    };
    struct Case {
        const char* name;
        QString order;  // the saved document, empty for none
        std::vector<std::string> store;
        QStringList shown;
    };
    // Groups named in the saved order come first, and the others follow as the store has them. The
    // number 5 is not read as the id `5`, so `sub_5` keeps its place behind `sub_A`. A document
    // that is an array instead of an object counts as no order at all.
    const std::vector<Case> cases = {
        {"no saved order", {}, {"A", "B", "C"}, {"sub_A", "sub_B", "sub_C"}},
        {"saved order first, the rest in store order",
         R"({"order":["sub_B","sub_A"]})",
         {"A", "B", "C", "D"},
         {"sub_B", "sub_A", "sub_C", "sub_D"}},
        {"a number names no group", R"({"order":[5,"sub_C"]})", {"A", "5", "C"}, {"sub_C", "sub_A", "sub_5"}},
        {"not an object", R"(["sub_C"])", {"A", "C"}, {"sub_A", "sub_C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QString, QString>> writes{{kSettings, kQuietSettings},
                                                        {kSubs, subsOf(c.store)}};
        // The data file survives from case to case, so a case without an order has to write an
        // empty object; otherwise the order of an earlier case would still apply.
        writes.push_back({kOrder, c.order.isEmpty() ? QStringLiteral("{}") : c.order});
        start(writes);
        EXPECT_EQ(groupIds(*controller->state()), c.shown);
    }

    start({{kSettings, kQuietSettings}, {kSubs, subsOf({"A", "B", "C"})}, {kOrder, QStringLiteral("{}")}});
    // The request may be partial and may name unknown groups. From `sub_C, sub_X` the unknown one
    // is dropped, C moves to the front, and A and B keep their order behind it. The complete list
    // is what gets saved.
    EXPECT_TRUE(
        test::await(controller->reorderGroupsByIds({QStringLiteral("sub_C"), QStringLiteral("sub_X")})));
    EXPECT_EQ(groupIds(*controller->state()), (QStringList{"sub_C", "sub_A", "sub_B"}));
    EXPECT_EQ(storedJson(kGroupOrderKey), QStringLiteral(R"({"order":["sub_C","sub_A","sub_B"]})"));
    Json cache = Json::parse(toStd(stored(kConnectConfigsKey)));
    // The cache is rewritten in the new order too, so the next start shows it from the first state
    // on.
    EXPECT_EQ(cache["groups"][0]["id"], "sub_C");
    start();
    EXPECT_EQ(groupIds(*controller->state()), (QStringList{"sub_C", "sub_A", "sub_B"}));
}

// Imported rows keep the order of their store and are not sorted by latency: the unmeasured `Hand
// 3` can stand first.
TEST_F(ConfigsList, ImportedRowsFollowTheStoresOrderWithTheirLatencies) {
    const QString h1 = link("203.0.113.1", "H1"), h2 = link("203.0.113.2", "H2"),
                  h3 = link("203.0.113.3", "H3");
    start({{kSettings, kQuietSettings},
           {kImported, importedDocument({h1, h2, h3})},
           {kCache, cacheText({}, {row(h1, 11), row(h2, 22), row(h3, std::nullopt)})}});
    // Moves the row at index 2 to index 0, so H1, H2, H3 becomes H3, H1, H2.
    ASSERT_TRUE(test::await(imported->reorderInGroup(QString(), 2, 0)));
    // The store's listener reorders the rows at once; applyLocalOrder writes them.
    EXPECT_EQ(rowsOf(controller->state()->importedConfigs),
              (std::vector<std::string>{"Hand 3 -", "Hand 1 11", "Hand 2 22"}));
    EXPECT_TRUE(test::await(controller->applyLocalOrder()));
    Json cache = Json::parse(toStd(stored(kConnectConfigsKey)));
    EXPECT_EQ(cache["imported"][0]["uri"], toStd(h3));
    // Index 1 now holds H1 with its own 11, which shows that latencies travel with the link and
    // not with the position.
    EXPECT_EQ(cache["imported"][1]["ping"], 11);
}

TEST_F(ConfigsList, GatherDownloadsOnlySubscriptionsOlderThanTheSkipTime) {
    test::SubscriptionServer panel;
    ASSERT_TRUE(panel.ok()) << panel.error();
    // Ages are counted from the controller's fake wall clock, so the limit can be hit to the
    // millisecond.
    const qint64 wallMs = wall.toMSecsSinceEpoch();
    const auto at = [&panel](const std::string& id, const std::string& path, qint64 updatedMs) {
        // The item starts without links, and its address is replaced by one on the local server.
        // The part after `?` only tells the two subscriptions apart in the request log.
        Json item = subItem(id, id, {}, Json{{"updatedAt", updatedMs}});
        item["url"] = panel.url(path);
        return item;
    };
    start({{kSettings, kQuietSettings},
           {kSubs, subsDocument({at("fresh", "/no-usage?fresh", wallMs - 59 * 60 * 1000),
                                 at("due", "/no-usage?due", wallMs - 60 * 60 * 1000)})}});
    struct Case {
        const char* name;
        bool cancelled;
        std::optional<std::chrono::seconds> skip;
        std::vector<std::string> requests;
    };
    // With a skip time of 3600 s, an age of 59 minutes is skipped and one of exactly 60 minutes is
    // downloaded, so the limit itself counts as due. Without a skip time the age does not matter.
    const std::vector<Case> cases = {
        {"59 minutes is fresh, 60 is due", false, 3600s, {"GET /no-usage?due"}},
        {"a cancelled token downloads nothing", true, {}, {}},
        {"no skip time downloads both", false, {}, {"GET /no-usage?due", "GET /no-usage?fresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's log grows over all cases, so only the requests after this point belong to
        // the current one.
        const size_t before = panel.requests().size();
        HttpCancel token;
        if (c.cancelled) token.cancel();
        const GatheredLists lists = test::await(controller->_gather(token, true, c.skip));
        const std::vector<std::string> all = panel.requests();
        std::vector<std::string> made(all.begin() + qsizetype(before), all.end());
        // Sorted because the order in which the downloads reach the server is not part of the
        // expectation.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.requests);
        // Both groups are returned even if one is skipped or the token is cancelled: gathering
        // builds them from the store, whether or not anything was downloaded.
        EXPECT_EQ(lists.groups.size(), 2u);
    }
    // The downloads went into the store, and the gathered groups hold their rows.
    const GatheredLists lists = test::await(controller->_gather(std::nullopt, false));
    for (const ConfigGroup& g : lists.groups) EXPECT_EQ(g.configs.size(), 4u) << toStd(g.id);
}

TEST_F(ConfigsList, SubscriptionGroupsFromAPanelTellQuotaExpiryAndCount) {
    test::SubscriptionServer panel;
    ASSERT_TRUE(panel.ok()) << panel.error();
    start({{kSettings, kQuietSettings}});
    // The store makes the ids when a subscription is added, so each one is noted under its path
    // and the group is later found by id, whatever the order.
    std::map<std::string, QString> idOf;  // path -> group id
    for (const char* path : {"/full", "/no-usage", "/empty"}) {
        const auto added = test::await(subs->add(QString(), QString::fromStdString(panel.url(path))));
        ASSERT_TRUE(added.ok()) << path;
        idOf[path] = QStringLiteral("sub_") + added.value->id;
        // An add takes no announcement; a refresh does.
        test::await(subs->refresh(added.value->id));
    }
    test::await(controller->softRefresh());
    const ConfigsState& s = *controller->state();
    ASSERT_EQ(s.groups.size(), 3u);
    const auto groupAt = [&s, &idOf](const char* path) -> const ConfigGroup& {
        for (const ConfigGroup& g : s.groups)
            if (g.id == idOf[path]) return g;
        ADD_FAILURE() << "no group for " << path;
        // The fallback is valid because the size was asserted above. It lets the remaining checks
        // run after the failure has been reported.
        return s.groups[0];
    };
    for (const ConfigGroup& g : s.groups) {
        SCOPED_TRACE(toStd(g.name));
        EXPECT_EQ(g.kind, GroupKind::customSub);
        EXPECT_FALSE(g.name.isEmpty());
    }
    // Three servers and an information line, no quota, no expiry.
    const ConfigGroup& plain = groupAt("/no-usage");
    // The count leaves out the information line, while the row list keeps it: three servers and
    // one line give `3 configs` and 4 rows.
    EXPECT_EQ(plain.subtitle, QStringLiteral("3 configs"));
    EXPECT_EQ(plain.usedFraction, std::nullopt);
    EXPECT_EQ(plain.remainingLabel, std::nullopt);
    EXPECT_EQ(plain.configs.size(), 4u);
    // A quota: a used share and the remainder as a size, and the panel's announcement.
    const ConfigGroup& full = groupAt("/full");
    EXPECT_TRUE(full.usedFraction.has_value());
    EXPECT_TRUE(full.remainingLabel.has_value());
    // An announcement is kept only up to 600 characters; the server sends a longer one, and its
    // beginning is the expected text.
    EXPECT_EQ(full.announce, QString::fromStdString(test::SubscriptionServer::announce700().substr(0, 600)));
    // No rows, and the note of an empty answer.
    const ConfigGroup& empty = groupAt("/empty");
    EXPECT_TRUE(empty.configs.empty());
    EXPECT_EQ(empty.announce, QStringLiteral("Maintenance tonight"));
    // `mid(4)` cuts off `sub_`, since fetch states are keyed by the bare id while the lookup takes
    // the group id.
    EXPECT_EQ(emptySubNoteKey(subFetchStateOf({{empty.id.mid(4), QStringLiteral("empty")}}, empty.id)),
              QStringLiteral("subNoServers"));
    EXPECT_EQ(Json::parse(toStd(stored(kConnectConfigsKey)))["groups"].size(), 3u);
}

TEST_F(ConfigsList, CustomGroupTextsByQuotaAndExpiry) {
    start({{kSettings, kQuietSettings}});
    const QDateTime now = wall;
    const QStringList links{link("198.51.100.1", "S1"), link("198.51.100.2", "S2"), infoLine("Info")};
    struct Case {
        // An unset value differs from 0, and a negative `expireIn` lies in the past. An unset
        // expected text means the group must have none.
        const char* name;
        std::optional<qint64> used, total, expireIn;  // expireIn: seconds from now
        std::optional<QString> subtitle;
        std::optional<double> usedFraction;
        std::optional<QString> remaining;
        bool endsSoon;
        std::optional<QString> ended;
    };
    const qint64 h = 3600, d = 24 * h;
    // The used share is used over total, at most 1: 512 of 1024 gives 0.5, and 4096 of 1024 gives
    // 1.0 with `0 B` left and the reason `quota`. Days are rounded down, so 3 days 23 hours reads
    // as 3 days and still ends soon, while 4 days 1 hour does not. An expired subscription shows a
    // full bar even without a quota and falls back to the count, with `endsSoon` off.
    const std::vector<Case> cases = {
        {"no quota, no expiry: the count", {}, {}, {}, QStringLiteral("2 configs"), {}, {}, false, {}},
        {"a total of 0 is no quota", 5, 0, {}, QStringLiteral("2 configs"), {}, {}, false, {}},
        {"quota half used", 512, 1024, {}, {}, 0.5, QStringLiteral("512 B"), false, {}},
        {"used above total", 4096, 1024, {}, {}, 1.0, QStringLiteral("0 B"), false, QStringLiteral("quota")},
        {"23 hours left", {}, {}, 23 * h, QStringLiteral("Ends today"), {}, {}, true, {}},
        {"3 days 23 hours left", {}, {}, 3 * d + 23 * h, QStringLiteral("3 days left"), {}, {}, true, {}},
        {"4 days 1 hour left", {}, {}, 4 * d + h, QStringLiteral("4 days left"), {}, {}, false, {}},
        {"expired: the count again",
         {},
         {},
         -h,
         QStringLiteral("2 configs"),
         1.0,
         {},
         false,
         QStringLiteral("expired")},
        {"quota with days left",
         0,
         2048,
         10 * d,
         QStringLiteral("10 days left"),
         0.0,
         QStringLiteral("2.0 KB"),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subscription sub;
        sub.id = QStringLiteral("x");
        // Two servers and one information line: the count in the subtitle says 2, while the group
        // holds 3 rows.
        sub.configUris = links;
        sub.usedBytes = c.used;
        sub.totalBytes = c.total;
        // Expiry is in whole seconds since the epoch, unlike `updatedAt` and `endedAt`, which are
        // in milliseconds.
        if (c.expireIn) sub.expireEpoch = now.toSecsSinceEpoch() + *c.expireIn;
        const ConfigGroup g = controller->_customSubGroup(sub, sub.entries());
        EXPECT_EQ(g.id, QStringLiteral("sub_x"));
        // The subscription has no name, so the group takes the default text of the current
        // language.
        EXPECT_EQ(g.name, QStringLiteral("Subscription"));
        EXPECT_EQ(g.subtitle, c.subtitle);
        EXPECT_EQ(g.usedFraction, c.usedFraction);
        EXPECT_EQ(g.remainingLabel, c.remaining);
        EXPECT_EQ(g.endsSoon, c.endsSoon);
        EXPECT_EQ(g.endedReason, c.ended);
        EXPECT_EQ(g.configs.size(), 3u);
    }
}

TEST_F(ConfigsList, CoalescedChangesPublishOnceAfterTheIntervalAndADirectChangeAtOnce) {
    const QString a1 = link("198.51.100.1", "A1"), a2 = link("198.51.100.2", "A2");
    start({{kSettings, kQuietSettings}, {kSubs, subsDocument({subItem("a", "A", {a1, a2})})}});
    // Starts from `current()`, which already includes changes not yet published; a copy from
    // `state()` could put back a value that another pending change had replaced.
    const auto mark = [this](int rowIndex, int ms) {
        PingedConfig r = controller->current().groups[0].configs[size_t(rowIndex)];
        r.ping = ms;
        controller->_setConfig(0, rowIndex, r);
    };

    seen.clear();
    controller->_coalesce([&] { mark(0, 10); });
    pause(30ms);
    controller->_coalesce([&] { mark(1, 20); });
    // Nothing has been published after 30 ms, yet `current()` below already shows both changes.
    // Only the notice to listeners is held back, not the change itself.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rowsOf(controller->current().groups[0].configs), (std::vector<std::string>{"A1 10", "A2 20"}));
    pause(300ms);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(rowsOf(seen[0].groups[0].configs), (std::vector<std::string>{"A1 10", "A2 20"}));

    // A direct change between two coalesced ones publishes both at once and the timer stays quiet.
    seen.clear();
    controller->_coalesce([&] { mark(0, 11); });
    // Not wrapped in `_coalesce`, so it publishes at once and takes the pending 11 along. The
    // timer then has nothing left to publish, which the second pause confirms.
    mark(1, 21);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(rowsOf(seen[0].groups[0].configs), (std::vector<std::string>{"A1 11", "A2 21"}));
    pause(300ms);
    EXPECT_EQ(seen.size(), 1u);

    // A row index at the end, or a group that does not exist, changes nothing.
    seen.clear();
    // The group has two rows, so index 2 is the first one past the end; the next call names a
    // second group where there is just one.
    controller->_setConfig(0, 2, PingedConfig{});
    controller->_setConfig(1, 0, PingedConfig{});
    EXPECT_TRUE(seen.empty());

    // After disposal a pending state is never published.
    controller->_coalesce([&] { mark(0, 12); });
    // `TearDown` disposes of the same controller again, so `dispose()` has to bear a second call.
    controller->dispose();
    pause(300ms);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ConfigsList, OpenTimeWorkRunsAtMostEvery15sAndOnResumeAfter300s) {
    start();  // default settings: automatic updates on
    const auto refreshes = [this] { return refreshesSeen(); };
    EXPECT_EQ(refreshes(), 1);
    EXPECT_TRUE(controller->state()->subsSettled);

    struct Step {
        const char* name;
        std::chrono::milliseconds advance;
        std::optional<std::chrono::milliseconds> resumeAway;  // none: autoRefreshOnOpen
        int refreshes;
    };
    // The counts add up from the first refresh at time 0. At 14 s it is too early, and at 15 s the
    // second one runs. At 35 s the spacing is met but 299 s away is too short; that refusal does
    // not restart the spacing, as the next step runs at the same instant. The last step was away
    // long enough but comes 0 s after a refresh, so resuming obeys the 15 s spacing too.
    const std::vector<Step> steps = {
        {"14 s later", 14'000ms, {}, 1},
        {"15 s after the first", 1'000ms, {}, 2},
        {"resume after 299 s", 20'000ms, 299'000ms, 2},
        {"resume after 300 s", 0ms, 300'000ms, 3},
        {"resume again at once", 0ms, 600'000ms, 3},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        monotonic += st.advance;
        if (st.resumeAway) {
            test::await(controller->autoRefreshOnResume(*st.resumeAway));
        } else {
            test::await(controller->autoRefreshOnOpen());
        }
        EXPECT_EQ(refreshes(), st.refreshes);
    }
}

TEST_F(ConfigsList, WithoutAutomaticWorkTheOpenTimeRefreshRunsOnlyForAnEmptyList) {
    start({{kSettings, kQuietSettings}});
    EXPECT_EQ(refreshesSeen(), 1);  // the list is empty
    // The settings are still those of the first start. With one subscription listed and the
    // automatic work off, there is no reason left to refresh.
    start({{kSubs, subsDocument({subItem("a", "A", {link("198.51.100.1", "A1")})})}});
    EXPECT_EQ(refreshesSeen(), 0);
    // Settling comes at the end of the open-time work, not only from the timer.
    EXPECT_TRUE(controller->state()->subsSettled);
}

TEST_F(ConfigsList, OpenTimePruneKeepsEndedSubscriptionsTheUserStillPointsAt) {
    const QString e1 = link("198.51.100.1", "E1"), r1 = link("198.51.100.2", "R1");
    // Taken from the system clock, not from the fixed `wall`.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Expired, ended 40 days before a download an hour ago: the store may drop it.
    Json ended{{"expireEpoch", nowMs / 1000 - 50 * 86400},
               {"endedAt", nowMs - 40LL * 86400 * 1000},
               {"updatedAt", nowMs - 3600 * 1000}};
    struct Case {
        const char* name;
        std::string lastUri, lastGroup;
        std::optional<QString> active;
        QStringList groups;
    };
    // Each later case adds one reason to keep the ended subscription: the last selected group, a
    // saved automatic choice written as `auto:` plus the group id, the saved link, or the link in
    // use. In the last case the saved selection points at the other group, so only the connection
    // protects it.
    const std::vector<Case> cases = {
        {"nothing keeps it", toStd(r1), "sub_r", {}, {"sub_r"}},
        {"its group is the last selected", "", "sub_e", {}, {"sub_e", "sub_r"}},
        {"its automatic choice is saved", "auto:sub_e", "", {}, {"sub_e", "sub_r"}},
        {"it holds the saved link", toStd(e1), "sub_r", {}, {"sub_e", "sub_r"}},
        {"it holds the connected link", toStd(r1), "sub_r", e1, {"sub_e", "sub_r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the start, because the pruning runs as part of the start-up.
        connection = ConnectionView{c.active.has_value(), c.active};
        const Json settingsDoc{{"autoUpdateSubs", false},
                               {"autoPing", false},
                               {"autoRemoveEndedSubs", true},
                               {"lastSelectedUri", c.lastUri},
                               {"lastSelectedGroup", c.lastGroup}};
        // The subscriptions are written anew each time, since the first case removes the ended one
        // from the file.
        start({{kSettings, toQ(settingsDoc.dump())},
               {kSubs, subsDocument({subItem("e", "Ended", {e1}, ended), subItem("r", "Running", {r1})})}});
        EXPECT_EQ(groupIds(*controller->state()), c.groups);
        // Checks the store as well: a pruned subscription is removed there and not merely hidden
        // from the list.
        EXPECT_EQ(qsizetype(subs->state()->size()), c.groups.size());
        EXPECT_TRUE(controller->state()->subsSettled);
    }
}

TEST_F(ConfigsList, ALanguageChangeRebuildsTheGroupTextsQuietly) {
    start({{kSettings, kQuietSettings},
           {kSubs, subsDocument({subItem("a", "", {link("198.51.100.1", "A1")})})}});
    EXPECT_EQ(controller->state()->groups.at(0).name, QStringLiteral("Subscription"));
    EXPECT_EQ(controller->state()->groups.at(0).subtitle, QStringLiteral("1 configs"));
    // The locale has to change before the signal, because the rebuild reads it through the
    // `strings` callback and would otherwise produce the English texts again.
    locale = QLocale(QLocale::German);
    language->set(1);
    // The rebuild runs as a coroutine on the event loop, so it needs time to finish after the
    // signal.
    pause(50ms);
    EXPECT_EQ(controller->state()->groups.at(0).name, Strings(locale).t(u"subscriptionDefault"));
    // Without this check the one above could also pass if the lookup gave the English word for
    // German.
    EXPECT_NE(controller->state()->groups.at(0).name, QStringLiteral("Subscription"));
    EXPECT_TRUE(scripted.batches.empty());
}

TEST_F(ConfigsList, TheProviderHandsOutOneControllerOverTheContainersStores) {
    const QString a1 = link("198.51.100.1", "A1");
    {
        // The seeding storage lives only inside this block, so it is gone before the container's
        // storage opens the same file.
        auto seed = std::make_shared<AppStorage>();
        EXPECT_TRUE(test::await(seed->write(kSettings, kQuietSettings)));
        EXPECT_TRUE(test::await(seed->write(kSubs, subsDocument({subItem("a", "A", {a1})}))));
        EXPECT_TRUE(test::await(
            seed->write(kCache, cacheText({group("sub_a", "A", "1 configs", {row(a1, 33)})}, {}))));
    }
    ProviderContainer container;
    auto shared = std::make_shared<AppStorage>();
    // The override is in place before the first `get`, which builds the controller and everything
    // it depends on.
    container.override(appStorageProvider, [shared](ProviderRef&) { return shared; });
    auto c = container.get(configsControllerProvider);
    EXPECT_EQ(c, container.get(configsControllerProvider));
    test::await(c->started());
    EXPECT_EQ(rowsOf(c->state()->groups.at(0).configs), (std::vector<std::string>{"A1 33"}));
    EXPECT_TRUE(c->state()->cacheLoaded);
    // No connection controller is plugged in yet: disconnected, no link.
    const ConnectionView view = (*container.get(connectionSourceProvider))();
    EXPECT_FALSE(view.connected);
    EXPECT_EQ(view.activeUri, std::nullopt);
    // This controller was not made by `start()`, so the fixture's `stop()` does not know it and
    // the test has to end it itself.
    c->dispose();
}

TEST(ConfigsOrder, RowsSortByLatencyWithDnsLastAndUnmeasuredInPlace) {
    const auto r = [](const char* name, std::optional<int> ping, bool dns = false) {
        const QString uri =
            dns ? QStringLiteral("dns://1.1.1.1#") + QString::fromLatin1(name) : link("198.51.100.1", name);
        return PingedConfig{ConfigEntry{QString::fromLatin1(name), uri}, ping, false};
    };
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        std::vector<std::string> sorted;
    };
    // DNS comes after the other measured rows even with the lowest latency: 10 stands behind 80
    // and 120. Rows with equal latency keep their order, so x stays before y, and an unmeasured
    // DNS row is treated like any other unmeasured one.
    const std::vector<Case> cases = {
        {"measured first, DNS after measured, unmeasured keep order",
         {r("a", 120), r("n1", {}), r("b", 80), r("n2", {}), r("dns", 10, true)},
         {"b 80", "a 120", "dns 10", "n1 -", "n2 -"}},
        {"equal latencies keep their order", {r("x", 50), r("y", 50), r("z", 40)}, {"z 40", "x 50", "y 50"}},
        {"unmeasured DNS stays among the unmeasured", {r("d", {}, true), r("a", 5)}, {"a 5", "d -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(sortedForList(c.rows)), c.sorted);
    }
}

TEST(ConfigsOrder, RowLookupByLinkThenConnectionKey) {
    const QString a = link("198.51.100.1", "A"), b = link("198.51.100.2", "B");
    const std::vector<PingedConfig> rows{{{QStringLiteral("A"), a}, 1, false},
                                         {{QStringLiteral("B"), b}, 2, false}};
    EXPECT_EQ(ConfigsController::_indexOfConfig(rows, b), 1);
    // No row has this exact link, but its connection key is that of B, so the index is 1. The next
    // link matches in neither way and gives -1.
    EXPECT_EQ(ConfigsController::_indexOfConfig(rows, link("198.51.100.2", "B%20renamed")), 1);
    EXPECT_EQ(ConfigsController::_indexOfConfig(rows, link("198.51.100.3", "C")), -1);

    // A row without latency does not wipe the latency its connection key already has.
    const LatencyIndex index =
        _latencyIndex({{{QStringLiteral("A"), a}, 30, false},
                       {{QStringLiteral("A again"), link("198.51.100.1", "Again")}, std::nullopt, false}});
    // `Third` is not a known link, so its connection key is used and gives the 30 of A. `Again` is
    // known by its exact link, and that entry wins although it holds no latency; the key is not
    // asked then.
    EXPECT_EQ(_lookupLatency(index, link("198.51.100.1", "Third")), 30);
    EXPECT_EQ(_lookupLatency(index, link("198.51.100.1", "Again")), std::nullopt);
}

TEST(ConfigsTexts, FetchStateNotes) {
    const QHash<QString, QString> states{{QStringLiteral("a"), QStringLiteral("fetching")}};
    // Only an id with the `sub_` prefix is looked up, with the prefix cut off. The bare `a` finds
    // nothing although the table has that key, and neither does the imported group.
    EXPECT_EQ(subFetchStateOf(states, QStringLiteral("sub_a")), QStringLiteral("fetching"));
    EXPECT_EQ(subFetchStateOf(states, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(subFetchStateOf(states, QStringLiteral("imported")), std::nullopt);
    struct Case {
        const char* state;
        const char* key;
    };
    // A state without a text of its own, like `other`, gets the note of an ordinary empty group,
    // the same as having no state at all.
    for (const Case& c : {Case{"fetching", "subFetching"}, Case{"failed", "subFetchFailedRow"},
                          Case{"unreachable", "subFetchUnreachable"}, Case{"invalid", "subLinkInvalid"},
                          Case{"empty", "subNoServers"}, Case{"other", "emptyGroup"}}) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(emptySubNoteKey(QString::fromLatin1(c.state)), QString::fromLatin1(c.key));
    }
    EXPECT_EQ(emptySubNoteKey(std::nullopt), QStringLiteral("emptyGroup"));
}

}  // namespace
}  // namespace harlix
