#include "vpn_core/build/singbox_config_builder.h"

#include "vpn_core/build/singbox_builder_env.h"
#include "vpn_core/build/singbox_golden.h"
#include "vpn_core/build/singbox_test_profiles.h"
#include "vpn_core/runtime/desktop_vpn_core.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace harlix;
using namespace harlix::test;

namespace {

std::string canon(const char* json) { return Json::parse(json).dump(); }

std::string tagsOf(const Json& list, const char* key = "tag") {
    std::string out;
    for (const Json& item : list) {
        if (!out.empty()) out += ",";
        out += item.contains(key) ? item[key].get<std::string>() : "-";
    }
    return out;
}

Json fullDoc(const BuildOptions& o, const ProxyProfile& p) {
    SingBoxResult r = SingBoxBuilder::build(o, p);
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return r.ok() ? r.value() : Json();
}

TEST(BuildBest, SkipsWhatCannotBeAMemberAndNumbersTheRest) {
    ProxyProfile noPort = vlessPlain();
    noPort.port = 0;
    ProxyProfile noServer = socks();
    noServer.server.clear();
    const std::vector<ProxyProfile> group = {dnsEntry(),  vlessPlain(), openvpn(),    noPort,
                                             wireguard(), noServer,     detourChain()};
    BuildOptions o;
    o.ipv6 = true;
    const Json doc = SingBoxBuilder::buildBest(o, group);

    EXPECT_EQ(tagsOf(doc["outbounds"]), "node_0,node_2_d0,node_2_d1,node_2,proxy,direct");
    EXPECT_EQ(tagsOf(doc["endpoints"]), "node_1");
    const Json& selector = doc["outbounds"][4];
    EXPECT_EQ(selector.dump(),
              canon(R"({"type":"urltest","tag":"proxy","outbounds":["node_0","node_1","node_2"],
                        "url":"http://www.gstatic.com/generate_204","interval":"10m","tolerance":1000,
                        "idle_timeout":"30m","interrupt_exist_connections":false})"));
    // Always the remote DNS setting and never the IPv6 reject, even with WireGuard members.
    EXPECT_EQ(doc["dns"]["servers"][0]["server"], "1.1.1.1");
    EXPECT_EQ(doc["dns"]["servers"][0]["type"], "tls");
    EXPECT_EQ(doc["dns"]["strategy"], "prefer_ipv4");
    EXPECT_EQ(doc["route"]["rules"][0].dump(), canon(R"({"action":"sniff"})"));
    EXPECT_EQ(doc["dns"]["rules"][0].dump(),
              canon(R"({"domain":["vless.example.com","wg.example.com","exit.example.com","hop1.example.com"],
                        "server":"local-dns"})"));
}

TEST(BuildBest, AllWireGuardGroupStillHasNoIpv6Reject) {
    const Json doc = SingBoxBuilder::buildBest(BuildOptions{}, {wireguardV4Only(), amneziawg()});
    EXPECT_EQ(tagsOf(doc["endpoints"]), "node_0,node_1");
    EXPECT_EQ(doc["route"]["rules"][0].dump(), canon(R"({"action":"sniff"})"));
    EXPECT_EQ(doc["dns"]["servers"][0]["type"], "tls");
}

TEST(BuildBest, GroupWithoutUsableMembersGetsAnEmptySelector) {
    const Json doc = SingBoxBuilder::buildBest(BuildOptions{}, {dnsEntry(), openvpn()});
    EXPECT_EQ(doc["outbounds"][0]["outbounds"].dump(), "[]");
    EXPECT_FALSE(doc.contains("endpoints"));
}

TEST(BuildBest, MembersCarryMuxAndFragmentSettings) {
    BuildOptions o;
    o.enableMux = true;
    o.muxProtocol = QStringLiteral("yamux");
    o.enableFragment = true;
    const Json doc = SingBoxBuilder::buildBest(o, {vlessPlain(), anytls()});
    EXPECT_EQ(doc["outbounds"][0]["multiplex"]["protocol"], "yamux");
    EXPECT_EQ(doc["outbounds"][0]["tls"]["fragment"], true);
    EXPECT_FALSE(doc["outbounds"][1].contains("multiplex"));
}

TEST(BuildBest, Golden) {
    BuildOptions o;
    o.routingMode = RoutingMode::smart;
    BuilderEnvironment::removeRuleSets();
    expectGolden(SingBoxBuilder::buildBest(o, {dnsEntry(), vlessReality(), openvpn(), wireguard(), dnstt()}),
                 "best_mixed_group.json");
}

TEST(BuildDnsOnly, Documents) {
    struct Case {
        const char* name;
        const char* dnsServer;  // nullptr: absent
        const char* server;
        bool ipv6;
        const char* proxyDns;
        const char* dnsRules;
        const char* strategy;
    } cases[] = {
        {"named encrypted server", "tls://dns.example.com:853", "dns.example.com", true,
         R"({"tag":"proxy-dns","type":"tls","server":"dns.example.com","server_port":853,
             "domain_resolver":"local-dns"})",
         R"([{"domain":["dns.example.com"],"server":"local-dns"}])", "prefer_ipv4"},
        {"IP server, no domain rule", "192.0.2.53", "192.0.2.53", false,
         R"({"tag":"proxy-dns","type":"udp","server":"192.0.2.53"})", "[]", "ipv4_only"},
        {"no address: the fallback resolver", nullptr, "", false,
         R"({"tag":"proxy-dns","type":"udp","server":"1.1.1.1"})", "[]", "ipv4_only"},
        {"an address that does not parse: the fallback resolver", "tls://bad host", "", false,
         R"({"tag":"proxy-dns","type":"udp","server":"1.1.1.1"})", "[]", "ipv4_only"},
    };
    for (const Case& c : cases) {
        ProxyProfile p = profileOf(ProxyType::dns, c.server, 53);
        if (c.dnsServer) p.dnsServer = QString::fromLatin1(c.dnsServer);
        BuildOptions o;
        o.ipv6 = c.ipv6;
        // None of these may reach the document.
        o.routingMode = RoutingMode::smart;
        o.enableFakedns = true;
        o.enableMux = true;
        const Json doc = SingBoxBuilder::buildDnsOnly(o, p);
        EXPECT_EQ(doc["dns"]["servers"][0].dump(), canon(c.proxyDns)) << c.name;
        EXPECT_EQ(doc["dns"]["rules"].dump(), canon(c.dnsRules)) << c.name;
        EXPECT_EQ(doc["dns"]["strategy"], c.strategy) << c.name;
        EXPECT_EQ(doc["outbounds"].dump(), canon(R"([{"type":"direct","tag":"direct"}])")) << c.name;
        EXPECT_EQ(doc["route"]["final"], "direct") << c.name;
        EXPECT_FALSE(doc.contains("endpoints")) << c.name;
        EXPECT_FALSE(doc["route"].contains("rule_set")) << c.name;
        const Json& last = doc["route"]["rules"].back();
        EXPECT_EQ(last["action"], "reject") << c.name;
        EXPECT_EQ(last["port"].dump(), "[853,443]") << c.name;
        EXPECT_EQ(last["ip_cidr"].size(), 24u) << c.name;
    }
}

