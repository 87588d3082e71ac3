// Texts of every kind as other apps and servers publish them, read into the editor's record and
// written back: the link parser must read the written text as the source's profile, a second
// write must give the same text, and a rename must change nothing but the name.
#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include "record_fields.h"
#include "support/test_paths.h"
#include "vpn_core/parse/profile_fields.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>

namespace harlix::config_builder {
namespace {

QString fixture(const char* name) { return QString::fromStdString(test::fixtureText(name)).trimmed(); }
QString pct(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

struct RealText {
    const char* name;
    QString text;
    // The profile fields that may differ from the source's and why (the written link names a
    // nameless server after its address).
    std::vector<std::string> mayDiffer = {};
    QString golden = {};  // the written text, where its form is fixed
};

void PrintTo(const RealText& r, std::ostream* os) { *os << r.name; }

QString vmess(const QByteArray& json) {
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64());
}

std::vector<RealText> realTexts() {
    const QString wgPrivate = fixture("wireguard/client.key");
    const QString wgPeer = fixture("wireguard/server.pub");
    const QString wgPsk = fixture("wireguard/preshared.key");
    const QString sshKey = fixture("config_builder/ssh_ed25519.key");
    const QString sshHostKey = fixture("config_builder/ssh_ed25519.pub");
    const QString sshKeyB64 = QString::fromLatin1((sshKey + u'\n').toUtf8().toBase64());
    const QString ovpn = fixture("openvpn/cert_udp.ovpn");
    return {
        {"sip002_base64_user_info",
         QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#Example1"),
         {},
         {}},
        {"sip002_plugin_after_slash",
         QStringLiteral(
             "ss://cmM0LW1kNTpwYXNzd2Q@192.168.100.1:8888/?plugin=obfs-local%3Bobfs%3Dhttp#Example2"),
         {},
         QStringLiteral(
             "ss://cmM0LW1kNTpwYXNzd2Q@192.168.100.1:8888?plugin=obfs-local%3Bobfs%3Dhttp#Example2")},
        {"sip002_2022_plain_user_info",
         QStringLiteral("ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2BOLhFCEQ8qPqqCy6Ry5yO7wF4%3D"
                        "@192.168.100.1:8888#Example3"),
         {},
         // URL-safe and unpadded: "/" in the authority would end the host for other readers.
         QStringLiteral(
             "ss://"
             "MjAyMi1ibGFrZTMtYWVzLTI1Ni1nY206WWN0UFo2VTd4UFBjVStncDN1K09MaEZDRVE4cVBxcUN5NlJ5NXlPN3dGND0"
             "@192.168.100.1:8888#Example3")},
        {"vless_reality_vision",
         QStringLiteral(
             "vless://b831381d-6324-4d53-ad4f-8cda48b30811@203.0.113.5:443?encryption=none"
             "&flow=xtls-rprx-vision&security=reality&sni=www.microsoft.com&fp=chrome"
             "&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2&spx=%2F&type=tcp"
             "&headerType=none#VLESS%20Reality"),
         {},
         {}},
        {"vless_ws_tls_with_unknown_keys",
         QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@cdn.example.com:443?encryption=none"
                        "&security=tls&sni=cdn.example.com&alpn=h2%2Chttp%2F1.1&type=ws&host=cdn.example.com"
                        "&path=%2Fray%3Fed%3D2048&ech=AEX%2B&Fragment=1#WS%20%F0%9F%87%A9%F0%9F%87%AA"),
         {},
         {}},
        {"vless_grpc_peer_spelling",
         QStringLiteral(
             "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8::7]:8443?security=tls&peer=g.example"
             "&type=grpc&serviceName=tun&allowInsecure=1#gRPC"),
         {},
         {}},
        {"vmess_ws_tls",
         vmess(
             R"({"v":"2","ps":"vmess ws","add":"example.com","port":"443","id":"27848739-7e62-4138-9fd3-098a63964b6b",)"
             R"("aid":"0","scy":"auto","net":"ws","type":"none","host":"example.com","path":"/vmess","tls":"tls",)"
             R"("sni":"example.com","alpn":"h2,http/1.1","fp":"chrome"})"),
         {},
         {}},
        {"vmess_tcp_http_header",
         vmess(
             R"({"v":"2","ps":"vmess http","add":"198.51.100.3","port":80,"id":"27848739-7e62-4138-9fd3-098a63964b6b",)"
             R"("aid":0,"net":"tcp","type":"http","host":"www.example.com","path":"/index","tls":""})"),
         {},
         {}},
        {"vmess_plain_with_tls_none_and_unknown_key",
         vmess(
             R"({"v":"2","ps":"plain","add":"198.51.100.4","port":"10086","id":"27848739-7e62-4138-9fd3-098a63964b6b",)"
             R"("aid":"0","net":"tcp","type":"none","tls":"none","xudp":true})"),
         {},
         {}},
        {"trojan_tls",
         QStringLiteral("trojan://p%40ssw0rd@example.com:443?security=tls&sni=example.com&type=tcp#Trojan"),
         {},
         {}},
        {"hysteria2_port_hopping",
         QStringLiteral("hysteria2://letmein@example.com:123,5000-6000/?insecure=1&obfs=salamander"
                        "&obfs-password=gawrgura&pinSHA256=deadbeef&sni=real.example.com#hy2"),
         {},
         QStringLiteral(
             "hysteria2://letmein@example.com:123,5000-6000?sni=real.example.com&insecure=1&obfs=salamander"
             "&obfs-password=gawrgura&pinSHA256=deadbeef#hy2")},
        {"hy2_short_scheme_with_mport",
         QStringLiteral("hy2://secret@203.0.113.9:443?sni=h.example&mport=20000-30000&hop_interval=30#short"),
         {},
         {}},
        {"hysteria_v1",
         QStringLiteral("hysteria://198.51.100.8:443?protocol=udp&auth=123456&peer=sni.example&insecure=1"
                        "&upmbps=100&downmbps=100&alpn=hysteria&obfs=xplus&obfsParam=123456#v1"),
         {},
         {}},
        {"tuic_v5",
         QStringLiteral("tuic://27848739-7e62-4138-9fd3-098a63964b6b:pass%3Aword@example.com:443"
                        "?congestion_control=bbr&udp_relay_mode=native&alpn=h3&sni=example.com#tuic"),
         {},
         {}},
        {"anytls",
         QStringLiteral("anytls://pw@example.com:443?sni=example.com&fp=chrome&insecure=1#any"),
         {},
         {}},
        {"socks5_base64_user_info", QStringLiteral("socks5://dXNlcjpwYXNz@198.51.100.10:1080#socks"), {}, {}},
        {"http_proxy_over_tls",
         QStringLiteral("https://user:p%40ss@proxy.example.com:8443?sni=proxy.example.com#HTTPS"),
         {},
         {}},
        {"ssh_key_and_host_key",
         QStringLiteral("ssh://root@198.51.100.11:2222?pk=") + pct(sshKeyB64) + QStringLiteral("&hk=") +
             pct(sshHostKey) + QStringLiteral("#ssh"),
         {},
         {}},
        {"ssh_password_default_port", QStringLiteral("ssh://admin:s3cret@198.51.100.12#pw"), {}, {}},
        {"wireguard_link_with_awg_keys",
         QStringLiteral("wireguard://") + pct(wgPrivate) + QStringLiteral("@203.0.113.10:51820?publickey=") +
             pct(wgPeer) + QStringLiteral("&presharedkey=") + pct(wgPsk) +
             QStringLiteral("&address=10.8.1.3%2F32&mtu=1420&jc=4&jmin=40&jmax=70&h1=1063471385#wg"),
         {},
         {}},
        // A "+" that was not encoded reads as a blank, and a base64 key holds no blanks.
        {"wireguard_link_with_bare_plus",
         QStringLiteral("wg://@203.0.113.10:51820?privatekey=") + wgPrivate + QStringLiteral("&publickey=") +
             wgPeer + QStringLiteral("#bare"),
         {},
         {}},
        {"wg_quick_conf", fixture("wireguard/wg-quick.conf"), {}, {}},
        {"amneziawg_conf", fixture("wireguard/amneziawg.conf"), {"tag", "hasName"}, {}},
        {"dns_over_https", QStringLiteral("dns://dns.example.com?type=https&path=%2Fdns-query#DoH"), {}, {}},
        {"openvpn_profile_text", ovpn, {"tag", "hasName"}, {}},
        {"openvpn_link", OpenVpnProfile::toShareUri(ovpn, QStringLiteral("Office VPN")), {}, {}},
    };
}

class RealWorldTexts : public ::testing::TestWithParam<RealText> {};

std::map<std::string, std::string> profileFields(const QString& text) {
    const std::optional<ProxyProfile> p = ConfigParser::parse(text);
    if (!p) {
        ADD_FAILURE() << "the link parser does not read: " << text.toStdString();
        return {};
    }
    return harlix::testing::allFieldsExcept(*p, {"raw"});
}

TEST_P(RealWorldTexts, ReadAndWrittenGiveTheSourcesProfile) {
    const RealText& row = GetParam();
    const std::optional<ManualConfig> m = ManualConfig::fromUri(row.text);
    ASSERT_TRUE(m.has_value()) << "not read";
    EXPECT_TRUE(m->fieldErrors().empty()) << testing::text(m->fieldErrors());
    const QString written = m->toShareUri();
    if (!row.golden.isEmpty()) {
        EXPECT_EQ(written, row.golden);
    }

    std::map<std::string, std::string> source = profileFields(row.text);
    std::map<std::string, std::string> result = profileFields(written);
    for (const std::string& field : row.mayDiffer) {
        source.erase(field);
        result.erase(field);
    }
    for (const auto& [field, value] : source) EXPECT_EQ(result[field], value) << "profile field " << field;
}

TEST_P(RealWorldTexts, WrittenAgainGivesTheSameText) {
    const std::optional<ManualConfig> m = ManualConfig::fromUri(GetParam().text);
    ASSERT_TRUE(m.has_value());
    const QString written = m->toShareUri();
    const std::optional<ManualConfig> again = ManualConfig::fromUri(written);
    ASSERT_TRUE(again.has_value()) << written.toStdString();
    EXPECT_EQ(again->toShareUri(), written);
}

TEST_P(RealWorldTexts, JsonFormAppliesBackToTheSameText) {
    const std::optional<ManualConfig> m = ManualConfig::fromUri(GetParam().text);
    ASSERT_TRUE(m.has_value());
    const Json shown = Json::parse(m->toJson().dump(2));
    const QString written = m->toShareUri();
    const QString applied = ManualConfig::fromJson(shown).toShareUri();
    if (m->kind == ProtoKind::wireguard && m->wgFormat == WgFormat::ini) {
        // The document holds the .conf lists as lists, so they come back without blanks.
        EXPECT_EQ(applied, QString(written).replace(QStringLiteral(", "), QStringLiteral(",")));
        EXPECT_EQ(profileFields(applied), profileFields(written));
    } else {
        EXPECT_EQ(applied, written);
    }
}

TEST_P(RealWorldTexts, RenamingChangesOnlyTheName) {
    const std::optional<ManualConfig> m = ManualConfig::fromUri(GetParam().text);
    ASSERT_TRUE(m.has_value());
    ManualConfig renamed = *m;
    renamed.remark = QStringLiteral("Zürich #2 – neu");
    const QString before = m->toShareUri();
    const QString after = renamed.toShareUri();
    EXPECT_NE(after, before);

    std::map<std::string, std::string> was = profileFields(before);
    std::map<std::string, std::string> now = profileFields(after);
    EXPECT_EQ(now["tag"], "Zürich #2 – neu");
    for (const char* field : {"tag", "hasName"}) {
        was.erase(field);
        now.erase(field);
    }
    EXPECT_EQ(now, was);

    const std::optional<ManualConfig> readBack = ManualConfig::fromUri(after);
    ASSERT_TRUE(readBack.has_value());
    const std::optional<ManualConfig> readBefore = ManualConfig::fromUri(before);
    ASSERT_TRUE(readBefore.has_value());
    EXPECT_EQ(testing::differingFields(*readBack, *readBefore), std::vector<std::string>{"remark"});
}

std::string realTextName(const ::testing::TestParamInfo<RealText>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, RealWorldTexts, ::testing::ValuesIn(realTexts()), realTextName);

// What the reader keeps that the parser drops must come back in the written link.
TEST(RealWorldTexts, KeptSpellingsAndUnknownKeysReturn) {
    struct Case {
        const char* name;
        QString text;
        std::vector<const char*> present;
    };
    const Case cases[] = {
        {"vless_unknown_keys_and_peer",
         QStringLiteral("vless://id@h.example:443?security=tls&peer=s&ech=AEX%2B&Fragment=1#n"),
         {"peer=s", "ech=AEX%2B", "Fragment=1"}},
        {"vless_xtls_spelling",
         QStringLiteral("vless://id@h.example:443?security=xtls&flow=x#n"),
         {"security=xtls"}},
        {"hy2_scheme_and_hop_form",
         QStringLiteral("hy2://pw@h.example:443,20000-30000?hop_interval=30#n"),
         {"hy2://", ":443,20000-30000?", "hop_interval=30"}},
        {"socks_base64_user_info",
         QStringLiteral("socks://dXNlcjpwYXNz@h.example:1080#n"),
         {"socks://dXNlcjpwYXNz@"}},
        {"awg_scheme_and_parameters",
         QStringLiteral("AWG://k@h.example:51820?publickey=p&Jc=4&h1=9#n"),
         {"awg://", "Jc=4", "h1=9"}},
    };
    for (const Case& c : cases) {
        const std::optional<ManualConfig> m = ManualConfig::fromUri(c.text);
        ASSERT_TRUE(m.has_value()) << c.name;
        const QString written = m->toShareUri();
        for (const char* part : c.present)
            EXPECT_TRUE(written.contains(QString::fromUtf8(part)))
                << c.name << ": " << part << " missing in " << written.toStdString();
    }
}

TEST(RealWorldTexts, VmessHttpHeaderKeepsItsPathForTheParser) {
    const std::optional<ManualConfig> m = ManualConfig::fromUri(vmess(
        R"({"add":"h.example","port":"80","id":"u","net":"tcp","type":"http","host":"w.example","path":"/a"})"));
    ASSERT_TRUE(m.has_value());
    const QString written = m->toShareUri();
    const Json body = Json::parse(QByteArray::fromBase64(written.mid(8).toLatin1()).toStdString());
    EXPECT_EQ(body.value("path", ""), "/a");
    const std::optional<ProxyProfile> p = ConfigParser::parse(written);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->path.value_or(QString()), u"/a");
}

}  // namespace
}  // namespace harlix::config_builder
