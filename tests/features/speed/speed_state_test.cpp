// The speed history's stored form, the blockers, the subscriptions' policy, and the controller's
// load and refusals that need no test run.
#include "features/speed/speed_state.h"
#include "features/speed/speed_controller.h"
#include "features/speed/speed_policy.h"

#include "core/app_storage.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;

// Parsing throws on malformed text, so a typo in a case's JSON ends the test with an exception
// instead of passing as a skipped record.
Json parsed(const char* text) { return Json::parse(text); }

// The comparison is on the dumped text, so the order of the keys and the form of the numbers are
// checked too. 87.5 and 12.25 are exact in binary and print without rounding digits.
TEST(SpeedRecordJson, WritesKeysInOrderLeavingOutNone) {
    SpeedRecord full;
    // The last three digits, 123, would be lost if the time were stored in whole seconds.
    full.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    full.path = SpeedPath::tunnel;
    full.server = QStringLiteral("Frankfurt");
    full.ping = 42;
    full.jitter = 3;
    full.down = 87.5;
    full.up = 12.25;
    EXPECT_EQ(
        full.toJson().dump(),
        R"({"at":1700000000123,"path":"tunnel","server":"Frankfurt","ping":42,"jitter":3,"down":87.5,"up":12.25})");

    SpeedRecord bare;
    bare.at = QDateTime::fromMSecsSinceEpoch(5);
    // The path is written although the test did not set it, with its default. The optional fields
    // are left out altogether, not written as null.
    EXPECT_EQ(bare.toJson().dump(), R"({"at":5,"path":"direct"})");

    // The way back is checked on the record as a whole, so a field that is written but not read
    // again shows here.
    const SpeedRecordReading back = SpeedRecord::fromJson(full.toJson());
    ASSERT_TRUE(back.record);
    EXPECT_EQ(*back.record, full);
}

