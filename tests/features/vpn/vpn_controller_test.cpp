/*
 * Tests the controller's decisions with a core that does nothing by itself: a test sends each core
 * event by hand and reads back the calls the controller made. Storage, settings and credentials
 * are real but live in a temporary folder, and the periods are cut to milliseconds so that retries
 * and stop checks can be waited out. Most tests follow one pattern: build the controller, bring a
 * connection up, send an event, then compare the state, the log, the stored session and the number
 * of starts. To show that something does not happen, a test waits longer than the period after
 * which it would. A few plain tests at the top cover state copying, error texts and start plans
 * without a controller.
 */
#include "features/vpn/vpn_controller.h"

#include "core/providers/provider_container.h"
#include "core/state/selection.h"
#include "features/configs/configs_controller_provider.h"
#include "features/vpn/vpn_controller_provider.h"

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace harlix {

namespace {

using namespace std::chrono_literals;
using test::await;
using test::spinFor;
using test::spinUntil;

const QString kHome = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home");
const QString kWork = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.11:443?encryption=none&type=tcp#Work");
const QString kDns = QStringLiteral("dns://1.1.1.1?type=tcp#Keep");
// The bare auth-user-pass line demands a login that the profile itself does not contain, so a
// start needs stored credentials.
const QString kOvpnText = QStringLiteral(
    "client\ndev tun\nremote 192.0.2.20 1194 udp\nauth-user-pass\n<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n"
    "-----END CERTIFICATE-----\n</ca>\n");

// Both uses of %1 are filled by the first arg call, so the name matches the address: 3 gives n3.
// Port 0 makes a link that can't become a member of a best-of group.
QString vlessAt(int octet, int port = 443) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:%2?encryption=none&type=tcp#n%1")
        .arg(octet)
        .arg(port);
}

// A tunnel core whose events the test sends: it records every call and answers query as told.
class ScriptedCore final : public VpnCore {
public:
    struct Start {
        QString config;
        VpnEngine engine;
        std::optional<OpenVpnCredentials> auth;
    };
    std::vector<Start> starts;
    int stops = 0;
    int labelCalls = 0;
    // Disconnected by default, so a new controller finds no running tunnel to take over.
    VpnState answer = VpnState::disconnected;
    std::function<void()> onStart;  // may throw

    QCoro::Task<void> start(QString config, VpnEngine engine,
                            std::optional<OpenVpnCredentials> auth) override {
        // Recorded before onStart, so a start that throws is counted as well. The exception
        // reaches the controller when it awaits the task.
        starts.push_back(Start{config, engine, auth});
        if (onStart) onStart();
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        co_return;
    }
    QCoro::Task<VpnState> query() override { co_return answer; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    QCoro::Task<void> setNotificationLabels(QMap<QString, QString>) override {
        ++labelCalls;
        co_return;
    }
    // The controller may handle the event after this returns, so tests spin until the expected
    // state appears.
    void send(VpnState state, std::optional<QString> message = std::nullopt, VpnStats stats = {}) {
        publish(VpnStatus{state, stats, std::move(message)});
    }
};

// The controller over a scripted core and the real store, settings and credential store in a
// temporary data folder; every published record is kept.
class VpnControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        LogBuffer::current()->clear();
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        await(settings->loaded());
        // Global routing: the smart rule sets would be downloaded at each build.
        await(settings->setRoutingMode(RoutingMode::global));
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
        // Four rising waits, one for each retry, all far shorter than the time the tests allow for
        // them.
        periods.backoff = {20ms, 40ms, 60ms, 80ms};
        // Together the two stop periods take 120 ms, so a test that waits 300 ms has seen whatever
        // the stop check would do.
        periods.stopResend = 60ms;
        periods.stopSettle = 60ms;
        periods.disconnectPoll = 10ms;
        // No internet check: these tests watch every published record.
        periods.internetFirstWait = std::chrono::hours(1);
    }
    void TearDown() override {
        // Disposed first and released after. The spin that follows gives timers and coroutines
        // still under way time to run out while the fixture's members exist.
        if (controller) controller->dispose();
        controller.reset();
        spinFor(50ms);
    }

    // Called by each test and not by SetUp, because rank and periods are copied into the
    // controller here and must be set before. The dock's choice and the key-recording hook are
    // read through the fixture at each use, so they can change later.
    std::shared_ptr<VpnController> make() {
        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QStringLiteral("en"))); };
        parts.rankForAuto = rank;
        parts.dockChoice = [this] { return choice; };
        parts.recordWgKeys = [this](QString) -> QCoro::Task<void> {
            if (!whileRecordingKeys) co_return;
            whileRecordingKeys();
            auto pause = QCoro::sleepFor(50ms);  // as a real write takes its time, events arrive
            co_await pause;
        };
        parts.periods = periods;
        controller = VpnController::create(std::move(parts));
        // The first entry is the state before any change, so a size of 1 means that nothing has
        // been published yet.
        seen.push_back(*controller->state());
        QObject::connect(controller.get(), &NotifierBase::changed, controller.get(),
                         [this] { seen.push_back(*controller->state()); });
        await(controller->resynced());
        return controller;
    }
    const VpnRuntime& now() const { return *controller->state(); }
    // The app's log lines since the test began.
    QStringList logs() const {
        LogBuffer::current()->flushNow();
        QStringList out;
        for (const LogEntry& e : *LogBuffer::current()->state()) out << e.text;
        return out;
    }
    std::optional<Json> stored() {
        // Reads the store directly, so it shows what the next run of the app would find. The
        // controller writes in its own time, which is why tests often poll this.
        return await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey)));
    }
    // A connection that came up: started, then the core's connecting and connected.
    void upOn(const QString& link, const QString& remark = QStringLiteral("Home")) {
        // The core's events are sent after connect has returned true, as an engine reports only
        // once it was asked to start. A failure here leaves this helper, not the test.
        ASSERT_TRUE(await(controller->connect(ConfigEntry{remark, link}, true, QStringLiteral("s1"))));
        core->send(VpnState::connecting);
        core->send(VpnState::connected);
        ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::connected; }, 2s));
    }

    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    // Made with the fixture and not in make, so one core can serve several controllers in turn.
    // Its counts then carry on, and tests compare against a value taken before the step.
    std::shared_ptr<ScriptedCore> core = std::make_shared<ScriptedCore>();
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::function<QCoro::Task<std::vector<ConfigEntry>>(std::vector<ConfigEntry>)> rank;
    std::optional<DockChoice> choice;
    std::function<void()> whileRecordingKeys;  // inside each start, before the core is asked
    VpnPeriods periods;
    std::shared_ptr<VpnController> controller;
    // Copies of the published states in order, to catch a state that appears briefly and is
    // replaced.
    std::vector<VpnRuntime> seen;
};

