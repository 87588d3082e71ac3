/*
 * Runs ImportedConfigsController over a real AppStorage in a temporary directory and checks both
 * the state it publishes and the JSON it stores. A typical test opens a store, writes a raw
 * document or imports text, runs an operation to its end with test::await, then calls restart() to
 * prove that the result was saved and not just held in memory. Link texts act as identity
 * throughout: entries are compared by uri, and OpenVPN credentials are stored under a key made
 * from the link. Order matters in the helpers, because restart() replaces the storage and drops
 * the subscriptions controller, so subscriptions() has to come after it.
 */
#include "features/configs/imported_configs_controller.h"

#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "core/win_store.h"
#include "features/configs/stored_document.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace harlix {
namespace {

// Has no "#name" part, so importing it alone is the case in which a name is asked for.
const QString kSocks = QStringLiteral("socks5://198.51.100.20:1080");
// The fragment "DE" becomes the remark of the imported entry; it is not part of what makes two
// links the same connection.
const QString kVless = QStringLiteral(
    "vless://"
    "11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls&sni=de.example.com&type=ws#DE");
// The same configuration written another way: other query order, other name.
const QString kVlessAgain = QStringLiteral(
    "vless://"
    "11111111-2222-3333-4444-555555555555@de.example.com:443?type=ws&sni=de.example.com&security=tls#Other");
const QString kTrojan = QStringLiteral("trojan://secret@fr.example.com:443#FR");

QString fixture(const char* name) { return QString::fromStdString(test::fixtureText(name)); }

// The share link the store keeps for an OpenVPN profile text.
QString ovpnLink(const char* fixtureName) {
    // Uses the parser on the fixture itself, so that the expected link is the one an import of the
    // same text yields. Tests compare it with uris() and use it as the credential key, where the
    // exact text counts. On an empty parse the failure is recorded and an empty link returned,
    // since front() on an empty vector is undefined.
    const auto profiles = ConfigParser::parseSubscription(fixture(fixtureName));
    EXPECT_EQ(profiles.size(), 1u) << fixtureName;
    return profiles.empty() ? QString() : profiles.front().raw;
}

// Fixture holding one open store and up to two controllers over it. The environment is redirected
// before a store is opened, so the tests work on files below their own directory.
class ImportedOnStore : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }

    // Drops every holder of the open store first: the data file is opened by one store at a time.
    std::shared_ptr<AppStorage> openStore() {
        controller.reset();
        subs.reset();
        storage.reset();
        storage = std::make_shared<AppStorage>();
        return storage;
    }
    // Plants a document behind the controllers' backs, so a storage must be open already. A
    // controller that has loaded does not have to notice it; call restart() afterwards.
    // ASSERT_TRUE here leaves this helper alone, and the test that called it goes on.
    void writeRaw(const char* key, const std::string& text) {
        ASSERT_TRUE(test::await(storage->write(QString::fromLatin1(key), QString::fromStdString(text))));
    }
    // A new store over the data file and a controller over it, loaded. Tests hold the member
    // only (by reference), so that nothing keeps the old store open.
    std::shared_ptr<ImportedConfigsController>& restart() {
        // The returned reference is to the member itself, so references taken from an earlier
        // restart() in the same test now point to the new controller as well. Awaiting ready()
        // means that the stored document has been read before the test looks at the state.
        auto store = openStore();
        controller = ImportedConfigsController::create(store);
        test::await(controller->ready());
        return controller;
    }
    // Builds the second controller over the storage that is open now, so both share one data file
    // and one memory image. The next openStore() or restart() drops it again.
    std::shared_ptr<SubscriptionsController> subscriptions() {
        auto client = std::make_shared<SubClient>(
            std::make_shared<HttpClient>(), [] { return std::optional<QString>(QStringLiteral("1.0.0")); });
        subs = SubscriptionsController::create(
            storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        test::await(subs->ready());
        return subs;
    }
    // An empty optional means that the key has no stored value, which tests use to show that
    // nothing was saved or that something was deleted.
    std::optional<QString> stored(const QString& key) { return test::await(storage->read(key)); }
    std::optional<QString> stored(const char* key = ImportedConfigsController::kStorageKey) {
        return stored(QString::fromLatin1(key));
    }
    // Made anew for each call, over whichever storage is open at that moment.
    OpenVpnCredentialStore creds() { return OpenVpnCredentialStore(*storage); }
    bool hasCredentials(const QString& link) {
        return stored(OpenVpnCredentialStore::keyFor(link)).has_value();
    }
    // Lists the links in state order, so comparisons with it check the order of entries as well as
    // their presence.
    QStringList uris() const {
        QStringList out;
        for (const CustomConfig& c : controller->state()->configs) out.push_back(c.uri);
        return out;
    }
    // Runs an import to its end, including the save. A failed save is recorded as a test failure
    // and an empty outcome returned, so the caller's own checks still run instead of dereferencing
    // an empty optional.
    ImportOutcome import(const QString& text, std::optional<QString> group = std::nullopt) {
        const std::optional<ImportOutcome> outcome = test::await(controller->importDetailed(text, group));
        EXPECT_TRUE(outcome) << "the save failed";
        return outcome.value_or(ImportOutcome{});
    }

    // Declaration order matters here. The variables below take their paths from dir, so it has to
    // be built first; destruction runs in reverse, so the controllers and the storage go before
    // the environment is restored and dir is destroyed.
    test::TempDir dir;
    // Several tests delete "roaming" between cases to begin the next one without stored data.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<ImportedConfigsController> controller;
    std::shared_ptr<SubscriptionsController> subs;
};

