/*
 * Runs the controller through real service and engine processes and checks what a user would meet:
 * a killed engine, repeated failures, mode switches and OpenVPN logins. Tests steer the engine
 * through its control settings or by killing it, then wait for the controller's state, the log and
 * the process list to agree. Events come from other processes, so results are polled with a time
 * limit instead of being read at once. The OpenVPN tests add a server that checks the login, and
 * are skipped where that server can't run.
 */
#include "features/vpn/vpn_controller.h"

#include "features/vpn/service_chain_fixture.h"

namespace harlix {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::await;
using test::spinFor;
using test::spinUntil;

const QString kHome = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home");
// The same connection written differently: another name, the query in another order.
const QString kHomeRewritten = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?type=tcp&encryption=none#Maison");

// The controller on the real chain.
class VpnControllerServiceTest : public test::ServiceChainTest {};

TEST_F(VpnControllerServiceTest, ConnectsCountsTrafficAndComesBackAfterTheEngineIsKilled) {
    // Upload and download stay at one to three, so the totals can be compared without knowing how
    // many counts have arrived: 6000 down goes with 2000 up.
    folders.setStandinControls(R"({"traffic":{"up":1000,"down":3000}})");
    ASSERT_TRUE(
        await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, QStringLiteral("s1"))));
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
    ASSERT_TRUE(spinUntil([&] { return now().stats.downTotal >= 6000; }, 10s)) << trace();
    EXPECT_EQ(now().stats.upTotal * 3, now().stats.downTotal);
    EXPECT_TRUE(logs().contains(QStringLiteral("Connected: Home")));
    // Comparing the whole text also checks the order of the keys and that a single connection
    // stores no members list.
    EXPECT_EQ(dumpJson(*await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey)))),
              QStringLiteral(R"({"uri":")") + kHome +
                  QStringLiteral(R"(","remark":"Home","sessionId":"s1","dnsOnly":false,"best":false,)"
                                 R"("openvpn":false,"needsAuth":false})"));

    killEngine();
    ASSERT_TRUE(spinUntil([&] { return now().reconnecting; }, 15s)) << trace();
    EXPECT_TRUE(logs().contains(QStringLiteral("Disconnected (dropped)"))) << trace();
    // The back-off lies between the reconnecting state and this log line, so the line may still be
    // missing on the first look.
    EXPECT_TRUE(
        logs().contains(QStringLiteral("Reconnecting to Home (sing-box)")) ||
        spinUntil([&] { return logs().contains(QStringLiteral("Reconnecting to Home (sing-box)")); }, 5s))
        << trace();
    // Both parts are needed: the connection must be up and the reconnecting mark must be gone.
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::connected && !now().reconnecting; }, 15s))
        << trace();
    // A successful reconnect sets the count back, so the tries used for this drop are not held
    // against the next one.
    EXPECT_EQ(controller->attempts(), 0);
    EXPECT_EQ(engines().size(), 1u);
    // The kill hit the engine and not the service, which lives on and starts the next engine.
    EXPECT_TRUE(serviceRuns());
    EXPECT_TRUE(await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey))).has_value());

    await(controller->disconnect());
    ASSERT_TRUE(waitFor(VpnState::disconnected, 10s)) << trace();
    // A user's stop ends the service as well as its engine, unlike the crash above.
    EXPECT_FALSE(serviceRuns());
    EXPECT_TRUE(engines().empty());
    // The stored session is deleted in its own time after the disconnected state is shown, so its
    // absence is polled.
    ASSERT_TRUE(spinUntil(
        [&] {
            return !await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey))).has_value();
        },
        5s));
}

TEST_F(VpnControllerServiceTest, AConnectionThatKeepsFailingGivesUpAndIsTriedAgainForTheSameConnectionKey) {
    ASSERT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
    // From now on every engine the service starts dies at once.
    folders.setStandinControls(R"({"exit_after_ms":0,"exit_code":1})");
    // The running engine started under the earlier controls and would stay up. Killing it makes
    // the drop that leads to the retries.
    killEngine();
    // The long limit leaves room for four waits and four engine starts through the service.
    ASSERT_TRUE(spinUntil([&] { return controller->gaveUp(); }, 60s)) << trace();
    EXPECT_EQ(now().status, VpnState::error);
    EXPECT_EQ(now().error, QStringLiteral("connectFailed"));
    EXPECT_FALSE(now().reconnecting);
    EXPECT_TRUE(logs().contains(QStringLiteral("Gave up reconnecting after 4 tries"))) << trace();
    // The wait is logged in whole seconds, so 200 ms reads as 0 s.
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_TRUE(logs().contains(QStringLiteral("Connection dropped; retry %1 in 0 s").arg(attempt)))
            << attempt;
    EXPECT_FALSE(await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey))).has_value());

    // Back in the foreground with the dock on the same server under another name.
    folders.setStandinControls("{}");
    // The dock's link differs from the dropped one in its name and query order. A plain text
    // comparison would call it another server and refuse the retry.
    choice = DockChoice{kHomeRewritten, QStringLiteral("Maison"), std::nullopt};
    EXPECT_TRUE(await(controller->retryAfterGiveUp()));
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
    EXPECT_TRUE(
        logs().contains(QStringLiteral("Back in the foreground; trying the dropped connection again")));
    // The retry starts the target that was dropped, so the active link is the original text and
    // not the dock's.
    EXPECT_EQ(now().activeUri, kHome);
}