TEST(VpnRuntimeCopy, GivenValuesReplaceAbsentOnesKeepAndClearFlagsWin) {
    VpnRuntime base;
    base.activeUri = QStringLiteral("a");
    base.error = QStringLiteral("e");
    base.internetOk = true;
    base.credentialsUri = QStringLiteral("c");
    base.routeSelf = true;
    struct Case {
        const char* name;
        VpnRuntime::Changes changes;
        std::function<bool(const VpnRuntime&)> holds;
    };
    // An absent value in the changes means keep, so it can't also mean remove. The clear flags
    // exist for that, and they win when a new value is given too.
    const Case cases[] = {
        {"nothing given keeps everything", {}, [&](const VpnRuntime& r) { return r == base; }},
        {"a given status replaces",
         {.status = VpnState::connected},
         [](const VpnRuntime& r) {
             return r.status == VpnState::connected && r.activeUri == QStringLiteral("a");
         }},
        {"clearError wins over a given error",
         {.error = QStringLiteral("new"), .clearError = true},
         [](const VpnRuntime& r) { return !r.error; }},
        {"clearInternet",
         {.clearInternet = true},
         [](const VpnRuntime& r) { return !r.internetOk && r.error; }},
        {"clearCredentials wins over a given link",
         {.credentialsUri = QStringLiteral("x"), .clearCredentials = true},
         [](const VpnRuntime& r) { return !r.credentialsUri; }},
        {"routeSelf is always kept",
         {.reconnecting = true},
         [](const VpnRuntime& r) { return r.routeSelf && r.reconnecting; }},
    };
    // All cases copy from the same base, so copyWith must leave its source unchanged for the later
    // ones to hold.
    for (const Case& c : cases) EXPECT_TRUE(c.holds(base.copyWith(c.changes))) << c.name;
}

TEST(VpnFriendly, PlatformAndPlainErrorsBecomeKeysOrTexts) {
    struct Case {
        const char* name;
        std::function<QString()> friendly;
        QString expected;
    };
    // A permission_denied code wins even over its message. Otherwise the trimmed message is used,
    // then the trimmed code, and the general connectFailed when neither says anything: the code
    // ERROR alone counts as saying nothing.
    const Case cases[] = {
        {"permission denied",
         [] {
             return VpnController::_friendly(
                 PlatformError(QStringLiteral("permission_denied"), QStringLiteral("no")));
         },
         QStringLiteral("errVpnPermissionDenied")},
        {"message wins over code",
         [] {
             return VpnController::_friendly(
                 PlatformError(QStringLiteral("x"), QStringLiteral("  the text ")));
         },
         QStringLiteral("the text")},
        {"blank message gives the code",
         [] {
             return VpnController::_friendly(PlatformError(QStringLiteral(" busy "), QStringLiteral("  ")));
         },
         QStringLiteral("busy")},
        {"code ERROR without message",
         [] { return VpnController::_friendly(PlatformError(QStringLiteral("ERROR"))); },
         QStringLiteral("connectFailed")},
        {"Exception: prefix and blanks",
         [] { return VpnController::_friendly(std::runtime_error("Exception:   word")); },
         QStringLiteral("word")},
        {"empty text", [] { return VpnController::_friendly(std::runtime_error("")); },
         QStringLiteral("connectFailed")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.friendly(), c.expected) << c.name;
}

TEST(VpnStartPlan, RefusalsEnginesAndMembers) {
    const BuildOptions options;
    struct Case {
        const char* name;
        bool best;
        std::vector<ConfigEntry> entries;
        std::optional<QString> refusal;
        VpnEngine engine;
        bool dnsOnly;
        std::optional<QString> uri;
        std::size_t members;
    };
    const QString ovpnLink = OpenVpnProfile::toShareUri(kOvpnText, QStringLiteral("O"));
    // A refused plan keeps its defaults: sing-box, no link, no members. A best-of with a single
    // usable server turns into a plain start of that server, since DNS entries don't count as
    // servers; so the DNS plus OpenVPN case gives the OpenVPN link and 0 members. Three links with
    // the middle one on port 0 give 2 members.
    const Case cases[] = {
        {"no entries",
         false,
         {},
         QStringLiteral("invalidConfig"),
         VpnEngine::singbox,
         false,
         std::nullopt,
         0},
        {"unparsable link",
         false,
         {{"x", "nonsense"}},
         QStringLiteral("invalidConfig"),
         VpnEngine::singbox,
         false,
         std::nullopt,
         0},
        {"unparsable ovpn share link",
         false,
         {{"x", "ovpn://@@@"}},
         QStringLiteral("openVpnBadProfile"),
         VpnEngine::singbox,
         false,
         std::nullopt,
         0},
        {"single dns entry", false, {{"k", kDns}}, std::nullopt, VpnEngine::singbox, true, kDns, 0},
        {"single vless", false, {{"h", kHome}}, std::nullopt, VpnEngine::singbox, false, kHome, 0},
        {"single openvpn", false, {{"o", ovpnLink}}, std::nullopt, VpnEngine::openvpn, false, ovpnLink, 0},
        {"best of only dns",
         true,
         {{"k", kDns}},
         QStringLiteral("invalidConfig"),
         VpnEngine::singbox,
         false,
         std::nullopt,
         0},
        {"best whose only server is openvpn",
         true,
         {{"k", kDns}, {"o", ovpnLink}},
         std::nullopt,
         VpnEngine::openvpn,
         false,
         ovpnLink,
         0},
        {"best leaves out port 0 as a member",
         true,
         {{"a", vlessAt(1)}, {"b", vlessAt(2, 0)}, {"c", vlessAt(3)}},
         std::nullopt,
         VpnEngine::singbox,
         false,
         std::nullopt,
         2},
    };
    for (const Case& c : cases) {
        const StartPlan plan = StartPlan::of(c.best, c.entries, options);
        EXPECT_EQ(plan.refusal, c.refusal) << c.name;
        EXPECT_EQ(plan.engine, c.engine) << c.name;
        EXPECT_EQ(plan.dnsOnly, c.dnsOnly) << c.name;
        EXPECT_EQ(plan.uri, c.uri) << c.name;
        EXPECT_EQ(plan.members.size(), c.members) << c.name;
        // The configuration text is empty exactly when the plan is refused, so a caller can't hand
        // a refused plan's document to the core by mistake.
        EXPECT_EQ(plan.configText.isEmpty(), c.refusal.has_value()) << c.name;
    }
    // The error key is the same for all broken profiles; the detail carries the reason that goes
    // to the log.
    const StartPlan bad = StartPlan::of(false, {{"x", "ovpn://@@@"}}, options);
    EXPECT_EQ(bad.detail,
              QStringLiteral("the profile parsed to no usable server (most often: no `remote` line)"));
    const StartPlan ovpn = StartPlan::of(false, {{"o", ovpnLink}}, options);
    // The profile asks for a login but holds none, so it has to come from the credential store.
    EXPECT_TRUE(ovpn.needsAuth);
    EXPECT_FALSE(ovpn.inlineAuth);
    // What the core receives is the normalized profile and not the text as it was imported.
    EXPECT_EQ(ovpn.configText, OpenVpnProfile::normalizeAuth(kOvpnText));
}

TEST_F(VpnControllerTest, ASingleStartPublishesConnectingWritesItsSessionAndHandsTheDocumentToTheCore) {
    make();
    ASSERT_TRUE(
        await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, QStringLiteral("s1"))));
    ASSERT_EQ(core->starts.size(), 1u);
    EXPECT_EQ(core->starts[0].engine, VpnEngine::singbox);
    EXPECT_TRUE(parseJson(core->starts[0].config).has_value());
    EXPECT_EQ(core->labelCalls, 1);
    // The core has sent no event yet: connecting is published by the controller itself, so the
    // user sees a reaction before the engine reports.
    EXPECT_EQ(now().status, VpnState::connecting);
    EXPECT_EQ(now().activeUri, kHome);
    EXPECT_EQ(now().activeSessionId, QStringLiteral("s1"));
    EXPECT_FALSE(now().reconnecting);
    EXPECT_TRUE(logs().contains(QStringLiteral("Connecting to Home (sing-box)")))
        << logs().join('\n').toStdString();
    // Writing the session is not part of what connect waits for, so the record may appear a little
    // later.
    ASSERT_TRUE(spinUntil([&] { return stored().has_value(); }, 2s));
    EXPECT_EQ(
        dumpJson(*stored()),
        QStringLiteral(R"({"uri":")") + kHome +
            QStringLiteral(
                R"(","remark":"Home","sessionId":"s1","dnsOnly":false,"best":false,"openvpn":false,"needsAuth":false})"));

    core->send(VpnState::connected);
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::connected; }, 2s));
    EXPECT_TRUE(logs().contains(QStringLiteral("Connected: Home")));
}