TEST_F(ImportedOnStore, ImportsAddEachConnectionOnceNewestFirstAndSurviveARestart) {
    auto& c = restart();
    // Three lines, two connections: a repeat inside the text itself is folded silently, so added
    // is 2 and duplicates stays 0. The duplicates count is for entries that the list already had.
    const ImportOutcome first = import(kVless + u'\n' + kVlessAgain + u'\n' + kTrojan);
    EXPECT_EQ(first.added, 2) << "the second way of writing the vless link is the same connection";
    EXPECT_EQ(first.duplicates, 0);
    // An id for naming is offered for a single added entry, and two were added here.
    EXPECT_FALSE(first.singleId);
    EXPECT_EQ(uris(), (QStringList{kVless, kTrojan})) << "in the order of the text";

    const ImportOutcome again = import(kTrojan + u'\n' + kVlessAgain);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 2) << "every entry the text held";

    const ImportOutcome socks = import(kSocks);
    EXPECT_EQ(socks.added, 1);
    EXPECT_EQ(uris(), (QStringList{kSocks, kVless, kTrojan})) << "new ones go first";
    const auto& configs = c->state()->configs;
    EXPECT_EQ(configs[1].remark, QStringLiteral("DE"));
    EXPECT_TRUE(configs[1].groupId.isEmpty());
    EXPECT_FALSE(configs[0].id.isEmpty());
    EXPECT_NE(configs[0].id, configs[1].id);

    // Taken before the restart, so the comparison below is between text saved by one controller
    // and state loaded by another.
    const std::string written = stored().value().toStdString();
    auto& back = restart();
    EXPECT_EQ(ImportedConfigsController::document(*back->state()).dump(), written)
        << "the document reads back to the same text: order, keys and dates";
    EXPECT_EQ(uris(), (QStringList{kSocks, kVless, kTrojan}));
    const Json doc = parseJson(QString::fromStdString(written)).value();
    // The two members are "items" and "groups"; the second is written even though no group was
    // made.
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc.begin().key(), "items");
    std::string keys;
    // Iteration follows the order of writing: sorted keys would put addedAt first. The check fixes
    // the stored field order, so a change to the writer that reorders fields fails here.
    for (const auto& [k, v] : doc["items"][0].items()) keys += k + ",";
    EXPECT_EQ(keys, "id,remark,uri,addedAt,groupId,");
}

// One import text with the expected outcome: added is the number of new entries, single tells
// whether an id is offered for naming, and singleName is the server expected as the suggestion,
// empty when none is due.
struct SingleCase {
    std::string name;
    QString text;
    int added;
    bool single;
    QString singleName;
};

