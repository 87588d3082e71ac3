/*
 * Checks how setting values are normalised, published, stored as JSON and pushed to the ping, DNS
 * and connection switches. The first tests call the clamp and apply functions alone; the others
 * run a controller over a real store in a temporary folder and compare the published record, the
 * stored text and the switches. Those switches are static and shared by the whole process, so the
 * fixture sets them to marker values before its tests. A controller starts with a built-in record
 * and loads later, so tests await loaded() before they judge the result, except where an edit
 * before the load is the point.
 */
#include "features/settings/settings_controller.h"

#include "core/app_storage.h"
#include "core/providers/providers.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_providers.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace harlix {
namespace {

// The value is raw JSON because its type matters as much as its size: the number 7 would be kept,
// while the text "7" counts as no number and gives 6.
struct ClampCase {
    std::string name;
    Json value;
    int seconds;
};

// Whatever is not a number, and NaN too, gives the default 6 rather than a bound. Numbers are
// rounded to the nearest whole, halves away from zero, and then held within 2 to 20: 6.5 gives 7,
// and -2.5 gives -3 and then 2. Infinity, 1e300 and the largest unsigned value must end at a
// bound, so they cannot simply be cast to int first, where they would not fit.
TEST(SettingsController, ClampPingTimeoutRoundsAndHoldsWithinTwoToTwenty) {
    const ClampCase cases[] = {
        {"below the floor", 1, 2},
        {"above the ceiling", 25, 20},
        {"a text", "7", 6},
        {"null", nullptr, 6},
        {"a list", Json::array({8}), 6},
        {"a boolean", true, 6},
        {"a whole number inside", 9, 9},
        {"a half rounds up", 6.5, 7},
        {"just below a half", 6.49, 6},
        {"a negative half rounds away from zero, then the floor", -2.5, 2},
        {"the floor itself", 2, 2},
        {"the ceiling itself", 20, 20},
        {"a half just under the ceiling", 19.5, 20},
        {"a huge number", 1e300, 20},
        {"infinity", std::numeric_limits<double>::infinity(), 20},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 2},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 6},
        {"a large unsigned", std::numeric_limits<std::uint64_t>::max(), 20},
    };
    for (const ClampCase& c : cases) EXPECT_EQ(clampPingTimeout(c.value), c.seconds) << c.name;
}

// The name tells the input, not the result: "one second" ends as two, since the same bounds hold
// here as in the clamp.
struct ApplyCase {
    std::string name;
    Json value;
    std::chrono::milliseconds expected;
};

TEST(SettingsController, ApplyPingTimeoutSetsAllThreeTimeoutsAtOnce) {
    const ApplyCase cases[] = {
        {"one second", 1, std::chrono::seconds(2)},
        {"twenty-five seconds", 25, std::chrono::seconds(20)},
        {"a text", "soon", std::chrono::seconds(6)},
        {"ten seconds", 10, std::chrono::seconds(10)},
    };
    for (const ApplyCase& c : cases) {
        // Apart first, so that a hook that misses one of them shows.
        RealPing::setTimeout(std::chrono::milliseconds(1));
        // The three markers of 1, 2 and 3 ms differ from one another and from every expected
        // value, which are all whole seconds from 2 up.
        Tcping::setTimeout(std::chrono::milliseconds(2));
        PingService::setTimeout(std::chrono::milliseconds(3));
        applyPingTimeout(c.value);
        // One call has to reach three separate static timeouts, so each is read back by itself.
        EXPECT_EQ(RealPing::timeout(), c.expected) << c.name;
        EXPECT_EQ(Tcping::timeout(), c.expected) << c.name;
        EXPECT_EQ(PingService::timeout(), c.expected) << c.name;
    }
}