TEST_F(VpnControllerTest, ADnsEntryStartsADnsOnlyTunnel) {
    make();
    // A DNS link goes to the same engine as a server link; what differs is the mark in the state,
    // the log and the stored session.
    ASSERT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Keep"), kDns}, true, std::nullopt)));
    EXPECT_TRUE(now().dnsOnly);
    EXPECT_TRUE(logs().contains(QStringLiteral("Connecting to Keep (DNS only)")))
        << logs().join('\n').toStdString();
    ASSERT_TRUE(spinUntil([&] { return stored().has_value(); }, 2s));
    EXPECT_EQ((*stored())["dnsOnly"], true);
    // The core's disconnected ends the DNS-only mark; the names stay.
    core->send(VpnState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return !now().dnsOnly; }, 2s));
    EXPECT_EQ(now().activeRemark, QStringLiteral("Keep"));
}

TEST_F(VpnControllerTest, TheShapeProviderIsToldOfReconnectingButNotOfTraffic) {
    make();
    ProviderContainer container;
    container.override(vpnControllerProvider, [this](ProviderRef&) { return controller; });
    std::shared_ptr<Selection<VpnShape>> shape = container.get(vpnShapeProvider);
    // Counts the notices of the selected part of the state, which should stay quiet while other
    // parts change.
    int notes = 0;
    QObject::connect(shape.get(), &NotifierBase::changed, shape.get(), [&] { ++notes; });
    upOn(kHome);
    const int afterUp = notes;
    EXPECT_GT(afterUp, 0);
    for (int i = 1; i <= 20; ++i)
        core->send(VpnState::connected, std::nullopt,
                   VpnStats::sample(i * 100, i * 300, (i - 1) * 100, (i - 1) * 300));
    // The twentieth report carries 20 * 300 = 6000 bytes, so reaching that total means that all of
    // them were handled before the count is compared.
    ASSERT_TRUE(spinUntil([&] { return now().stats.downTotal == 6000; }, 2s));
    EXPECT_EQ(notes, afterUp);
    // A drop without a user's stop sets reconnecting, which belongs to the selected part and
    // therefore must be told.
    core->send(VpnState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return shape->value().reconnecting; }, 2s));
    EXPECT_GT(notes, afterUp);
}

