/*
 * Drives the subscription list controller over an AppStorage in a temporary folder and checks both
 * the published list and the text left in storage. start() puts raw documents in place and then
 * goes through restart(), which reopens the storage, builds a controller and waits for its load.
 * Tests call restart() again to show that a change was saved and not just published. The storage,
 * the credential store and the controller of the fixture belong to one opening and are replaced
 * together.
 */
#include "features/configs/subscriptions_controller.h"

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "features/configs/subscription_providers.h"
#include "features/logs/log_buffer.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace harlix {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
const QString kKey = QString::fromLatin1(SubscriptionsController::kStorageKey);
const QString kImported = QString::fromLatin1(SubscriptionsController::kImportedKey);

// The name goes into the link but not into the profile, so two calls with one fixture and two
// names give different links to the same connection.
QString ovpnLink(const char* fixture, const char* name) {
    return OpenVpnProfile::toShareUri(q(test::fixtureText(fixture)), QString::fromLatin1(name));
}

// The controller over the real data file in a temporary APPDATA; a restart is a new store and a
// new controller over the same files.
class SubscriptionStore : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        // The log buffer is reached through a static accessor and is not owned by the fixture, so
        // lines left by an earlier test could otherwise satisfy a check on logLines().
        LogBuffer::current()->clear();
    }

    std::shared_ptr<AppStorage> openStore() {
        // The credential store is built on *storage, so it is dropped before the storage it was
        // given. The fixture lets go of the old opening before the next one starts.
        creds.reset();
        controller.reset();
        storage.reset();
        storage = std::make_shared<AppStorage>();
        creds = std::make_unique<OpenVpnCredentialStore>(*storage);
        return storage;
    }
    // Writes raw texts, then starts the controller over a newly opened store and waits for its load.
    std::shared_ptr<SubscriptionsController> start(
        const std::vector<std::pair<QString, QString>>& texts = {}) {
        // The texts go in through one store and are loaded through another, since restart() opens
        // its own; the controller meets them as an earlier run would have left them. Keys that are
        // not listed keep what a previous start() in the same test wrote.
        openStore();
        for (const auto& [key, text] : texts) EXPECT_TRUE(test::await(storage->write(key, text)));
        return restart();
    }
    std::shared_ptr<SubscriptionsController> restart() {
        auto store = openStore();
        auto client = std::make_shared<SubClient>(std::make_shared<HttpClient>(),
                                                  [] { return std::optional<QString>("1"); });
        controller = SubscriptionsController::create(
            store, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // The load is asynchronous: without this wait a test could look at state() before the
        // stored items are in it.
        test::await(controller->ready());
        return controller;
    }
    std::optional<QString> stored(const QString& key) { return test::await(storage->read(key)); }
    QStringList names() {
        QStringList list;
        for (const Subscription& s : *controller->state()) list.append(s.name);
        return list;
    }
    QStringList logLines() {
        LogBuffer::current()->flushNow();
        QStringList lines;
        for (const LogEntry& e : *LogBuffer::current()->state())
            lines.append(memberName(e.level) + u' ' + e.text);
        return lines;
    }
    // Builds the JSON by joining text: id and name are not escaped, so they must hold no quotes or
    // backslashes. extra is raw text that starts with its own comma, as in ,"userNamed":true, and
    // lands just before the closing brace. Left empty, the item has only id, name, url and
    // configUris.
    static QString item(const std::string& id, const std::string& name, const QStringList& links = {},
                        const std::string& extra = {}) {
        Json uris = Json::array();
        for (const QString& l : links) uris.push_back(toStd(l));
        return q(R"({"id":")" + id + R"(","name":")" + name + R"(","url":"https://p.example/)" + id +
                 R"(","configUris":)" + uris.dump() + extra + "}");
    }
    // Items are joined as they are, so a caller can slip in one that is no object, such as a bare
    // 17.
    static QString document(const QStringList& items) {
        return QStringLiteral("{\"items\":[") + items.join(u',') + QStringLiteral("]}");
    }

    // Declaration order matters: the environment overrides are built from dir, and destruction
    // runs backwards, so the fixture lets go of the controller and the stores before the variables
    // are restored and the folder goes.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::unique_ptr<OpenVpnCredentialStore> creds;
    std::shared_ptr<SubscriptionsController> controller;
};

