#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"

#include "record_fields.h"

#include <gtest/gtest.h>

namespace harlix::config_builder {
namespace {

using testing::Fields;

Json doc(const char* text) { return Json::parse(text); }

ManualConfig read(const char* link) {
    const std::optional<ManualConfig> m = ManualConfig::fromUri(QString::fromUtf8(link));
    if (!m) ADD_FAILURE() << "not read: " << link;
    return m.value_or(ManualConfig());
}

TEST(ManualConfigJson, VlessDocumentMembersInOrder) {
    const ManualConfig c = read(
        "vless://id-1@h.example:443?security=reality&pbk=PUB&sid=ab&sni=x.example&fp=chrome&alpn=h2,http/1.1"
        "&type=tcp&flow=xtls-rprx-vision&encryption=none&peer=p&Custom=7#Node%201");
    EXPECT_EQ(c.toJson().dump(2), R"({
  "protocol": "vless",
  "name": "Node 1",
  "server": "h.example",
  "port": 443,
  "uuid": "id-1",
  "flow": "xtls-rprx-vision",
  "encryption": "none",
  "transport": {
    "type": "tcp"
  },
  "tls": {
    "mode": "reality",
    "sni": "x.example",
    "alpn": [
      "h2",
      "http/1.1"
    ],
    "fingerprint": "chrome",
    "publicKey": "PUB",
    "shortId": "ab"
  },
  "extraParams": {
    "Custom": "7"
  }
})");
}

TEST(ManualConfigJson, KindDocumentsCarryTheirOwnMembers) {
    struct Case {
        const char* name;
        const char* link;
        const char* json;
    };
    const Case cases[] = {
        {"hysteria2_with_hop_and_obfs_type",
         "hy2://pw@h.example:443,20000-30000?obfs=salamander&upmbps=50&hop_interval=30#H",
         R"({"protocol":"hysteria2","name":"H","server":"h.example","port":443,"password":"pw",)"
         R"("obfs":{"type":"salamander"},"upMbps":50,"tls":{"mode":"tls"},)"
         R"("hop":{"ports":"443,20000-30000","inAuthority":true,"interval":"30"},"scheme":"hy2",)"
         R"("paramAliases":{"hopInterval":"hop_interval"}})"},
        {"hysteria_drops_the_obfs_type",
         "hysteria://h.example:443?auth=a&obfs=xplus&obfsparam=k&downmbps=fast",
         R"({"protocol":"hysteria","name":"","server":"h.example","port":443,"auth":"a","obfs":"k",)"
         R"("downMbps":"fast","tls":{"mode":"tls"},"paramAliases":{"obfsParam":"obfsparam"}})"},
        {"socks_base64_user_info", "socks://dXNlcjpwYXNz@h.example:1080",
         R"({"protocol":"socks","name":"","server":"h.example","port":1080,"username":"user","password":"pass",)"
         R"("version":"5","scheme":"socks","userInfoBase64":true})"},
        {"wireguard_link",
         "wireguard://k@h.example:51820?publickey=p&address=10.0.0.2/32,%20fd00::2/128&mtu=1280&jc=4",
         R"({"protocol":"wireguard","name":"","server":"h.example","port":51820,"wireguard":{"format":"uri",)"
         R"("privateKey":"k","peerPublicKey":"p","address":["10.0.0.2/32","fd00::2/128"],"mtu":1280},)"
         R"("extraParams":{"jc":"4"}})"},
        {"dns_has_no_kind_members", "dns://1.1.1.1#D",
         R"({"protocol":"dns","name":"D","server":"1.1.1.1","port":53})"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.link).toJson(), doc(c.json)) << c.name;
}

TEST(ManualConfigJson, VmessKeepsUnknownKeysWithTheirValues) {
    const QByteArray body = R"({"v":"2","ps":"m","add":"h","port":"443","id":"u","aid":"0","scy":"auto",)"
                            R"("net":"ws","path":"/w","tls":"tls","xudp":true,"mux":{"on":1}})";
    const ManualConfig c = read(("vmess://" + body.toBase64()).constData());
    const Json j = c.toJson();
    EXPECT_EQ(j["vmess"], doc(R"({"v":"2","alterId":"0","cipher":"auto"})"));
    EXPECT_EQ(j["extraVmessFields"], doc(R"({"xudp":true,"mux":{"on":1}})"));
    const ManualConfig back = ManualConfig::fromJson(j);
    EXPECT_EQ(testing::text(back.vmessExtra), R"(xudp=true;mux={"on":1})");
}

TEST(ManualConfigJson, ReadingBackGivesEveryWrittenField) {
    const char* links[] = {
        "vless://id@h.example:443?security=xtls&sni=s&allowInsecure=1&type=xhttp&path=/x&mode=packet-up#v",
        "trojan://pw@[2001:db8::1]:443?type=grpc&serviceName=svc&peer=p#t",
        "ss://YWVzLTI1Ni1nY206c2VjcmV0@h.example:8388/?plugin=v2ray-plugin%3Bmode%3Dwebsocket&k=v#s",
        "tuic://u:p@h.example:443?congestion_control=bbr&udp_relay_mode=native&alpn=h3#t",
        "anytls://pw@h.example:443?fp=chrome&insecure=1#a",
        "https://user:pw@proxy.example:8443?sni=s#p",
        "ssh://root:pw@h.example:2222?hk=ssh-ed25519%20AAAA,ecdsa%20BBBB#s",
        "awg://k@h.example:51820?publickey=p&presharedkey=q&reserved=1,2,3&keepalive=25&h1=5#w",
    };
    for (const char* link : links) {
        const ManualConfig c = read(link);
        const ManualConfig back = ManualConfig::fromJson(c.toJson());
        EXPECT_EQ(back.toJson(), c.toJson()) << link;
        EXPECT_EQ(back.toShareUri(), c.toShareUri()) << link;
    }
}

TEST(ManualConfigJson, UnusedFieldsComeBackEmpty) {
    const ManualConfig c =
        ManualConfig::fromJson(doc(R"({"protocol":"trojan","server":"h","port":1,"password":"p"})"));
    testing::expectFields(c, {{"vmessVer", ""},
                              {"encryption", ""},
                              {"wsPath", ""},
                              {"fingerprint", ""},
                              {"xhttpMode", ""},
                              {"security", "none"},
                              {"socksVersion", "5"},
                              {"ssMethod", "aes-128-gcm"},
                              {"transport", "tcp"}});
}

TEST(ManualConfigJson, LenientReadings) {
    struct Case {
        const char* name;
        const char* json;
        Fields fields;
    };
    const Case cases[] = {
        {"short_name_in_capitals_and_numeric_port",
         R"({"type":"SS","server":"h","port":8388,"password":"p"})",
         {{"kind", "shadowsocks"}, {"ssMethod", "aes-128-gcm"}, {"port", "8388"}, {"authId", "p"}}},
        {"ovpn_with_top_level_config",
         R"({"protocol":"ovpn","config":"client\nremote h 1194\n"})",
         {{"kind", "openvpn"}, {"ovpnText", "client\nremote h 1194\n"}}},
        {"missing_port_is_empty", R"({"protocol":"vless","server":"h"})", {{"port", ""}}},
        {"top_level_sni_when_tls_has_none",
         R"({"protocol":"vless","tls":{"mode":"tls"},"sni":"top"})",
         {{"sni", "top"}, {"security", "tls"}}},
        {"tls_as_text_is_ignored",
         R"({"protocol":"vless","tls":"tls"})",
         {{"security", "none"}, {"securityLiteral", ""}}},
        {"alpn_list_items_trimmed",
         R"({"protocol":"vless","tls":{"alpn":[" h2 ","http/1.1 "]}})",
         {{"alpn", "h2,http/1.1"}}},
        {"alpn_text_as_it_stands", R"({"protocol":"vless","alpn":"h2, h3"})", {{"alpn", "h2, h3"}}},
        {"type_as_protocol_falls_to_tcp", R"({"type":"vmess","server":"h"})", {{"transport", "tcp"}}},
        {"security_second_key",
         R"({"protocol":"trojan","security":"XTLS"})",
         {{"security", "tls"}, {"securityLiteral", "XTLS"}}},
        {"user_and_remark_aliases",
         R"({"protocol":"ssh","user":"root","remark":"r","address":"a"})",
         {{"username", "root"}, {"remark", "r"}, {"address", "a"}}},
        {"tuic_uuid_and_password",
         R"({"protocol":"tuic","uuid":"u","password":"p"})",
         {{"authId", "u"}, {"tuicPassword", "p"}}},
        {"null_members_read_as_absent",
         R"({"protocol":"socks","name":null,"version":null})",
         {{"remark", ""}, {"socksVersion", "5"}}},
        {"wireguard_lists_and_interface_keys",
         R"({"protocol":"wireguard","wireguard":{"format":"ini","address":["10.0.0.2/32",""],"mtu":1280,)"
         R"("interfaceExtra":{"Jc":4,"ListenPort":null}}})",
         {{"wgFormat", "ini"},
          {"wgAddress", "10.0.0.2/32,"},
          {"wgMtu", "1280"},
          {"wgIniExtra", "Jc=4;ListenPort="}}},
        {"format_other_than_ini_is_uri",
         R"({"protocol":"wireguard","wireguard":{"format":"INI"}})",
         {{"wgFormat", "uri"}}},
        {"host_keys_only_from_the_ssh_object",
         R"({"protocol":"ssh","hostKeys":["a"],"ssh":{"hostKeys":["b"," c"]}})",
         {{"sshHostKeys", "b,c"}}},
        {"hop_in_authority_needs_json_true",
         R"({"protocol":"hysteria2","hop":{"ports":"1-2","inAuthority":"true"}})",
         {{"hopPorts", "1-2"}, {"hopInAuthority", "false"}}},
    };
    for (const Case& c : cases) testing::expectFields(ManualConfig::fromJson(doc(c.json)), c.fields);
}

// The JSON tab applies its text on every tab change: the obfuscation must not pick up the auth
// password or the protocol name from the top level.
TEST(ManualConfigJson, ObfuscationIsReadFromItsOwnObjectOnly) {
    struct Case {
        const char* name;
        const char* json;
        const char* obfs;
        const char* obfsPassword;
    };
    const Case cases[] = {
        {"type_without_password",
         R"({"protocol":"hysteria2","password":"auth","obfs":{"type":"salamander"}})", "salamander", ""},
        {"password_without_type", R"({"type":"hysteria2","password":"auth","obfs":{"password":"o"}})", "",
         "o"},
        {"no_object", R"({"protocol":"hysteria2","password":"auth"})", "", ""},
        {"hysteria_text_form", R"({"protocol":"hysteria","auth":"a","obfs":"o"})", "", "o"},
        {"hysteria_number_is_not_a_text", R"({"protocol":"hysteria","auth":"a","obfs":5})", "", ""},
    };
    for (const Case& c : cases) {
        const ManualConfig m = ManualConfig::fromJson(doc(c.json));
        EXPECT_EQ(m.hy2Obfs, QString::fromLatin1(c.obfs)) << c.name;
        EXPECT_EQ(m.hy2ObfsPassword, QString::fromLatin1(c.obfsPassword)) << c.name;
    }
    const ManualConfig typed = read("hysteria2://auth@h.example:443?obfs=salamander#x");
    EXPECT_EQ(ManualConfig::fromJson(typed.toJson()).toShareUri(), typed.toShareUri());
}

TEST(ManualConfigJson, UnknownProtocolIsTheOneRefusal) {
    try {
        ManualConfig::fromJson(doc(R"({"protocol":"V2Ray","server":"h"})"));
        FAIL() << "read an unknown protocol";
    } catch (const ConfigFormatException& e) {
        EXPECT_EQ(e.key(), u"cfgErrJsonProtocol");
        EXPECT_EQ(e.message(), u"Unknown protocol \"v2ray\"");
        EXPECT_EQ(e.toString(), u"ConfigFormatException(cfgErrJsonProtocol): Unknown protocol \"v2ray\"");
    }
    // One of the format errors: a general handler of those catches it.
    EXPECT_THROW(ManualConfig::fromJson(doc(R"({"server":"h"})")), harlix::ConfigFormatException);
    EXPECT_THROW(ManualConfig::fromJson(doc(R"({"protocol":{"a":1}})")), std::runtime_error);
}

TEST(ManualConfigJson, DocumentHandsOutCopies) {
    ManualConfig c = read("vless://id@h:443?security=none&k=v");
    Json j = c.toJson();
    j["extraParams"]["k"] = "changed";
    EXPECT_EQ(testing::text(c.extra), "k=v");
}

}  // namespace
}  // namespace harlix::config_builder
