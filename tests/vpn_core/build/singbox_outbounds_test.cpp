#include "vpn_core/build/singbox_outbounds.h"

#include "vpn_core/build/singbox_test_profiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace harlix;
using namespace harlix::test;

namespace {

std::string outbound(const ProxyProfile& p, const OutboundOptions& o = {}) {
    SingBoxResult r = SingBoxOutbounds::toSingBoxOutbound(p, QStringLiteral("proxy"), o);
    if (!r) return "error: " + r.error().toStdString();
    return r.value().dump();
}

// Expected documents are written as JSON text and compared after a round trip, so that member
// order counts and the text may be laid out freely.
std::string canon(const char* json) { return Json::parse(json).dump(); }

OutboundOptions withMux(const char* protocol) {
    OutboundOptions o;
    o.mux = true;
    o.muxProtocol = QString::fromLatin1(protocol);
    return o;
}

OutboundOptions withFragment() {
    OutboundOptions o;
    o.fragment = true;
    return o;
}

struct Case {
    const char* name;
    std::function<ProxyProfile()> profile;
    OutboundOptions options;
    const char* expected;
};

const Case kOutboundCases[] = {
    {"vless reality gets chrome utls and no ech even with an ech config",
     vlessReality,
     {},
     R"({"type":"vless","tag":"proxy","server":"203.0.113.10","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision","packet_encoding":"xudp",
         "tls":{"enabled":true,"server_name":"www.example.com","utls":{"enabled":true,"fingerprint":"chrome"},
                "reality":{"enabled":true,"public_key":"Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw",
                           "short_id":"6ba85179e30d4fc2"}}})"},
    {"vless tls without fingerprint has no utls; fragment option marks tls", vlessPlain, withFragment(),
     R"({"type":"vless","tag":"proxy","server":"vless.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","packet_encoding":"xudp",
         "tls":{"enabled":true,"server_name":"vless.example.com","fragment":true}})"},
    {"vless ws with host header, fingerprint and smux", vlessWs, withMux("smux"),
     R"({"type":"vless","tag":"proxy","server":"vless.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","packet_encoding":"xudp",
         "tls":{"enabled":true,"server_name":"vless.example.com","utls":{"enabled":true,"fingerprint":"firefox"}},
         "transport":{"type":"ws","path":"/ws?ed=2048","headers":{"Host":"cdn.example.com"}},
         "multiplex":{"enabled":true,"protocol":"smux","max_streams":8}})"},
    {"vless grpc with alpn; unknown mux protocol falls back to h2mux", vlessGrpc, withMux("quic"),
     R"({"type":"vless","tag":"proxy","server":"vless.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","packet_encoding":"xudp",
         "tls":{"enabled":true,"server_name":"vless.example.com","alpn":["h2"]},
         "transport":{"type":"grpc","service_name":"grpc-svc"},
         "multiplex":{"enabled":true,"protocol":"h2mux","max_streams":8}})"},
    {"vless xhttp keeps header order and the encryption value",
     vlessXhttp,
     {},
     R"({"type":"vless","tag":"proxy","server":"vless.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","encryption":"mlkem768x25519plus.native.0rtt.AAAA",
         "packet_encoding":"xudp","tls":{"enabled":true,"server_name":"vless.example.com"},
         "transport":{"type":"xhttp","path":"/xh","host":"xh.example.com","mode":"packet-up",
                      "headers":{"X-One":"1","A-Two":"2"},"x_padding_bytes":"100-1000","no_grpc_header":true}})"},
    {"vmess defaults its cipher to auto; httpupgrade host",
     vmess,
     {},
     R"({"type":"vmess","tag":"proxy","server":"vmess.example.com","server_port":8443,
         "uuid":"27848739-7e62-4138-9fd3-098a63964b6b","security":"auto","alter_id":0,
         "tls":{"enabled":true},"transport":{"type":"httpupgrade","path":"/up","host":"up.example.com"}})"},
    {"trojan without tls still gets a bare tls object, never fragmented", trojan, withFragment(),
     R"({"type":"trojan","tag":"proxy","server":"trojan.example.com","server_port":443,"password":"trojan-pass",
         "tls":{"enabled":true,"server_name":""},
         "transport":{"type":"http","host":["h2.example.com"],"path":"/h2"}})"},
    {"trojan mux off writes no multiplex even with a protocol",
     [] {
         ProxyProfile p = trojan();
         p.sni.reset();
         p.insecure = true;
         p.network = QStringLiteral("tcp");
         return p;
     },
     [] {
         OutboundOptions o;
         o.muxProtocol = QStringLiteral("yamux");
         return o;
     }(),
     R"({"type":"trojan","tag":"proxy","server":"trojan.example.com","server_port":443,"password":"trojan-pass",
         "tls":{"enabled":true,"insecure":true}})"},
    {"shadowsocks plugin options ride with the plugin; yamux", shadowsocksPlugin, withMux("yamux"),
     R"({"type":"shadowsocks","tag":"proxy","server":"198.51.100.7","server_port":8388,
         "method":"chacha20-ietf-poly1305","password":"ss-pass","plugin":"obfs-local",
         "plugin_opts":"obfs=http;obfs-host=www.example.com",
         "multiplex":{"enabled":true,"protocol":"yamux","max_streams":8}})"},
    {"shadowsocks without a cipher uses aes-128-gcm; options without a plugin are dropped",
     [] {
         ProxyProfile p = shadowsocks();
         p.method = QString();
         p.pluginOpts = QStringLiteral("orphan");
         return p;
     },
     {},
     R"({"type":"shadowsocks","tag":"proxy","server":"198.51.100.7","server_port":8388,
         "method":"aes-128-gcm","password":"ss-pass"})"},
    {"hysteria without bandwidths writes 10 and 50 and the hysteria alpn",
     hysteria,
     {},
     R"({"type":"hysteria","tag":"proxy","server":"hy.example.com","server_port":443,"up_mbps":10,"down_mbps":50,
         "auth_str":"hy-auth","obfs":"hy-obfs",
         "tls":{"enabled":true,"server_name":"hy.example.com","alpn":["hysteria"]}})"},
    {"hysteria hopping without an interval gets 30s",
     [] {
         ProxyProfile p = hysteria();
         p.serverPorts = {QStringLiteral("5000:6000")};
         p.upMbps = 5;
         return p;
     },
     {},
     R"({"type":"hysteria","tag":"proxy","server":"hy.example.com","server_port":443,
         "server_ports":["5000:6000"],"hop_interval":"30s","up_mbps":5,"down_mbps":50,
         "auth_str":"hy-auth","obfs":"hy-obfs",
         "tls":{"enabled":true,"server_name":"hy.example.com","alpn":["hysteria"]}})"},
    {"hysteria2 hopping, bandwidths, salamander and quic tls without default alpn", hysteria2Hopping,
     withFragment(),
     R"({"type":"hysteria2","tag":"proxy","server":"hy2.example.com","server_port":443,
         "server_ports":["20000:30000","40000:40100"],"hop_interval":"15s","password":"hy2-pass",
         "up_mbps":20,"down_mbps":100,"obfs":{"type":"salamander","password":"salamander-pass"},
         "tls":{"enabled":true,"server_name":"hy2.example.com","insecure":true}})"},
    {"hysteria2 without bandwidths or ports writes neither, nor an interval",
     [] {
         ProxyProfile p = profileOf(ProxyType::hysteria2, "hy2.example.com", 443);
         p.hopInterval = QStringLiteral("15s");
         return p;
     },
     {},
     R"({"type":"hysteria2","tag":"proxy","server":"hy2.example.com","server_port":443,"password":"",
         "tls":{"enabled":true}})"},
    {"tuic with tls on uses the full tls object",
     tuic,
     {},
     R"({"type":"tuic","tag":"proxy","server":"tuic.example.com","server_port":443,
         "uuid":"1d2a5f8e-9a3b-4f4e-8a6c-3f9d7f1b2c3d","password":"tuic-pass","congestion_control":"bbr",
         "udp_relay_mode":"native","zero_rtt_handshake":true,"heartbeat":"10s",
         "tls":{"enabled":true,"alpn":["h3"]}})"},
    {"anytls gets no multiplex even with mux on", anytls, withMux("smux"),
     R"({"type":"anytls","tag":"proxy","server":"anytls.example.com","server_port":443,"password":"anytls-pass",
         "tls":{"enabled":true,"server_name":"anytls.example.com","alpn":["h2","http/1.1"]}})"},
    {"socks version defaults to 5", socks, withMux("smux"),
     R"({"type":"socks","tag":"proxy","server":"192.0.2.20","server_port":1080,"version":"5",
         "username":"user","password":"pass"})"},
    {"socks 4a keeps its version and skips empty credentials",
     [] {
         ProxyProfile p = profileOf(ProxyType::socks, "192.0.2.20", 1080);
         p.socksVersion = QStringLiteral("4a");
         p.username = QString();
         return p;
     },
     {},
     R"({"type":"socks","tag":"proxy","server":"192.0.2.20","server_port":1080,"version":"4a"})"},
    {"http proxy over tls",
     http,
     {},
     R"({"type":"http","tag":"proxy","server":"proxy.example.com","server_port":8443,"username":"user",
         "password":"pass","tls":{"enabled":true,"server_name":"proxy.example.com"}})"},
    {"ssh key split at CR LF without empty lines",
     ssh,
     {},
     R"({"type":"ssh","tag":"proxy","server":"ssh.example.com","server_port":22,"user":"admin",
         "private_key":["-----BEGIN OPENSSH PRIVATE KEY-----","b3BlbnNzaC1rZXktdjEAAAAA",
                        "-----END OPENSSH PRIVATE KEY-----"],
         "private_key_passphrase":"phrase","host_key":["ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB"]})"},
    {"ssh without a user is root; a blank key is left out",
     [] {
         ProxyProfile p = profileOf(ProxyType::ssh, "ssh.example.com", 22);
         p.password = QStringLiteral("pw");
         p.sshPrivateKey = QStringLiteral(" \n ");
         return p;
     },
     {},
     R"({"type":"ssh","tag":"proxy","server":"ssh.example.com","server_port":22,"user":"root","password":"pw"})"},
    {"raw kind without a map is a direct outbound",
     [] { return profileOf(ProxyType::raw, "x.example.com", 1); },
     {},
     R"({"type":"direct","tag":"proxy"})"},
    {"raw map keeps its keys, the tag keeps its place", rawOutbound, withMux("smux"),
     R"({"type":"vless","tag":"proxy","server":"raw.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","tls":{"enabled":true,"server_name":"raw.example.com"}})"},
    {"raw map without a tag gets it at the end; its chain detour is renamed",
     [] {
         ProxyProfile p = profileOf(ProxyType::wireguard, "x.example.com", 1);
         p.rawOutbound =
             Json::parse(R"({"type":"socks","detour":"_d0","server":"192.0.2.1","server_port":1})");
         return p;
     },
     {},
     R"({"type":"socks","detour":"proxy_d0","server":"192.0.2.1","server_port":1,"tag":"proxy"})"},
    {"raw map's other detours stay",
     [] {
         ProxyProfile p = profileOf(ProxyType::dns, "x.example.com", 1);
         p.rawOutbound = Json::parse(R"({"type":"socks","tag":"t","detour":"direct"})");
         return p;
     },
     {},
     R"({"type":"socks","tag":"proxy","detour":"direct"})"},
    {"dnstt over shadowsocks leaves through the tunnel",
     dnstt,
     {},
     R"({"type":"shadowsocks","tag":"proxy","server":"127.0.0.1","server_port":1,"detour":"proxy_dt",
         "method":"aes-256-gcm","password":"tunnel-pass"})"},
    {"dnstt over socks with a user",
     [] {
         ProxyProfile p = dnstt();
         p.dnsttBackend = QStringLiteral("socks");
         p.dnsttUser = QStringLiteral("tunnel-user");
         return p;
     },
     {},
     R"({"type":"socks","tag":"proxy","server":"127.0.0.1","server_port":1,"detour":"proxy_dt",
         "username":"tunnel-user","password":"tunnel-pass"})"},
    {"dnstt over shadowsocks without a cipher",
     [] {
         ProxyProfile p = dnstt();
         p.method.reset();
         p.password.reset();
         return p;
     },
     {},
     R"({"type":"shadowsocks","tag":"proxy","server":"127.0.0.1","server_port":1,"detour":"proxy_dt",
         "method":"chacha20-ietf-poly1305","password":""})"},
    {"ech config of 130 characters becomes five pem lines",
     [] {
         ProxyProfile p = vlessPlain();
         p.echConfig = QStringLiteral("  ") + QString(64, QLatin1Char('A')) + QString(64, QLatin1Char('B')) +
                       QStringLiteral("CC ");
         p.echQueryServerName = QStringLiteral("ignored.example.com");
         return p;
     },
     {},
     R"({"type":"vless","tag":"proxy","server":"vless.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","packet_encoding":"xudp",
         "tls":{"enabled":true,"server_name":"vless.example.com",
                "ech":{"enabled":true,"config":["-----BEGIN ECH CONFIGS-----",
                    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB","CC",
                    "-----END ECH CONFIGS-----"]}}})"},
    {"ech by query name when there is no config",
     [] {
         ProxyProfile p = vlessPlain();
         p.echConfig = QStringLiteral("   ");
         p.echQueryServerName = QStringLiteral(" public.example.com ");
         p.tlsFragment = true;
         return p;
     },
     {},
     R"({"type":"vless","tag":"proxy","server":"vless.example.com","server_port":443,
         "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","packet_encoding":"xudp",
         "tls":{"enabled":true,"server_name":"vless.example.com","fragment":true,
                "ech":{"enabled":true,"query_server_name":"public.example.com"}}})"},
};

