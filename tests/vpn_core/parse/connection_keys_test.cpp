#include "vpn_core/parse/connection_keys.h"
#include "vpn_core/parse/config_parser.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace harlix {
namespace {

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QString b64url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString vmess(const char* json, const char* suffix = "") {
    return QStringLiteral("vmess://") + b64(QByteArray(json)) + QString::fromUtf8(suffix);
}

const QByteArray kOvpn = "client\ndev tun\nremote 203.0.113.70 1194\n<ca>\n?~?~>>>~~~\n</ca>\n";

const QString kWgIni = QStringLiteral(
    "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hdF6+pS2Z5cmtWJHI=\nAddress = 10.0.0.2/32\n"
    "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nEndpoint = VPN.example.com:51820\n");

struct PairCase {
    const char* name;
    QString a;
    QString b;
    bool same;
};

// Rows print as their names, so a failing row and its ctest entry name themselves.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ConnKeyPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(ConnKeyPairs, SameConnectionSameKey) {
    const PairCase& c = GetParam();
    const QString ka = connKey(c.a);
    const QString kb = connKey(c.b);
    if (c.same)
        EXPECT_EQ(ka, kb);
    else
        EXPECT_NE(ka, kb);
}

std::vector<PairCase> pairCases() {
    const QString vless = QStringLiteral(
        "vless://"
        "b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example.com:443?security=reality&sni=www.example.org"
        "&fp=chrome&type=tcp");
    const QString ovpnStd = QStringLiteral("openvpn://") + b64(kOvpn);
    const QString ovpnWrapped = ovpnStd.left(30) + QStringLiteral("\r\n") + ovpnStd.mid(30);
    return {
        {"vless_names", vless + QStringLiteral("#One"), vless + QStringLiteral("#Two"), true},
        {"vless_query_order",
         QStringLiteral("vless://id@vpn.example.com:443?type=ws&security=tls&path=%2Fws#a"),
         QStringLiteral("vless://id@vpn.example.com:443?path=/ws&security=tls&type=ws#b"), true},
        {"vless_host_case", QStringLiteral("vless://id@VPN.Example.COM:443?type=tcp"),
         QStringLiteral("vless://id@vpn.example.com:443?type=tcp"), true},
        {"vless_path_after_port", QStringLiteral("vless://id@vpn.example.com:443/?type=tcp"),
         QStringLiteral("vless://id@vpn.example.com:443?type=tcp"), true},
        {"vless_scheme_case", QStringLiteral("VLESS://id@vpn.example.com:443"),
         QStringLiteral("vless://id@vpn.example.com:443"), true},
        {"vless_plus_is_a_blank", QStringLiteral("vless://id@h:443?path=/a+b"),
         QStringLiteral("vless://id@h:443?path=/a%20b"), true},
        {"vless_value_case_differs", QStringLiteral("vless://id@vpn.example.com:443?sni=A.example.com"),
         QStringLiteral("vless://id@vpn.example.com:443?sni=a.example.com"), false},
        {"vless_user_differs", QStringLiteral("vless://id1@vpn.example.com:443"),
         QStringLiteral("vless://id2@vpn.example.com:443"), false},
        {"vless_port_differs", QStringLiteral("vless://id@vpn.example.com:443"),
         QStringLiteral("vless://id@vpn.example.com:8443"), false},
        {"vless_repeated_key_order", QStringLiteral("vless://id@h:443?alpn=h2&alpn=h3"),
         QStringLiteral("vless://id@h:443?alpn=h3&alpn=h2"), true},
        {"vmess_name_member_order_port_kind",
         vmess(R"({"v":"2","ps":"A","add":"198.51.100.7","port":443,"id":"u","net":"ws","tls":"tls"})"),
         vmess(
             R"({"tls":"tls","net":"ws","id":"u","port":"443","add":"198.51.100.7","v":"2","ps":"B","remarks":"x"})"),
         true},
        {"vmess_value_differs", vmess(R"({"add":"198.51.100.7","port":443,"id":"u"})"),
         vmess(R"({"add":"198.51.100.7","port":443,"id":"v"})"), false},
        {"vmess_null_is_empty_text", vmess(R"({"add":"h","path":null})"), vmess(R"({"add":"h","path":""})"),
         true},
        {"vmess_bool_is_its_word", vmess(R"({"add":"h","allowInsecure":true})"),
         vmess(R"({"add":"h","allowInsecure":"true"})"), true},
        {"vmess_unpadded_base64", vmess(R"({"add":"h","port":1})"),
         QString(vmess(R"({"add":"h","port":1})")).remove(u'='), true},
        {"vmess_fragment_ignored", vmess(R"({"add":"h","port":1})"),
         vmess(R"({"add":"h","port":1})", "#name"), true},
        {"ovpn_schemes_alphabets_padding_breaks_name", ovpnWrapped,
         QStringLiteral("ovpn://") + b64url(kOvpn) + QStringLiteral("#Office"), true},
        {"ovpn_profile_differs", QStringLiteral("ovpn://") + b64url(kOvpn),
         QStringLiteral("ovpn://") + b64url(kOvpn + "verb 3\n"), false},
        {"socks_scheme_case", QStringLiteral("SOCKS5://u:p@198.51.100.30:1080#A"),
         QStringLiteral("socks5://u:p@198.51.100.30:1080#B"), true},
        {"socks_vs_socks5", QStringLiteral("socks://u:p@198.51.100.30:1080"),
         QStringLiteral("socks5://u:p@198.51.100.30:1080"), false},
        {"socks_base64_user_vs_plain", QStringLiteral("socks://") + b64url("u:p") + QStringLiteral("@h:1080"),
         QStringLiteral("socks://u:p@h:1080"), false},
        {"https_query_keys_case_and_order",
         QStringLiteral("https://u:p@Proxy.example.com:443/?SNI=a&FP=chrome"),
         QStringLiteral("https://u:p@proxy.example.com:443?fp=chrome&sni=a"), true},
        {"ssh_path_ignored", QStringLiteral("ssh://root@h:22/x"), QStringLiteral("ssh://root@h:22"), true},
        {"hy2_vs_hysteria2", QStringLiteral("hy2://pw@h.example.com:443"),
         QStringLiteral("hysteria2://pw@h.example.com:443"), false},
        {"hop_ranges_written_either_way", QStringLiteral("hysteria2://pw@h.example.com:20000-20010?sni=x#a"),
         QStringLiteral("hysteria2://pw@h.example.com:20000:20010?sni=x#b"), false},
        {"ini_differs_anywhere", kWgIni, kWgIni + QStringLiteral("# comment\n"), false},
        {"ini_blanks_around", kWgIni, QStringLiteral("\n  ") + kWgIni + QStringLiteral("\n\n"), true},
    };
}