TEST(SettingsController, ApplyPingDnsTakesATextAndKeepsThePreviousForBlanks) {
    applyPingDns(QStringLiteral("  udp://9.9.9.9  "));
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("udp://9.9.9.9"));
    // Blank means empty after trimming, so tabs and line ends count as well. The address from the
    // first call has to survive all three.
    for (const char* blank : {"", "   ", "\t\n"}) {
        applyPingDns(QString::fromLatin1(blank));
        EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("udp://9.9.9.9")) << '"' << blank << '"';
    }
    // A usable text after the blanks still replaces the old one, so the blanks did not block later
    // changes.
    applyPingDns(QStringLiteral("tls://1.0.0.1"));
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("tls://1.0.0.1"));
}

// The controller over the real store in a temporary APPDATA; a restart is a new store and a new
// controller over the same files.
class SettingsOnStore : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        // Apart from every value a load pushes, so that a missing push shows.
        applyPingTimeout(Json(17));
        PingService::setPingDnsServer(QStringLiteral("udp://192.0.2.1"));
        DnsTunnelResolvers::setCurrent(QStringList{QStringLiteral("192.0.2.2")});
        // The built-in record prefers tun, so a first start whose load pushed nothing would still
        // show proxy.
        ModeSwitchingVpnCore::setPreferred(ConnectionMode::proxy);
    }

    // Drops the fixture's controller before its store, because the controller was given a closure
    // that shares the store. A test that still holds its own controller keeps the old store alive
    // past this point.
    std::shared_ptr<AppStorage> openStore() {
        controller.reset();
        storage.reset();
        storage = std::make_shared<AppStorage>();
        return storage;
    }
    // Writes raw texts into the store, then starts the controller over a newly opened one, whose
    // load is still to come, without awaiting it.
    std::shared_ptr<SettingsController> start(
        const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        // The texts go in through a store of their own, and each write is awaited, so they are all
        // in place before the controller's store is made.
        auto store = openStore();
        for (const auto& [key, text] : texts)
            EXPECT_TRUE(test::await(store->write(QString::fromStdString(key), QString::fromStdString(text))));
        store = openStore();
        // The closure shares ownership, so the store lives at least as long as the controller
        // keeps the closure.
        controller = SettingsController::create([store] { return store; });
        return controller;
    }
    // Callers drop their own references first: a store still open elsewhere is not opened again.
    std::shared_ptr<SettingsController> restart() {
        // Unlike start(), this writes nothing first and awaits the load, so the controller comes
        // back with the stored record in force.
        auto store = openStore();
        controller = SettingsController::create([store] { return store; });
        test::await(controller->loaded());
        return controller;
    }
    // Reads through the fixture's current store, the one the controller also writes to. An absent
    // key gives nullopt, which is not the same as an empty text.
    std::optional<QString> stored(const char* key = SettingsController::kStorageKey) {
        return test::await(storage->read(QString::fromLatin1(key)));
    }
    // A missing record and a text that is no JSON both become a null value, so a comparison fails
    // with a message instead of reading an empty optional.
    Json storedJson() { return parseJson(stored().value_or(QString())).value_or(Json()); }

    // Declared first and so destroyed last: the controller, the store and the environment guards
    // are gone before the folder is.
    test::TempDir dir;
    // Set while the fixture is constructed, before SetUp and any store. The store's folder is one
    // level below the temporary directory, so a test can delete it or put a file in its place.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> controller;
};

// With nothing stored, the load writes the whole built-in record without waiting for an edit. The
// second half restarts over the same files to show that an unfinished onboarding is asked for
// again, although a record now exists.
TEST_F(SettingsOnStore, AFirstStartWritesTheDefaultRecordAtOnceAndAsksForOnboarding) {
    auto c = start();
    EXPECT_FALSE(c->isLoaded());
    EXPECT_EQ(c->state()->language, AppLanguage::en) << "the built-in record from construction";
    test::await(c->loaded());
    EXPECT_FALSE(c->state()->onboardingDone);
    EXPECT_TRUE(c->needsOnboarding());
    EXPECT_TRUE(c->state()->reduceEffects);
    // Compares the complete JSON texts, so a field missing from the stored record would show as
    // well as a wrong one.
    EXPECT_EQ(storedJson().dump(), c->state()->toJson().dump());
    EXPECT_EQ(storedJson()["language"], "en");
    EXPECT_EQ(storedJson()["windowForm"], "landscape");
    // The load pushed every switch.
    EXPECT_EQ(RealPing::timeout(), std::chrono::seconds(6));
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("1.1.1.1"));
    EXPECT_TRUE(DnsTunnelResolvers::isBuiltIn(DnsTunnelResolvers::current()));
    EXPECT_EQ(ModeSwitchingVpnCore::preferred(), ConnectionMode::tun);

    // The test's own reference has to go first, or the old controller and its store would still be
    // open when the new store starts.
    c.reset();
    auto again = restart();
    EXPECT_TRUE(again->needsOnboarding()) << "onboarding not done is stored too";
    EXPECT_EQ(again->state()->windowForm, WindowForm::landscape);
}