TEST_F(ImportedOnStore, AOneEntryImportWithoutANameAsksForOneAndOffersItsServer) {
    QString wgUnnamed = fixture("wireguard/wg-quick.conf");
    wgUnnamed.remove(QStringLiteral("# Name = Frankfurt 1\n"));
    const SingleCase cases[] = {
        {"a SOCKS link without a name", kSocks, 1, true, QStringLiteral("198.51.100.20")},
        {"an HTTP proxy link without a name", QStringLiteral("http://u:p@proxy.example:3128"), 1, true,
         QStringLiteral("proxy.example")},
        {"a named link", kTrojan, 1, false, QString()},
        {"a named WireGuard profile", fixture("wireguard/wg-quick.conf"), 1, false, QString()},
        {"an unnamed WireGuard profile", wgUnnamed, 1, true, QStringLiteral("203.0.113.10")},
        {"two unnamed links", QStringLiteral("socks5://198.51.100.21:1080\nsocks5://198.51.100.22:1080"), 2,
         false, QString()},
        {"nothing usable", QStringLiteral("just words"), 0, false, QString()},
    };
    for (const SingleCase& s : cases) {
        // Each case needs an empty list: entries left by the previous one would break the size
        // check of 1 below, and a profile that is already known would count as a duplicate instead
        // of an added entry.
        std::filesystem::remove_all(dir / "roaming");
        auto& c = restart();
        const ImportOutcome out = import(s.text);
        EXPECT_EQ(out.added, s.added) << s.name;
        EXPECT_EQ(out.duplicates, 0) << s.name;
        EXPECT_EQ(out.singleId.has_value(), s.single) << s.name;
        EXPECT_EQ(out.singleName, s.singleName) << s.name;
        if (s.single) {
            // Stops the test when the list does not hold exactly one entry, because the lines
            // below index element 0.
            ASSERT_EQ(c->state()->configs.size(), 1u) << s.name;
            EXPECT_EQ(*out.singleId, c->state()->configs[0].id) << s.name;
            EXPECT_EQ(c->state()->configs[0].remark, s.singleName)
                << s.name << ": the server names it meanwhile";
        }
        if (s.added == 0) {
            EXPECT_FALSE(stored()) << s.name << ": nothing saved";
        }
    }
}

TEST_F(ImportedOnStore, OpenVpnImportsListTheLinksThatStillNeedAUserNameAndPassword) {
    restart();
    const QString userpass = ovpnLink("openvpn/userpass_tcp.ovpn");
    const ImportOutcome needs = import(fixture("openvpn/userpass_tcp.ovpn"));
    EXPECT_EQ(needs.added, 1);
    // The list holds the share link, not an id, so it can be used directly to store the
    // credentials.
    EXPECT_EQ(needs.needsCredentials, QStringList{userpass});
    EXPECT_EQ(uris(), QStringList{userpass}) << "kept as its share link";

    EXPECT_TRUE(import(fixture("openvpn/inline_auth.ovpn")).needsCredentials.isEmpty())
        << "inline credentials";
    EXPECT_TRUE(import(fixture("openvpn/cert_udp.ovpn")).needsCredentials.isEmpty())
        << "asks for no password";

    // Stored credentials count too: the same profile under another group is already known, so
    // make a new link of it with another remote.
    const QString moved = fixture("openvpn/userpass_tcp.ovpn")
                              .replace(QStringLiteral("198.51.100.7"), QStringLiteral("198.51.100.8"));
    const QString movedLink = ConfigParser::parseSubscription(moved).front().raw;
    ASSERT_TRUE(test::await(
        creds().write(movedLink, OpenVpnCredentials(QStringLiteral("bob"), QStringLiteral("pw")))));
    EXPECT_TRUE(import(moved).needsCredentials.isEmpty());
}

// Two controllers can hold the same link while there is one credential record for it. Removing an
// entry may delete that record if the other store's document no longer mentions the link, and this
// is checked from both sides.
TEST_F(ImportedOnStore, CredentialsStayWhileEitherStoreHoldsTheLinkAndGoWithTheLastHolder) {
    restart();
    const QString link = ovpnLink("openvpn/userpass_tcp.ovpn");
    import(fixture("openvpn/userpass_tcp.ovpn"));
    ASSERT_TRUE(
        test::await(creds().write(link, OpenVpnCredentials(QStringLiteral("alice"), QStringLiteral("pw")))));
    // Gives the subscription the very same link text as the imported entry. Written straight to
    // the storage, it reaches the controllers through the restart below.
    writeRaw(SubscriptionsController::kStorageKey,
             Json{{"items", Json::array({Json{{"id", "s1"},
                                              {"name", "Panel"},
                                              {"url", "https://p.example/s"},
                                              {"configUris", Json::array({toStd(link)})}}})}}
                 .dump());

    // Both restarted over the same data file, as the app does.
    auto& c = restart();
    // Has to follow restart(), which resets subs and opens the storage this controller is built
    // on.
    subscriptions();
    // The entry leaves the imported list, but the link is still in configUris of "s1", so the
    // record must survive.
    ASSERT_TRUE(test::await(c->remove(c->state()->configs[0].id)));
    EXPECT_TRUE(hasCredentials(link)) << "the subscription still holds the link";

    ASSERT_TRUE(test::await(subs->remove(QStringLiteral("s1"))));
    EXPECT_FALSE(hasCredentials(link)) << "the subscription was the last holder";

    // A fresh store reads the data file, so this tells a saved deletion from one made in memory
    // alone.
    restart();
    EXPECT_FALSE(hasCredentials(link)) << "the deletion was saved";
    EXPECT_TRUE(uris().isEmpty());
}