TEST(BuildDnsOnly, Golden) {
    BuildOptions o;
    o.localDns = QStringLiteral("https://dns.example.org/dns-query");
    expectGolden(SingBoxBuilder::buildDnsOnly(o, dnsEntry()), "dns_only.json");
}

TEST(BuildDnsOnly, BlockListHoldsFourteenV4AndTenV6Hosts) {
    int v4 = 0;
    int v6 = 0;
    for (const QString& cidr : SingBoxBuilder::blockedResolvers()) {
        const QStringList parts = cidr.split(QLatin1Char('/'));
        ASSERT_EQ(parts.size(), 2) << cidr.toStdString();
        ASSERT_TRUE(isIpLiteral(parts[0])) << cidr.toStdString();
        if (parts[0].contains(QLatin1Char(':'))) {
            EXPECT_EQ(parts[1], u"128");
            ++v6;
        } else {
            EXPECT_EQ(parts[1], u"32");
            ++v4;
        }
    }
    EXPECT_EQ(v4, 14);
    EXPECT_EQ(v6, 10);
}

TEST(BuildPing, AbsentUsableAndDnsEntries) {
    const ProxyProfile vless = vlessPlain();
    const ProxyProfile dns = dnsEntry();
    const PingBuild b =
        SingBoxBuilder::buildPing(std::nullopt, 9191, QStringLiteral("192.0.2.53"), true, 20800,
                                  QStringLiteral("probe-secret"), {nullptr, &vless, &dns});
    ASSERT_EQ(b.tags.size(), 3u);
    EXPECT_FALSE(b.tags[0]);
    EXPECT_EQ(b.tags[1].value_or(QString()), u"out_1");
    EXPECT_FALSE(b.tags[2]);
    ASSERT_EQ(b.dnsProbes.size(), 1u);
    const QString probe = b.dnsProbes.at(2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p2-[0-9a-z]+\\.invalid$")).match(probe).hasMatch())
        << probe.toStdString();

    const Json& doc = b.config;
    EXPECT_EQ(tagsOf(doc["dns"]["servers"]), "dns_2,local-dns");
    EXPECT_EQ(doc["dns"]["rules"].dump(),
              Json::array({Json{{"domain_suffix", Json::array({probe.toStdString()})}, {"server", "dns_2"}}})
                  .dump());
    EXPECT_EQ(doc["dns"]["independent_cache"], true);
    EXPECT_EQ(doc["inbounds"].dump(),
              canon(R"([{"type":"mixed","tag":"probe-in","listen":"127.0.0.1","listen_port":20800,
                          "users":[{"username":"u1","password":"probe-secret"}]}])"));
    EXPECT_EQ(doc["route"].dump(), canon(R"({"rules":[{"auth_user":["u1"],"outbound":"out_1"},
                                 {"inbound":["probe-in"],"action":"reject"}],
                        "default_domain_resolver":{"server":"local-dns"}})"));
    EXPECT_EQ(doc["outbounds"][0]["tls"]["fragment"], true);
    EXPECT_EQ(doc["experimental"].dump(), canon(R"({"clash_api":{"external_controller":"127.0.0.1:9191"}})"));
}