struct LegacyCase {
    std::string name;
    std::string key;
    std::string text;
    // Whether the key counts as a sign of earlier use, and so the value expected for
    // onboardingDone.
    bool counts;
};

// The subscription, imported and connect keys count only if they hold a JSON object, even an empty
// one; a list or broken JSON does not. The device, endpoint and token keys count with any text
// that is not empty, as "abc" and "" show.
TEST_F(SettingsOnStore, DataOfAnEarlierVersionSkipsOnboarding) {
    const LegacyCase cases[] = {
        {"subscriptions object", "tolmar_subscriptions", R"({"items":[]})", true},
        {"imported object", "tolmar_imported_configs", "{}", true},
        {"connect list object", "tolmar_connect_configs", R"({"a":1})", true},
        {"device id", "tolmar_device_id", "abc", true},
        {"endpoint document", "tolmar_endpoints_doc", "doc", true},
        {"last good endpoint", "tolmar_endpoint_last_good", "https://e.example", true},
        {"token", "tolmar_token", "t", true},
        {"empty token", "tolmar_token", "", false},
        {"a list under subscriptions", "tolmar_subscriptions", "[1,2]", false},
        {"no JSON under imported", "tolmar_imported_configs", "{nope", false},
        {"an unrelated key", "tolmar_speed_note", "x", false},
    };
    for (const LegacyCase& c : cases) {
        // The previous case's load has already written a record. Left in place, it would be loaded
        // as it is, and the next case would not be a first start.
        std::filesystem::remove_all(dir / "roaming");
        auto ctl = start({{c.key, c.text}});
        test::await(ctl->loaded());
        EXPECT_EQ(ctl->state()->onboardingDone, c.counts) << c.name;
        // The decision is also stored at once, so it does not depend on the old keys still being
        // there at the next start.
        EXPECT_EQ(storedJson()["onboardingDone"], c.counts) << c.name;
    }
}

TEST_F(SettingsOnStore, AStoredRecordLoadsPushesItsSwitchesAndIsNotRewritten) {
    // The text is untidy on purpose: blanks around the DNS address, most fields missing. A load
    // that wrote its own form back would change it, which the last check of the test would catch.
    const std::string text =
        R"({"pingTimeoutSec":11,"tunnelDns":" tls://9.9.9.9 ","dnsTunnelResolvers":"8.8.4.4\n8.8.8.8",)"
        R"("connectionMode":"proxy","language":"ru","onboardingDone":false})";
    auto c = start({{SettingsController::kStorageKey, text}});
    test::await(c->loaded());
    EXPECT_EQ(c->state()->language, AppLanguage::ru);
    // The fallback depends on where the record comes from: a first start gets landscape, a stored
    // record that lacks the key gets portrait.
    EXPECT_EQ(c->state()->windowForm, WindowForm::portrait) << "a stored record without the key";
    EXPECT_TRUE(c->needsOnboarding());
    EXPECT_EQ(RealPing::timeout(), std::chrono::seconds(11));
    EXPECT_EQ(PingService::timeout(), std::chrono::seconds(11));
    // Trimmed on its way to the ping service, while the stored text keeps its blanks.
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("tls://9.9.9.9"));
    EXPECT_EQ(DnsTunnelResolvers::current(), (QStringList{"8.8.4.4", "8.8.8.8"}));
    EXPECT_EQ(ModeSwitchingVpnCore::preferred(), ConnectionMode::proxy);
    EXPECT_EQ(stored(), QString::fromStdString(text));
}