TEST_F(VpnControllerTest, TheConnectListSeesTheConnectionOnceTheControllerIsBuilt) {
    make();
    ProviderContainer container;
    // The source is taken before the override is in place and asked later, so it has to look up
    // the controller at each call and not when it is created.
    std::shared_ptr<const ConnectionSource> source = container.get(connectionSourceProvider);
    container.override(vpnControllerProvider, [this](ProviderRef&) { return controller; });
    upOn(kHome);
    // Asking the connection builds no controller.
    EXPECT_FALSE((*source)().connected);
    // The connection is already up, yet the source answers not connected. Building the controller
    // just to answer would start it as a side effect of showing a list.
    EXPECT_FALSE(container.built(vpnControllerProvider));
    container.get(vpnControllerProvider);
    EXPECT_TRUE((*source)().connected);
    EXPECT_EQ((*source)().activeUri, kHome);
    core->send(VpnState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::disconnected; }, 2s));
    EXPECT_FALSE((*source)().connected);
}

TEST_F(VpnControllerTest, ABestOfSessionWritesNullsAndTheMembersThatBecameNodes) {
    // Reversing the entries makes the ranked order easy to tell from the given one.
    rank = [](std::vector<ConfigEntry> e) -> QCoro::Task<std::vector<ConfigEntry>> {
        std::reverse(e.begin(), e.end());
        co_return e;
    };
    make();
    std::vector<ConfigEntry> entries;
    for (int i = 1; i <= 12; ++i)
        entries.push_back(ConfigEntry{QStringLiteral("n%1").arg(i), vlessAt(i, i == 11 ? 0 : 443)});
    // Ranking comes before the cut to eight: entries 12 to 5 stay, although they were last in the
    // list that was passed in.
    ASSERT_TRUE(await(controller->connectBest(entries, QStringLiteral("Group"), true, false)));
    // Ranked 12..1, the first 8 kept: 12, 11 (port 0: no member), 10 .. 5.
    ASSERT_EQ(controller->target()->entries.size(), 8u);
    EXPECT_EQ(controller->target()->entries.front().uri, vlessAt(12));
    EXPECT_TRUE(logs().contains(QStringLiteral("Connecting to Group (sing-box, best of 8)")));
    EXPECT_FALSE(now().activeUri);
    // The target keeps all eight entries, while the live members are those that became nodes: 8
    // less the one on port 0.
    ASSERT_EQ(controller->liveMembers().size(), 7u);
    ASSERT_TRUE(spinUntil([&] { return stored().has_value(); }, 2s));
    const Json record = *stored();
    // A best-of group has no single link or session, so both are stored as null and not left out.
    EXPECT_TRUE(record["uri"].is_null());
    EXPECT_TRUE(record["sessionId"].is_null());
    EXPECT_EQ(record["best"], true);
    ASSERT_EQ(record["members"].size(), 7u);
    EXPECT_EQ(record["members"][0], (Json{{"uri", toStd(vlessAt(12))}, {"remark", "n12"}}));
    // The members close up over the entry that was left out: n10 follows n12 directly.
    EXPECT_EQ(record["members"][1]["remark"], "n10");
}

TEST_F(VpnControllerTest, AnEmptyRankingStartsOverTheGivenEntriesAndAStartWithoutPersistDeletesTheSession) {
    // An empty ranking is not treated as an empty group: the start falls back to the entries in
    // the order they were given.
    rank = [](std::vector<ConfigEntry>) -> QCoro::Task<std::vector<ConfigEntry>> { co_return {}; };
    make();
    // Leaves a stored session behind, so that the start without persist has something to delete.
    ASSERT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
    ASSERT_TRUE(spinUntil([&] { return stored().has_value(); }, 2s));
    std::vector<ConfigEntry> entries{{QStringLiteral("a"), vlessAt(1)}, {QStringLiteral("b"), vlessAt(2)}};
    ASSERT_TRUE(await(controller->connectBest(entries, QStringLiteral("Free"), false, false)));
    EXPECT_EQ(controller->target()->entries.front().uri, vlessAt(1));
    ASSERT_TRUE(spinUntil([&] { return !stored().has_value(); }, 2s));
}

TEST_F(VpnControllerTest, RefusedAndFailedStartsPublishTheirErrorAndArmNoReconnect) {
    make();
    struct Case {
        const char* name;
        QString link;
        std::function<void()> onStart;
        QString error;
        QString logLine;
    };
    // The first two are refused while planning and never reach the core. In the third the core
    // itself throws, so its message is shown and the log says failed, not refused.
    const Case cases[] = {
        {"unparsable", QStringLiteral("nonsense"), nullptr, QStringLiteral("invalidConfig"),
         QStringLiteral("Connect refused: invalidConfig")},
        {"ovpn share link without a profile", QStringLiteral("ovpn://@@@"), nullptr,
         QStringLiteral("openVpnBadProfile"),
         QStringLiteral(
             "Connect refused: openVpnBadProfile (the profile parsed to no usable server (most often: no "
             "`remote` line))")},
        {"core start fails", kHome,
         [] { throw PlatformError(QStringLiteral("x"), QStringLiteral("service gone")); },
         QStringLiteral("service gone"), QStringLiteral("Connect failed (R): service gone")},
    };
    for (const Case& c : cases) {
        // Set anew for each case; an empty function makes the core's start succeed.
        core->onStart = c.onStart;
        EXPECT_FALSE(await(controller->connect(ConfigEntry{QStringLiteral("R"), c.link}, true, std::nullopt)))
            << c.name;
        EXPECT_EQ(now().status, VpnState::error) << c.name;
        EXPECT_EQ(now().error, c.error) << c.name;
        // With no connection wanted, a later event from the core can't start the retries.
        EXPECT_FALSE(controller->wantConnected()) << c.name;
        EXPECT_TRUE(logs().contains(c.logLine)) << c.name << "\n" << logs().join('\n').toStdString();
    }
    // A superseded start says nothing.
    core->onStart = [] { throw PlatformError(QStringLiteral("superseded")); };
    // The state before this is the last case's error, so the size check below shows that the
    // connecting state came from this start.
    const std::size_t before = seen.size();
    EXPECT_FALSE(await(controller->connect(ConfigEntry{QStringLiteral("R"), kHome}, true, std::nullopt)));
    // The superseded start leaves the state to whichever start replaced it, so no error follows
    // the connecting state.
    EXPECT_EQ(seen.back().status, VpnState::connecting);
    EXPECT_GT(seen.size(), before);
}