// A failing row names itself in the test list and in gtest's parameter print.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string rowName(const testing::TestParamInfo<Case>& row) {
    std::string name;
    for (const char* s = row.param.name; *s; ++s) {
        const bool word = std::isalnum(static_cast<unsigned char>(*s));
        if (word)
            name += *s;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

class OutboundTest : public testing::TestWithParam<Case> {};

TEST_P(OutboundTest, WritesTheEngineObject) {
    const Case& c = GetParam();
    EXPECT_EQ(outbound(c.profile(), c.options), canon(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Outbounds, OutboundTest, testing::ValuesIn(kOutboundCases), rowName);

TEST(Outbounds, KindsWithoutAnOutboundFailWithTheirFixedText) {
    struct Row {
        ProxyProfile profile;
        const char* message;
    } rows[] = {
        {wireguard(),
         "WireGuard must be emitted via toSingBoxEndpoint() into the config's `endpoints` array, not as an "
         "outbound."},
        {dnsEntry(),
         "A DNS-only entry has no outbound: build its tunnel with SingBoxBuilder.buildDnsOnly(), and exclude "
         "it "
         "from best-server / ping outbound lists."},
        {openvpn(),
         "OpenVPN has no sing-box outbound: route this profile to the native OpenVPN core instead (see "
         "ProxyProfile.isOpenVpn / ovpnConfigText)."},
    };
    for (const Row& r : rows) {
        SingBoxResult result = SingBoxOutbounds::toSingBoxOutbound(r.profile, QStringLiteral("proxy"));
        ASSERT_FALSE(result.ok()) << toString(r.profile.type).toStdString();
        EXPECT_EQ(result.error().toStdString(), r.message);
    }
}

TEST(SupportOutbounds, ChainTagsAndDetoursFollowTheCallersTag) {
    const ProxyProfile p = detourChain();
    std::vector<Json> chain = SingBoxOutbounds::toSingBoxSupportOutbounds(p, QStringLiteral("node_4"));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].dump(), canon(R"({"type":"shadowsocks","tag":"node_4_d0","server":"hop1.example.com",
        "server_port":8388,"method":"aes-128-gcm","password":"p1","detour":"node_4_d1"})"));
    EXPECT_EQ(chain[1].dump(), canon(R"({"type":"socks","tag":"node_4_d1","server":"192.0.2.40",
        "server_port":1080,"version":"5"})"));
    SingBoxResult main = SingBoxOutbounds::toSingBoxOutbound(p, QStringLiteral("node_4"));
    ASSERT_TRUE(main.ok());
    EXPECT_EQ(main.value()["detour"], "node_4_d0");
    // The record itself is untouched: the next caller renames from the original tags again.
    EXPECT_EQ(p.supportOutbounds[0]["tag"], "_d0");
}

TEST(SupportOutbounds, DnsTunnelTransport) {
    const QStringList before = DnsTunnelResolvers::current();
    struct Row {
        const char* name;
        QStringList own;
        QStringList current;
        const char* resolvers;
    } rows[] = {
        {"own resolvers win",
         {QStringLiteral("192.0.2.53")},
         {QStringLiteral("198.51.100.1")},
         R"(["192.0.2.53"])"},
        {"none of its own: the list in force at call time",
         {},
         {QStringLiteral("198.51.100.1:5353")},
         R"(["198.51.100.1:5353"])"},
    };
    for (const Row& r : rows) {
        DnsTunnelResolvers::setCurrent(r.current);
        ProxyProfile p = dnstt();
        p.dnsttResolvers = r.own;
        p.dnsttPublicKey.reset();
        std::vector<Json> out = SingBoxOutbounds::toSingBoxSupportOutbounds(p, QStringLiteral("out_2"));
        ASSERT_EQ(out.size(), 1u) << r.name;
        Json expected = Json::object();
        expected["type"] = "dnstt";
        expected["tag"] = "out_2_dt";
        expected["domain"] = "t.example.com";
        expected["public_key"] = "";
        expected["resolvers"] = Json::parse(r.resolvers);
        EXPECT_EQ(out[0].dump(), expected.dump()) << r.name;
    }
    DnsTunnelResolvers::setCurrent(before);
}

TEST(SupportOutbounds, PlainProfilesHaveNone) {
    for (const ProxyProfile& p : {vlessPlain(), wireguard(), dnsEntry(), rawOutbound()})
        EXPECT_TRUE(SingBoxOutbounds::toSingBoxSupportOutbounds(p, QStringLiteral("proxy")).empty())
            << toString(p.type).toStdString();
}

TEST(Endpoint, WireGuardPeerAndPrefixes) {
    EXPECT_EQ(SingBoxOutbounds::toSingBoxEndpoint(wireguard(), QStringLiteral("proxy")).dump(),
              canon(R"({"type":"wireguard","tag":"proxy","address":["10.7.0.2/32","fd00:7::2/64"],
                  "private_key":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=","listen_port":0,"mtu":1280,
                  "peers":[{"address":"wg.example.com","port":51820,
                            "public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=",
                            "pre_shared_key":"FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=",
                            "allowed_ips":["0.0.0.0/0","::/0"],"persistent_keepalive_interval":25,
                            "reserved":[1,2,3]}]})"));
}

TEST(Endpoint, DefaultsAndBarePrefixes) {
    ProxyProfile p = profileOf(ProxyType::wireguard, "192.0.2.9", 51820);
    p.wgAddress = {QStringLiteral(" 10.0.0.2 "), QStringLiteral("fd00::2"), QString()};
    p.wgAllowedIps = {QStringLiteral("10.0.0.0/8"), QStringLiteral("2001:db8::1")};
    p.wgKeepalive = 0;
    EXPECT_EQ(SingBoxOutbounds::toSingBoxEndpoint(p, QStringLiteral("node_0")).dump(),
              canon(R"({"type":"wireguard","tag":"node_0","address":["10.0.0.2/32","fd00::2/128",""],
                  "private_key":"","listen_port":0,"mtu":1408,
                  "peers":[{"address":"192.0.2.9","port":51820,"public_key":"",
                            "allowed_ips":["10.0.0.0/8","2001:db8::1/128"],
                            "persistent_keepalive_interval":0}]})"));
}

TEST(Endpoint, AmneziaParametersKeepTheirOrderAndDropWhatIsNotUsable) {
    const Json e = SingBoxOutbounds::toSingBoxEndpoint(amneziawg(), QStringLiteral("proxy"));
    // Everything after "peers" comes from the AmneziaWG parameters.
    Json extra = Json::object();
    bool afterPeers = false;
    for (const auto& [k, v] : e.items()) {
        if (afterPeers) extra[k] = v;
        afterPeers = afterPeers || k == "peers";
    }
    EXPECT_EQ(extra.dump(), canon(R"({"jc":4,"jmin":40,"jmax":70,"s1":0,"h1":"1234567","i1":"<b 0xf6ab>"})"));

    ProxyProfile word = amneziawg();
    word.awgParams = {{QStringLiteral("jc"), QStringLiteral("four")},
                      {QStringLiteral("h4"), QStringLiteral(" 9 ")}};
    const Json w = SingBoxOutbounds::toSingBoxEndpoint(word, QStringLiteral("proxy"));
    EXPECT_FALSE(w.contains("jc"));
    EXPECT_EQ(w["h4"], "9");
}

}  // namespace