TEST_F(SettingsOnStore, EditsBeforeTheLoadAreKeptOnTopOfTheStoredRecord) {
    auto c = start(
        {{SettingsController::kStorageKey, R"({"language":"en","windowForm":"portrait","accent":"rose"})"}});
    // Everything below relies on the load still being open. Had it finished, the edits would be
    // ordinary ones and the test would prove nothing.
    ASSERT_FALSE(c->isLoaded());
    // The result is kept and not awaited here, because awaiting it would let the load run before
    // the second edit is made.
    auto language = c->setLanguage(AppLanguage::fa);
    EXPECT_EQ(c->state()->language, AppLanguage::fa) << "published at once";
    // Equal to the built-in record's landscape: skipped, and so not replayed over the stored portrait.
    const auto before = c->state();
    auto window = c->setWindowForm(WindowForm::landscape);
    EXPECT_EQ(c->state(), before);
    // A skipped setter reports success, since there was nothing to write.
    EXPECT_TRUE(test::await(std::move(window)));
    EXPECT_TRUE(test::await(std::move(language)));
    // Three sources meet in the final record: fa is the early edit laid over the stored en, while
    // portrait and rose come from the store. The early landscape left no trace, because it was no
    // change when it was made.
    EXPECT_EQ(c->state()->language, AppLanguage::fa);
    EXPECT_EQ(c->state()->windowForm, WindowForm::portrait);
    EXPECT_EQ(c->state()->accent, AppAccent::rose);
    EXPECT_EQ(storedJson()["language"], "fa");

    c.reset();
    auto again = restart();
    EXPECT_EQ(again->state()->language, AppLanguage::fa);
    EXPECT_EQ(again->state()->accent, AppAccent::rose);
}

TEST_F(SettingsOnStore, TheTunnelDnsIsTrimmedOrRefusedUnchanged) {
    auto c = start();
    test::await(c->loaded());
    const QString before = stored().value();
    // Kept to be compared as a pointer: publishing puts a new record object in place, so an equal
    // pointer means nothing was published.
    const auto published = c->state();
    const TunnelDnsOutcome refused = test::await(c->setTunnelDns(QStringLiteral("bad address")));
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(c->state(), published);
    // A refused address leaves the stored text as it was, not just the one field.
    EXPECT_EQ(stored(), before);
    const TunnelDnsOutcome taken = test::await(c->setTunnelDns(QStringLiteral("  tls://8.8.8.8 ")));
    EXPECT_TRUE(taken.accepted);
    // Two separate answers: accepted tells that the address was usable, written that the store
    // took it.
    EXPECT_TRUE(taken.written);
    EXPECT_EQ(storedJson()["tunnelDns"], "tls://8.8.8.8");
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("tls://8.8.8.8"));
}

struct ResolverCase {
    std::string name;
    QString text;
    QString stored;
    // True where nothing usable is left: the field is then stored empty and the built-in resolver
    // list is the one in force.
    bool builtIn;
};

TEST_F(SettingsOnStore, TunnelResolversAreStoredAsTheirUsableEntries) {
    auto c = start();
    test::await(c->loaded());
    const ResolverCase cases[] = {
        {"nothing usable", QStringLiteral("dns.example, nope"), QString(), true},
        {"comma, blank and a duplicate", QStringLiteral("1.1.1.1, 8.8.8.8 1.1.1.1"),
         QStringLiteral("1.1.1.1\n8.8.8.8"), false},
        {"empty", QString(), QString(), true},
    };
    // The order of the cases matters: the empty text follows a custom list, so it shows that
    // clearing brings the built-in resolvers back.
    for (const ResolverCase& r : cases) {
        EXPECT_TRUE(test::await(c->setDnsTunnelResolvers(r.text))) << r.name;
        EXPECT_EQ(c->state()->dnsTunnelResolvers, r.stored) << r.name;
        EXPECT_EQ(storedJson()["dnsTunnelResolvers"], r.stored.toStdString()) << r.name;
        EXPECT_EQ(DnsTunnelResolvers::isBuiltIn(DnsTunnelResolvers::current()), r.builtIn) << r.name;
    }
}