TEST_F(VpnControllerTest, AnOpenVpnProfileWithoutCredentialsAsksForThemAndRetryLastStartsWithTheStoredOnes) {
    make();
    const QString link = OpenVpnProfile::toShareUri(kOvpnText, QStringLiteral("Office"));
    EXPECT_FALSE(await(controller->connect(ConfigEntry{QStringLiteral("Office"), link}, true, std::nullopt)));
    EXPECT_EQ(now().status, VpnState::error);
    EXPECT_EQ(now().error, QStringLiteral("openVpnNeedsCredentials"));
    EXPECT_EQ(now().credentialsUri, link);
    EXPECT_FALSE(controller->wantConnected());
    // The login is looked up before the core is asked, so an unanswered one costs no engine start.
    EXPECT_TRUE(core->starts.empty());
    // The log itself hides what follows "password:".
    EXPECT_TRUE(logs().filter(QStringLiteral("OpenVPN needs a username and password: ")).size() == 1)
        << logs().join('\n').toStdString();

    ASSERT_TRUE(
        await(credentials->write(link, OpenVpnCredentials(QStringLiteral("u"), QStringLiteral("p")))));
    EXPECT_TRUE(await(controller->retryLast()));
    ASSERT_EQ(core->starts.size(), 1u);
    EXPECT_EQ(core->starts[0].engine, VpnEngine::openvpn);
    EXPECT_EQ(core->starts[0].auth, OpenVpnCredentials(QStringLiteral("u"), QStringLiteral("p")));
    // The request for a login belongs to the refused start and must be gone once a start has one,
    // or the user would still be asked.
    EXPECT_FALSE(now().credentialsUri);

    // A refused login from the engine: the key stays, the link is asked for, no retry follows.
    core->send(VpnState::connecting);
    // This key means that the same login would be refused again, so it leads to a new request and
    // not to a retry.
    core->send(VpnState::error, QStringLiteral("openVpnAuthFailed"));
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::error; }, 2s));
    spinFor(200ms);
    EXPECT_EQ(now().error, QStringLiteral("openVpnAuthFailed"));
    EXPECT_EQ(now().credentialsUri, link);
    EXPECT_EQ(core->starts.size(), 1u);
}

TEST_F(VpnControllerTest, ASecondConnectWhileTheFirstReadsCredentialsLeavesTheSecondsRecord) {
    make();
    const QString link = OpenVpnProfile::toShareUri(kOvpnText, QStringLiteral("Office"));
    // The first connect runs until it waits for the credential store; the second then begins
    // before the first goes on. Both tasks are kept, so their answers can be checked apart.
    auto first = controller->connect(ConfigEntry{QStringLiteral("Office"), link}, true, std::nullopt);
    auto second = controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt);
    // Once overtaken, the first start answers false and must not publish its missing login over
    // the second connection's state.
    EXPECT_FALSE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(now().status, VpnState::connecting);
    EXPECT_EQ(now().activeUri, kHome);
    EXPECT_FALSE(now().error);
}

TEST_F(VpnControllerTest, ADropIsRetriedAfterTheBackOffAndGivenUpAfterTheFourthTry) {
    make();
    upOn(kHome);
    // No stop was asked for, so the controller takes this as a drop and starts its first 20 ms
    // wait.
    core->send(VpnState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return core->starts.size() == 2; }, 2s));
    EXPECT_TRUE(logs().contains(QStringLiteral("Disconnected (dropped)")));
    EXPECT_TRUE(logs().contains(QStringLiteral("Connection dropped; retry 1 in 0 s")));
    EXPECT_TRUE(logs().contains(QStringLiteral("Reconnecting to Home (sing-box)")));
    EXPECT_TRUE(now().reconnecting);
    EXPECT_EQ(now().status, VpnState::connecting);
    ASSERT_TRUE(stored().has_value()) << "a scheduled reconnect keeps the session";

    // Each retry fails in the engine; the fourth failure gives up.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        // None of the retries reports connected, so the count keeps rising. Try 2 is start 3 and
        // try 4 is start 5, because the first start is not a retry.
        core->send(VpnState::error, QStringLiteral("errCouldNotConnect"));
        ASSERT_TRUE(
            spinUntil([&] { return core->starts.size() == static_cast<std::size_t>(attempt + 1); }, 2s))
            << attempt;
    }
    // This is the failure of the fourth retry. There is no fifth wait, so the controller gives up
    // and replaces the engine's own error with connectFailed.
    core->send(VpnState::error, QStringLiteral("errCouldNotConnect"));
    ASSERT_TRUE(spinUntil([&] { return now().error == QStringLiteral("connectFailed"); }, 2s));
    EXPECT_EQ(now().status, VpnState::error);
    EXPECT_FALSE(now().reconnecting);
    EXPECT_TRUE(controller->gaveUp());
    EXPECT_TRUE(logs().contains(QStringLiteral("Gave up reconnecting after 4 tries")));
    ASSERT_TRUE(spinUntil([&] { return !stored().has_value(); }, 2s));
    // Longer than the longest wait of 80 ms, so a further retry would have shown as a sixth start.
    spinFor(150ms);
    EXPECT_EQ(core->starts.size(), 5u);
}

TEST_F(VpnControllerTest, AStartThatFailsBeforeItConnectedIsNotRetried) {
    make();
    ASSERT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
    core->send(VpnState::connecting);
    // The error comes before any connected state. A connection that was not up can't drop, so the
    // engine's error is shown as it is and nothing is retried.
    core->send(VpnState::error, QStringLiteral("errSingboxNotFound"));
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::error; }, 2s));
    spinFor(150ms);
    EXPECT_EQ(core->starts.size(), 1u);
    EXPECT_EQ(now().error, QStringLiteral("errSingboxNotFound"));
    // An error without a message keeps the earlier one; connected clears it.
    core->send(VpnState::error);
    // Nothing visible is expected from the bare error, so there is no state to wait for and a
    // fixed time is given instead.
    spinFor(50ms);
    EXPECT_EQ(now().error, QStringLiteral("errSingboxNotFound"));
    core->send(VpnState::connected);
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::connected; }, 2s));
    EXPECT_FALSE(now().error);
}

