/*
 * Checks which local address and interface PingService picks to go around a full tunnel, how long
 * it keeps that answer, and how it classifies addresses. A fake core supplies the VPN state and a
 * counting interface list supplies the addresses, so the tests see both the choice and whether
 * anything was asked for it. The interface list and the proxy mode are process-wide, and the
 * fixture puts both back after each test.
 */
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/runtime/proxy_mode_info.h"

#include "support/fake_vpn_core.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace harlix {
namespace {

// A fixed interface list that counts how often it is asked.
class ListedOnce : public NetworkInterfaces {
public:
    explicit ListedOnce(std::vector<ListedInterface> interfaces) : interfaces_(std::move(interfaces)) {}
    std::vector<ListedInterface> list() const override {
        ++listings;
        return interfaces_;
    }
    // Mutable because list() is const, and atomic because the tests also run the lookup on other
    // threads.
    mutable std::atomic<int> listings{0};

private:
    std::vector<ListedInterface> interfaces_;
};

class PingServiceTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    void TearDown() override {
        proxyModeInfo().set(std::nullopt);
        PingService::installInterfaces(NetworkInterfaces::system());
    }
    // The returned pointer shares ownership with the service, so a test can go on reading the
    // count while the list is installed.
    std::shared_ptr<ListedOnce> install(std::vector<ListedInterface> interfaces) {
        auto list = std::make_shared<ListedOnce>(std::move(interfaces));
        PingService::installInterfaces(list);
        return list;
    }
};

const ListedInterface kTun{"tun0", {"172.19.0.1", "fdfe:dcba:9876::1"}};
const ListedInterface kEth{"eth0", {"192.168.1.20", "2001:db8::20"}};

struct BypassCase {
    std::string name;
    VpnState state;
    bool proxyMode;
    std::vector<ListedInterface> interfaces;
    std::optional<BypassSource> expected;
};

TEST_F(PingServiceTest, TunnelBypassIsThePhysicalInterfaceOnlyWhileAFullTunnelIsConnected) {
    const BypassCase cases[] = {
        {"no tunnel", VpnState::disconnected, false, {kTun, kEth}, std::nullopt},
        {"a tunnel still connecting", VpnState::connecting, false, {kTun, kEth}, std::nullopt},
        {"a failed tunnel", VpnState::error, false, {kTun, kEth}, std::nullopt},
        {"proxy mode up", VpnState::connected, true, {kTun, kEth}, std::nullopt},
        {"a full tunnel", VpnState::connected, false, {kTun, kEth}, BypassSource{"192.168.1.20", "eth0"}},
        {"an interface that also carries a tunnel address is never taken",
         VpnState::connected,
         false,
         {{"wlan0", {"10.1.1.1", "172.19.0.5"}}, {"eth1", {"10.2.2.2"}}},
         BypassSource{"10.2.2.2", "eth1"}},
        {"an own IPv6 tunnel address in capitals marks the interface too",
         VpnState::connected,
         false,
         {{"wg", {"10.7.7.7", "FDFE:DCBA:9876::2"}}, {"eth1", {"10.2.2.2"}}},
         BypassSource{"10.2.2.2", "eth1"}},
        {"an interface with only fake-range and link-local addresses is passed over",
         VpnState::connected,
         false,
         {{"fake", {"198.18.0.1", "169.254.3.3", "198.19.4.4"}}, {"eth2", {"10.9.9.9"}}},
         BypassSource{"10.9.9.9", "eth2"}},
        {"an interface without addresses is passed over",
         VpnState::connected,
         false,
         {{"down", {}}, {"eth3", {"10.3.3.3"}}},
         BypassSource{"10.3.3.3", "eth3"}},
        {"the first usable IPv4 address of the interface",
         VpnState::connected,
         false,
         {{"eth4", {"2001:db8::4", "198.19.0.1", "10.4.4.4", "10.4.4.5"}}},
         BypassSource{"10.4.4.4", "eth4"}},
        {"a physical interface with IPv6 alone gives none",
         VpnState::connected,
         false,
         {kTun, {"eth5", {"2001:db8::5"}}},
         std::nullopt},
        {"only the tunnel", VpnState::connected, false, {kTun}, std::nullopt},
        {"no interfaces", VpnState::connected, false, {}, std::nullopt},
    };
    for (const BypassCase& c : cases) {
        // Lives for one pass of the loop, so each row has a core in its own state.
        test::ScopedFakeCore core(c.state);
        install(c.interfaces);
        if (c.proxyMode) proxyModeInfo().set(ProxyModeInfo{QStringLiteral("127.0.0.1"), 2080, true});
        const std::optional<BypassSource> got = test::await(PingService::tunnelBypass());
        EXPECT_EQ(got, c.expected) << c.name;
        const std::optional<QString> source = test::await(PingService::tunnelBypassSource());
        // The source is the address part of the same answer, and it must be none exactly when the
        // bypass is none.
        EXPECT_EQ(source, c.expected ? std::optional<QString>(c.expected->address) : std::nullopt) << c.name;
        // Cleared inside the loop, since TearDown runs only after the last row and the rows after
        // the proxy one expect a full tunnel.
        proxyModeInfo().set(std::nullopt);
    }
}