TEST_F(SettingsOnStore, PingTimeoutAndMtuAreNormalisedAndTheTimeoutAlwaysWrites) {
    auto c = start();
    test::await(c->loaded());
    // 0.4 rounds to 0 and is raised to 2, 7.5 rounds up to 8, and 25 is cut to 20.
    const std::pair<double, int> timeouts[] = {{0.4, 2}, {7.5, 8}, {25, 20}};
    for (const auto& [given, kept] : timeouts) {
        ASSERT_TRUE(test::await(c->setPingTimeoutSec(given)));
        EXPECT_EQ(storedJson()["pingTimeoutSec"], kept) << given;
        EXPECT_EQ(Tcping::timeout(), std::chrono::seconds(kept)) << given;
    }
    // With the record gone, a record found afterwards can only come from the next call. That call
    // passes 20, the value already in force after the loop.
    ASSERT_TRUE(test::await(storage->remove(QString::fromLatin1(SettingsController::kStorageKey))));
    EXPECT_TRUE(test::await(c->setPingTimeoutSec(20)));
    EXPECT_EQ(storedJson()["pingTimeoutSec"], 20) << "written although unchanged";
    // A value under 1280 becomes 0 and is not raised to the lowest usable size: 1279 and -5 both
    // give 0, while 1280 itself is kept.
    const std::pair<int, int> mtus[] = {{1279, 0}, {9000, 9000}, {1280, 1280}, {-5, 0}};
    for (const auto& [given, kept] : mtus) {
        ASSERT_TRUE(test::await(c->setMtu(given)));
        EXPECT_EQ(storedJson()["mtu"], kept) << given;
    }
}

TEST_F(SettingsOnStore, SkippedSettersNeitherPublishNorWrite) {
    auto c = start({{SettingsController::kStorageKey, R"({"accent":"amber"})"}});
    test::await(c->loaded());
    // Removed behind the controller's back once it has loaded, so that any write by the setters
    // below would bring the key back.
    ASSERT_TRUE(test::await(storage->remove(QString::fromLatin1(SettingsController::kStorageKey))));
    const auto published = c->state();
    // Skipped because a stored record without the onboarding key already counts as done.
    EXPECT_TRUE(test::await(c->setOnboardingDone()));
    EXPECT_TRUE(test::await(c->setAccent(AppAccent::amber)));
    EXPECT_TRUE(test::await(c->setLastSelection(QString(), QString())));
    // The stored record names no mode, so tun is already in force and this changes nothing.
    EXPECT_TRUE(test::await(c->setConnectionMode(ConnectionMode::tun)));
    EXPECT_EQ(c->state(), published);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(test::await(c->setIpv6(false))) << "never skipped";
    // The pointer differs even though the setter may pass the value already held: a setter that is
    // not skipped publishes a new record object.
    EXPECT_NE(c->state(), published);
    EXPECT_TRUE(stored());
}

