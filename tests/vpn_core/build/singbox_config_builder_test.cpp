#include "vpn_core/build/singbox_config_builder.h"

#include "vpn_core/build/singbox_builder_env.h"
#include "vpn_core/build/singbox_golden.h"
#include "vpn_core/build/singbox_test_profiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace harlix;
using namespace harlix::test;

namespace {

Json full(const BuildOptions& o, const ProxyProfile& p) {
    SingBoxResult r = SingBoxBuilder::build(o, p);
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return r.ok() ? r.value() : Json();
}

std::string canon(const char* json) { return Json::parse(json).dump(); }

std::string rules() { return BuilderEnvironment::rulesDir().string(); }

BuildOptions smartOptions() {
    BuildOptions o;
    o.routingMode = RoutingMode::smart;
    return o;
}

// Tags of a list of objects, in order, as one text ("a,b,c").
std::string tagsOf(const Json& list, const char* key = "tag") {
    std::string out;
    for (const Json& item : list) {
        if (!out.empty()) out += ",";
        out += item.contains(key) ? item[key].dump() : "-";
    }
    return out;
}

TEST(Builder, GoldenDocuments) {
    BuilderEnvironment::removeRuleSets();
    BuilderEnvironment::layRuleSet("geosite-a");
    BuilderEnvironment::layRuleSet("geoip-a");

    BuildOptions smart = smartOptions();
    smart.remoteDns = QStringLiteral("https://dns.example.net/dns-query");
    smart.localDns = QStringLiteral("tls://dns.example.org");
    smart.ipv6 = true;
    smart.enableFakedns = true;
    smart.enableMux = true;
    smart.muxProtocol = QStringLiteral("smux");
    smart.logLevel = QStringLiteral("info");
    smart.split = {SplitMode::include, {QStringLiteral("org.example.browser")}};
    smart.mtu = 1400;
    smart.tunStack = QStringLiteral("gvisor");
    expectGolden(full(smart, vlessWs()), "full_vless_ws_smart.json", {{"@RULES@", rules()}});

    BuildOptions wg;
    wg.ipv6 = true;
    wg.localDns = QStringLiteral("192.0.2.53");
    wg.split = {SplitMode::exclude, {QStringLiteral("org.example.bank")}};
    expectGolden(full(wg, wireguardV4Only()), "full_wireguard_v4.json");

    BuildOptions chain;
    chain.enableFragment = true;
    expectGolden(full(chain, detourChain()), "full_detour_chain.json");

    BuilderEnvironment::removeRuleSets();
}

TEST(Builder, OpenVpnHasNoDocument) {
    SingBoxResult r = SingBoxBuilder::build(BuildOptions{}, openvpn());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.error().toStdString(),
        "OpenVPN profiles have no sing-box config: connect this entry through the native OpenVPN core, not "
        "SingBoxBuilder.");
}

TEST(Builder, DnsEntryGetsTheDnsOnlyDocument) {
    BuildOptions o = smartOptions();
    o.enableFakedns = true;
    EXPECT_EQ(full(o, dnsEntry()).dump(), SingBoxBuilder::buildDnsOnly(o, dnsEntry()).dump());
}

TEST(Builder, DnsServers) {
    struct Case {
        const char* name;
        const char* remote;
        const char* local;
        const char* expected;  // the dns.servers list
    } cases[] = {
        {"encrypted remote with a name resolves through local-dns; local resolver has only tag and type",
         "https://dns.example.net/dns-query", "local",
         R"([{"tag":"proxy-dns","type":"https","server":"dns.example.net","path":"/dns-query",
              "domain_resolver":"local-dns","detour":"proxy"},{"tag":"local-dns","type":"local"}])"},
        {"a named local server needs the bootstrap resolver first", "tls://[2001:db8::1]:853",
         "tls://dns.example.org",
         R"([{"tag":"proxy-dns","type":"tls","server":"2001:db8::1","server_port":853,"detour":"proxy"},
             {"tag":"bootstrap-dns","type":"udp","server":"1.1.1.1"},
             {"tag":"local-dns","type":"tls","server":"dns.example.org","domain_resolver":"bootstrap-dns"}])"},
        {"an IP literal local server with a port, no bootstrap", "quic://dns.example.net", "192.0.2.53:5353",
         R"([{"tag":"proxy-dns","type":"quic","server":"dns.example.net","domain_resolver":"local-dns",
              "detour":"proxy"},{"tag":"local-dns","type":"udp","server":"192.0.2.53","server_port":5353}])"},
        {"addresses that do not parse fall back to the plain resolver", "ftp://dns.example.net", "two words",
         R"([{"tag":"proxy-dns","type":"udp","server":"1.1.1.1","detour":"proxy"},
             {"tag":"local-dns","type":"udp","server":"1.1.1.1"}])"},
        {"dhcp keeps its detour but no server; direct adds none", "DHCP://eth0", "dhcp://auto",
         R"([{"tag":"proxy-dns","type":"dhcp","detour":"proxy"},{"tag":"local-dns","type":"dhcp"}])"},
        {"local as the remote server carries no detour", "LOCAL", "h3://dns.example.org/q",
         R"([{"tag":"proxy-dns","type":"local"},{"tag":"bootstrap-dns","type":"udp","server":"1.1.1.1"},
             {"tag":"local-dns","type":"h3","server":"dns.example.org","path":"/q",
              "domain_resolver":"bootstrap-dns"}])"},
    };
    for (const Case& c : cases) {
        BuildOptions o;
        o.remoteDns = QString::fromLatin1(c.remote);
        o.localDns = QString::fromLatin1(c.local);
        EXPECT_EQ(full(o, vlessPlain())["dns"]["servers"].dump(), canon(c.expected)) << c.name;
    }
}

