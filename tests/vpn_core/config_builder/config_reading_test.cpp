#include "vpn_core/config_builder/config_reading.h"
#include "vpn_core/config_builder/manual_config.h"

#include "record_fields.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace harlix::config_builder {
namespace {

using testing::Fields;

struct ReadCase {
    const char* name;
    QString text;
    Fields fields;  // empty: nothing may be read
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadingLinks : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingLinks, GivesTheRowsFields) {
    const ReadCase& c = GetParam();
    const std::optional<ManualConfig> m = ManualConfig::fromUri(c.text);
    if (c.fields.empty()) {
        EXPECT_FALSE(m.has_value()) << "read as " << (m ? testing::text(m->kind) : "");
        return;
    }
    ASSERT_TRUE(m.has_value());
    testing::expectFields(*m, c.fields);
}

QString vmessLink(const char* json) { return QStringLiteral("vmess://") + QByteArray(json).toBase64(); }

const ReadCase kReadCases[] = {
    {"vless_capital_scheme_is_not_read", QStringLiteral("VLESS://id@h.example:443?security=tls#x"), {}},
    {"vless_tls_fills_tls_fields",
     QStringLiteral("vless://id@h.example:8443?security=tls&sni=x.example&alpn=h2&fp=firefox&allowInsecure=1"
                    "&type=ws&path=%2Fws&host=cdn.example#My%20Node"),
     {{"kind", "vless"},
      {"remark", "My Node"},
      {"address", "h.example"},
      {"port", "8443"},
      {"authId", "id"},
      {"security", "tls"},
      {"securityLiteral", "tls"},
      {"sni", "x.example"},
      {"alpn", "h2"},
      {"fingerprint", "firefox"},
      {"allowInsecure", "true"},
      {"transport", "ws"},
      {"wsPath", "/ws"},
      {"wsHost", "cdn.example"},
      {"encryption", ""},
      {"xhttpMode", ""},
      {"vmessVer", "2"},
      {"ssMethod", "aes-128-gcm"},
      {"extra", ""},
      {"paramAliases", ""}}},
    {"vless_without_tls_keeps_tls_keys_as_extra",
     QStringLiteral("vless://id@h.example:443?security=none&sni=x&Custom=1"),
     {{"security", "none"}, {"sni", ""}, {"fingerprint", ""}, {"extra", "sni=x;Custom=1"}}},
    {"vless_peer_spelling_is_remembered",
     QStringLiteral("vless://id@h.example:443?security=tls&peer=x&allowInsecure=1"),
     {{"sni", "x"}, {"allowInsecure", "true"}, {"paramAliases", "sni=peer"}}},
    {"vless_reality_and_xtls_spelling",
     QStringLiteral("vless://id@[2001:db8::1]?security=reality&pbk=PUB&sid=ab&spx=%2F&flow=xtls-rprx-vision"
                    "&type=grpc&serviceName=svc"),
     {{"address", "2001:db8::1"},
      {"port", "443"},
      {"security", "reality"},
      {"publicKey", "PUB"},
      {"shortId", "ab"},
      {"spiderX", "/"},
      {"flow", "xtls-rprx-vision"},
      {"transport", "grpc"},
      {"grpcServiceName", "svc"}}},
    {"vless_xtls_spelling",
     QStringLiteral("vless://id@h:1?security=XTLS"),
     {{"security", "tls"}, {"securityLiteral", "XTLS"}}},
    {"trojan_reality_reads_as_tls_and_drops_pbk",
     QStringLiteral("trojan://pw@h.example:443?security=reality&pbk=K&sni=s&flow=f#t"),
     {{"kind", "trojan"},
      {"authId", "pw"},
      {"security", "tls"},
      {"securityLiteral", "reality"},
      {"publicKey", ""},
      {"sni", "s"},
      {"flow", ""},
      {"extra", ""}}},
    {"trojan_without_security_is_tls",
     QStringLiteral("trojan://pw@h.example:443"),
     {{"security", "tls"}, {"securityLiteral", ""}}},
    {"trojan_security_none",
     QStringLiteral("trojan://pw@h.example:443?security=none&sni=s"),
     {{"security", "none"}, {"sni", ""}, {"extra", "sni=s"}}},
    {"vmess_tls_none_is_a_plain_server",
     vmessLink(
         R"({"v":"2","ps":"n","add":"h.example","port":443,"id":"u","aid":0,"net":"ws","path":"/p","tls":"none","xudp":true})"),
     {{"kind", "vmess"},
      {"port", "443"},
      {"vmessAid", "0"},
      {"security", "none"},
      {"transport", "ws"},
      {"wsPath", "/p"},
      {"vmessExtra", "xudp=true"}}},
    {"vmess_tls_in_capitals_is_tls",
     vmessLink(R"({"add":"h","id":"u","tls":"TLS"})"),
     {{"security", "tls"}, {"port", "443"}, {"transport", "tcp"}, {"vmessVer", ""}, {"vmessScy", ""}}},
    {"vmess_empty_tls_is_none", vmessLink(R"({"add":"h","id":"u","tls":""})"), {{"security", "none"}}},
    {"vmess_grpc_path_is_the_service",
     vmessLink(R"({"add":"h","id":"u","net":"grpc","path":"svc"})"),
     {{"grpcServiceName", "svc"}, {"wsPath", ""}}},
    {"vmess_body_not_an_object", vmessLink(R"(["add"])"), {}},
    {"vmess_body_not_base64", QStringLiteral("vmess://%%%"), {}},
    {"ss_base64_user_info",
     QStringLiteral("ss://YWVzLTI1Ni1nY206c2VjcmV0@h.example:8388#A"),
     {{"ssMethod", "aes-256-gcm"}, {"authId", "secret"}, {"port", "8388"}, {"remark", "A"}}},
    {"ss_plain_user_info_is_percent_decoded",
     QStringLiteral("ss://2022-blake3-aes-128-gcm:a%2Bb%3D@h.example:8388"),
     {{"ssMethod", "2022-blake3-aes-128-gcm"}, {"authId", "a+b="}}},
    {"ss_slash_before_query_keeps_the_port",
     QStringLiteral("ss://YWVzLTI1Ni1nY206c2VjcmV0@h.example:8388/?plugin=obfs-local%3Bobfs%3Dhttp&Tag=x"),
     {{"port", "8388"}, {"address", "h.example"}, {"ssPlugin", "obfs-local;obfs=http"}, {"extra", "Tag=x"}}},
    {"ss_whole_body_base64",
     QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzc0AxOTIuMC4yLjE6ODM4OA#legacy"),
     {{"ssMethod", "aes-256-gcm"}, {"authId", "pass"}, {"address", "192.0.2.1"}, {"port", "8388"}}},
    {"ss_undecodable_body_still_reads",
     QStringLiteral("ss://not-base64!"),
     {{"kind", "shadowsocks"},
      {"address", ""},
      {"port", "443"},
      {"authId", ""},
      {"ssMethod", "aes-128-gcm"}}},
    {"hy2_hop_ports_in_authority",
     QStringLiteral("hysteria2://pw@h.example:443,20000-30000/?sni=s&obfs=salamander&obfs-password=o#h"),
     {{"kind", "hysteria2"},
      {"port", "443"},
      {"hopPorts", "443,20000-30000"},
      {"hopInAuthority", "true"},
      {"hy2Obfs", "salamander"},
      {"hy2ObfsPassword", "o"},
      {"schemeLiteral", ""},
      {"fingerprint", ""}}},
    {"hy2_range_only_port",
     QStringLiteral("hy2://pw@h.example:20000-30000"),
     {{"port", "20000"}, {"hopPorts", "20000-30000"}, {"schemeLiteral", "hy2"}}},
    {"hy2_mport_in_query",
     QStringLiteral("hysteria2://pw@h.example:443?mport=1000-2000&hop_interval=30"),
     {{"hopPorts", "1000-2000"},
      {"hopInAuthority", "false"},
      {"hopInterval", "30"},
      {"paramAliases", "hopInterval=hop_interval"}}},
    {"hysteria_v2_under_old_scheme",
     QStringLiteral("HYSTERIA://pw@h.example:443?insecure=1"),
     {{"kind", "hysteria2"}, {"schemeLiteral", "hysteria"}, {"allowInsecure", "true"}}},
    {"hysteria_v1_obfs_without_param",
     QStringLiteral("hysteria://h.example:443?auth=a&obfs=secret&upmbps=10&protocol=udp"),
     {{"kind", "hysteria"},
      {"authId", "a"},
      {"hy2Obfs", ""},
      {"hy2ObfsPassword", "secret"},
      {"hy2Up", "10"},
      {"extra", "protocol=udp"}}},
    {"hysteria_v1_xplus_alone",
     QStringLiteral("hysteria://h.example:443?peer=p&obfs=xplus"),
     {{"hy2Obfs", ""}, {"hy2ObfsPassword", ""}, {"sni", "p"}, {"paramAliases", ""}}},
    {"hysteria_v1_obfs_param",
     QStringLiteral("hysteria://h.example:443?auth=a&obfs=xplus&obfsParam=k&sni=s"),
     {{"hy2Obfs", "xplus"}, {"hy2ObfsPassword", "k"}, {"sni", "s"}, {"paramAliases", "peer=sni"}}},
    {"tuic_uuid_and_password",
     QStringLiteral("tuic://uuid-1:p%40ss@h.example:443?congestion=bbr&udp_relay_mode=quic&insecure=1"),
     {{"authId", "uuid-1"},
      {"tuicPassword", "p@ss"},
      {"tuicCongestion", "bbr"},
      {"tuicUdpRelayMode", "quic"},
      {"allowInsecure", "true"},
      {"paramAliases", "allow_insecure=insecure;congestion_control=congestion"}}},
    {"anytls_reads_fp",
     QStringLiteral("anytls://pw@h.example:443?sni=s&fp=chrome&x=1"),
     {{"kind", "anytls"}, {"fingerprint", "chrome"}, {"extra", "x=1"}}},
    {"wireguard_keys_keep_plus",
     QStringLiteral("wireguard://a+b%2Fc%3D@h.example?publickey=p+q/r=&presharedkey=s+t=&address=10.0.0.2/32"
                    "&mtu=1280&jc=4&Jmin=40"),
     {{"kind", "wireguard"},
      {"port", "51820"},
      {"wgPrivateKey", "a+b/c="},
      {"wgPeerPublicKey", "p+q/r="},
      {"wgPreSharedKey", "s+t="},
      {"wgAddress", "10.0.0.2/32"},
      {"wgMtu", "1280"},
      {"wgFormat", "uri"},
      {"extra", "jc=4;Jmin=40"}}},
    {"wireguard_private_key_from_query",
     QStringLiteral("wg://@h.example:51000?privatekey=k+1=&peer=p"),
     {{"wgPrivateKey", "k+1="}, {"wgPeerPublicKey", "p"}, {"schemeLiteral", "wg"}, {"port", "51000"}}},
    {"awg_in_capitals",
     QStringLiteral("AWG://k@h.example?publickey=p&jc=4"),
     {{"schemeLiteral", "awg"}, {"port", "51820"}, {"extra", "jc=4"}}},
    {"socks5_base64_user_info",
     QStringLiteral("SOCKS5://dXNlcjpwYXNz@h.example:1080?x=1#s"),
     {{"kind", "socks"},
      {"username", "user"},
      {"authId", "pass"},
      {"userInfoB64", "true"},
      {"schemeLiteral", "socks5"},
      {"socksVersion", "5"},
      {"extra", "x=1"}}},
    {"socks4a_without_port",
     QStringLiteral("socks4a://u@h.example"),
     {{"socksVersion", "4a"}, {"port", "1080"}, {"username", "u"}, {"userInfoB64", "false"}}},
    {"socks_bad_port", QStringLiteral("socks://h.example:99999"), {}},
    {"http_proxy",
     QStringLiteral("https://u:p@proxy.example:8443?peer=s#P"),
     {{"kind", "http"},
      {"security", "tls"},
      {"sni", "s"},
      {"paramAliases", "sni=peer"},
      {"schemeLiteral", "https"},
      {"extra", ""}}},
    {"http_page_address_is_not_a_proxy", QStringLiteral("https://example.com/page"), {}},
    {"ssh_with_key_query",
     QStringLiteral("ssh://root:pw@h.example?hk=a%2Cb&x=1#S"),
     {{"kind", "ssh"},
      {"port", "22"},
      {"username", "root"},
      {"authId", "pw"},
      {"sshHostKeys", "a,b"},
      {"extra", "x=1"},
      {"remark", "S"}}},
    {"dns_tls",
     QStringLiteral("DNS://dns.example?type=tls#D"),
     {{"kind", "dns"}, {"remark", "D"}, {"address", "tls://dns.example"}, {"port", "853"}}},
    {"dns_without_server", QStringLiteral("dns://?type=local"), {}},
    {"other_parser_forms_are_not_read", QStringLiteral("ssd://abc"), {}},
    {"vpn_container_is_not_read", QStringLiteral("vpn://AAAA"), {}},
    {"json_outbound_is_not_read", QStringLiteral(R"({"type":"vless","server":"h","server_port":443})"), {}},
};

std::string readCaseName(const ::testing::TestParamInfo<ReadCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Links, ReadingLinks, ::testing::ValuesIn(kReadCases), readCaseName);

TEST(ReadingTexts, WgQuickConfWithNameCommentAndUnknownInterfaceKey) {
    const QString text = QStringLiteral(
        "# Name = Office\r\n[Interface]\r\nPrivateKey = abc+/=\r\nListenPort = 51000\r\nAddress = "
        "10.0.0.2/32\r\n"
        "Jc = 4\r\n\r\n[ Peer ]\r\nPublicKey = pub\r\nEndpoint = [2001:db8::5]:4500\r\nPersistentKeepalive = "
        "25\r\n");
    const std::optional<ManualConfig> m = ManualConfig::fromUri(text);
    ASSERT_TRUE(m.has_value());
    testing::expectFields(*m, {{"kind", "wireguard"},
                               {"wgFormat", "ini"},
                               {"remark", "Office"},
                               {"address", "2001:db8::5"},
                               {"port", "4500"},
                               {"wgPrivateKey", "abc+/="},
                               {"wgAddress", "10.0.0.2/32"},
                               {"wgPeerPublicKey", "pub"},
                               {"wgKeepalive", "25"},
                               {"wgIniExtra", "ListenPort=51000;Jc=4"},
                               {"extra", ""}});
    EXPECT_EQ(testing::text(m->awgParams()), "jc=4");
}

TEST(ReadingTexts, WgConfWithoutEndpointIsNotRead) {
    EXPECT_FALSE(
        ManualConfig::fromUri(QStringLiteral("[Interface]\nPrivateKey = a\n[Peer]\nPublicKey = b\n")));
}

TEST(ReadingTexts, AmneziaConfKeepsItsParametersInOrder) {
    const std::optional<ManualConfig> m =
        ManualConfig::fromUri(QString::fromStdString(test::fixtureText("wireguard/amneziawg.conf")));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(testing::text(m->wgIniExtra),
              "Jc=4;Jmin=40;Jmax=70;S1=52;S2=98;H1=1063471385;H2=1530402437;H3=2034547301;H4=1346416390");
    EXPECT_EQ(m->wgDns, u"1.1.1.1, 1.0.0.1");
    EXPECT_EQ(m->address, u"2001:db8::10");
}

TEST(ReadingTexts, OpenVpnProfileAndItsLink) {
    const QString profile = QString::fromStdString(test::fixtureText("openvpn/cert_udp.ovpn"));
    const std::optional<ManualConfig> fromText = ManualConfig::fromUri(profile);
    ASSERT_TRUE(fromText.has_value());
    testing::expectFields(
        *fromText, {{"kind", "openvpn"}, {"remark", ""}, {"address", "vpn.example.com"}, {"port", "1194"}});
    EXPECT_EQ(fromText->ovpnText, profile.trimmed() + u'\n');

    const QString link = OpenVpnProfile::toShareUri(profile, QStringLiteral("Büro 1"));
    const std::optional<ManualConfig> fromLink = ManualConfig::fromUri(link);
    ASSERT_TRUE(fromLink.has_value());
    EXPECT_EQ(fromLink->remark, u"Büro 1");
    EXPECT_EQ(fromLink->ovpnText, fromText->ovpnText);
    EXPECT_FALSE(ManualConfig::fromUri(QStringLiteral("ovpn://!!!#x")));
}

TEST(ReadingHelpers, SplitHostPort) {
    struct Case {
        const char* name;
        const char* text;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"host_and_port", " h.example:8388 ", "h.example", "8388"},
        {"no_port", "h.example", "h.example", "443"},
        {"bad_port_takes_the_default", "h.example:88a", "h.example", "443"},
        {"bracketed_v6", "[2001:db8::1]:53", "2001:db8::1", "53"},
        {"bracketed_v6_without_port", "[2001:db8::1]", "2001:db8::1", "443"},
        {"unclosed_bracket_is_all_host", "[2001:db8::1", "[2001:db8::1", "443"},
        {"colon_first_is_all_host", ":80", ":80", "443"},
    };
    for (const Case& c : cases) {
        const auto [host, port] = reading::_splitHostPort(QString::fromLatin1(c.text), 443);
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.name;
        EXPECT_EQ(port, QString::fromLatin1(c.port)) << c.name;
    }
}

