// Every document the builder can write, checked against the engine's own option definitions by
// the engine check the service applies. Each document is named after its row, so a problem line
// names the profile and the settings that made it.
#include "vpn_core/build/singbox_config_builder.h"

#include "engine_check/engine_check.h"
#include "vpn_core/build/singbox_builder_env.h"
#include "vpn_core/build/singbox_test_profiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace harlix;
using namespace harlix::test;

namespace {

struct ProfileRow {
    const char* name;
    std::function<ProxyProfile()> make;
};

const ProfileRow kProfiles[] = {
    {"vless-plain", vlessPlain},
    {"vless-reality", vlessReality},
    {"vless-ws", vlessWs},
    {"vless-grpc", vlessGrpc},
    {"vless-xhttp", vlessXhttp},
    {"vmess", vmess},
    {"trojan", trojan},
    {"shadowsocks", shadowsocks},
    {"shadowsocks-plugin", shadowsocksPlugin},
    {"hysteria", hysteria},
    {"hysteria2-hopping", hysteria2Hopping},
    {"tuic", tuic},
    {"anytls", anytls},
    {"socks", socks},
    {"http", http},
    {"ssh", ssh},
    {"wireguard", wireguard},
    {"wireguard-v4", wireguardV4Only},
    {"amneziawg", amneziawg},
    {"raw-outbound", rawOutbound},
    {"dns", dnsEntry},
    {"dnstt", dnstt},
    {"dnstt-socks",
     [] {
         ProxyProfile p = dnstt();
         p.dnsttBackend = QStringLiteral("socks");
         p.dnsttUser = QStringLiteral("u");
         return p;
     }},
    {"detour-chain", detourChain},
    {"ech-query",
     [] {
         ProxyProfile p = vlessWs();
         p.echQueryServerName = QStringLiteral("public.example.com");
         p.tlsFragment = true;
         return p;
     }},
    {"ech-config",
     [] {
         ProxyProfile p = trojan();
         p.tls = true;
         p.echConfig = QString(100, QLatin1Char('A'));
         return p;
     }},
};

struct Settings {
    std::string name;
    BuildOptions options;
};

std::vector<Settings> allSettings() {
    std::vector<Settings> out;
    for (bool smart : {false, true})
        for (bool ipv6 : {false, true})
            for (bool fake : {false, true})
                for (SplitMode split : {SplitMode::off, SplitMode::include, SplitMode::exclude})
                    for (bool mux : {false, true}) {
                        Settings s;
                        BuildOptions& o = s.options;
                        o.routingMode = smart ? RoutingMode::smart : RoutingMode::global;
                        o.ipv6 = ipv6;
                        o.enableFakedns = fake;
                        o.split = {split, {QStringLiteral("org.example.app")}};
                        o.enableMux = mux;
                        o.muxProtocol = QStringLiteral("smux");
                        o.enableFragment = mux;  // rides along so both states are seen
                        o.mtu = ipv6 ? 1420 : 0;
                        o.remoteDns = ipv6 ? QStringLiteral("https://dns.example.net/dns-query")
                                           : QStringLiteral("tls://1.1.1.1");
                        o.localDns = fake ? QStringLiteral("tls://dns.example.org") : QStringLiteral("local");
                        s.name = std::string(smart ? "smart" : "global") + (ipv6 ? "-v6" : "-v4") +
                                 (fake ? "-fake" : "-real") + "-split_" + memberName(split).toStdString() +
                                 (mux ? "-mux" : "-nomux");
                        out.push_back(std::move(s));
                    }
    return out;
}

class EngineCheck : public testing::Test {
protected:
    void SetUp() override {
        BuilderEnvironment::removeRuleSets();
        BuilderEnvironment::layRuleSet("geosite-a");
        BuilderEnvironment::layRuleSet("geoip-a");
    }
    void TearDown() override { BuilderEnvironment::removeRuleSets(); }

    void write(const std::string& name, const Json& doc) { docs_.emplace_back(name, doc); }

    // Checks every written document; each problem becomes a failure naming its row.
    void check() {
        ASSERT_GE(docs_.size(), 2u);
        for (const auto& [name, doc] : docs_) {
            const engine_check::Report report = engine_check::checkDocumentReport(nlohmann::json(doc));
            for (const engine_check::Problem& p : report.problems)
                ADD_FAILURE() << name << ": " << p.path << ": " << p.message;
            // Deprecations and folded names are not refusals, but a document of ours should not
            // lean on them either.
            for (const engine_check::Problem& w : report.warnings)
                ADD_FAILURE() << name << ": " << w.path << ": warning: " << w.message;
        }
    }

    std::vector<std::pair<std::string, Json>> docs_;
};

TEST_F(EngineCheck, EveryVariantOfEveryProfileUnderEverySetting) {
    std::vector<ProxyProfile> all;
    for (const ProfileRow& row : kProfiles) all.push_back(row.make());

    for (const Settings& s : allSettings()) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            const ProxyProfile& p = all[i];
            const std::string row = std::string(kProfiles[i].name) + "__" + s.name;
            SingBoxResult built = SingBoxBuilder::build(s.options, p);
            ASSERT_TRUE(built.ok()) << row << ": " << built.error().toStdString();
            write("full__" + row, built.value());
            write("proxy-mode__" + row,
                  SingBoxBuilder::toProxyMode(built.value(), 9090, QStringLiteral("k"), 2080));
            // A group of this profile and a second member exercises the selector with each kind.
            write("best__" + row, SingBoxBuilder::buildBest(s.options, {p, vlessReality()}));
        }
        write("best-all__" + s.name, SingBoxBuilder::buildBest(s.options, all));
        write("dns-only__" + s.name, SingBoxBuilder::buildDnsOnly(s.options, dnsEntry()));
    }

    std::vector<const ProxyProfile*> probeSet = {nullptr};
    for (const ProxyProfile& p : all) probeSet.push_back(&p);
    const ProxyProfile ovpn = openvpn();
    probeSet.push_back(&ovpn);
    for (bool fragment : {false, true}) {
        const std::optional<QString> bind =
            fragment ? std::optional<QString>(QStringLiteral("eth0")) : std::nullopt;
        // The measuring engine's controller carries a secret, as the measuring engine's start gives it.
        write(std::string("probe__all-") + (fragment ? "fragment-bound" : "plain"),
              SingBoxBuilder::buildPing(bind, 9090, QStringLiteral("tls://dns.example.org"), fragment, 20800,
                                        QStringLiteral("pw"), probeSet,
                                        fragment ? QStringLiteral("c0ntr0ller") : QString())
                  .config);
    }
    check();
}

}  // namespace