TEST_F(SettingsOnStore, RestoreTakesTheBackupButKeepsThisInstallationsOwnFields) {
    auto c = start(
        {{SettingsController::kStorageKey,
          R"({"backendOrigin":"https://mine.example","windowForm":"landscape","lastSelectedUri":"vless://a",)"
          R"("lastSelectedGroup":"imported","closeHintShown":true})"}});
    test::await(c->loaded());
    // Window form, mode, onboarding, origin and last selection all contradict this installation,
    // so each would show if it were taken over. The other fields are the ones a restore should
    // bring.
    const Json backup = {{"windowForm", "portrait"},
                         {"connectionMode", "proxy"},
                         {"onboardingDone", false},
                         {"language", "de"},
                         {"accent", "rose"},
                         {"autoPing", false},
                         {"backendOrigin", "https://theirs.example"},
                         {"lastSelectedUri", "trojan://b"},
                         {"splitMode", "exclude"},
                         {"pingTimeoutSec", 13},
                         {"tunnelDns", "tls://1.0.0.1"}};
    // An empty optional is the success answer; a text would be the error.
    EXPECT_EQ(test::await(c->restore(backup)), std::nullopt);
    // A reference into the published record, good while that record lives. This is why its text is
    // dumped before the controller is let go below.
    const AppSettings& s = *c->state();
    EXPECT_EQ(s.windowForm, WindowForm::landscape);
    // The installation's own record names no mode, so what is kept is the default tun and not the
    // backup's proxy.
    EXPECT_EQ(s.connectionMode, ConnectionMode::tun);
    EXPECT_TRUE(s.onboardingDone);
    EXPECT_EQ(s.backendOrigin, QStringLiteral("https://mine.example"));
    EXPECT_EQ(s.lastSelectedUri, QStringLiteral("vless://a"));
    EXPECT_EQ(s.lastSelectedGroup, QStringLiteral("imported"));
    EXPECT_TRUE(s.closeHintShown);
    EXPECT_EQ(s.language, AppLanguage::de);
    EXPECT_EQ(s.accent, AppAccent::rose);
    EXPECT_FALSE(s.autoPing);
    EXPECT_EQ(s.splitMode, SplitMode::exclude);
    // A restore pushes the switches as a load does, so the new timeout and DNS hold without a
    // restart.
    EXPECT_EQ(RealPing::timeout(), std::chrono::seconds(13));
    EXPECT_EQ(PingService::pingDnsServer(), QStringLiteral("tls://1.0.0.1"));

    const std::string restored = s.toJson().dump();
    c.reset();
    auto again = restart();
    // The kept fields have to be in the stored record too: a restart gives the same complete JSON,
    // not just the same restored values.
    EXPECT_EQ(again->state()->toJson().dump(), restored);
}

TEST_F(SettingsOnStore, ARestoreThatDoesNotReadChangesNothing) {
    auto c = start();
    test::await(c->loaded());
    const auto published = c->state();
    const QString before = stored().value();
    const auto timeout = RealPing::timeout();
    // One wrong type stands between two usable fields. If fields were taken one by one, the
    // language or the 3-second timeout would get through before the error was met.
    const std::optional<QString> error =
        test::await(c->restore(Json{{"language", "de"}, {"autoPing", "yes"}, {"pingTimeoutSec", 3}}));
    ASSERT_TRUE(error);
    // The error names the field that could not be read.
    EXPECT_TRUE(error->contains(QStringLiteral("autoPing"))) << error->toStdString();
    EXPECT_EQ(c->state(), published);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(RealPing::timeout(), timeout);
}

struct UnreadableCase {
    std::string name;
    std::string text;
    bool firstStart;  // a non-object counts as a first start and is overwritten at once
};

// Two ways lead to the same end. A JSON object with a wrong type is left alone by the load, and
// the first edit copies it aside and then overwrites it. A text that is no object counts as a
// first start, so the load itself does both. In either case the built-in record is in force
// meanwhile.
TEST_F(SettingsOnStore, AStoredRecordThatDoesNotReadIsKeptAsideBeforeItIsOverwritten) {
    const UnreadableCase cases[] = {
        {"a wrong type", R"({"autoPing":"yes","language":"fa"})", false},
        {"no JSON", R"({"language":"fa")", true},
        {"JSON but no object", R"(["fa"])", true},
    };
    for (const UnreadableCase& u : cases) {
        // Also removes the copy made for the previous case, which would otherwise already sit
        // under the unreadable key.
        std::filesystem::remove_all(dir / "roaming");
        auto log = LogBuffer::current();
        // The log is shared between the cases, so an earlier warning would satisfy the check
        // below.
        log->clear();
        auto c = start({{SettingsController::kStorageKey, u.text}});
        test::await(c->loaded());
        EXPECT_EQ(c->state()->language, AppLanguage::en) << u.name << ": the built-in record in force";
        if (!u.firstStart) {
            EXPECT_EQ(stored(), QString::fromStdString(u.text)) << u.name << ": untouched by the load";
            EXPECT_FALSE(stored(SettingsController::kUnreadableKey)) << u.name;
            // The first write after the load, and so the moment at which the unread text is
            // copied.
            ASSERT_TRUE(test::await(c->setAccent(AppAccent::cyan))) << u.name;
        }
        EXPECT_EQ(stored(SettingsController::kUnreadableKey), QString::fromStdString(u.text)) << u.name;
        EXPECT_EQ(storedJson().dump(), c->state()->toJson().dump()) << u.name;
        // Puts pending entries into the log's state before it is read.
        log->flushNow();
        const QString exported = LogBuffer::exportText(*log->state());
        EXPECT_TRUE(exported.contains(QStringLiteral("WARN")) &&
                    exported.contains(QString::fromLatin1(SettingsController::kUnreadableKey)))
            << u.name << ": " << exported.toStdString();
        // Copied once: a later write leaves the copy alone.
        ASSERT_TRUE(test::await(c->setAccent(AppAccent::blue))) << u.name;
        // The stored record is a readable one by now. A second copy would replace the user's
        // original text with it.
        EXPECT_EQ(stored(SettingsController::kUnreadableKey), QString::fromStdString(u.text)) << u.name;
    }
}