TEST(BuildPing, ProbeNamesDifferBetweenBuilds) {
    const ProxyProfile dns = dnsEntry();
    const auto once = [&] {
        return SingBoxBuilder::buildPing(std::nullopt, 1, QStringLiteral("local"), false, 2,
                                         QStringLiteral("x"), {&dns})
            .dnsProbes.at(0);
    };
    const QString first = once();
    bool differs = false;
    for (int i = 0; i < 8 && !differs; ++i) differs = once() != first;
    EXPECT_TRUE(differs);
}

TEST(BuildPing, Shapes) {
    const ProxyProfile dns = dnsEntry();
    const ProxyProfile vless = vlessPlain();
    const ProxyProfile wg = wireguard();
    const ProxyProfile ovpn = openvpn();
    struct Case {
        const char* name;
        std::optional<QString> bind;
        std::vector<const ProxyProfile*> profiles;
        bool inbounds;
        bool routeRules;
        bool dnsRules;
        const char* outbounds;
        const char* endpoints;
    } cases[] = {
        {"only DNS entries: no inbound, no route rules",
         std::nullopt,
         {&dns, &dns},
         false,
         false,
         true,
         "direct",
         "-"},
        {"no DNS entries: no DNS rules or independent cache",
         QStringLiteral("eth0"),
         {&vless, &wg, &ovpn},
         true,
         true,
         false,
         "out_0,direct,bindcheck",
         "out_1"},
        {"an empty bind name adds no bindcheck", QString(), {&vless}, true, true, false, "out_0,direct", "-"},
    };
    for (const Case& c : cases) {
        const PingBuild b = SingBoxBuilder::buildPing(c.bind, 9, QStringLiteral("local"), false, 10,
                                                      QStringLiteral("pw"), c.profiles);
        const Json& doc = b.config;
        EXPECT_EQ(doc.contains("inbounds"), c.inbounds) << c.name;
        EXPECT_EQ(doc["route"].contains("rules"), c.routeRules) << c.name;
        EXPECT_EQ(doc["dns"].contains("rules"), c.dnsRules) << c.name;
        EXPECT_EQ(doc["dns"].contains("independent_cache"), c.dnsRules) << c.name;
        EXPECT_EQ(tagsOf(doc["outbounds"]), c.outbounds) << c.name;
        EXPECT_EQ(doc.contains("endpoints") ? tagsOf(doc["endpoints"]) : "-", c.endpoints) << c.name;
        EXPECT_EQ(doc["route"].contains("default_interface"), c.bind.has_value()) << c.name;
        EXPECT_FALSE(doc["outbounds"][0].contains("multiplex")) << c.name;
    }
}

TEST(BuildPing, Golden) {
    const ProxyProfile a = vlessReality();
    const ProxyProfile b = wireguard();
    const ProxyProfile c = dnsEntry();
    const ProxyProfile d = detourChain();
    const PingBuild built =
        SingBoxBuilder::buildPing(QStringLiteral("eth0"), 9191, QStringLiteral("192.0.2.53"), false, 20800,
                                  QStringLiteral("probe-secret"), {&a, &b, &c, &d});
    expectGolden(built.config, "probe.json", {{"@PROBE2@", built.dnsProbes.at(2).toStdString()}});
}