// One state of the subscription document and whether the credentials must outlive the removal of
// the imported entry.
struct OtherStoreCase {
    std::string name;
    std::optional<std::string> subscriptions;  // none: no document
    bool kept;
};

// Deleting credentials needs proof that no subscription uses the link. A missing document or an
// empty list gives that proof; a document that cannot be read does not, so the credentials are
// kept. No SubscriptionsController is created here, so the decision rests on the stored text.
TEST_F(ImportedOnStore, ASubscriptionDocumentThatDoesNotReadKeepsEveryCredential) {
    const OtherStoreCase cases[] = {
        {"no subscription document", std::nullopt, false},
        {"an empty list", R"({"items":[]})", false},
        {"no JSON", R"({"items":[)", true},
        {"JSON but no object", R"([1])", true},
        {"an object without items", R"({"list":[]})", true},
        {"items that are no array", R"({"items":{}})", true},
    };
    const QString link = ovpnLink("openvpn/userpass_tcp.ovpn");
    for (const OtherStoreCase& o : cases) {
        std::filesystem::remove_all(dir / "roaming");
        openStore();
        // Written before restart(), so the document is already in the store when the removal
        // consults it. For the first case the key stays absent, which is different from an
        // unreadable value.
        if (o.subscriptions) writeRaw(SubscriptionsController::kStorageKey, *o.subscriptions);
        auto& c = restart();
        import(fixture("openvpn/userpass_tcp.ovpn"));
        ASSERT_TRUE(
            test::await(creds().write(link, OpenVpnCredentials(QStringLiteral("a"), QStringLiteral("b")))));
        // Goes through the removal of many entries, where the test before it uses remove() for
        // one; the same credential rule holds for both. The operation succeeds even when the
        // credentials are kept.
        ASSERT_TRUE(test::await(c->removeMany(QStringList{c->state()->configs[0].id}))) << o.name;
        EXPECT_TRUE(c->state()->configs.empty()) << o.name;
        EXPECT_EQ(hasCredentials(link), o.kept) << o.name;
    }
}

TEST_F(ImportedOnStore, ChangingAnOpenVpnLinkCarriesItsCredentialsAndDropsTheOldOnes) {
    auto& c = restart();
    const QString oldLink = ovpnLink("openvpn/userpass_tcp.ovpn");
    // Same user name and password profile with another remote and another name, so the link text
    // differs and the credentials have to move to a new key.
    const QString newLink = OpenVpnProfile::toShareUri(
        fixture("openvpn/userpass_tcp.ovpn")
            .replace(QStringLiteral("198.51.100.7"), QStringLiteral("198.51.100.9")),
        QStringLiteral("Moved"));
    import(fixture("openvpn/userpass_tcp.ovpn"));
    ASSERT_TRUE(test::await(
        creds().write(oldLink, OpenVpnCredentials(QStringLiteral("carol"), QStringLiteral("pw")))));
    const QString id = c->state()->configs[0].id;

    // The blanks around the link must be gone before it is stored, or the credentials would end up
    // under a key that the clean link does not find.
    ASSERT_TRUE(test::await(c->updateUri(id, QStringLiteral("  ") + newLink + QStringLiteral(" "))));
    EXPECT_EQ(uris(), QStringList{newLink}) << "trimmed";
    EXPECT_EQ(c->state()->configs[0].id, id);
    // Reads the record under the new link and checks the user, so a record that exists but lost
    // its content would fail too.
    const auto carried = test::await(creds().read(newLink));
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->user(), QStringLiteral("carol"));
    EXPECT_FALSE(hasCredentials(oldLink)) << "nothing else uses the old link";

    // An edit to a link another entry has: the edited entry goes, the other stays.
    import(kTrojan);
    // New entries go first, so index 0 is the trojan entry and the edited OpenVPN entry has moved
    // to index 1.
    const QString trojanId = c->state()->configs[0].id;
    // Differs from kTrojan in its name alone, so it is the same connection. The edited entry is
    // dropped in favour of the existing one, which keeps its own id, and the list shrinks from two
    // entries to one.
    ASSERT_TRUE(test::await(c->updateUri(id, QStringLiteral("trojan://secret@fr.example.com:443#Renamed"))));
    ASSERT_EQ(c->state()->configs.size(), 1u);
    EXPECT_EQ(c->state()->configs[0].id, trojanId);
    EXPECT_FALSE(hasCredentials(newLink)) << "the removed entry's credentials went with it";
}