TEST_F(SubscriptionStore, LoadsStoredItemsAndTakesUnmarkedNamesAsTheUsers) {
    start({{kKey, document({item("a", "Old", {}, ""), item("b", "Panel", {}, R"(,"userNamed":false)"), "17",
                            item("c", "Marked", {}, R"(,"userNamed":true)")})}});
    ASSERT_EQ(controller->state()->size(), 3u) << "an item that is no object is skipped";
    EXPECT_TRUE((*controller->state())[0].userNamed)
        << "no key: named before names could come from the server";
    EXPECT_FALSE((*controller->state())[1].userNamed);
    EXPECT_TRUE((*controller->state())[2].userNamed);

    // A save writes the whole list in the record's own form, and a restart reads it back.
    ASSERT_TRUE(test::await(controller->rename("b", "Panel")));
    const Json saved = parseJson(*stored(kKey)).value();
    // Renaming b to the name it already has leaves the text alone but turns its userNamed from
    // false to true, which the check after the restart relies on.
    ASSERT_EQ(saved["items"].size(), 3u);
    // The whole text is compared, so key order and explicit nulls are part of the stored form.
    // Item a came in with four keys and leaves with all of these, its inferred userNamed now
    // written out. endedAt is absent, not null, for an entry that has no such time.
    EXPECT_EQ(
        saved["items"][0].dump(),
        R"({"id":"a","name":"Old","url":"https://p.example/a","updatedAt":null,"configUris":[],"usedBytes":null,)"
        R"("totalBytes":null,"expireEpoch":null,"emptyFetchAt":null,"announce":null,"speedTest":null,)"
        R"("webPageUrl":null,"userNamed":true})");
    restart();
    EXPECT_EQ(names(), (QStringList{"Old", "Panel", "Marked"}));
    EXPECT_TRUE((*controller->state())[1].userNamed) << "renamed by the user";
}

struct UnreadableCase {
    std::string name;
    QString text;
};

// The first save would overwrite the only copy of a text the controller could not read, so by then
// that text must stand under the side key. addPending serves as that first save.
TEST_F(SubscriptionStore, ADocumentThatDoesNotReadIsKeptAsideBeforeTheFirstSave) {
    // Each text fails at a later stage than the one before: it does not parse, it parses to
    // something other than an object, or it is an object whose items has the wrong type.
    const UnreadableCase cases[] = {
        {"not JSON", QStringLiteral("{\"items\":[{\"id\":")},
        {"not an object", QStringLiteral("[1,2]")},
        {"items is no array", QStringLiteral("{\"items\":{\"id\":\"a\"}}")},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogBuffer::current()->clear();
        // The rounds share one folder, so the side key is blanked here to keep the copy made for
        // the previous case from lingering.
        start({{kKey, c.text}, {kKey + QStringLiteral("_unreadable"), QString()}});
        EXPECT_TRUE(controller->state()->empty());
        EXPECT_EQ(stored(kKey), c.text) << "loading writes nothing";
        test::await(controller->addPending("New", "https://p.example/n", "n", false));
        EXPECT_EQ(stored(kKey + QStringLiteral("_unreadable")), c.text);
        EXPECT_EQ(parseJson(*stored(kKey)).value()["items"][0]["id"], "n");
        bool warned = false;
        for (const QString& line : logLines())
            warned |= line.startsWith(u"warn ") && line.contains(u"tolmar_subscriptions_unreadable");
        EXPECT_TRUE(warned) << logLines().join('\n').toStdString();
    }
}

TEST_F(SubscriptionStore, RenamesToUniqueNamesAndPendingEntriesGoFirst) {
    start({{kKey, document({item("a", "Berlin"), item("b", "Paris")})}});
    // The comparison ignores case, so BERLIN clashes with the Berlin of entry a and gets a number
    // added.
    ASSERT_TRUE(test::await(controller->rename("b", "BERLIN")));
    EXPECT_EQ(names(), (QStringList{"Berlin", "BERLIN 2"}));
    ASSERT_TRUE(test::await(controller->rename("a", "Berlin")));
    EXPECT_EQ(names()[0], QStringLiteral("Berlin")) << "its own name is no clash";
    // The second argument is the entry left out of the comparison. Entry b holds BERLIN 2, so the
    // wanted name is taken, and the number is added to the whole name: berlin 2 becomes berlin 2
    // 2, not berlin 3.
    EXPECT_EQ(controller->_uniqueAmong("berlin 2", "a"), QStringLiteral("berlin 2 2"));

    const Subscription pending =
        test::await(controller->addPending("  Late  ", " https://p.example/l ", "l", true));
    EXPECT_EQ(pending.name, QStringLiteral("Late"));
    EXPECT_EQ(pending.url, QStringLiteral("https://p.example/l"));
    EXPECT_EQ(names().front(), QStringLiteral("Late"));
    restart();
    EXPECT_EQ(names(), (QStringList{"Late", "Berlin", "BERLIN 2"}));
}