TEST(ReadingHelpers, SplitHopAuthority) {
    struct Case {
        const char* name;
        const char* link;
        const char* rebuilt;
        const char* spec;
    };
    const Case cases[] = {
        {"list_and_range", "hysteria2://pw@h:443,20000-30000/?a=1", "hysteria2://pw@h:443/?a=1",
         "443,20000-30000"},
        {"range_only", "hysteria2://h:20000-30000#n", "hysteria2://h:20000#n", "20000-30000"},
        {"bracketed_host", "hysteria2://pw@[2001:db8::1]:443,8443?x", "hysteria2://pw@[2001:db8::1]:443?x",
         "443,8443"},
        {"plain_port_is_unchanged", "hysteria2://pw@h:443?mport=1-2", "hysteria2://pw@h:443?mport=1-2", ""},
        {"password_with_dash_before_host", "hysteria2://a-b,c@h:443", "hysteria2://a-b,c@h:443", ""},
        {"no_leading_digits", "hysteria2://h:-5", "hysteria2://h:-5", ""},
    };
    for (const Case& c : cases) {
        const reading::HopSplit s = reading::_splitHopAuthority(QString::fromLatin1(c.link));
        EXPECT_EQ(s.link, QString::fromLatin1(c.rebuilt)) << c.name;
        EXPECT_EQ(s.spec, QString::fromLatin1(c.spec)) << c.name;
    }
}