TEST_F(VpnControllerServiceTest, OnlyOneEngineRunsAcrossModeSwitches) {
    ASSERT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
    EXPECT_EQ(engines().size(), 1u);
    EXPECT_TRUE(serviceRuns());

    struct Step {
        const char* name;
        ConnectionMode mode;
        bool proxyMode;
    };
    const Step steps[] = {{"to proxy", ConnectionMode::proxy, true},
                          {"back to the tunnel", ConnectionMode::tun, false},
                          {"to proxy again", ConnectionMode::proxy, true}};
    for (const Step& s : steps) {
        // This sets just the preference. The running connection moves to the other core when
        // reconnectForMode is called.
        ModeSwitchingVpnCore::setPreferred(s.mode);
        // Marks where this step's states begin.
        const std::size_t before = seen.size();
        await(controller->reconnectForMode());
        ASSERT_TRUE(spinUntil(
            [&] {
                // The old connection still reads connected at first and would end the wait at
                // once. Requiring a connecting state since the mark proves that a restart took
                // place.
                for (std::size_t i = before; i < seen.size(); ++i)
                    if (seen[i].status == VpnState::connecting) return now().status == VpnState::connected;
                return false;
            },
            15s))
            << s.name << trace();
        // The engine of the mode just left may need a moment to exit. Once a single one remains,
        // the 500 ms spin below gives an unwanted second one time to show up.
        ASSERT_TRUE(spinUntil([&] { return engines().size() == 1; }, 10s)) << s.name << engines().size();
        EXPECT_EQ(ProxyModeCore::info().value().has_value(), s.proxyMode) << s.name;
        EXPECT_EQ(serviceRuns(), !s.proxyMode) << s.name;
        spinFor(500ms);
        EXPECT_EQ(engines().size(), 1u) << s.name;
    }
}

// The selector's mode change over the real pair of cores: one restart into proxy mode (its local
// proxy appears), one back (it goes), and nothing at all for the mode in force.
TEST_F(VpnControllerServiceTest, ChangeConnectionModeRestartsOnceIntoTheNewMode) {
    ProviderContainer container;
    // The overrides make the container hand out the fixture's own objects, so the mode change acts
    // on the connection this test watches.
    container.override(settingsProvider, [this](ProviderRef&) { return settings; });
    container.override(vpnControllerProvider, [this](ProviderRef&) { return controller; });
    ASSERT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Home"), kHome}, true, std::nullopt)));
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();

    struct Step {
        const char* name;
        ConnectionMode mode;
        std::size_t connects;  // restarts the step makes
        bool proxyMode;
    };
    const Step steps[] = {{"the mode in force: nothing", ConnectionMode::tun, 0, false},
                          {"to proxy", ConnectionMode::proxy, 1, true},
                          {"back to the tunnel", ConnectionMode::tun, 1, false}};
    for (const Step& s : steps) {
        const std::size_t before = seen.size();
        // The new setting must be readable directly after the call, while the restart it causes is
        // waited for further down.
        changeConnectionMode(container, s.mode);
        EXPECT_EQ(settings->state()->connectionMode, s.mode) << s.name;
        if (s.connects > 0) {
            ASSERT_TRUE(spinUntil(
                [&] {
                    for (std::size_t i = before; i < seen.size(); ++i)
                        if (seen[i].status == VpnState::connecting)
                            return now().status == VpnState::connected;
                    return false;
                },
                15s))
                << s.name << trace();
        }
        // For the step that expects no restart there is no event to wait for, so a full second
        // passes in which a wrong one would appear.
        spinFor(1s);
        ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << s.name << trace();
        // Restarts: each comes up once more. (A switch of cores may report connecting twice on
        // its way, so the way up is not counted.)
        std::size_t connects = 0;
        // Counts entries into connected and not reports of it, since traffic updates publish that
        // state repeatedly. For example connected, connecting, connecting, connected, connected
        // gives 1.
        for (std::size_t i = before; i < seen.size(); ++i)
            connects +=
                seen[i].status == VpnState::connected && i > 0 && seen[i - 1].status != VpnState::connected;
        EXPECT_EQ(connects, s.connects) << s.name << trace();
        EXPECT_EQ(now().status, VpnState::connected) << s.name;
        EXPECT_EQ(ProxyModeCore::info().value().has_value(), s.proxyMode) << s.name;
        EXPECT_EQ(serviceRuns(), !s.proxyMode) << s.name;
        EXPECT_EQ(engines().size(), 1u) << s.name;
    }
}