TEST_F(VpnControllerTest, AUserStopIsLoggedAsSuchAndNotRetried) {
    make();
    upOn(kHome);
    // The task is kept unawaited to show that disconnecting is published at once, before the core
    // has done anything.
    auto stop = controller->disconnect();
    EXPECT_EQ(now().status, VpnState::disconnecting);
    await(std::move(stop));
    core->send(VpnState::disconnecting);
    core->send(VpnState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::disconnected; }, 2s));
    spinFor(150ms);
    EXPECT_EQ(core->starts.size(), 1u);
    EXPECT_TRUE(logs().contains(QStringLiteral("Disconnected")));
    // This compares whole lines, so the plain Disconnected line checked above does not count as
    // the dropped one.
    EXPECT_FALSE(logs().contains(QStringLiteral("Disconnected (dropped)")));
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(now().activeUri, kHome) << "the last connection's name and link stay";
}

TEST_F(VpnControllerTest, AnUnconfirmedStopIsSentAgainAndSettledByWhatTheCoreSays) {
    struct Case {
        const char* name;
        VpnState answer;
        VpnState settled;
        std::optional<QString> error;
    };
    // With no event from the core, the controller asks it. An answer of disconnected or connected
    // is shown as it is, so a tunnel that survived the stop is not reported as down. A core that
    // is still disconnecting has settled nothing, so that ends in an error.
    const Case cases[] = {
        {"core says disconnected", VpnState::disconnected, VpnState::disconnected, std::nullopt},
        {"core says connected", VpnState::connected, VpnState::connected, std::nullopt},
        {"core still disconnecting", VpnState::disconnecting, VpnState::error,
         QStringLiteral("errCoreLaunchFailed")},
    };
    make();
    for (const Case& c : cases) {
        upOn(kHome);
        // Set before the stop, because the answer is read while the stop is being checked.
        core->answer = c.answer;
        const int stopsBefore = core->stops;
        await(controller->disconnect());
        ASSERT_TRUE(spinUntil([&] { return now().status != VpnState::disconnecting; }, 3s)) << c.name;
        // Two more stops: the user's own and one repeat. It is not sent a third time, whatever the
        // core answers.
        EXPECT_EQ(core->stops, stopsBefore + 2) << c.name;
        EXPECT_EQ(now().status, c.settled) << c.name;
        EXPECT_EQ(now().error, c.error) << c.name;
        EXPECT_FALSE(now().internetOk) << c.name;
        EXPECT_FALSE(now().dnsOnly) << c.name;
        // Holds for the core that still reports connected as well: the user's wish to stop
        // outlasts the stop that did not work.
        EXPECT_FALSE(controller->wantConnected()) << c.name;
    }
}

TEST_F(VpnControllerTest, AStopThatTheCoreConfirmsCancelsTheWatchdog) {
    make();
    upOn(kHome);
    await(controller->disconnect());
    core->send(VpnState::disconnected);
    // By now both stop periods would have passed, so a count of one proves that the confirmation
    // ended the check and nothing was sent twice.
    spinFor(300ms);
    EXPECT_EQ(core->stops, 1);
    EXPECT_EQ(now().status, VpnState::disconnected);
}