TEST_F(PingServiceTest, TheBypassAnswerIsKeptSoASecondCallListsNothing) {
    test::ScopedFakeCore core(VpnState::connected);
    auto list = install({kTun, kEth});
    EXPECT_EQ(test::await(PingService::tunnelBypassSource()), QStringLiteral("192.168.1.20"));
    // Both counters are noted after the first answer and must stand still over the second, which
    // shows that neither the interfaces nor the core was asked again.
    const int listed = list->listings;
    const int asked = core.core().queries();
    EXPECT_GT(listed, 0);
    EXPECT_EQ(test::await(PingService::tunnelBypassSource()), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(list->listings, listed);
    EXPECT_EQ(core.core().queries(), asked);

    // A kept "none" is an answer too: the tunnel coming up shows only once it has aged out.
    core.core().setState(VpnState::disconnected);
    // Drops the address kept above; without this the call below would still return it in spite of
    // the disconnected state.
    PingService::forgetBypass();
    EXPECT_EQ(test::await(PingService::tunnelBypassSource()), std::nullopt);
    core.core().setState(VpnState::connected);
    EXPECT_EQ(test::await(PingService::tunnelBypassSource()), std::nullopt);
    // Stands in for the ageing out, so the test need not wait for it.
    PingService::forgetBypass();
    EXPECT_EQ(test::await(PingService::tunnelBypassSource()), QStringLiteral("192.168.1.20"));
}

TEST_F(PingServiceTest, OffTheMainThreadTheBypassIsNoneAndNothingIsKept) {
    test::ScopedFakeCore core(VpnState::connected);
    auto list = install({kTun, kEth});
    // Filled with a value no lookup gives, so that finding none afterwards proves the worker
    // stored its result.
    std::optional<BypassSource> fromWorker = BypassSource{"unset", "unset"};
    std::thread worker([&] { fromWorker = QCoro::waitFor(PingService::tunnelBypass()); });
    // Joining first makes it safe to read the worker's result here without a lock.
    worker.join();
    EXPECT_EQ(fromWorker, std::nullopt);
    EXPECT_EQ(list->listings, 0);
    EXPECT_EQ(core.core().queries(), 0);
    // The worker's "none" was not kept: the same question on the main thread now gets the real
    // answer.
    EXPECT_EQ(test::await(PingService::tunnelBypass()), (BypassSource{"192.168.1.20", "eth0"}));

    // Once kept on the main thread, the kept answer serves every thread.
    std::thread second([&] { fromWorker = QCoro::waitFor(PingService::tunnelBypass()); });
    second.join();
    EXPECT_EQ(fromWorker, (BypassSource{"192.168.1.20", "eth0"}));
}

struct AddressCase {
    std::string name;
    QString address;
    bool tunnel;
    bool ownTunnel;
    bool unusable;
};

TEST(PingServiceAddresses, ClassesOfAddresses) {
    const AddressCase cases[] = {
        {"the TUN interface's IPv4", "172.19.0.1", true, true, false},
        {"the TUN interface's IPv6", "fdfe:dcba:9876::1", true, true, false},
        {"the TUN interface's IPv6 in capitals", "FDFE:DCBA:9876::1", true, true, false},
        {"a neighbour of the TUN range", "172.19.1.1", false, false, false},
        {"the fake range, low half", "198.18.0.7", true, false, true},
        {"the fake range, high half", "198.19.255.1", true, false, true},
        {"just past the fake range", "198.20.0.1", false, false, false},
        {"link-local IPv4", "169.254.10.1", false, false, true},
        {"link-local IPv6 in capitals", "FE80::1", false, false, true},
        {"a private address", "192.168.1.2", false, false, false},
        {"a public address", "203.0.113.9", false, false, false},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(PingService::isTunnelAddress(c.address), c.tunnel) << c.name;
        EXPECT_EQ(PingService::isOwnTunnelAddress(c.address), c.ownTunnel) << c.name;
        EXPECT_EQ(PingService::isUnusableAddress(c.address), c.unusable) << c.name;
    }
}

// Reads the machine's real interfaces, so it checks what must be absent and expects no particular
// name or address.
TEST(PingServiceInterfaces, TheSystemListLeavesOutLoopbackAndLinkLocal) {
    for (const ListedInterface& iface : NetworkInterfaces::system()->list()) {
        EXPECT_NE(iface.name, QStringLiteral("lo"));
        for (const QString& a : iface.addresses) {
            EXPECT_FALSE(a.startsWith(QLatin1String("127."))) << a.toStdString();
            EXPECT_FALSE(a.toLower().startsWith(QLatin1String("fe80:"))) << a.toStdString();
        }
    }
}

}  // namespace
}  // namespace harlix