TEST(Builder, WireGuardBringsItsOwnDnsAndIpv6Stance) {
    struct Case {
        const char* name;
        std::function<ProxyProfile()> profile;
        bool ipv6;
        const char* proxyDns;
        const char* strategy;
        bool v6Reject;
    } cases[] = {
        {"v4-only tunnel uses its v4 DNS, refuses global IPv6", wireguardV4Only, true,
         R"({"tag":"proxy-dns","type":"udp","server":"1.1.1.1","detour":"proxy"})", "ipv4_only", true},
        {"dual-stack tunnel takes the first DNS server, IPv6 allowed", wireguard, true,
         R"({"tag":"proxy-dns","type":"udp","server":"2606:4700:4700::1111","detour":"proxy"})",
         "prefer_ipv4", false},
        {"no DNS of its own: the remote DNS setting",
         [] {
             ProxyProfile p = wireguard();
             p.wgDns.clear();
             return p;
         },
         false, R"({"tag":"proxy-dns","type":"tls","server":"1.1.1.1","detour":"proxy"})", "ipv4_only",
         false},
        {"a raw WireGuard outbound is no plain WireGuard",
         [] {
             ProxyProfile p = wireguardV4Only();
             p.rawOutbound =
                 Json::parse(R"({"type":"socks","tag":"x","server":"192.0.2.1","server_port":1})");
             return p;
         },
         true, R"({"tag":"proxy-dns","type":"tls","server":"1.1.1.1","detour":"proxy"})", "prefer_ipv4",
         false},
        {"other profiles follow the ipv6 setting", vlessPlain, true,
         R"({"tag":"proxy-dns","type":"tls","server":"1.1.1.1","detour":"proxy"})", "prefer_ipv4", false},
    };
    for (const Case& c : cases) {
        BuildOptions o;
        o.ipv6 = c.ipv6;
        const Json doc = full(o, c.profile());
        EXPECT_EQ(doc["dns"]["servers"][0].dump(), canon(c.proxyDns)) << c.name;
        EXPECT_EQ(doc["dns"]["strategy"], c.strategy) << c.name;
        const Json& first = doc["route"]["rules"][0];
        EXPECT_EQ(first.contains("ip_version"), c.v6Reject) << c.name;
    }
    const Json wg = full(BuildOptions{}, wireguardV4Only());
    EXPECT_EQ(wg["outbounds"].dump(), canon(R"([{"type":"direct","tag":"direct"}])"));
    EXPECT_EQ(tagsOf(wg["endpoints"]), "\"proxy\"");
}

TEST(Builder, RoutingModesAndRuleSets) {
    struct Case {
        const char* name;
        RoutingMode mode;
        bool geosite;
        bool geoip;
        const char* dnsRules;    // the "server" of each DNS rule
        const char* routeRules;  // first key of each route rule
        const char* ruleSets;    // tags of route.rule_set, "absent" when the key is missing
    } cases[] = {
        {"smart with both files", RoutingMode::smart, true, true,
         R"("local-dns","local-dns","local-dns","fake-dns")",
         R"("sniff","dns","private","suffix","rule_set")", R"("geosite-a","geoip-a")"},
        {"smart with only the address set: no geosite DNS rule", RoutingMode::smart, false, true,
         R"("local-dns","local-dns","fake-dns")", R"("sniff","dns","private","suffix","rule_set")",
         R"("geoip-a")"},
        {"smart before any file arrived", RoutingMode::smart, false, false,
         R"("local-dns","local-dns","fake-dns")", R"("sniff","dns","private","suffix")", "absent"},
        {"global ignores the files", RoutingMode::global, true, true, R"("local-dns","fake-dns")",
         R"("sniff","dns","private")", "absent"},
    };
    for (const Case& c : cases) {
        BuilderEnvironment::removeRuleSets();
        if (c.geosite) BuilderEnvironment::layRuleSet("geosite-a");
        if (c.geoip) BuilderEnvironment::layRuleSet("geoip-a");
        BuildOptions o;
        o.routingMode = c.mode;
        o.enableFakedns = true;
        const Json doc = full(o, vlessPlain());
        EXPECT_EQ(tagsOf(doc["dns"]["rules"], "server"), c.dnsRules) << c.name;
        std::string kinds;
        for (const Json& r : doc["route"]["rules"]) {
            if (!kinds.empty()) kinds += ",";
            if (r.contains("rule_set")) {
                kinds += R"("rule_set")";
            } else if (r.contains("domain_suffix")) {
                kinds += R"("suffix")";
            } else if (r.contains("ip_is_private")) {
                kinds += R"("private")";
            } else if (r.contains("protocol")) {
                kinds += R"("dns")";
            } else {
                kinds += r["action"].dump();
            }
        }
        EXPECT_EQ(kinds, c.routeRules) << c.name;
        const Json& route = doc["route"];
        EXPECT_EQ(route.contains("rule_set") ? tagsOf(route["rule_set"]) : "absent", c.ruleSets) << c.name;
        if (c.geosite && c.mode == RoutingMode::smart) {
            EXPECT_EQ(doc["dns"]["rules"][2].dump(),
                      canon(R"({"rule_set":"geosite-a","server":"local-dns"})"))
                << c.name;
        }
    }
    BuilderEnvironment::removeRuleSets();
}