TEST_F(VpnControllerTest, RetryAfterGiveUpFollowsTheDocksChoice) {
    struct Case {
        const char* name;
        bool best;
        std::optional<DockChoice> choice;
        bool retried;
    };
    const QString homeRenamed = QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?type=tcp&encryption=none#Renamed");
    // A single target is compared by connection, so a changed name or query order still matches. A
    // group has no link of its own to compare: connectBest was given the name Group, and the
    // choice with that name matches. An automatic choice does not match a single target even when
    // the names are equal.
    const Case cases[] = {
        {"no choice", false, std::nullopt, true},
        {"same connection written differently", false,
         DockChoice{homeRenamed, QStringLiteral("Renamed"), std::nullopt}, true},
        {"another configuration", false, DockChoice{kWork, QStringLiteral("Work"), std::nullopt}, false},
        {"an automatic choice for a single target", false,
         DockChoice{QStringLiteral("auto:sub_1"), QStringLiteral("Home"), std::vector<ConfigEntry>{}}, false},
        {"the same group", true,
         DockChoice{QStringLiteral("auto:sub_1"), QStringLiteral("Group"), std::vector<ConfigEntry>{}}, true},
        {"another group", true,
         DockChoice{QStringLiteral("auto:sub_2"), QStringLiteral("Other"), std::vector<ConfigEntry>{}},
         false},
    };
    // Each case goes through all four waits, so they are cut to 1 ms.
    periods.backoff = {1ms, 1ms, 1ms, 1ms};
    make();
    for (const Case& c : cases) {
        if (c.best)
            ASSERT_TRUE(
                await(controller->connectBest({{QStringLiteral("a"), kHome}, {QStringLiteral("b"), kWork}},
                                              QStringLiteral("Group"), true, false)));
        else
            ASSERT_TRUE(
                await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
        core->send(VpnState::connected);
        // Failures 0 to 3 each lead to one more start. The fifth has no retry left and brings the
        // give-up.
        for (int i = 0; i < 5; ++i) {
            const std::size_t n = core->starts.size();
            core->send(VpnState::error, QStringLiteral("errCouldNotConnect"));
            if (i < 4) {
                ASSERT_TRUE(spinUntil([&] { return core->starts.size() == n + 1; }, 2s)) << c.name << i;
            }
        }
        ASSERT_TRUE(spinUntil([&] { return controller->gaveUp(); }, 2s)) << c.name;
        choice = c.choice;
        const std::size_t before = core->starts.size();
        EXPECT_EQ(await(controller->retryAfterGiveUp()), c.retried) << c.name;
        // A choice that does not match must leave the core alone, so the number of starts is
        // compared and not just the answer.
        EXPECT_EQ(core->starts.size(), before + (c.retried ? 1 : 0)) << c.name;
        // The mark is used up by the call even when the choice was refused, so coming to the
        // foreground repeatedly can't keep restarting a connection.
        EXPECT_FALSE(controller->gaveUp()) << c.name;
        EXPECT_FALSE(await(controller->retryAfterGiveUp())) << c.name << ": only once";
        if (c.retried) {
            EXPECT_TRUE(logs().contains(
                QStringLiteral("Back in the foreground; trying the dropped connection again")));
            // A further failure of this connection gives up at once.
            core->send(VpnState::connecting);
            // The retry did not bring back the four tries, as the connection has not been up
            // since. One failure is enough here.
            core->send(VpnState::error, QStringLiteral("errCouldNotConnect"));
            ASSERT_TRUE(spinUntil([&] { return controller->gaveUp(); }, 2s)) << c.name;
            EXPECT_EQ(core->starts.size(), before + 1) << c.name;
        }
        // Ends the case with a confirmed stop, so that its stop check or retries don't run into
        // the next one.
        await(controller->disconnect());
        core->send(VpnState::disconnected);
        spinFor(30ms);
    }
}

TEST_F(VpnControllerTest, RestartsStartNothingWhenTheUserStoppedOrTheTargetChangedMeanwhile) {
    make();
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    // Both change what the user wants while the restart is waiting for its stop to land. The tasks
    // are not awaited, as they run up to their first wait by themselves.
    const Case cases[] = {
        {"another stop", [this] { controller->disconnect(); }},
        {"another connect",
         [this] {
             controller->connect(ConfigEntry{QStringLiteral("Work"), kWork}, true, std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        upOn(kHome);
        auto restart = controller->reconnectNow();
        // Lets the restart send its stop and begin polling for the result, so that the change
        // really falls in between.
        spinFor(30ms);
        c.meanwhile();
        // Counted after the change, because the other connect may already have made a start of its
        // own that is not the restart's.
        const std::size_t starts = core->starts.size();
        // Ends the wait of the restart, which must now see that it is out of date and answer
        // false.
        core->send(VpnState::disconnected);
        EXPECT_FALSE(await(std::move(restart))) << c.name;
        EXPECT_EQ(core->starts.size(), starts) << c.name;
        await(controller->disconnect());
        core->send(VpnState::disconnected);
        spinFor(30ms);
    }
    // Left alone, reconnectNow restarts the same target once its stop landed.
    upOn(kHome);
    auto restart = controller->reconnectNow();
    spinFor(30ms);
    core->send(VpnState::disconnected);
    EXPECT_TRUE(await(std::move(restart)));
    // The same target gives the same document, so the last two configurations are equal.
    EXPECT_EQ(core->starts.back().config, core->starts[core->starts.size() - 2].config);
}

TEST_F(VpnControllerTest, SwitchToStopsThenConnectsTheNewEntryUnlessTheUserStopped) {
    make();
    upOn(kHome);
    auto sw = controller->switchTo(ConfigEntry{QStringLiteral("Work"), kWork}, QStringLiteral("s2"));
    spinFor(30ms);
    // The new entry is started when the old tunnel is reported down; without this event the switch
    // would still be waiting.
    core->send(VpnState::disconnected);
    await(std::move(sw));
    EXPECT_EQ(now().activeUri, kWork);
    EXPECT_EQ(now().activeSessionId, QStringLiteral("s2"));

    core->send(VpnState::connected);
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::connected; }, 2s));
    const std::size_t starts = core->starts.size();
    auto second = controller->switchTo(ConfigEntry{QStringLiteral("Home"), kHome}, std::nullopt);
    spinFor(30ms);
    // The stop falls into the wait of the second switch, so the new entry must not be started
    // after it.
    controller->disconnect();
    core->send(VpnState::disconnected);
    await(std::move(second));
    EXPECT_EQ(core->starts.size(), starts);
    // The state keeps the previous connection's link, since the switch ended before it published
    // its own.
    EXPECT_EQ(now().activeUri, kWork);
}

TEST_F(VpnControllerTest, AfterBeginQuitNoRetryOrStartHappensAndNothingIsPublished) {
    // A wait of 300 ms leaves ample time to begin the quit while the retry is still pending.
    periods.backoff = {300ms, 300ms, 300ms, 300ms};
    make();
    upOn(kHome);
    core->send(VpnState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return now().reconnecting; }, 2s));
    controller->beginQuit();
    // Taken after the quit began. The calls below must all be refused without publishing so much
    // as an error.
    const std::size_t published = seen.size();
    EXPECT_FALSE(await(controller->retryLast()));
    EXPECT_FALSE(
        await(controller->connectBest({{QStringLiteral("a"), kHome}}, QStringLiteral("G"), true, false)));
    EXPECT_FALSE(await(controller->connect(ConfigEntry{QStringLiteral("W"), kWork}, true, std::nullopt)));
    EXPECT_FALSE(await(controller->reconnectNow()));
    // Passes the 300 ms at which the pending retry would have started the core.
    spinFor(500ms);
    EXPECT_EQ(core->starts.size(), 1u);
    EXPECT_EQ(seen.size(), published);
    // The quit's own stop still goes through.
    await(controller->disconnect());
    EXPECT_EQ(core->stops, 1);
}

TEST_F(VpnControllerTest, ReconnectForModeLeavesOpenVpnAloneAndRestartsSingBox) {
    make();
    upOn(kHome);
    // The core sends no disconnected event here, and the call still completes: this restart
    // happens in place and, unlike reconnectNow, does not wait for a stop to land.
    await(controller->reconnectForMode());
    EXPECT_EQ(core->starts.size(), 2u);

    const QString link = OpenVpnProfile::toShareUri(kOvpnText, QStringLiteral("Office"));
    ASSERT_TRUE(
        await(credentials->write(link, OpenVpnCredentials(QStringLiteral("u"), QStringLiteral("p")))));
    upOn(link, QStringLiteral("Office"));
    const std::size_t starts = core->starts.size();
    // OpenVPN runs on its own engine, so a change of mode gives no reason to interrupt it.
    await(controller->reconnectForMode());
    EXPECT_EQ(core->starts.size(), starts);
}