TEST(ReadingHelpers, UserPassOf) {
    struct Case {
        const char* name;
        const char* info;
        const char* user;
        const char* password;
        bool base64;
    };
    const Case cases[] = {
        {"empty", "", "", "", false},
        {"percent_encoded", "us%40er:p%3Ass", "us@er", "p:ss", false},
        {"base64_url_safe_unpadded", "dXNlcjpwYT8-", "user", "pa?>", true},
        {"base64_without_colon_is_a_user", "dXNlcg", "dXNlcg", "", false},
        {"user_alone", "alice", "alice", "", false},
    };
    for (const Case& c : cases) {
        const reading::UserPass u = reading::_userPassOf(QString::fromLatin1(c.info));
        EXPECT_EQ(u.user, QString::fromLatin1(c.user)) << c.name;
        EXPECT_EQ(u.password, QString::fromLatin1(c.password)) << c.name;
        EXPECT_EQ(u.base64, c.base64) << c.name;
    }
}

TEST(ReadingHelpers, ExtraKeysKeepSpellingOrderAndLastValue) {
    const std::optional<ManualConfig> m = ManualConfig::fromUri(
        QStringLiteral("vless://id@h:443?Zeta=1&security=none&alpha=2&ZETA=3&note=a+b%20c"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(testing::text(m->extra), "ZETA=3;alpha=2;note=a b c");
}

}  // namespace
}  // namespace harlix::config_builder