TEST_F(SubscriptionStore, ReplacesOneLinkAndCarriesOpenVpnCredentialsOnlyToANewLinkWithout) {
    const QString a = ovpnLink("openvpn/userpass_tcp.ovpn", "A");
    const QString b = ovpnLink("openvpn/cert_udp.ovpn", "B");
    const QString c = ovpnLink("openvpn/inline_auth.ovpn", "C");
    const QString plain = QStringLiteral("vless://u@198.51.100.1:443#V");
    // The plain link stands on both sides of the one to be replaced, so a replacement at the wrong
    // place would show in the list.
    start({{kKey, document({item("s", "S", {plain, a, plain})})}});
    ASSERT_TRUE(test::await(creds->write(a, OpenVpnCredentials("alice", "pw-a"))));
    ASSERT_TRUE(test::await(creds->write(c, OpenVpnCredentials("carol", "pw-c"))));

    // A stale index still finds the old link.
    ASSERT_TRUE(test::await(controller->updateConfigUri("s", 0, "  " + b + " ", a)));
    // Index 0 holds the plain link, not a, so the replacement goes by the old link's text and
    // lands at index 1. The spaces around the new link are trimmed.
    EXPECT_EQ((*controller->state())[0].configUris, (QStringList{plain, b, plain}));
    const auto carried = test::await(creds->read(b));
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->user(), QStringLiteral("alice"));

    ASSERT_TRUE(test::await(controller->updateConfigUri("s", 1, c, b)));
    EXPECT_EQ(test::await(creds->read(c))->user(), QStringLiteral("carol")) << "never overwritten";

    // The state is compared as the handle that state() returns, not by its contents. The two calls
    // below miss in different ways: a link the subscription does not have, and a subscription that
    // does not exist.
    const auto before = controller->state();
    test::await(controller->updateConfigUri("s", 0, "vless://other", "vless://gone"));
    test::await(controller->updateConfigUri("nobody", 0, "vless://other", plain));
    EXPECT_EQ(controller->state(), before) << "nothing to replace: nothing published";
    restart();
    EXPECT_EQ((*controller->state())[0].configUris, (QStringList{plain, c, plain}));
}

TEST_F(SubscriptionStore, RemovingKeepsCredentialsAnotherEntryOfEitherStoreStillNeeds) {
    const QString shared = ovpnLink("openvpn/userpass_tcp.ovpn", "Shared");
    // Differs from shared in its name alone, so a search for remaining holders that compared whole
    // links would miss it.
    const QString sharedRenamed = ovpnLink("openvpn/userpass_tcp.ovpn", "Same server, other name");
    const QString own = ovpnLink("openvpn/cert_udp.ovpn", "Own");
    const QString importedDoc = q(Json{
        {"items", Json::array({Json{{"id", "i"}, {"remark", "x"}, {"uri", toStd(sharedRenamed)}}})},
        {"groups", Json::array()}}.dump());
    start(
        {{kKey, document({item("a", "A", {shared, own}), item("b", "B", {own})})}, {kImported, importedDoc}});
    ASSERT_TRUE(test::await(creds->write(shared, OpenVpnCredentials("u1", "p1"))));
    ASSERT_TRUE(test::await(creds->write(own, OpenVpnCredentials("u2", "p2"))));

    // Entry a holds both links. Each has one other holder, in a different store, so both places
    // must be searched before credentials are deleted.
    ASSERT_TRUE(test::await(controller->remove("a")));
    EXPECT_TRUE(test::await(creds->read(shared))) << "the imported store has the same connection";
    EXPECT_TRUE(test::await(creds->read(own))) << "subscription b still has it";

    restart();
    ASSERT_TRUE(test::await(controller->remove("b")));
    EXPECT_FALSE(test::await(creds->read(own))) << "its last holder went";

    // With the imported document unreadable nothing is deleted, whatever it may hold.
    start({{kKey, document({item("c", "C", {shared})})}, {kImported, QStringLiteral("{broken")}});
    // Written again so that this step does not depend on what the earlier removals left behind.
    ASSERT_TRUE(test::await(creds->write(shared, OpenVpnCredentials("u1", "p1"))));
    ASSERT_TRUE(test::await(controller->remove("c")));
    EXPECT_TRUE(test::await(creds->read(shared)));

    // Without an imported document the last holder's credentials go.
    start({{kKey, document({item("d", "D", {shared})})}});
    // start() leaves unlisted keys alone, so the broken text from the step above is still there
    // and has to be removed by hand. The controller has already loaded by now, so the imported
    // document must be looked at when an entry is removed, not just at load.
    ASSERT_TRUE(test::await(storage->remove(kImported)));
    ASSERT_TRUE(test::await(controller->remove("d")));
    EXPECT_FALSE(test::await(creds->read(shared)));
    EXPECT_EQ(parseJson(*stored(kKey)).value().dump(), R"({"items":[]})");
}