// A stored text that cannot be used as the document, with a name for the failure messages.
struct UnreadableCase {
    std::string name;
    std::string text;
};

// Covers the path from an unreadable document to the first save over it: the load starts with an
// empty list and leaves the text alone, and the first save puts that text under a second key
// before replacing it. Without the copy the user's old data would be lost at that save.
TEST_F(ImportedOnStore, AStoredDocumentThatDoesNotReadIsKeptAsideBeforeTheFirstSave) {
    const UnreadableCase cases[] = {
        {"no JSON", R"({"items":[{"id":"a")"},
        {"JSON but no object", R"([{"id":"a"}])"},
        {"no items", R"({"groups":[]})"},
        {"items not an array", R"({"items":"x","groups":[]})"},
    };
    const QString aside = unreadableKeyOf(QString::fromLatin1(ImportedConfigsController::kStorageKey));
    for (const UnreadableCase& u : cases) {
        std::filesystem::remove_all(dir / "roaming");
        openStore();
        writeRaw(ImportedConfigsController::kStorageKey, u.text);
        auto log = LogBuffer::current();
        // Drops lines from earlier cases, so that the warning looked for below must come from this
        // one.
        log->clear();
        auto& c = restart();
        EXPECT_TRUE(c->state()->configs.empty()) << u.name;
        // Loading alone must not replace the text: a user who changes nothing still has the
        // original under its own key.
        EXPECT_EQ(stored(), QString::fromStdString(u.text)) << u.name << ": the load writes nothing";
        EXPECT_FALSE(stored(aside)) << u.name;

        import(kTrojan);
        EXPECT_EQ(stored(aside), QString::fromStdString(u.text)) << u.name;
        EXPECT_EQ(stored().value().toStdString(), ImportedConfigsController::document(*c->state()).dump())
            << u.name;
        // Log lines are buffered; they are flushed before the state is exported, so the warning is
        // in the text that is searched.
        log->flushNow();
        const QString exported = LogBuffer::exportText(*log->state());
        EXPECT_TRUE(exported.contains(QStringLiteral("WARN")) && exported.contains(aside))
            << u.name << ": " << exported.toStdString();

        // Copied once: a later save leaves the copy alone.
        import(kSocks);
        // After the first save the main key holds a readable document. Copying again would
        // overwrite the rescued text with that newer document.
        EXPECT_EQ(stored(aside), QString::fromStdString(u.text)) << u.name;
        restart();
        EXPECT_EQ(uris(), (QStringList{kSocks, kTrojan})) << u.name;
        EXPECT_EQ(stored(aside), QString::fromStdString(u.text)) << u.name << ": still there after a restart";
    }
}