INSTANTIATE_TEST_SUITE_P(Equivalences, ConnKeyPairs, ::testing::ValuesIn(pairCases()),
                         [](const auto& row) { return std::string(row.param.name); });

struct KeyCase {
    const char* name;
    QString input;
    QString expected;
};

TEST(ConnKey, HasTheDocumentedForms) {
    const QString badVmess = QStringLiteral("vmess://not*base64");
    const KeyCase cases[] = {
        {"vless_sorted_pairs",
         QStringLiteral("vless://ID@VPN.example.com:443/path?type=ws&alpn=h3&alpn=h2&host=CDN.example.com#x"),
         QStringLiteral("vless://ID@vpn.example.com:443?alpn=h2&alpn=h3&host=CDN.example.com&type=ws")},
        {"vless_user_info_stays_encoded", QStringLiteral("trojan://p%40ss@[2001:DB8::1]:443?sni=t#n"),
         QStringLiteral("trojan://p%40ss@2001:db8::1:443?sni=t")},
        {"vless_without_port", QStringLiteral("anytls://pw@h.example.com"),
         QStringLiteral("anytls://pw@h.example.com")},
        {"vmess_sorted_text_members",
         vmess(R"({"v":2,"ps":"n","add":"h","port":443.5,"alpn":["h2"],"tls":false,"scy":null,"w":"a\"b"})"),
         QStringLiteral(
             R"(vmess://{"add":"h","alpn":"[\"h2\"]","port":"443.5","scy":"","tls":"false","v":"2","w":"a\"b"})")},
        {"vmess_unreadable", QStringLiteral("  ") + badVmess, badVmess},
        {"vmess_not_an_object", vmess("[1,2]"), vmess("[1,2]")},
        {"ovpn", QStringLiteral(" OVPN://ab+/cd==\n#n"), QStringLiteral("ovpn://ab-_cd")},
        {"socks_query_decoded_and_sorted", QStringLiteral("socks5://U:P@H.example.com:1080/p?z=1&A=%41#n"),
         QStringLiteral("socks5://U:P@h.example.com:1080?a=A&z=1")},
        {"socks_split_fails", QStringLiteral("socks5://u@:1080#n"), QStringLiteral("socks5://u@:1080#n")},
        {"hysteria_hop_ranges", QStringLiteral("hysteria2://pw@H.example.com:20000-20010,30000?sni=x#n"),
         QStringLiteral("hysteria2://pw@h.example.com:20000?sni=x|ports=20000:20010,30000:30000")},
        {"hysteria_bad_range", QStringLiteral("hysteria2://pw@h:9-1#n"),
         QStringLiteral("hysteria2://pw@h:9-1#n")},
        {"uri_refused", QStringLiteral("vless://id@h:port#n"), QStringLiteral("vless://id@h:port#n")},
        {"invalid_scheme", QStringLiteral("1ab://x@h:1"), QStringLiteral("1ab://x@h:1")},
        {"no_scheme", QStringLiteral("  just text  "), QStringLiteral("just text")},
        {"json_text", QStringLiteral(" {\"type\":\"direct\",\"url\":\"https://x\"} "),
         QStringLiteral("{\"type\":\"direct\",\"url\":\"https://x\"}")},
    };
    for (const auto& c : cases) EXPECT_EQ(connKey(c.input), c.expected) << c.name;
}