// OpenVPN through the service against a real server that checks a user name and password.
class VpnControllerOpenVpnTest : public VpnControllerServiceTest {
protected:
    void SetUp() override {
        // The server comes first, so the skip leaves SetUp before any service is started. TearDown
        // still runs then and finds the base fixture's pointers null.
        server = std::make_unique<test::OpenVpnAuthServer>("alice", "correct horse");
        if (!server->available()) GTEST_SKIP() << "no OpenVPN server: " << server->whyNot();
        VpnControllerServiceTest::SetUp();
        link = OpenVpnProfile::toShareUri(QString::fromStdString(server->clientProfile()),
                                          QStringLiteral("Office"));
    }
    void TearDown() override {
        // The client side stops first, while its server is still there.
        VpnControllerServiceTest::TearDown();
        server.reset();
    }
    std::unique_ptr<test::OpenVpnAuthServer> server;
    QString link;
};

TEST_F(VpnControllerOpenVpnTest, AsksForCredentialsThenConnectsWithTheStoredOnes) {
    // The missing login is noticed before anything starts, so connect answers false and the
    // service is not even launched.
    EXPECT_FALSE(await(controller->connect(ConfigEntry{QStringLiteral("Office"), link}, true, std::nullopt)));
    EXPECT_EQ(now().status, VpnState::error);
    EXPECT_EQ(now().error, QStringLiteral("openVpnNeedsCredentials"));
    EXPECT_EQ(now().credentialsUri, link);
    EXPECT_FALSE(serviceRuns());

    ASSERT_TRUE(await(credentials->write(
        link, OpenVpnCredentials(QStringLiteral("alice"), QStringLiteral("correct horse")))));
    // Takes the same target again, and this time the credentials are found in the store.
    EXPECT_TRUE(await(controller->retryLast()));
    ASSERT_TRUE(waitFor(VpnState::connected, 30s)) << trace();
    EXPECT_FALSE(now().credentialsUri);
    EXPECT_TRUE(logs().contains(QStringLiteral("Connecting to Office (OpenVPN)")));
    const Json record = *await(storage->readJson(QString::fromLatin1(VpnController::kLiveSessionKey)));
    EXPECT_EQ(record["openvpn"], true);
    EXPECT_EQ(record["needsAuth"], true);
}

TEST_F(VpnControllerOpenVpnTest, AWrongPasswordAsksAgainWithoutRetries) {
    ASSERT_TRUE(await(
        credentials->write(link, OpenVpnCredentials(QStringLiteral("alice"), QStringLiteral("wrong")))));
    // True means that the start was handed over, not that the tunnel is up. The refused login
    // arrives later as an error state.
    EXPECT_TRUE(await(controller->connect(ConfigEntry{QStringLiteral("Office"), link}, true, std::nullopt)));
    ASSERT_TRUE(waitFor(VpnState::error, 30s)) << trace();
    EXPECT_EQ(now().error, QStringLiteral("openVpnAuthFailed"));
    EXPECT_EQ(now().credentialsUri, link);
    EXPECT_FALSE(controller->wantConnected());
    // One second is five times the 200 ms back-off, so a retry that had been scheduled would be
    // visible by now.
    spinFor(1s);
    EXPECT_FALSE(now().reconnecting);
    EXPECT_EQ(now().status, VpnState::error);
    // The lines are joined because contains on a list compares whole lines, while here a part of a
    // line with any retry number must be found.
    EXPECT_FALSE(logs().join('\n').contains(QStringLiteral("Connection dropped; retry")));
    for (const VpnRuntime& r : seen) EXPECT_NE(r.status, VpnState::connected);
}

}  // namespace
}  // namespace harlix
