// The app's providers end to end: a subscription download that cannot reach its server directly
// tries again through the local proxy the connection controller lends while proxy mode is up
// (a real v2ray HTTP proxy, the only way to the subscription's host name).
#include "features/vpn/vpn_controller_provider.h"

#include "core/app_storage.h"
#include "core/providers/providers.h"
#include "features/configs/subscription_providers.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/proxy_mode_core.h"

#include "support/nginx_server.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "support/v2ray_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// Only gives the controller something to connect to; the core below ignores the link, and nothing
// is sent to its address.
const QString kLink = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home");
// The content nginx serves. Finding it in the subscription's links is the proof that a download
// got through.
const QString kServed = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.99:443?encryption=none&type=tcp#Served");

// Comes up on every start and goes down on every stop.
class LoopCore final : public VpnCore {
public:
    // The state is set before the statuses go out, so a query made by a listener agrees with what
    // it has just heard.
    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override {
        answer = VpnState::connected;
        publish(VpnStatus{VpnState::connecting, {}, std::nullopt});
        publish(VpnStatus{VpnState::connected, {}, std::nullopt});
        co_return;
    }
    QCoro::Task<void> stop() override {
        answer = VpnState::disconnected;
        publish(VpnStatus{VpnState::disconnected, {}, std::nullopt});
        co_return;
    }
    QCoro::Task<VpnState> query() override { co_return answer; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    VpnState answer = VpnState::disconnected;
};

// Both controllers come from one provider container, so the path under test is the app's own
// wiring: the refresh fails directly, asks the connection controller for a proxy and tries again
// through it. The server's name resolves nowhere but in the proxy, which makes a successful
// refresh evidence that the proxy was used.
TEST(HealthOwnProxy, TheSubscriptionDownloadRetriesThroughProxyModesLocalProxy) {
    ::setenv("HARLIX_EXTRA_CA", t::fixture("tls/ca.pem").c_str(), 1);
    t::qtApp();
    t::TempDir dir;
    t::ScopedEnv appData("APPDATA", (dir / "roaming").string());
    t::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    t::ScopedEnv xdgData("XDG_DATA_HOME", (dir / "xdg").string());
    // Process-wide, so a value left by another test is cleared before the controllers can read it.
    ProxyModeCore::info().set(std::nullopt);
    // Comes before the connection controller is first requested, so the controller is built on
    // this core.
    VpnCore::install(std::make_shared<LoopCore>());

    t::NginxServer nginx({t::NginxServer::tlsSite()});
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    nginx.put("sub", toStd(kServed) + "\n");
    // The certificate's name, which no resolver here knows but the proxy.
    t::V2rayServer proxy{nlohmann::json{
        {"log", {{"loglevel", "warning"}}},
        {"dns", {{"hosts", {{"pinned.example.com", "127.0.0.2"}}}}},
        {"inbounds", {{{"listen", "127.0.0.2"}, {"port", "@PORT0@"}, {"protocol", "http"}}}},
        {"outbounds", {{{"protocol", "freedom"}, {"settings", {{"domainStrategy", "UseIP"}}}}}}}};
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    // The URL uses the certificate's name, so TLS verification can succeed once the proxy has
    // resolved it. That takes the hosts entry together with UseIP, which makes the freedom
    // outbound resolve through v2ray's own DNS; by default it would use the system's resolver and
    // fail like the direct attempt.
    const std::string url = "https://pinned.example.com:" + std::to_string(nginx.port()) + "/sub";

    auto storage = std::make_shared<AppStorage>();
    // The item starts with no links, so kServed can get into it only by a download.
    ASSERT_TRUE(t::await(storage->writeJson(
        QString::fromLatin1(SubscriptionsController::kStorageKey),
        Json{{"items", Json::array({Json{
                           {"id", "s1"}, {"name", "Sub"}, {"url", url}, {"configUris", Json::array()}}})}})));
    ProviderContainer container;
    // Overridden before the first get(), so the providers that need storage receive the one filled
    // above.
    container.override(appStorageProvider, [storage](ProviderRef&) { return storage; });
    auto subs = container.get(subscriptionsProvider);
    t::await(subs->ready());

    // Before the connection controller exists nobody lends a proxy.
    EXPECT_FALSE(t::await(subs->refresh(QStringLiteral("s1"))).ok());

    // Creates the connection controller; from here on there is someone who may lend a proxy to the
    // subscription store made earlier.
    auto vpn = container.get(vpnControllerProvider);
    t::await(vpn->resynced());
    struct Case {
        const char* name;
        bool proxyMode;
        bool connected;
        bool fetched;
    };
    // Each of the two conditions is tried alone before both together. The successful row has to
    // stay last: it puts kServed into the stored links, where a later row that expects them absent
    // could still find it.
    const Case cases[] = {
        {"disconnected, with proxy mode's proxy listening", true, false, false},
        {"connected in the full tunnel", false, true, false},
        {"connected in proxy mode", true, true, true},
    };
    const ProxyModeInfo local{QStringLiteral("127.0.0.2"), proxy.port(), true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit std::optional gives both branches of the conditional a common type, as
        // ProxyModeInfo and nullopt alone have none.
        ProxyModeCore::info().set(c.proxyMode ? std::optional(local) : std::nullopt);
        if (c.connected) {
            ASSERT_TRUE(
                t::await(vpn->connect(ConfigEntry{QStringLiteral("Home"), kLink}, false, std::nullopt)));
            ASSERT_TRUE(t::spinUntil([&] { return vpn->state()->status == VpnState::connected; }, 2s));
        }
        const bool fetched = t::await(subs->refresh(QStringLiteral("s1"))).ok();
        EXPECT_EQ(fetched, c.fetched);
        // Checks the stored links next to the returned result, so a refresh that reports success
        // without saving anything would be noticed, and so would the opposite.
        EXPECT_EQ(subs->state()->front().configUris.contains(kServed), c.fetched);
        if (c.connected) {
            // Brings the controller back to disconnected, the state from which the next row
            // begins.
            t::await(vpn->disconnect());
            ASSERT_TRUE(t::spinUntil([&] { return vpn->state()->status == VpnState::disconnected; }, 2s));
        }
    }
    // The info outlives this test's objects, so it is cleared for whatever runs next in the
    // process.
    ProxyModeCore::info().set(std::nullopt);
    vpn->dispose();
}

}  // namespace
}  // namespace harlix