TEST(ServerKey, NamesSchemeHostAndPort) {
    const QString ovpn = QStringLiteral("ovpn://") + b64url(kOvpn) + QStringLiteral("#Office");
    const KeyCase cases[] = {
        {"wg", QStringLiteral("wg://k@VPN.example.com:51820?publickey=p#a"),
         QStringLiteral("wireguard://vpn.example.com:51820")},
        {"awg", QStringLiteral("awg://k@vpn.example.com:51820?publickey=p&jc=4"),
         QStringLiteral("wireguard://vpn.example.com:51820")},
        {"hy2", QStringLiteral("hy2://pw@h.example.com#x"), QStringLiteral("hysteria2://h.example.com:443")},
        {"socks5", QStringLiteral("socks5://198.51.100.30:1080"),
         QStringLiteral("socks://198.51.100.30:1080")},
        {"socks4_kept", QStringLiteral("socks4://u@198.51.100.30"),
         QStringLiteral("socks4://198.51.100.30:1080")},
        {"ipv6_without_brackets", QStringLiteral("vless://id@[2001:db8::1]:443"),
         QStringLiteral("vless://2001:db8::1:443")},
        {"ini_by_type_name", kWgIni, QStringLiteral("wireguard://vpn.example.com:51820")},
        {"ovpn_is_its_conn_key", ovpn, connKey(ovpn)},
        {"rejected", QStringLiteral(" vless://id@h:notaport "), QStringLiteral("vless://id@h:notaport")},
        {"no_server", QStringLiteral("vmess://") + b64("{\"id\":\"u\"}"),
         QStringLiteral("vmess://") + b64("{\"id\":\"u\"}")},
    };
    for (const auto& c : cases) EXPECT_EQ(serverKey(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace harlix