TEST_F(SubscriptionStore, PruneStampsEndedEntriesAndDropsLongEndedOnes) {
    const QDateTime now = QDateTime::currentDateTime();
    auto at = [](const QDateTime& d) { return toStd(d.toString(Qt::ISODateWithMs)); };
    const std::string ended = R"(,"usedBytes":10,"totalBytes":10)";
    // Running has used 1 of 10 and is not ended; the other three have used 10 of 10. Just ended
    // has no endedAt and gets one, while the last two ended 40 days ago, past the 30-day limit,
    // and differ only in the protection given by the callback.
    start({{kKey, document({item("run", "Running", {}, R"(,"usedBytes":1,"totalBytes":10)"),
                            item("new", "Just ended", {}, ended + R"(,"updatedAt":")" + at(now) + "\""),
                            item("old", "Long ended", {},
                                 ended + R"(,"updatedAt":")" + at(now.addSecs(-60)) + R"(","endedAt":")" +
                                     at(now.addDays(-40)) + "\""),
                            item("kept", "Protected", {},
                                 ended + R"(,"updatedAt":")" + at(now.addSecs(-60)) + R"(","endedAt":")" +
                                     at(now.addDays(-40)) + "\"")})}});
    const QStringList dropped = test::await(
        controller->pruneEnded([](const Subscription& s) { return s.id == QStringLiteral("kept"); }));
    EXPECT_EQ(dropped, QStringList{"Long ended"});
    EXPECT_EQ(names(), (QStringList{"Running", "Just ended", "Protected"}));
    EXPECT_TRUE((*controller->state())[1].endedAt) << "first seen ended now";
    EXPECT_TRUE(
        logLines().contains(QStringLiteral("info Removed 1 finished subscription(s) unused for 30 days")));

    restart();
    EXPECT_EQ(names(), (QStringList{"Running", "Just ended", "Protected"})) << "the stamp was saved";
    // An empty callback protects nothing, so the entry spared before goes now.
    EXPECT_EQ(test::await(controller->pruneEnded({})), QStringList{"Protected"}) << "unprotected now";
    const auto settled = controller->state();
    const QString text = *stored(kKey);
    EXPECT_TRUE(test::await(controller->pruneEnded({})).isEmpty());
    EXPECT_EQ(controller->state(), settled) << "nothing to drop or stamp: nothing published";
    EXPECT_EQ(*stored(kKey), text);
}

TEST_F(SubscriptionStore, ProvidersHandOutOneControllerAndTellWhenBothStoresHaveLoaded) {
    start({{kKey, document({item("a", "A")})}});
    // The container builds its own controller over the same storage, so the fixture's controller
    // and credential store are let go first.
    controller.reset();
    creds.reset();
    ProviderContainer container;
    auto shared = storage;
    container.override(appStorageProvider, [shared](ProviderRef&) { return shared; });
    auto subscriptions = container.get(subscriptionsProvider);
    EXPECT_EQ(subscriptions, container.get(subscriptionsProvider));
    // The result carries either a value or an error text, so ok() is asserted before the value is
    // dereferenced.
    const Computed<bool> restored = test::await(container.get(configsRestoredProvider));
    ASSERT_TRUE(restored.ok()) << restored.error.toStdString();
    EXPECT_TRUE(*restored.value);
    EXPECT_TRUE(subscriptions->isReady());
    ASSERT_EQ(subscriptions->state()->size(), 1u);
    EXPECT_EQ(subscriptions->state()->front().name, QStringLiteral("A"));
    EXPECT_TRUE(container.get(subFetchStatusProvider).isEmpty());
}

}  // namespace
}  // namespace harlix
