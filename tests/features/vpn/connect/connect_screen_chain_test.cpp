// The connect screen's state on the real chain: the real gate and connection controller, the
// real harlix-service running the stand-in as its sing-box. The orb connects the choice kept from
// the last run, a tap on another row switches the live tunnel, and a group's automatic choice
// names the member the engine's best-of group says it uses.
#include "features/connect/ad_gate_controller.h"
#include "features/connect/connect_gate.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/service_chain_fixture.h"

#include <QStringList>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::spinUntil;

// The octet ends the host address and the name becomes the fragment, so 12 and S2 give a link to
// host .12 that ends in #S2. Tests rebuild a row's link with this function and compare it as plain
// text, so both arguments must match those in oneGroup().
QString vless(int octet, const QString& name) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none&type=tcp#%2")
        .arg(octet)
        .arg(name);
}

class Lists final : public Notifier<ConfigsState> {
public:
    Lists() : Notifier<ConfigsState>(ConfigsState{}) {}
    void set(ConfigsState s) { publish(std::move(s)); }
};

// The loop gives rows S1 to S3 with octets 11 to 13 and pings 41 to 43. That is why vless(12,
// "S2") in a test names the second row.
ConfigsState oneGroup() {
    ConfigGroup g;
    g.id = QStringLiteral("sub_1");
    g.name = QStringLiteral("Mine");
    for (int i = 1; i <= 3; ++i) {
        PingedConfig r;
        const QString name = QStringLiteral("S%1").arg(i);
        r.entry = ConfigEntry{name, vless(10 + i, name)};
        r.ping = 40 + i;
        g.configs.push_back(r);
    }
    ConfigsState s;
    s.groups = {g};
    s.cacheLoaded = true;
    s.subsSettled = true;
    return s;
}

class ConnectScreenChain : public test::ServiceChainTest {
protected:
    void SetUp() override {
        test::ServiceChainTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the controller is used. The gate then stays null, which TearDown
        // allows for.
        if (HasFatalFailure()) return;
        lists->set(oneGroup());
        AdGateParts g;
        g.status = [this] { return controller->state()->status; };
        g.activeUri = [this] { return controller->state()->activeUri; };
        g.connect = [this](ConfigEntry e, bool persist) {
            return controller->connect(std::move(e), persist, std::nullopt, false);
        };
        g.connectBest = [this](std::vector<ConfigEntry> entries, QString remark, bool persist) {
            return controller->connectBest(std::move(entries), std::move(remark), persist, false);
        };
        g.disconnect = [this] { return controller->disconnect(); };
        g.statusChanges = controller;
        g.freeRows = [] { return std::vector<PingedConfig>{}; };
        g.strings = [] { return Strings(QLocale(QLocale::English)); };
        gate = AdGateController::create(std::move(g));
    }
    // The order matters: the screen's callbacks reach the controller and the gate, and the gate's
    // callbacks reach the controller, so each goes before what it calls.
    void TearDown() override {
        screen.reset();
        if (gate) gate->dispose();
        test::ServiceChainTest::TearDown();
    }

    // Stored choices and engine controls must be in place before this call. A failed wait at the
    // end leaves only this helper, not the test that called it.
    void open() {
        ConnectScreenParts p;
        p.container = &container;
        p.settings = settings;
        // The callback holds its own reference to the lists and hands back a copy of the state.
        p.configs = [l = lists] { return *l->state(); };
        p.configsChanges = lists;
        p.runtime = [this] { return *controller->state(); };
        p.runtimeChanges = controller;
        p.gate = ConnectGate::of(gate);
        p.liveMembers = [this] { return controller->liveMembers(); };
        p.urltestNow = [this] { return urltestNowOf(*core); };
        p.appShown = [] { return true; };
        p.strings = [] { return Strings(QLocale(QLocale::English)); };
        // At 100 ms there is room for about a hundred rounds within the 10 s that the automatic
        // test waits.
        p.autoPickEvery = 100ms;
        screen = std::make_unique<ConnectScreenState>(p, false);
        screen->start();
        ASSERT_TRUE(spinUntil([&] { return !screen->pending(); }, 5s));
    }

    ProviderContainer container;
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    std::shared_ptr<AdGateController> gate;
    std::unique_ptr<ConnectScreenState> screen;
};

TEST_F(ConnectScreenChain, TheOrbConnectsTheKeptChoiceAndATapSwitchesTheLiveTunnel) {
    const QString s2 = vless(12, QStringLiteral("S2"));
    const QString s3 = vless(13, QStringLiteral("S3"));
    await(settings->setLastSelection(s2, QStringLiteral("sub_1")));
    open();
    ASSERT_EQ(screen->selectedKeyText(), s2);

    screen->tapOrb();
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
    EXPECT_EQ(now().activeUri, s2);
    EXPECT_TRUE(logs().contains(QStringLiteral("Connected: S2"))) << trace();

    screen->tapRow(QStringLiteral("sub_1"), s3);
    // Status alone proves nothing here, since the first tunnel was already connected; the address
    // has to be the new one at the same moment.
    ASSERT_TRUE(spinUntil([&] { return now().status == VpnState::connected && now().activeUri == s3; }, 20s))
        << trace();
    EXPECT_EQ(screen->selectedKeyText(), s3);
    EXPECT_EQ(engines().size(), 1u) << trace();
    // The new choice is what the next start restores.
    ASSERT_TRUE(spinUntil([&] { return settings->state()->lastSelectedUri == s3; }, 5s));
}

TEST_F(ConnectScreenChain, TheAutomaticChoiceNamesTheMemberTheEngineUses) {
    // The engine's best-of group reports its second member as the one in use.
    folders.setStandinControls(R"({"now":{"proxy":"node_1"}})");
    open();
    screen->tapAuto(QStringLiteral("sub_1"));
    ASSERT_TRUE(waitFor(VpnState::connected, 15s)) << trace();
    ASSERT_TRUE(screen->autoPickWatching()) << trace();
    ASSERT_TRUE(spinUntil([&] { return !screen->autoPickRemark().isEmpty(); }, 10s)) << trace();
    // The names come from the controller rather than from oneGroup(), so the comparison follows
    // the order in which the controller holds its members.
    const QStringList members = [&] {
        QStringList out;
        for (const ConfigEntry& e : controller->liveMembers()) out << e.remark;
        return out;
    }();
    // This has to stop the test, because the next line reads index 1.
    ASSERT_GE(members.size(), 2) << members.join(',').toStdString();
    EXPECT_EQ(screen->autoPickRemark(), members[1]) << members.join(',').toStdString();
}

}  // namespace
}  // namespace harlix