// While a restart in place gets ready, the core still running reports itself up; shown, the restart
// would read connected, connecting, connected.
TEST_F(VpnControllerTest, ARestartInPlaceShowsNoStaleStateOfTheRunningCore) {
    make();
    upOn(kHome);
    // Its traffic counters keep coming, so each report is a new one.
    std::int64_t bytes = 0;
    // Called inside the restart before the core is asked to start, followed by a 50 ms pause, so
    // this report arrives while the old tunnel is still the one running.
    whileRecordingKeys = [&] {
        core->send(VpnState::connected, std::nullopt, VpnStats{.downTotal = ++bytes});
    };
    const std::size_t before = seen.size();
    await(controller->reconnectForMode());
    ASSERT_EQ(core->starts.size(), 2u);
    std::vector<VpnState> shown;
    for (std::size_t i = before; i < seen.size(); ++i) shown.push_back(seen[i].status);
    // Comparing the whole list rules out both a stale connected state and a second connecting one.
    EXPECT_EQ(shown, std::vector<VpnState>{VpnState::connecting});
    whileRecordingKeys = nullptr;
    // The new start has been made by now, so the same kind of report counts again and brings the
    // state to connected.
    core->send(VpnState::connected, std::nullopt, VpnStats{.downTotal = ++bytes});
    EXPECT_TRUE(spinUntil([&] { return now().status == VpnState::connected; }, 2s));
}

TEST_F(VpnControllerTest, RelabelRenamesTheSingleTargetAndDoesNothingWhileNothingIsActive) {
    make();
    controller->relabelActive(QStringLiteral("X"), kWork);
    // Still just the entry that make stored, so the call published nothing.
    EXPECT_EQ(seen.size(), 1u);
    upOn(kHome);
    controller->relabelActive(QStringLiteral("Renamed"), kWork);
    EXPECT_EQ(now().activeRemark, QStringLiteral("Renamed"));
    EXPECT_EQ(now().activeUri, kWork);
    ASSERT_EQ(controller->target()->entries.size(), 1u);
    // The target takes the new link as well as the new name, so a later restart uses what the user
    // now sees. The tunnel itself is not restarted.
    EXPECT_EQ(controller->target()->entries[0].uri, kWork);
    EXPECT_EQ(controller->target()->remark, QStringLiteral("Renamed"));
    EXPECT_EQ(core->starts.size(), 1u);
}

TEST_F(VpnControllerTest, TheResyncTakesOverARunningTunnelFromTheStoredSession) {
    struct Case {
        const char* name;
        VpnState native;
        std::optional<QString> record;
        VpnState shown;
        bool target;
        bool best;
        std::size_t members;
        bool wantConnected;
    };
    // Of the four members two can be used: the first, and the second although it has no name. An
    // object without a link and a bare number are skipped without spoiling the rest of the record.
    const QString best =
        QStringLiteral(R"({"uri":null,"remark":"Group","sessionId":null,"dnsOnly":false,"best":true,)"
                       R"("openvpn":false,"needsAuth":false,"members":[{"uri":"a://1","remark":"A"},)"
                       R"({"uri":"b://2"},{"remark":"no link"},7]})");
    const QString single = QStringLiteral(R"({"uri":"u://1","remark":"One","sessionId":"s","dnsOnly":true,)"
                                          R"("best":false,"openvpn":false,"needsAuth":false})");
    // The core's answer decides whether there is a connection at all, so a record is ignored when
    // the core is down. With a running core and no readable record, the tunnel is still shown and
    // wanted, but there is no target to restart.
    const Case cases[] = {
        {"disconnected core", VpnState::disconnected, best, VpnState::disconnected, false, false, 0, false},
        {"connected best-of", VpnState::connected, best, VpnState::connected, true, true, 2, true},
        {"connected single dns", VpnState::connected, single, VpnState::connected, true, false, 0, true},
        {"connected without a record", VpnState::connected, std::nullopt, VpnState::connected, false, false,
         0, true},
        {"unreadable record", VpnState::connecting, QStringLiteral("{not json"), VpnState::connecting, false,
         false, 0, true},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(VpnController::kLiveSessionKey);
        if (c.record)
            ASSERT_TRUE(await(storage->write(key, *c.record)));
        else
            await(storage->remove(key));
        // Has to be set before make, which waits until the controller has asked the core.
        core->answer = c.native;
        // The previous controller listens to the same core, so it is disposed before the next one
        // is built.
        if (controller) controller->dispose();
        seen.clear();
        make();
        EXPECT_EQ(now().status, c.shown) << c.name;
        EXPECT_EQ(controller->target() != nullptr, c.target) << c.name;
        if (c.target) {
            EXPECT_EQ(controller->target()->best, c.best) << c.name;
        }
        EXPECT_EQ(controller->liveMembers().size(), c.members) << c.name;
        EXPECT_EQ(controller->wantConnected(), c.wantConnected) << c.name;
    }
    // The last case's record did not read: nothing of it is shown.
    EXPECT_FALSE(now().activeRemark);
    EXPECT_FALSE(now().dnsOnly);
}

TEST_F(VpnControllerTest, TheResyncGivesWayToAConnectThatBeganWhileItWaited) {
    core->answer = VpnState::connected;
    ASSERT_TRUE(await(storage->write(QString::fromLatin1(VpnController::kLiveSessionKey),
                                     QStringLiteral(R"({"uri":"u://1","remark":"One","best":false})"))));
    // Built by hand, because make waits for the resync and would leave no gap for a connect to
    // fall into.
    VpnControllerParts parts;
    parts.core = core;
    parts.storage = storage;
    parts.credentials = credentials;
    parts.settings = settings;
    parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
    parts.periods = periods;
    controller = VpnController::create(std::move(parts));
    // Begins right after creation, while the resync is still waiting for its answers.
    auto started = controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt);
    await(controller->resynced());
    EXPECT_TRUE(await(std::move(started)));
    // The core answered connected and the record names another link, yet neither may replace what
    // the user has just asked for.
    EXPECT_EQ(now().status, VpnState::connecting);
    EXPECT_EQ(now().activeUri, kHome);
    EXPECT_EQ(controller->target()->remark, QStringLiteral("Home"));
}

}  // namespace
}  // namespace harlix