// A reading has three outcomes. A record is set; or neither record nor error is set, and a history
// drops just this element; or an error is set, which costs a history all its elements (see
// LoadsTheHistoryAndTheNote).
TEST(SpeedRecordJson, ReadsLenientlyOrFails) {
    struct Case {
        const char* name;
        const char* json;
        enum { record, skipped, failed } outcome;
        // The defaults let skipped and failed cases leave these out. A case that expects a record
        // must name its path, because an empty optional equals no path.
        std::optional<SpeedPath> path = std::nullopt;
        std::optional<int> ping = std::nullopt;
    };
    // The time shows where skipping ends and failing begins: 12.5 and "12" are not integers and
    // are skipped, while 18446744073709551615 (2^64 - 1) is an integer, but past a signed 64-bit
    // count, and fails. A ping of 41.9 becomes 41, not 42.
    const Case cases[] = {
        {"not an object is skipped", R"([1, 2])", Case::skipped},
        {"no time is skipped", R"({"path": "tunnel"})", Case::skipped},
        {"a fractional time is skipped", R"({"at": 12.5})", Case::skipped},
        {"a time as text is skipped", R"({"at": "12"})", Case::skipped},
        {"an unknown path reads as direct", R"({"at": 1, "path": "moon"})", Case::record, SpeedPath::direct},
        {"a path of another type reads as direct", R"({"at": 1, "path": 3})", Case::record,
         SpeedPath::direct},
        {"a stored server path is kept", R"({"at": 1, "path": "server"})", Case::record, SpeedPath::server},
        {"a fractional ping is truncated", R"({"at": 1, "ping": 41.9})", Case::record, SpeedPath::direct, 41},
        {"a server that is a number fails", R"({"at": 1, "server": 7})", Case::failed},
        {"a ping that is text fails", R"({"at": 1, "ping": "41"})", Case::failed},
        {"a download that is text fails", R"({"at": 1, "down": "fast"})", Case::failed},
        {"a time beyond any date fails", R"({"at": 18446744073709551615})", Case::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeedRecordReading r = SpeedRecord::fromJson(parsed(c.json));
        switch (c.outcome) {
            case Case::record:
                // Stops the test before an empty optional is dereferenced below; the cases after
                // this one do not run then.
                ASSERT_TRUE(r.record);
                EXPECT_FALSE(r.error);
                EXPECT_EQ(r.record->path, c.path);
                EXPECT_EQ(r.record->ping, c.ping);
                break;
            case Case::skipped:
                // Both must be empty: the missing error is what tells a skipped element from a
                // failed one.
                EXPECT_FALSE(r.record);
                EXPECT_FALSE(r.error);
                break;
            case Case::failed:
                EXPECT_FALSE(r.record);
                EXPECT_TRUE(r.error);
                break;
        }
    }
}

// A copy has to tell a field that was not given from one given as none. The first copy names just
// the phase and keeps ping 10 and server A; the second gives both as empty and loses them.
TEST(SpeedStateCopy, NoneFieldsCanBeClearedOthersKept) {
    SpeedState s;
    s.pingMs = 10;
    s.server = QStringLiteral("A");
    s.noteSeen = true;
    const SpeedState kept = s.copyWith({.phase = SpeedPhase::latency});
    EXPECT_EQ(kept.pingMs, 10);
    EXPECT_EQ(kept.server, QStringLiteral("A"));
    EXPECT_TRUE(kept.noteSeen);
    EXPECT_EQ(kept.phase, SpeedPhase::latency);
    // The empty optionals are spelled with their own type so that they count as given values, not
    // as fields left out.
    const SpeedState cleared =
        s.copyWith({.pingMs = std::optional<int>(), .server = std::optional<QString>()});
    EXPECT_FALSE(cleared.pingMs);
    EXPECT_FALSE(cleared.server);
}

// The connection is looked at before the sweep, so when both block, the connection's text key is
// the answer.
TEST(SpeedBlocker, ByConnectionThenSweep) {
    struct Case {
        const char* name;
        VpnState status;
        bool reconnecting;
        bool sweep;
        std::optional<QString> expected;
    };
    const QString wait = QStringLiteral("speedWaitConnect");
    const QString ping = QStringLiteral("speedWaitPing");
    // The reconnecting flag blocks by itself: the status in that case is still connected, so a
    // check of the status alone would let a test start in the middle of a reconnect.
    const Case cases[] = {
        {"disconnected and quiet", VpnState::disconnected, false, false, std::nullopt},
        {"connected and quiet", VpnState::connected, false, false, std::nullopt},
        {"an error state is no blocker", VpnState::error, false, false, std::nullopt},
        {"connecting", VpnState::connecting, false, false, wait},
        {"disconnecting", VpnState::disconnecting, false, false, wait},
        {"reconnecting while shown connected", VpnState::connected, true, false, wait},
        {"a sweep", VpnState::connected, false, true, ping},
        {"connecting wins over a sweep", VpnState::connecting, false, true, wait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VpnRuntime r;
        r.status = c.status;
        r.reconnecting = c.reconnecting;
        EXPECT_EQ(speedBlocker(r, c.sweep), c.expected);
    }
}

// No key and an empty key are different answers. std::nullopt means there is no tunnel to measure,
// while an empty string stands for a connected tunnel without a single active link, as with a
// best-of group.
TEST(SpeedRuntimeKey, OnlyAConnectedTunnelThatIsNotDnsOnly) {
    struct Case {
        const char* name;
        VpnState status;
        bool dnsOnly;
        std::optional<QString> uri;
        std::optional<QString> expected;
    };
    const QString link = QStringLiteral("vless://a@h:1#x");
    // The DNS-only case carries the same link as the first one, so it is the flag and not a
    // missing link that removes the key.
    const Case cases[] = {
        {"connected to one server", VpnState::connected, false, link, link},
        {"connected to a best-of group", VpnState::connected, false, std::nullopt, QString()},
        {"connected DNS-only", VpnState::connected, true, link, std::nullopt},
        {"connecting", VpnState::connecting, false, link, std::nullopt},
        {"disconnected", VpnState::disconnected, false, link, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VpnRuntime r;
        r.status = c.status;
        r.dnsOnly = c.dnsOnly;
        r.activeUri = c.uri;
        EXPECT_EQ(SpeedController::_runtimeKey(r), c.expected);
    }
}

// hidden beats noVerdict, which beats full, wherever the values stand in the list: "off" gives
// hidden both before and after "no-verdict". A missing or unknown word asks for nothing, and words
// are matched with their case, so "OFF" leaves the mode at full.
TEST(SpeedTestModeFor, TheStrictestSubscriptionWins) {
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> values;
        SpeedTestMode expected;
    };
    // Wraps a literal as an optional, so one list can mix words with std::nullopt.
    const auto s = [](const char* v) { return std::optional<QString>(QString::fromLatin1(v)); };
    const Case cases[] = {
        {"no subscriptions", {}, SpeedTestMode::full},
        {"none said anything", {std::nullopt}, SpeedTestMode::full},
        {"no-verdict and off", {s("no-verdict"), s("off")}, SpeedTestMode::hidden},
        {"off and then no-verdict", {s("off"), s("no-verdict")}, SpeedTestMode::hidden},
        {"no-verdict and none", {s("no-verdict"), std::nullopt}, SpeedTestMode::noVerdict},
        {"the other case is not off", {s("OFF")}, SpeedTestMode::full},
        {"an unknown word", {s("on")}, SpeedTestMode::full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Subscription> subs;
        // One subscription for each value, in the listed order, because two of the cases differ in
        // nothing but that order.
        for (const auto& v : c.values) {
            Subscription sub;
            sub.speedTest = v;
            subs.push_back(sub);
        }
        EXPECT_EQ(speedTestModeFor(subs), c.expected);
    }
}

// A connection controller's published record that a test sets.
class FakeVpn final : public Notifier<VpnRuntime> {
public:
    // Starts from a default record, which is what a controller sees when its test calls no set().
    FakeVpn() : Notifier(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

// Gives each test its own data folders and a controller over a real AppStorage. The connection is
// a FakeVpn, and each route asked for a speed test is recorded.
class SpeedControllerStore : public ::testing::Test {
protected:
    void SetUp() override { t::qtApp(); }

    // Fills in the parts the test left empty, so a test sets just those it is about; the storage
    // is the exception and is replaced every time. Returns after the stored history and note are
    // loaded, so the state can be checked at once.
    std::shared_ptr<SpeedController> open(SpeedControllerParts parts = {}) {
        storage_ = std::make_shared<AppStorage>();
        parts.storage = storage_;
        if (!parts.vpn) parts.vpn = vpn_;
        if (!parts.bulkInFlight) parts.bulkInFlight = [] { return 0; };
        if (!parts.makeTest)
            parts.makeTest = [this](QString route, std::function<bool()> abort) {
                // Copied here because the next statement moves the route away. An empty routes_
                // afterwards proves that no speed test was even created.
                routes_.push_back(route);
                return std::make_shared<SpeedTest>(std::move(route), std::move(abort));
            };
        auto c = SpeedController::create(std::move(parts));
        t::await(c->loaded());
        return c;
    }
    // Writes through a store of its own, which is released on return, before open() makes another
    // over the same file. A failed write ends just this helper: the test fails but goes on.
    void store(const char* key, const char* json) {
        auto storage = std::make_shared<AppStorage>();
        ASSERT_TRUE(t::await(storage->writeJson(QString::fromLatin1(key), Json::parse(json))));
    }

    // The order of these members matters. The variables take their values from dir_, and as
    // members are destroyed in reverse, the environment is restored before the folder goes.
    t::TempDir dir_;
    t::ScopedEnv appData_{"APPDATA", (dir_ / "roaming").string()};
    t::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    t::ScopedEnv xdgData_{"XDG_DATA_HOME", (dir_ / "xdg").string()};
    std::shared_ptr<AppStorage> storage_;
    std::shared_ptr<FakeVpn> vpn_ = std::make_shared<FakeVpn>();
    std::vector<QString> routes_;
};

// A bad element costs itself or the whole history, depending on whether its reading is skipped or
// failed.
TEST_F(SpeedControllerStore, LoadsTheHistoryAndTheNote) {
    struct Case {
        const char* name;
        const char* history;  // nullptr: not stored
        const char* note;
        std::vector<qint64> ats;  // of the loaded history
        bool noteSeen;
    };
    // The stored order is kept, not sorted: of the second case's four elements, 7 is no object and
    // {"path": "tunnel"} has no time, which leaves 3 and 1. A seen that is the text "true" does
    // not count. When the history fails, the note goes with it: the case with server 9 stores seen
    // as true and still expects false.
    const Case cases[] = {
        {"nothing stored", nullptr, nullptr, {}, false},
        {"bad elements are skipped",
         R"({"items": [{"at": 3, "down": 1.5}, 7, {"path": "tunnel"}, {"at": 1}]})",
         R"({"seen": true})",
         {3, 1},
         true},
        {"only the first five are kept",
         R"({"items": [{"at": 6}, {"at": 5}, {"at": 4}, {"at": 3}, {"at": 2}, {"at": 1}]})",
         R"({"seen": "true"})",
         {6, 5, 4, 3, 2},
         false},
        {"a server that is a number loses the whole history",
         R"({"items": [{"at": 3}, {"at": 2, "server": 9}]})",
         R"({"seen": true})",
         {},
         false},
        {"items that are no list lose the history", R"({"items": {"at": 3}})", nullptr, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::TempDir fresh;
        // Covers the fixture's APPDATA for this iteration; the earlier value returns when the
        // scope ends.
        t::ScopedEnv appData("APPDATA", (fresh / "roaming").string());
        if (c.history) store(SpeedController::kHistoryKey, c.history);
        if (c.note) store(SpeedController::kNoteKey, c.note);
        auto controller = open();
        std::vector<qint64> ats;
        for (const SpeedRecord& r : controller->state()->history) ats.push_back(r.at.toMSecsSinceEpoch());
        EXPECT_EQ(ats, c.ats);
        EXPECT_EQ(controller->state()->noteSeen, c.noteSeen);
        controller->dispose();
        // The next case builds new stores, so this one is let go first and two are not open side
        // by side.
        storage_.reset();
    }
}

// The note is checked in three places: in the published state, in the stored JSON, and in a second
// controller that can know it from the file alone.
TEST_F(SpeedControllerStore, AcceptingTheNoteIsPublishedAndStored) {
    auto controller = open();
    EXPECT_FALSE(controller->state()->noteSeen);
    t::await(controller->acceptNote());
    EXPECT_TRUE(controller->state()->noteSeen);
    EXPECT_EQ(t::await(storage_->readJson(QString::fromLatin1(SpeedController::kNoteKey))),
              Json::parse(R"({"seen":true})"));
    controller->dispose();
    // The controller was handed the same storage, so it has to go before the reset below can
    // release the last hold.
    controller.reset();
    storage_.reset();  // the data file is open to one store at a time
    EXPECT_TRUE(open()->state()->noteSeen);
}

// Each case has exactly one reason to refuse, so a check that is dropped makes its own case fail.
TEST_F(SpeedControllerStore, BlockedStartsPublishNothing) {
    struct Case {
        const char* name;
        VpnState status;
        bool reconnecting;
        bool sweep;
        int bulk;
    };
    const Case cases[] = {
        {"connecting", VpnState::connecting, false, false, 0},
        {"disconnecting", VpnState::disconnecting, false, false, 0},
        {"reconnecting", VpnState::connected, true, false, 0},
        {"a sweep runs", VpnState::disconnected, false, true, 0},
        {"a warm-probe bulk download is in flight", VpnState::disconnected, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VpnRuntime r;
        r.status = c.status;
        r.reconnecting = c.reconnecting;
        // Set before open(), so the controller finds this connection from its creation on.
        vpn_->set(r);
        SpeedControllerParts parts;
        // Both lambdas refer to c, which lives in the cases array and so outlasts the controller
        // of this iteration.
        parts.sweepRunning = [&c] { return c.sweep; };
        parts.bulkInFlight = [&c] { return c.bulk; };
        auto controller = open(std::move(parts));
        // Sweeps and bulk downloads count as busy here, the connection does not: for "connecting"
        // this is false, though start() refuses all the same.
        EXPECT_EQ(controller->sweepBusy(), c.sweep || c.bulk > 0);
        int published = 0;
        // Connected after open() has awaited the load, so what the load publishes is not counted.
        QObject::connect(controller.get(), &NotifierBase::changed, [&] { ++published; });
        t::await(controller->start());
        EXPECT_EQ(published, 0);
        EXPECT_EQ(controller->state()->phase, SpeedPhase::idle);
        // The list is shared by all cases and not cleared between them, so it must still be empty
        // after the last.
        EXPECT_TRUE(routes_.empty());
        controller->dispose();
    }
}

}  // namespace
}  // namespace harlix