TEST_F(ImportedOnStore, StoredFieldsReadLeniently) {
    openStore();
    // Four items and three groups, of which the number 7 and the text "x" are no objects. Skipping
    // them leaves three configurations and two groups, so the indexes below do not match the
    // positions in this text.
    writeRaw(ImportedConfigsController::kStorageKey, R"({"items":[
        {"uri":"trojan://secret@fr.example.com:443#Caf%C3%A9","addedAt":1700000000000,"groupId":null},
        7,
        {"id":42,"remark":"Kept","uri":"ss://x","addedAt":"2024-05-06T07:08:09.123456"},
        {"id":"c","remark":"","uri":"ss://y","addedAt":"not a date"}],
        "groups":[{"name":"G","createdAt":"2024-01-02T03:04:05.678"},"x",{"id":"g2"}]})");
    auto& c = restart();
    const auto& configs = c->state()->configs;
    ASSERT_EQ(configs.size(), 3u) << "an item that is no object is skipped";
    EXPECT_FALSE(configs[0].id.isEmpty()) << "a missing id is made";
    EXPECT_EQ(configs[0].remark, QString::fromUtf8("Café")) << "from the link's fragment";
    EXPECT_EQ(configs[0].addedAt.toMSecsSinceEpoch(), 1700000000000);
    EXPECT_EQ(configs[0].groupId, QString());
    EXPECT_EQ(configs[1].id, QStringLiteral("42")) << "the text form of a number";
    // Six fractional digits are cut to milliseconds: .123456 reads as .123.
    EXPECT_EQ(configs[1].addedAt.toString(Qt::ISODateWithMs), QStringLiteral("2024-05-06T07:08:09.123"))
        << "six fractional digits read";
    EXPECT_EQ(configs[2].remark, QStringLiteral("config")) << "an empty remark and a link without a name";
    EXPECT_TRUE(configs[2].addedAt.isValid()) << "a date that does not read is now";
    ASSERT_EQ(c->state()->groups.size(), 2u);
    EXPECT_EQ(c->state()->groups[0].createdAt.toString(Qt::ISODateWithMs),
              QStringLiteral("2024-01-02T03:04:05.678"));
    EXPECT_FALSE(c->state()->groups[0].id.isEmpty());
    EXPECT_EQ(c->state()->groups[1].name, QString());

    // Finds the entry by the text id "42" although the document held a number. The rename forces a
    // save, which writes the whole document in its normal form.
    ASSERT_TRUE(test::await(c->rename(QStringLiteral("42"), QStringLiteral("New"))));
    const Json doc = parseJson(stored().value()).value();
    // The lenient input comes back strict: the id is text, the date has three fractional digits,
    // and the groupId that was absent is written as empty text.
    EXPECT_EQ(
        doc["items"][1].dump(),
        R"({"id":"42","remark":"New","uri":"ss://x","addedAt":"2024-05-06T07:08:09.123","groupId":""})");
    EXPECT_EQ(doc["groups"][0]["createdAt"], "2024-01-02T03:04:05.678");
}

TEST_F(ImportedOnStore, GroupsAreFoundByNameMadeFirstAndRemovedWithOrWithoutTheirConfigurations) {
    auto& c = restart();
    // The blanks around the name are removed before it is stored, which also lets the later "
    // wORK" match it.
    const auto work = test::await(c->createGroup(QStringLiteral(" Work ")));
    ASSERT_TRUE(work);
    EXPECT_EQ(work->name, QStringLiteral("Work"));
    const auto home = test::await(c->createGroup(QStringLiteral("Home")));
    const auto same = test::await(c->createGroup(QStringLiteral("  wORK")));
    ASSERT_TRUE(home && same);
    EXPECT_EQ(same->id, work->id) << "found in another letter case and with blanks";
    ASSERT_EQ(c->state()->groups.size(), 2u);
    EXPECT_EQ(c->state()->groups[0].id, home->id) << "new groups go first";

    import(kTrojan, work->id);
    import(kSocks, work->id);
    import(kVless, home->id);
    EXPECT_EQ(c->state()->inGroup(work->id).size(), 2u);

    // Removes the group alone; its two entries lose their groupId, so they now count under the
    // empty group.
    ASSERT_TRUE(test::await(c->removeGroup(work->id)));
    EXPECT_EQ(c->state()->configs.size(), 3u) << "the configurations stay";
    EXPECT_EQ(c->state()->inGroup(QString()).size(), 2u) << "now ungrouped";
    // Takes the group's own entry along: of kVless, kSocks and kTrojan, just kVless was in Home,
    // so the other two remain in their order.
    ASSERT_TRUE(test::await(c->removeGroupWithConfigs(home->id)));
    EXPECT_EQ(uris(), (QStringList{kSocks, kTrojan}));
    EXPECT_TRUE(c->state()->groups.empty());

    // An unknown id is reported as success, so callers need not check first that the group still
    // exists.
    ASSERT_TRUE(test::await(c->renameGroup(QStringLiteral("none"), QStringLiteral("x"))))
        << "no such group: no harm";
    auto& back = restart();
    EXPECT_TRUE(back->state()->groups.empty());
    EXPECT_EQ(uris(), (QStringList{kSocks, kTrojan}));
}

// A move inside one group: from and to count positions among that group's entries, not in the
// whole list.
struct ReorderCase {
    std::string name;
    QString group;  // "A", "B" or empty
    int from;
    int to;
    QStringList order;  // remarks of the whole list afterwards
};