// The measuring engine's document is built with its controller's secret in one step; it must be
// the text that adding the secret to the written document gave.
TEST(BuildPing, SecretInOneStepEqualsAddingItAfterwards) {
    const ProxyProfile a = vlessReality();
    const ProxyProfile b = wireguard();
    const ProxyProfile d = detourChain();
    const std::vector<const ProxyProfile*> profiles = {&a, nullptr, &b, &d};
    for (const std::optional<QString>& bind :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("eth0"))}) {
        const auto build = [&](const QString& secret) {
            return SingBoxBuilder::buildPing(bind, 9191, QStringLiteral("192.0.2.53"), true, 20800,
                                             QStringLiteral("probe-secret"), profiles, secret);
        };
        const PingBuild once = build(QStringLiteral("c0ntr0ller"));
        const QString twice = DesktopVpnCore::_withClashApi(dumpJson(build(QString()).config), 9191,
                                                            QStringLiteral("c0ntr0ller"));
        EXPECT_EQ(dumpJson(once.config), twice) << bind.value_or(QStringLiteral("-")).toStdString();
        EXPECT_EQ(once.config["experimental"]["clash_api"]["secret"], "c0ntr0ller");
    }
    // Without a secret the controller's entry has none, as before.
    EXPECT_FALSE(SingBoxBuilder::buildPing(std::nullopt, 1, QStringLiteral("local"), false, 2,
                                           QStringLiteral("x"), {&a})
                     .config["experimental"]["clash_api"]
                     .contains("secret"));
}

TEST(ToProxyMode, RewritesAFullTunnelDocument) {
    BuildOptions o;
    o.enableFakedns = true;
    o.ipv6 = true;
    o.logLevel = QStringLiteral("info");
    const Json source = fullDoc(o, vlessPlain());
    const std::string before = source.dump();
    const Json doc = SingBoxBuilder::toProxyMode(source, 9292, QStringLiteral("s3cret"), 2080);
    EXPECT_EQ(source.dump(), before);

    EXPECT_EQ(doc["inbounds"].dump(),
              canon(R"([{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":2080,
                          "set_system_proxy":false}])"));
    EXPECT_EQ(tagsOf(doc["dns"]["servers"]), "proxy-dns,local-dns");
    EXPECT_EQ(tagsOf(doc["dns"]["rules"], "server"), "local-dns");
    EXPECT_EQ(doc["dns"]["final"], "proxy-dns");
    EXPECT_EQ(doc["route"]["auto_detect_interface"], false);
    EXPECT_EQ(doc["log"].dump(), canon(R"({"level":"warn","timestamp":true})"));
    EXPECT_EQ(doc["experimental"].dump(),
              canon(R"({"clash_api":{"external_controller":"127.0.0.1:9292","secret":"s3cret"}})"));
}

TEST(ToProxyMode, RetagsRulesOfTheTunInboundOnly) {
    const Json source = Json::parse(R"({
        "log":{"level":"debug","output":"x.log"},
        "dns":{"servers":[{"tag":"f","type":"fakeip"},{"tag":"d","type":"udp","server":"192.0.2.1"}],
               "rules":[{"server":"f"},{"server":"d"},"odd"],"final":"f"},
        "inbounds":[{"type":"tun","tag":"tun-in"},"odd",{"type":"socks","tag":"side","listen_port":1}],
        "route":{"rules":[{"inbound":"tun-in","outbound":"a"},{"inbound":"side","outbound":"b"},
                          {"inbound":["tun-in","side"],"outbound":"c"},{"inbound":5},"odd"],
                 "default_interface":"eth0","override_android_vpn":true,"auto_detect_interface":true},
        "experimental":{"clash_api":{"external_controller":"127.0.0.1:1","secret":"old"},"cache_file":{}}})");
    const Json doc = SingBoxBuilder::toProxyMode(source, 7, QStringLiteral("new"), 8);
    EXPECT_EQ(doc.dump(), canon(R"({
        "log":{"level":"warn"},
        "dns":{"servers":[{"tag":"d","type":"udp","server":"192.0.2.1"}],"rules":[{"server":"d"},"odd"]},
        "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":8,"set_system_proxy":false},
                    {"type":"socks","tag":"side","listen_port":1}],
        "route":{"rules":[{"inbound":"mixed-in","outbound":"a"},{"inbound":"side","outbound":"b"},
                          {"inbound":["mixed-in","side"],"outbound":"c"},{"inbound":5},"odd"],
                 "auto_detect_interface":false},
        "experimental":{"clash_api":{"external_controller":"127.0.0.1:7","secret":"new"},"cache_file":{}}})"));
}

TEST(ToProxyMode, FillsWhatADocumentLacks) {
    const Json doc = SingBoxBuilder::toProxyMode(Json::object(), 7, QStringLiteral("k"), 8);
    EXPECT_EQ(doc.dump(), canon(R"({
        "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":8,"set_system_proxy":false}],
        "route":{"auto_detect_interface":false,"rules":[]},
        "log":{"level":"warn"},
        "experimental":{"clash_api":{"external_controller":"127.0.0.1:7","secret":"k"}}})"));
}

TEST(ToProxyMode, Golden) {
    BuildOptions o;
    o.enableFakedns = true;
    expectGolden(
        SingBoxBuilder::toProxyMode(fullDoc(o, hysteria2Hopping()), 9292, QStringLiteral("s3cret"), 2080),
        "proxy_mode_hysteria2.json");
}

}  // namespace
