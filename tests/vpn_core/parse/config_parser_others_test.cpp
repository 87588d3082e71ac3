#include "vpn_core/parse/config_parser.h"

#include "profile_fields.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace harlix {
namespace {

using testing::allFieldsExcept;

using Case = testing::LinkCase;
constexpr auto caseName = testing::linkCaseName;

QString b64(const QByteArray& text) { return QString::fromLatin1(text.toBase64()); }

const QByteArray kPem =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
// Its base64 form holds "+" and "/".
const QByteArray kPemPlus =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "AAAA>>>??\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

class OtherLinkTest : public ::testing::TestWithParam<Case> {};

TEST_P(OtherLinkTest, ReadsFields) { testing::expectLinkReads(GetParam()); }

#define NAMED(suite, table) \
    INSTANTIATE_TEST_SUITE_P(suite, OtherLinkTest, ::testing::ValuesIn(table), caseName)

const Case kHysteria2[] = {
    {"uri_scheme_example",
     QStringLiteral("hysteria2://letmein@example.com:443/?insecure=1&obfs=salamander&obfs-password=gawrgura&"
                    "pinSHA256=deadbeef&sni=real.example.com#Hy2%20node"),
     {{"type", "hysteria2"},
      {"password", "letmein"},
      {"server", "example.com"},
      {"port", "443"},
      {"tag", "Hy2 node"},
      {"hasName", "true"},
      {"tls", "true"},
      {"insecure", "true"},
      {"sni", "real.example.com"},
      {"obfsPassword", "gawrgura"},
      {"serverPorts", ""},
      {"hopInterval", "<none>"}}},
    {"range_then_single_port",
     QStringLiteral("hy2://pw@example.com:20000-30000,443/?sni=s.example.com"),
     {{"port", "20000"}, {"serverPorts", "20000:30000|443:443"}, {"server", "example.com"}}},
    {"single_then_range",
     QStringLiteral("hysteria2://pw@example.com:123,5000-6000/"),
     {{"port", "123"}, {"serverPorts", "123:123|5000:6000"}}},
    {"mport_repeat_kept_once",
     QStringLiteral("hy2://pw@example.com:20000-30000,443/?mport=20000-30000,40000:41000"),
     {{"port", "20000"}, {"serverPorts", "20000:30000|443:443|40000:41000"}}},
    {"mport_only",
     QStringLiteral("hy2://pw@example.com:443?mport=1000-2000"),
     {{"port", "443"}, {"serverPorts", "1000:2000"}}},
    {"ipv6_with_port_list",
     QStringLiteral("hy2://pw@[2001:db8::2]:1000-1100,1200#v6"),
     {{"server", "2001:db8::2"}, {"port", "1000"}, {"serverPorts", "1000:1100|1200:1200"}}},
    {"downward_range_refused", QStringLiteral("hy2://pw@example.com:6000-5000"), {}},
    {"bad_mport_refused", QStringLiteral("hy2://pw@example.com:443?mport=0-10"), {}},
    {"obfs_none",
     QStringLiteral("hy2://pw@example.com?obfs=none"),
     {{"port", "443"}, {"obfsPassword", "<none>"}}},
    {"obfs_password_without_obfs",
     QStringLiteral("hy2://pw@example.com?obfs-password=x"),
     {{"obfsPassword", "x"}}},
    {"obfs_other_refused", QStringLiteral("hy2://pw@example.com?obfs=xplus"), {}},
    {"bandwidth_and_interval",
     QStringLiteral("hy2://pw@example.com?upmbps=50&downmbps=100&hopInterval=30&alpn=h3"),
     {{"upMbps", "50"}, {"downMbps", "100"}, {"hopInterval", "30s"}, {"alpn", "h3"}}},
    {"bandwidth_not_integer",
     QStringLiteral("hy2://pw@example.com?upmbps=50mbps&hop_interval=1m"),
     {{"upMbps", "<none>"}, {"hopInterval", "1m"}}},
    {"peer_as_sni", QStringLiteral("hy2://pw@example.com?peer=p.example.com"), {{"sni", "p.example.com"}}},
    {"password_decoded_whole",
     QStringLiteral("hy2://us%40er:pa%3Ass@example.com"),
     {{"password", "us@er:pa:ss"}}},
    {"hysteria_scheme_with_user",
     QStringLiteral("hysteria://pw@example.com:443?auth=ignored&upmbps=1"),
     {{"type", "hysteria2"}, {"password", "pw"}, {"upMbps", "1"}}},
};
NAMED(Hysteria2, kHysteria2);

// One server written with the three schemes that lead to the Hysteria 2 reader.
TEST(Hysteria2Schemes, GiveTheSameProfileButRaw) {
    const QString rest = QStringLiteral(
        "pw@example.com:443,5000-5100/?sni=s.example.com&obfs=salamander&"
        "obfs-password=o&mport=6000&insecure=1#n");
    const std::optional<ProxyProfile> a = ConfigParser::parse(QStringLiteral("hysteria2://") + rest);
    const std::optional<ProxyProfile> b = ConfigParser::parse(QStringLiteral("hy2://") + rest);
    const std::optional<ProxyProfile> c = ConfigParser::parse(QStringLiteral("hysteria://") + rest);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(allFieldsExcept(*a, {"raw"}), allFieldsExcept(*b, {"raw"}));
    EXPECT_EQ(allFieldsExcept(*a, {"raw"}), allFieldsExcept(*c, {"raw"}));
    EXPECT_EQ(a->serverPorts.join(QLatin1Char(',')), QStringLiteral("443:443,5000:5100,6000:6000"));
}

const Case kHysteria1[] = {
    {"full",
     QStringLiteral("hysteria://203.0.113.9:36712?protocol=udp&auth=secret&peer=sni.example.com&insecure=1&"
                    "upmbps=100&downmbps=200&alpn=h3&obfs=xplus&obfsParam=mysecret#Hy1"),
     {{"type", "hysteria"},
      {"server", "203.0.113.9"},
      {"port", "36712"},
      {"tag", "Hy1"},
      {"hasName", "true"},
      {"tls", "true"},
      {"authStr", "secret"},
      {"sni", "sni.example.com"},
      {"insecure", "true"},
      {"upMbps", "100"},
      {"downMbps", "200"},
      {"alpn", "h3"},
      {"obfs", "mysecret"},
      {"password", "<none>"}}},
    {"alpn_defaults_to_hysteria",
     QStringLiteral("hysteria://203.0.113.9?auth=a"),
     {{"alpn", "hysteria"}, {"port", "443"}, {"tag", "203.0.113.9"}}},
    {"xplus_without_param_any_case",
     QStringLiteral("hysteria://203.0.113.9?auth=a&OBFS=XPlus"),
     {{"obfs", "<none>"}}},
    {"plain_obfs_kept", QStringLiteral("hysteria://203.0.113.9?auth=a&obfs=%20word%20"), {{"obfs", "word"}}},
    {"keys_any_case",
     QStringLiteral("hysteria://203.0.113.9?AUTH=a&UpMbps=10&Down=20&HopInterval=15"),
     {{"authStr", "a"}, {"upMbps", "10"}, {"downMbps", "20"}, {"hopInterval", "15s"}}},
    {"peer_before_sni",
     QStringLiteral("hysteria://203.0.113.9?auth=a&sni=s.example.com&peer=p.example.com"),
     {{"sni", "p.example.com"}}},
    {"sni_without_peer",
     QStringLiteral("hysteria://203.0.113.9?upmbps=5&sni=s.example.com"),
     {{"sni", "s.example.com"}}},
    {"port_hopping",
     QStringLiteral("hysteria://203.0.113.9:20000-20010?auth=a&mport=20000-20010,30000"),
     {{"port", "20000"}, {"serverPorts", "20000:20010|30000:30000"}}},
    {"protocol_udp_any_case", QStringLiteral("hysteria://203.0.113.9?protocol=UDP"), {{"type", "hysteria"}}},
    {"faketcp_refused", QStringLiteral("hysteria://203.0.113.9?protocol=faketcp&auth=a"), {}},
    {"scheme_prefix_any_case", QStringLiteral("HYSTERIA://203.0.113.9?auth=a"), {{"type", "hysteria"}}},
};
NAMED(Hysteria1, kHysteria1);

const Case kTuic[] = {
    {"v5",
     QStringLiteral(
         "tuic://a0f0b8a5-7a1e-4c0a-9b0e-1b2c3d4e5f60:p%40ss@203.0.113.20:443?congestion_control=bbr&"
         "udp_relay_mode=native&alpn=h3&sni=tuic.example.com&allow_insecure=1&reduce_rtt=1&"
         "heartbeat=10#TUIC"),
     {{"type", "tuic"},
      {"uuid", "a0f0b8a5-7a1e-4c0a-9b0e-1b2c3d4e5f60"},
      {"password", "p@ss"},
      {"server", "203.0.113.20"},
      {"port", "443"},
      {"tag", "TUIC"},
      {"tls", "true"},
      {"congestionControl", "bbr"},
      {"udpRelayMode", "native"},
      {"alpn", "h3"},
      {"sni", "tuic.example.com"},
      {"insecure", "true"},
      {"zeroRttHandshake", "true"},
      {"heartbeat", "10s"}}},
    {"no_password",
     QStringLiteral("tuic://just-uuid@example.com"),
     {{"uuid", "just-uuid"}, {"password", ""}, {"port", "443"}, {"heartbeat", "<none>"}}},
    {"alternate_keys",
     QStringLiteral("tuic://u:p@example.com:8443?congestion=cubic&udp-relay-mode=quic&peer=p.example.com&"
                    "zero-rtt-handshake=yes&heartbeat=3s"),
     {{"congestionControl", "cubic"},
      {"udpRelayMode", "quic"},
      {"sni", "p.example.com"},
      {"zeroRttHandshake", "true"},
      {"heartbeat", "3s"}}},
    {"first_zero_rtt_key_decides",
     QStringLiteral("tuic://u:p@example.com?zero_rtt_handshake=false&reduce_rtt=1"),
     {{"zeroRttHandshake", "false"}}},
};
NAMED(Tuic, kTuic);

const Case kAnyTls[] = {
    {"full",
     QStringLiteral("anytls://pa%20ss@203.0.113.40:8443?sni=a.example.com&fp=chrome&alpn=h2&insecure=1#A"),
     {{"type", "anytls"},
      {"password", "pa ss"},
      {"server", "203.0.113.40"},
      {"port", "8443"},
      {"sni", "a.example.com"},
      {"fingerprint", "chrome"},
      {"alpn", "h2"},
      {"insecure", "true"},
      {"tls", "true"},
      {"tag", "A"}}},
    {"defaults",
     QStringLiteral("anytls://pw@example.com?peer=p.example.com"),
     {{"port", "443"}, {"sni", "p.example.com"}, {"tag", "example.com"}, {"hasName", "true"}}},
};
NAMED(AnyTls, kAnyTls);

const Case kWireGuard[] = {
    {"wg_full",
     QStringLiteral("wg://cPriv%2BKey%3D@203.0.113.30:51821?publickey=PeerPub%2Bkey%3D&presharedkey=PSK%3D&"
                    "address=10.0.0.2/32,fd00::2/128&reserved=1,2,3&mtu=1280&keepalive=25&"
                    "dns=1.1.1.1,%20dns.example.com,2606:4700:4700::1111#WG%20home"),
     {{"type", "wireguard"},
      {"wgPrivateKey", "cPriv+Key="},
      {"wgPeerPublicKey", "PeerPub+key="},
      {"wgPreSharedKey", "PSK="},
      {"server", "203.0.113.30"},
      {"port", "51821"},
      {"tag", "WG home"},
      {"wgAddress", "10.0.0.2/32|fd00::2/128"},
      {"wgReserved", "1|2|3"},
      {"wgMtu", "1280"},
      {"wgKeepalive", "25"},
      {"wgDns", "1.1.1.1|2606:4700:4700::1111"},
      {"wgAllowedIps", ""},
      {"awgParams", ""}}},
    {"key_in_query_default_port",
     QStringLiteral("wireguard://203.0.113.30?privatekey=QPriv%3D&peer=PeerKey%3D"),
     {{"wgPrivateKey", "QPriv="},
      {"wgPeerPublicKey", "PeerKey="},
      {"port", "51820"},
      {"tag", "203.0.113.30"}}},
    {"reserved_with_gap_and_junk",
     QStringLiteral("wg://k@203.0.113.30?reserved=%201,,2%20,x"),
     {{"wgReserved", "1|2|0"}}},
    {"address_parts_not_trimmed",
     QStringLiteral("wg://k@203.0.113.30?address=10.0.0.2/32,%20fd00::2/128,"),
     {{"wgAddress", "10.0.0.2/32| fd00::2/128"}}},
    {"unencoded_plus_in_keys",
     QStringLiteral("wg://k@203.0.113.30?publickey=Ab+cd/ef=&presharedkey=x+y="),
     {{"wgPeerPublicKey", "Ab+cd/ef="}, {"wgPreSharedKey", "x+y="}}},
    {"mtu_not_integer", QStringLiteral("wg://k@203.0.113.30?mtu=big"), {{"wgMtu", "<none>"}}},
    {"awg_params_normalised",
     QStringLiteral("awg://k@203.0.113.31:443?publickey=P&Jc=4&J_min=40&j-max=70&S1=0&s2=%2015%20&H1=1&"
                    "h2=2&h3=&i1=%3Cb%200xf6ab%3E&jcx=9#awg"),
     {{"type", "wireguard"},
      {"awgParams", "jc=4;jmin=40;jmax=70;s1=0;s2=15;h1=1;h2=2;i1=<b 0xf6ab>"},
      {"port", "443"}}},
    {"awg_last_value_of_a_key_counts",
     QStringLiteral("awg://k@203.0.113.31?jc=1&jmin=5&jc=&jmin=6"),
     {{"awgParams", "jmin=6"}}},
    {"amneziawg_scheme_any_case",
     QStringLiteral("AmneziaWG://k@203.0.113.31?jc=3"),
     {{"type", "wireguard"}, {"awgParams", "jc=3"}}},
    {"bad_port_refused", QStringLiteral("wg://k@203.0.113.30:99999"), {}},
};
NAMED(WireGuard, kWireGuard);

const Case kSocks[] = {
    {"socks5_plain",
     QStringLiteral("socks5://user:pass@203.0.113.50:1081#S5"),
     {{"type", "socks"},
      {"socksVersion", "5"},
      {"username", "user"},
      {"password", "pass"},
      {"server", "203.0.113.50"},
      {"port", "1081"},
      {"tag", "S5"},
      {"hasName", "true"}}},
    {"socks_base64_user_info",
     QStringLiteral("socks://") + b64("user:pa:ss") + QStringLiteral("@203.0.113.50"),
     {{"socksVersion", "5"},
      {"username", "user"},
      {"password", "pa:ss"},
      {"port", "1080"},
      {"tag", "203.0.113.50"},
      {"hasName", "false"}}},
    {"socks4_drops_password",
     QStringLiteral("socks4://user:pass@203.0.113.50:1080"),
     {{"socksVersion", "4"}, {"username", "user"}, {"password", "<none>"}}},
    {"socks4a_user_only",
     QStringLiteral("socks4a://user@203.0.113.50"),
     {{"socksVersion", "4a"}, {"username", "user"}, {"password", "<none>"}}},
    {"no_credentials",
     QStringLiteral("socks5://203.0.113.50:1080"),
     {{"username", "<none>"}, {"password", "<none>"}}},
    {"percent_encoded",
     QStringLiteral("socks5://us%40er:p%3Ass@203.0.113.50"),
     {{"username", "us@er"}, {"password", "p:ss"}}},
    {"ipv6_upper_case_scheme",
     QStringLiteral("SOCKS5://u:p@[2001:db8::5]:1080#%E2%9C%93"),
     {{"server", "2001:db8::5"}, {"port", "1080"}, {"tag", "\xE2\x9C\x93"}, {"username", "u"}}},
    {"port_zero_refused", QStringLiteral("socks5://u:p@203.0.113.50:0"), {}},
    {"empty_host_refused", QStringLiteral("socks5://u:p@:1080"), {}},
};
NAMED(Socks, kSocks);

const Case kHttp[] = {
    {"http_with_user",
     QStringLiteral("http://user:pass@203.0.113.60:8080#Office"),
     {{"type", "http"},
      {"username", "user"},
      {"password", "pass"},
      {"server", "203.0.113.60"},
      {"port", "8080"},
      {"tls", "false"},
      {"tag", "Office"},
      {"hasName", "true"}}},
    {"http_name_only",
     QStringLiteral("http://203.0.113.60:3128#Squid"),
     {{"username", "<none>"}, {"password", "<none>"}, {"tag", "Squid"}}},
    {"http_user_no_name",
     QStringLiteral("http://user:pass@203.0.113.60:3128/"),
     {{"tag", "203.0.113.60"}, {"hasName", "false"}}},
    {"http_ignores_tls_keys",
     QStringLiteral("http://u:p@203.0.113.60:3128?sni=s.example.com&alpn=h2"),
     {{"sni", "<none>"}, {"alpn", ""}, {"tls", "false"}}},
    {"https_with_sni",
     QStringLiteral("https://user:pass@203.0.113.60:443?sni=proxy.example.com#H"),
     {{"tls", "true"}, {"sni", "proxy.example.com"}, {"port", "443"}}},
    {"https_tls_keys",
     QStringLiteral(
         "https://u:p@203.0.113.60:8443?peer=p.example.com&alpn=h2,http/1.1&fp=chrome&allowInsecure=1"),
     {{"sni", "p.example.com"}, {"alpn", "h2|http/1.1"}, {"fingerprint", "chrome"}, {"insecure", "true"}}},
    {"https_without_port_not_proxy", QStringLiteral("https://user:pass@203.0.113.60?sni=s.example.com"), {}},
    {"http_without_user_or_name", QStringLiteral("http://203.0.113.60:8080"), {}},
    {"http_with_path", QStringLiteral("http://u:p@203.0.113.60:8080/index.html"), {}},
    {"http_other_query", QStringLiteral("http://u:p@203.0.113.60:8080?token=1"), {}},
};
NAMED(Http, kHttp);

const Case kSsh[] = {
    {"password",
     QStringLiteral("ssh://root:secret@203.0.113.70:2222#SSH"),
     {{"type", "ssh"},
      {"username", "root"},
      {"password", "secret"},
      {"server", "203.0.113.70"},
      {"port", "2222"},
      {"tag", "SSH"},
      {"hasName", "true"},
      {"sshPrivateKey", "<none>"}}},
    {"user_only",
     QStringLiteral("ssh://deploy@203.0.113.70"),
     {{"username", "deploy"},
      {"password", "<none>"},
      {"port", "22"},
      {"tag", "203.0.113.70"},
      {"hasName", "false"}}},
    {"base64_user_info",
     QStringLiteral("ssh://") + b64("user:pass") + QStringLiteral("@203.0.113.70"),
     {{"username", "user"}, {"password", "pass"}}},
    {"colon_three_fields",
     QStringLiteral("ssh://root:pw:") + b64(kPem) + QStringLiteral("@203.0.113.70"),
     {{"username", "root"}, {"password", "pw"}, {"sshPrivateKey", kPem.toStdString()}}},
    {"key_with_plus_and_slash",
     QStringLiteral("ssh://root:pw:") + b64(kPemPlus) + QStringLiteral("@203.0.113.70:22"),
     {{"username", "root"}, {"sshPrivateKey", kPemPlus.toStdString()}, {"server", "203.0.113.70"}}},
    {"comma_three_fields_password_with_commas",
     QStringLiteral("ssh://root,pa,ss,") + b64(kPem) + QStringLiteral("@203.0.113.70"),
     {{"username", "root"}, {"password", "pa,ss"}, {"sshPrivateKey", kPem.toStdString()}}},
    {"key_with_empty_password",
     QStringLiteral("ssh://root::") + b64(kPem) + QStringLiteral("@203.0.113.70"),
     {{"username", "root"}, {"password", "<none>"}, {"sshPrivateKey", kPem.toStdString()}}},
    {"third_field_not_a_key",
     QStringLiteral("ssh://root:a:b@203.0.113.70"),
     {{"username", "root"}, {"password", "a:b"}, {"sshPrivateKey", "<none>"}}},
    {"key_in_query",
     QStringLiteral("ssh://root@203.0.113.70?pk=") + b64(kPemPlus) +
         QStringLiteral("&pkp=phrase&hk=ssh-ed25519%20AAAAC3Nza,%20ssh-rsa+AAAAB3Nz,,"),
     {{"sshPrivateKey", kPemPlus.toStdString()},
      {"sshKeyPassphrase", "phrase"},
      {"sshHostKeys", "ssh-ed25519 AAAAC3Nza|ssh-rsa AAAAB3Nz"}}},
    {"query_pk_not_a_key",
     QStringLiteral("ssh://root:pw@203.0.113.70?pk=") + b64("just some text"),
     {{"sshPrivateKey", "<none>"}, {"password", "pw"}}},
    {"scheme_any_case", QStringLiteral("SSH://root:pw@203.0.113.70"), {{"type", "ssh"}}},
};
NAMED(Ssh, kSsh);

// The readers keep no shared state: readers on several threads give what one thread gives.
TEST(ReadersOnThreads, AgreeWithOneThread) {
    std::vector<QString> links;
    const auto add = [&](const auto& table) {
        for (const Case& c : table) links.push_back(c.link);
    };
    add(kHysteria2);
    add(kHysteria1);
    add(kTuic);
    add(kWireGuard);
    add(kSocks);
    add(kSsh);
    const auto readAll = [&] {
        std::vector<std::map<std::string, std::string>> out;
        for (const QString& l : links) {
            const std::optional<ProxyProfile> p = ConfigParser::parse(l);
            out.push_back(p ? allFieldsExcept(*p, {}) : std::map<std::string, std::string>{});
        }
        return out;
    };
    const auto expected = readAll();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                if (readAll() != expected) ++mismatches;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace harlix