TEST(Builder, ServerNamesResolveLocally) {
    struct Case {
        const char* name;
        std::function<ProxyProfile()> profile;
        const char* rules;  // the whole dns.rules list, global routing, no fake IP
    } cases[] = {
        {"an IP literal server gives no domain rule", shadowsocks, "[]"},
        {"a v6 literal neither", [] { return profileOf(ProxyType::socks, "2001:db8::7", 1080); }, "[]"},
        {"chain members' names follow the main server, each once, literals left out",
         [] {
             ProxyProfile p = detourChain();
             p.supportOutbounds.push_back(
                 Json::parse(R"({"type":"socks","tag":"_d2","server":"exit.example.com","server_port":1})"));
             p.supportOutbounds.push_back(Json::parse(R"({"type":"socks","tag":"_d3","server":5})"));
             return p;
         },
         R"([{"domain":["exit.example.com","hop1.example.com"],"server":"local-dns"}])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(full(BuildOptions{}, c.profile())["dns"]["rules"].dump(), canon(c.rules)) << c.name;
}

TEST(Builder, TunInbound) {
    struct Case {
        const char* name;
        SplitTunnel split;
        int mtu;
        bool killSwitch;
        const char* expected;
    } cases[] = {
        {"no mtu at 0; include with no packages adds nothing",
         {SplitMode::include, {}},
         0,
         false,
         R"({"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"auto_route":true,
             "strict_route":true,"stack":"mixed"})"},
        {"exclude list and mtu; the kill switch changes nothing",
         {SplitMode::exclude, {QStringLiteral("a.b"), QStringLiteral("c.d")}},
         1500,
         true,
         R"({"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"auto_route":true,
             "strict_route":true,"stack":"mixed","mtu":1500,"exclude_package":["a.b","c.d"]})"},
        {"off ignores a package list",
         {SplitMode::off, {QStringLiteral("a.b")}},
         -5,
         false,
         R"({"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"auto_route":true,
             "strict_route":true,"stack":"mixed"})"},
    };
    for (const Case& c : cases) {
        BuildOptions o;
        o.split = c.split;
        o.mtu = c.mtu;
        o.killSwitch = c.killSwitch;
        EXPECT_EQ(full(o, vlessPlain())["inbounds"].dump(), "[" + canon(c.expected) + "]") << c.name;
    }
}

TEST(Builder, FakeIpServerAndRule) {
    for (bool ipv6 : {false, true}) {
        BuildOptions o;
        o.enableFakedns = true;
        o.ipv6 = ipv6;
        const Json doc = full(o, vlessPlain());
        const Json& servers = doc["dns"]["servers"];
        EXPECT_EQ(servers.back().dump(), ipv6 ? canon(R"({"tag":"fake-dns","type":"fakeip",
                                                         "inet4_range":"198.18.0.0/15","inet6_range":"fc00::/18"})")
                                              : canon(R"({"tag":"fake-dns","type":"fakeip",
                                                         "inet4_range":"198.18.0.0/15"})"));
        EXPECT_EQ(doc["dns"]["rules"].back().dump(),
                  canon(R"({"query_type":["A","AAAA"],"server":"fake-dns"})"));
    }
}

TEST(Builder, EveryCallBuildsAFreshDocument) {
    BuildOptions o;
    Json first = full(o, vlessPlain());
    const std::string text = first.dump();
    first["outbounds"].clear();
    first["dns"]["servers"][0]["server"] = "changed";
    EXPECT_EQ(full(o, vlessPlain()).dump(), text);
}

}  // namespace