// The entries of a group occupy fixed slots in the whole list, and a reorder changes which entry
// sits in which of those slots. Group A has slots 0, 3 and 5. Moving its position 0 to 2 turns a1
// a2 a3 into a2 a3 a1, and writing these back into the slots gives a2 u1 b1 a3 o1 a1 u2.
TEST_F(ImportedOnStore, ReorderingWithinAGroupKeepsEveryOtherEntryInPlace) {
    // Layout, first to last: a1 (A), u1 (none), b1 (B), a2 (A), o1 (gone group), a3 (A), u2 (none).
    const std::string layout = R"({"items":[
        {"id":"a1","remark":"a1","uri":"ss://a1","groupId":"A"},
        {"id":"u1","remark":"u1","uri":"ss://u1","groupId":""},
        {"id":"b1","remark":"b1","uri":"ss://b1","groupId":"B"},
        {"id":"a2","remark":"a2","uri":"ss://a2","groupId":"A"},
        {"id":"o1","remark":"o1","uri":"ss://o1","groupId":"gone"},
        {"id":"a3","remark":"a3","uri":"ss://a3","groupId":"A"},
        {"id":"u2","remark":"u2","uri":"ss://u2","groupId":""}],
        "groups":[{"id":"A","name":"A"},{"id":"B","name":"B"}]})";
    const auto list = [](const char* names) { return QString::fromLatin1(names).split(u' '); };
    const ReorderCase cases[] = {
        {"first of A to last", QStringLiteral("A"), 0, 2, list("a2 u1 b1 a3 o1 a1 u2")},
        {"a to beyond the end puts it last", QStringLiteral("A"), 0, 99, list("a2 u1 b1 a3 o1 a1 u2")},
        {"a negative to puts it first", QStringLiteral("A"), 2, -5, list("a3 u1 b1 a1 o1 a2 u2")},
        {"ungrouped include a gone group", QString(), 2, 0, list("a1 u2 b1 a2 u1 a3 o1")},
        {"from out of range changes nothing", QStringLiteral("A"), 3, 0, list("a1 u1 b1 a2 o1 a3 u2")},
        {"a negative from changes nothing", QStringLiteral("B"), -1, 0, list("a1 u1 b1 a2 o1 a3 u2")},
    };
    for (const ReorderCase& r : cases) {
        std::filesystem::remove_all(dir / "roaming");
        openStore();
        writeRaw(ImportedConfigsController::kStorageKey, layout);
        auto& c = restart();
        ASSERT_TRUE(test::await(c->reorderInGroup(r.group, r.from, r.to))) << r.name;
        QStringList remarks;
        for (const CustomConfig& cc : c->state()->configs) remarks.push_back(cc.remark);
        EXPECT_EQ(remarks, r.order) << r.name;
        auto& back = restart();
        QStringList again;
        for (const CustomConfig& cc : back->state()->configs) again.push_back(cc.remark);
        EXPECT_EQ(again, r.order) << r.name << ": as saved";
    }
}