TEST_F(SettingsOnStore, AFailedWriteFailsTheSetterAndKeepsTheEdit) {
    // A file where the store's folder should be: the store cannot load, so every write fails.
    std::ofstream(dir / "roaming") << "not a folder";
    auto c = start();
    // The load still completes when the store cannot be read, so a start does not hang on a broken
    // folder.
    test::await(c->loaded());
    // The setter reports the failed write, but the edit is already published and stays in force
    // for this run.
    EXPECT_FALSE(test::await(c->setKillSwitch(true)));
    EXPECT_TRUE(c->state()->killSwitch);
    EXPECT_FALSE(test::await(c->setTunnelDns(QStringLiteral("9.9.9.9"))).written);
    EXPECT_EQ(c->state()->tunnelDns, QStringLiteral("9.9.9.9"));
}

TEST_F(SettingsOnStore, FieldProvidersFireOnlyWhenTheirFieldChanges) {
    ProviderContainer container;
    auto store = openStore();
    // Overridden before the first get, since the settings provider builds its controller on
    // whatever store it finds then.
    container.override(appStorageProvider, [store](ProviderRef&) { return store; });
    auto settings = container.get(settingsProvider);
    auto accent = container.get(accentProvider);
    auto palette = container.get(darkPaletteProvider);
    // The listeners are connected after this, so the record published by the load is not counted.
    test::await(settings->loaded());
    int accents = 0, palettes = 0, records = 0;
    // The context of every connection below. It is declared after the counters and so destroyed
    // before them, which ends the connections while the counters still exist.
    QObject listener;
    QObject::connect(accent.get(), &NotifierBase::changed, &listener, [&] { ++accents; });
    QObject::connect(palette.get(), &NotifierBase::changed, &listener, [&] { ++palettes; });
    QObject::connect(settings.get(), &NotifierBase::changed, &listener, [&] { ++records; });
    test::await(settings->setIpv6(true));
    test::await(settings->setAccent(AppAccent::cyan));
    test::await(settings->setAccent(AppAccent::cyan));
    // Traced: setting IPv6 publishes once, the first cyan publishes once and changes the accent,
    // and the second cyan is skipped. That makes two records, one accent and no palette.
    EXPECT_EQ(records, 2);
    EXPECT_EQ(accents, 1);
    EXPECT_EQ(palettes, 0);
    EXPECT_EQ(accent->value(), AppAccent::cyan);
    EXPECT_EQ(container.get(settingsProvider), settings) << "one controller per container";
    // Watching the settings rebuilds on a new record.
    bool rebuilt = false;
    // This listens to the provider's entry and not to the controller: the object stays the same,
    // yet whoever watches the provider has to learn of a new record.
    QObject::connect(&container.entry(settingsProvider), &ProviderEntry::changed, &listener,
                     [&] { rebuilt = true; });
    test::await(settings->setKillSwitch(true));
    EXPECT_TRUE(rebuilt);
}

}  // namespace
}  // namespace harlix