TEST_F(ImportedOnStore, MovesRenamesAndGroupReordersAndAMoveThatChangesNothingDoesNotSave) {
    auto& c = restart();
    const auto g1 = test::await(c->createGroup(QStringLiteral("One")));
    const auto g2 = test::await(c->createGroup(QStringLiteral("Two")));
    const auto g3 = test::await(c->createGroup(QStringLiteral("Three")));
    ASSERT_TRUE(g1 && g2 && g3);
    import(kTrojan + u'\n' + kSocks);
    const QString trojanId = c->state()->configs[0].id;
    const QString socksId = c->state()->configs[1].id;

    // The unknown id is ignored and does not stop the other two from moving.
    ASSERT_TRUE(
        test::await(c->moveManyToGroup(QStringList{trojanId, socksId, QStringLiteral("nope")}, g1->id)));
    EXPECT_EQ(c->state()->inGroup(g1->id).size(), 2u);
    const int flushes = storage->store()->flushCount();
    // Keeps the published state, so the check below can tell whether a new one was published, not
    // just whether the lists look alike.
    const auto before = c->state();
    ASSERT_TRUE(test::await(c->moveManyToGroup(QStringList{trojanId}, g1->id)));
    ASSERT_TRUE(test::await(c->moveManyToGroup(QStringList{}, g2->id)));
    ASSERT_TRUE(test::await(c->removeMany(QStringList{QStringLiteral("nope")})));
    // Waits for pending writes first; a save still under way would otherwise be missed by the
    // count.
    ASSERT_TRUE(test::await(storage->store()->settled()));
    EXPECT_EQ(storage->store()->flushCount(), flushes) << "nothing changed, nothing saved";
    EXPECT_EQ(c->state(), before) << "nor published";

    ASSERT_TRUE(test::await(c->rename(socksId, QStringLiteral(" Mine "))));
    EXPECT_EQ(c->state()->configs[1].remark, QStringLiteral(" Mine ")) << "the caller trims";
    // New groups go first, so the order is Three, Two, One. Moving position 0 to 10 is clamped to
    // the end and gives Two, One, Three.
    ASSERT_TRUE(test::await(c->reorderGroups(0, 10)));
    QStringList names;
    for (const ImportGroup& g : c->state()->groups) names.push_back(g.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Two"), QStringLiteral("One"), QStringLiteral("Three")}));
    // Position 5 is out of range for three groups, so the order stays; the check after the restart
    // still finds Two first.
    ASSERT_TRUE(test::await(c->reorderGroups(5, 0)));
    // An empty group id takes the entry out of its group, leaving the trojan entry as the one
    // member of the first group.
    ASSERT_TRUE(test::await(c->moveManyToGroup(QStringList{socksId}, QString())));
    EXPECT_EQ(c->state()->inGroup(QString()).size(), 1u);

    auto& back = restart();
    EXPECT_EQ(back->state()->configs[1].remark, QStringLiteral(" Mine "));
    EXPECT_EQ(back->state()->groups[0].name, QStringLiteral("Two"));
    EXPECT_EQ(back->state()->inGroup(g1->id).size(), 1u);
}

TEST_F(ImportedOnStore, OperationsWaitForTheLoadAndPublishBeforeTheirFirstWait) {
    openStore();
    writeRaw(ImportedConfigsController::kStorageKey,
             R"({"items":[{"id":"x","remark":"X","uri":"ss://stored"}],"groups":[]})");
    // Opened again so that the controller loads the planted document through a fresh store. This
    // test does not use restart(), because that would await ready() and hide the time before the
    // load.
    auto store = openStore();
    controller = ImportedConfigsController::create(store);
    EXPECT_FALSE(controller->isReady());
    // Started while the stored list is not loaded yet. Had it worked on the empty list at once,
    // the save would have overwritten the stored entry.
    auto early = controller->importDetailed(kTrojan);  // before the load
    const std::optional<ImportOutcome> outcome = test::await(std::move(early));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->added, 1);
    EXPECT_EQ(uris(), (QStringList{kTrojan, QStringLiteral("ss://stored")})) << "computed on the loaded list";

    // Once loaded, a change is published and in the store's memory before the operation waits,
    // so that the other store's clean-up reads it.
    auto renaming = controller->rename(QStringLiteral("x"), QStringLiteral("Now"));
    EXPECT_EQ(controller->state()->configs[1].remark, QStringLiteral("Now"));
    const std::optional<QString> inMemory =
        storage->store()->read(QString::fromLatin1(ImportedConfigsController::kStorageKey));
    ASSERT_TRUE(inMemory);
    EXPECT_TRUE(inMemory->contains(QStringLiteral("\"Now\"")));
    // Lets the operation finish before the test ends, and confirms that the save itself succeeded.
    EXPECT_TRUE(test::await(std::move(renaming)));
}

TEST_F(ImportedOnStore, ALongPasteIsReadOffTheLoopAndLandsWhole) {
    auto& c = restart();
    QStringList lines;
    // Dividing by 250 and taking the remainder gives each i its own address with parts below 256:
    // 4999 becomes 10.19.249.1. So all 5000 are different connections.
    for (int i = 0; i < 5000; ++i)
        lines.push_back(QStringLiteral("socks5://10.%1.%2.1:1080#n%3").arg(i / 250).arg(i % 250).arg(i));
    const QString repeated = lines[7];  // a copy: pushing an element of the list itself may dangle
    lines.push_back(repeated);
    const ImportOutcome out = import(lines.join(u'\n'));
    EXPECT_EQ(out.added, 5000) << "the repeated line once";
    // Within one import the order of the text is kept, so n0 is first and n4999 last, as checked
    // after the restart.
    EXPECT_EQ(c->state()->configs.front().remark, QStringLiteral("n0"));
    auto& back = restart();
    EXPECT_EQ(back->state()->configs.size(), 5000u) << "a long document loads whole";
    EXPECT_EQ(back->state()->configs.back().remark, QStringLiteral("n4999"));
}

}  // namespace
}  // namespace harlix
