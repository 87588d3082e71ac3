#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/model/proxy_profile_json.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace harlix::config_builder {
namespace {

// Keys from `wg genkey` / `wg pubkey` holding "+", "/" and "=".
const char kWgPrivate[] = "eIAhCjz2JdCgwDpd+WOeOChY/LQhjJXQ9oLHklYaBkI=";
const char kWgPeer[] = "THRT+8O7ycbWa+6lV8BAly+2AU69iq/TjBv9APgpe0U=";
const char kSshKey[] = "-----BEGIN OPENSSH PRIVATE KEY-----\nQUFB>>?\n-----END OPENSSH PRIVATE KEY-----\n  ";

// Each member of `expected` (a JSON object) must equal that member of the profile the link
// parser reads from the link.
void expectProfile(const QString& link, const std::string& expected, const std::string& name) {
    const std::optional<ProxyProfile> profile = ConfigParser::parse(link);
    ASSERT_TRUE(profile) << name << ": the link parser refuses " << link.toStdString();
    const Json have = profileToJson(*profile);
    const Json want = Json::parse(expected);
    for (auto it = want.begin(); it != want.end(); ++it)
        EXPECT_EQ(have[it.key()], it.value()) << name << ": " << it.key() << " of " << link.toStdString();
}

struct LinkCase {
    // A constructor rather than an aggregate: GCC 12 warns about every field a nested
    // designated initializer leaves out.
    LinkCase(std::string n, ManualConfigFields f, std::string l, std::string p)
        : name(std::move(n)), fields(std::move(f)), link(std::move(l)), profile(std::move(p)) {}
    std::string name;
    ManualConfigFields fields;
    std::string link;
    std::string profile;  // members of the parsed profile
};

TEST(ManualConfigWriter, WritesEachKindInItsFixedFormAndTheLinkParserReadsItBack) {
    const std::vector<LinkCase> cases = {
        {"vless reality, keys in the writer's order, blank in the name",
         {.kind = ProtoKind::vless,
          .remark = "Edge 1",
          .address = "vpn.example.com",
          .port = " 443 ",
          .authId = "b831381d-6324-4d53-ad4f-8cda48b30811",
          .flow = "xtls-rprx-vision",
          .security = SecurityKind::reality,
          .sni = "www.example.com",
          .publicKey = "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw",
          .shortId = "6ba85179e30d4fc2",
          .spiderX = "/"},
         "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example.com:443?encryption=none&security=reality&"
         "type=tcp&sni=www.example.com&fp=chrome&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&"
         "sid=6ba85179e30d4fc2&spx=%2F&flow=xtls-rprx-vision#Edge%201",
         R"({"type":"vless","tag":"Edge 1","server":"vpn.example.com","port":443,
             "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision","tls":true,
             "sni":"www.example.com","fingerprint":"chrome","realityPublicKey":"Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw",
             "realityShortId":"6ba85179e30d4fc2","realitySpiderX":"/"})"},
        {"vless ws over IPv6, named after its server, remembered spellings, kept keys after the writer's",
         {.kind = ProtoKind::vless,
          .address = "2001:db8::1",
          .port = "8443",
          .authId = "id",
          .encryption = "",
          .transport = TransportKind::ws,
          .wsHost = "cdn.example.com",
          .securityLiteral = "xtls",
          .sni = "cdn.example.com",
          .alpn = " h2 , http/1.1,",
          .fingerprint = "",
          .allowInsecure = true,
          .extra = {{"ed", "2048"}, {"Security", "none"}, {"TYPE", "grpc"}},
          .paramAliases = {{"sni", "peer"}}},
         "vless://"
         "id@[2001:db8::1]:8443?security=xtls&type=ws&path=%2F&host=cdn.example.com&peer=cdn.example.com&"
         "alpn=h2%2Chttp%2F1.1&allowInsecure=1&ed=2048#2001%3Adb8%3A%3A1",
         R"({"type":"vless","tag":"2001:db8::1","server":"2001:db8::1","port":8443,"network":"ws","path":"/",
             "host":"cdn.example.com","alpn":["h2","http/1.1"],"insecure":true})"},
        {"trojan without TLS over grpc, UTF-8 and blanks component-encoded",
         {.kind = ProtoKind::trojan,
          .remark = "Trójan ☃",
          .address = "t.example.net",
          .authId = "p@ss word",
          .transport = TransportKind::grpc,
          .grpcServiceName = "svc",
          .security = SecurityKind::none,
          .sni = "not written without TLS"},
         "trojan://"
         "p%40ss%20word@t.example.net:443?type=grpc&security=none&serviceName=svc#Tr%C3%B3jan%20%E2%98%83",
         R"({"type":"trojan","tag":"Trójan ☃","password":"p@ss word","network":"grpc","serviceName":"svc","tls":false})"},
        {"trojan tcp with the HTTP header writes its host and path",
         {.kind = ProtoKind::trojan,
          .address = "t.example.net",
          .authId = "pw",
          .headerType = " HTTP",
          .wsPath = "/x",
          .wsHost = "h.example",
          .sni = "t.example.net",
          .fingerprint = ""},
         "trojan://pw@t.example.net:443?type=tcp&security=tls&headerType=http&host=h.example&path=%2Fx&"
         "sni=t.example.net#t.example.net",
         R"({"type":"trojan","network":"http","path":"/x","host":"h.example","tls":true,"sni":"t.example.net"})"},
        {"shadowsocks user info in URL-safe base64 without padding, plugin options form-encoded",
         {.kind = ProtoKind::shadowsocks,
          .remark = "SS",
          .address = "198.51.100.4",
          .port = "8388",
          .authId = "Pa??w0rd>>",
          .ssMethod = "chacha20-ietf-poly1305",
          .ssPlugin = "obfs-local;obfs=http;obfs-host=example.com"},
         "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpQYT8_dzByZD4-@198.51.100.4:8388?"
         "plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dexample.com#SS",
         R"({"type":"shadowsocks","method":"chacha20-ietf-poly1305","password":"Pa??w0rd>>","server":"198.51.100.4",
             "port":8388,"plugin":"obfs-local","pluginOpts":"obfs=http;obfs-host=example.com"})"},
        {"shadowsocks whose standard base64 would need padding and a slash",
         {.kind = ProtoKind::shadowsocks,
          .address = "ss.example.com",
          .port = "443",
          .authId = "secret?~",
          .ssMethod = "chacha20-ietf-poly1305",
          .extra = {{"udp-over-tcp", "true"}}},
         "ss://"
         "Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpzZWNyZXQ_fg@ss.example.com:443?udp-over-tcp=true#ss.example.com",
         R"({"type":"shadowsocks","password":"secret?~","server":"ss.example.com"})"},
        {"hysteria2 under its short scheme with the hop spec in the authority",
         {.kind = ProtoKind::hysteria2,
          .remark = "HY",
          .address = "hy.example.com",
          .authId = "letmein",
          .sni = "hy.example.com",
          .allowInsecure = true,
          .hy2ObfsPassword = "obfspw",
          .schemeLiteral = "hy2",
          .hopPorts = "443, 20000-30000",
          .hopInAuthority = true,
          .hopInterval = "30s",
          .paramAliases = {{"hopInterval", "hop_interval"}}},
         "hy2://letmein@hy.example.com:443,20000-30000?sni=hy.example.com&insecure=1&obfs=salamander&"
         "obfs-password=obfspw&hop_interval=30s#HY",
         R"({"type":"hysteria2","server":"hy.example.com","port":443,"password":"letmein","serverPorts":["443:443","20000:30000"],
             "obfsPassword":"obfspw","insecure":true,"hopInterval":"30s"})"},
        {"hysteria2 with the hop spec as mport and an obfuscation type alone",
         {.kind = ProtoKind::hysteria2,
          .address = "hy.example.com",
          .port = "8443",
          .authId = "pw",
          .hy2Obfs = "salamander",
          .hy2Up = "50",
          .hy2Down = "100",
          .hopPorts = "20000 - 30000"},
         "hysteria2://"
         "pw@hy.example.com:8443?obfs=salamander&upmbps=50&downmbps=100&mport=20000-30000#hy.example.com",
         R"({"type":"hysteria2","port":8443,"password":"pw","upMbps":50,"downMbps":100})"},
        {"hysteria version 1 without a marking key gets protocol=udp",
         {.kind = ProtoKind::hysteria, .address = "h1.example.com", .port = "36712"},
         "hysteria://h1.example.com:36712?protocol=udp#h1.example.com",
         R"({"type":"hysteria","server":"h1.example.com","port":36712})"},
        {"hysteria version 1 with auth, obfuscation defaulting to xplus",
         {.kind = ProtoKind::hysteria,
          .address = "h1.example.com",
          .port = "36712",
          .authId = "token",
          .sni = "h1.example.com",
          .hy2ObfsPassword = "xp",
          .hy2Up = "20"},
         "hysteria://"
         "h1.example.com:36712?auth=token&peer=h1.example.com&upmbps=20&obfs=xplus&obfsParam=xp#h1.example."
         "com",
         R"({"type":"hysteria","authStr":"token","sni":"h1.example.com","upMbps":20})"},
        {"tuic with a colon in its password and a remembered congestion spelling",
         {.kind = ProtoKind::tuic,
          .address = "tuic.example.com",
          .authId = "2DD61D93-75D8-4DA4-AC0E-6AECE7EAC365",
          .tuicPassword = "pa:ss",
          .sni = "tuic.example.com",
          .alpn = "h3",
          .tuicCongestion = "bbr",
          .tuicUdpRelayMode = "native",
          .paramAliases = {{"congestion_control", "congestion"}}},
         "tuic://"
         "2DD61D93-75D8-4DA4-AC0E-6AECE7EAC365:pa%3Ass@tuic.example.com:443?sni=tuic.example.com&alpn=h3&"
         "congestion=bbr&udp_relay_mode=native#tuic.example.com",
         R"({"type":"tuic","uuid":"2DD61D93-75D8-4DA4-AC0E-6AECE7EAC365","password":"pa:ss","congestionControl":"bbr",
             "udpRelayMode":"native","alpn":["h3"]})"},
        {"anytls with fingerprint and insecure flag",
         {.kind = ProtoKind::anytls,
          .address = "a.example.com",
          .authId = "pw",
          .sni = "a.example.com",
          .fingerprint = "firefox",
          .allowInsecure = true},
         "anytls://pw@a.example.com:443?sni=a.example.com&fp=firefox&insecure=1#a.example.com",
         R"({"type":"anytls","password":"pw","sni":"a.example.com","insecure":true})"},
        {"socks4 carries the user alone",
         {.kind = ProtoKind::socks,
          .address = "198.51.100.9",
          .port = "1080",
          .authId = "secret",
          .username = "alice",
          .socksVersion = "4"},
         "socks4://alice@198.51.100.9:1080#198.51.100.9",
         R"({"type":"socks","username":"alice","password":null,"socksVersion":"4"})"},
        {"socks5 spelling and base64 user info kept",
         {.kind = ProtoKind::socks,
          .remark = "Proxy",
          .address = "198.51.100.9",
          .port = "1080",
          .authId = "p:w",
          .username = "bob",
          .schemeLiteral = "socks5",
          .userInfoB64 = true},
         "socks5://Ym9iOnA6dw@198.51.100.9:1080#Proxy",
         R"({"type":"socks","username":"bob","password":"p:w"})"},
        {"plain http drops kept keys, which would stop the parser taking it for a proxy",
         {.kind = ProtoKind::http,
          .address = "proxy.example",
          .port = "3128",
          .authId = "p",
          .security = SecurityKind::none,
          .username = "u",
          .extra = {{"foo", "bar"}}},
         "http://u:p@proxy.example:3128#proxy.example",
         R"({"type":"http","username":"u","password":"p","tls":false})"},
        {"https writes its TLS keys",
         {.kind = ProtoKind::http,
          .remark = "Office",
          .address = "proxy.example",
          .authId = "p",
          .sni = "proxy.example",
          .username = "u"},
         "https://u:p@proxy.example:443?sni=proxy.example&fp=chrome#Office",
         R"({"type":"http","tls":true,"sni":"proxy.example","fingerprint":"chrome"})"},
        {"ssh key in padded standard base64 with a line feed, host keys cleaned",
         {.kind = ProtoKind::ssh,
          .address = "ssh.example.com",
          .port = "22",
          .username = "root",
          .sshPrivateKey = kSshKey,
          .sshPassphrase = "pp",
          .sshHostKeys = "ssh-ed25519 AAAA1, ,ssh-rsa BBBB"},
         "ssh://"
         "root@ssh.example.com:22?pk=LS0tLS1CRUdJTiBPUEVOU1NIIFBSSVZBVEUgS0VZLS0tLS0KUVVGQj4%"
         "2BPwotLS0tLUVORCBPUEVO"
         "U1NIIFBSSVZBVEUgS0VZLS0tLS0K&pkp=pp&hk=ssh-ed25519+AAAA1%2Cssh-rsa+BBBB#ssh.example.com",
         R"({"type":"ssh","username":"root","sshKeyPassphrase":"pp","sshHostKeys":["ssh-ed25519 AAAA1","ssh-rsa BBBB"]})"},
        {"awg link: keys escaped, lists cleaned, AmneziaWG parameters after the writer's keys",
         {.kind = ProtoKind::wireguard,
          .remark = "AWG",
          .address = "wg.example.com",
          .port = "51820",
          .schemeLiteral = "awg",
          .wgPrivateKey = kWgPrivate,
          .wgPeerPublicKey = kWgPeer,
          .wgAddress = "10.0.0.2/32, fd00::2/128",
          .wgAllowedIps = "0.0.0.0/0,::/0",
          .wgReserved = "1, 2,3",
          .wgMtu = "1280",
          .wgKeepalive = "25",
          .extra = {{"jc", "4"}, {"jmin", "40"}}},
         "awg://eIAhCjz2JdCgwDpd%2BWOeOChY%2FLQhjJXQ9oLHklYaBkI%3D@wg.example.com:51820?"
         "publickey=THRT%2B8O7ycbWa%2B6lV8BAly%2B2AU69iq%2FTjBv9APgpe0U%3D&address=10.0.0.2%2F32%2Cfd00%3A%"
         "3A2%2F128&"
         "allowedips=0.0.0.0%2F0%2C%3A%3A%2F0&reserved=1%2C2%2C3&mtu=1280&keepalive=25&jc=4&jmin=40#AWG",
         R"({"wgPrivateKey":"eIAhCjz2JdCgwDpd+WOeOChY/LQhjJXQ9oLHklYaBkI=",
             "wgPeerPublicKey":"THRT+8O7ycbWa+6lV8BAly+2AU69iq/TjBv9APgpe0U=","wgAddress":["10.0.0.2/32","fd00::2/128"],
             "wgReserved":[1,2,3],"wgMtu":1280,"wgKeepalive":25})"},
        {"DNS over TLS with a name",
         {.kind = ProtoKind::dns, .remark = "My DNS", .address = " tls://dns.example:853 ", .port = "853"},
         "dns://dns.example:853?type=tls#My%20DNS",
         R"({"type":"dns","port":853})"},
        {"DNS over HTTPS on an IPv6 server with a path and no name",
         {.kind = ProtoKind::dns, .address = "https://[2001:db8::53]/dns-query", .port = ""},
         "dns://[2001:db8::53]?type=https&path=%2Fdns-query",
         R"({"type":"dns","port":443})"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ManualConfig record(c.fields);
        QString link;
        try {
            link = record.toShareUri();
        } catch (const ConfigFormatException& e) {
            ADD_FAILURE() << c.name << ": " << e.toString().toStdString();
            continue;
        }
        EXPECT_EQ(link.toStdString(), c.link) << c.name;
        expectProfile(link, c.profile, c.name);
        // The editor reads its own text back into a record that writes the same text.
        const std::optional<ManualConfig> again = ManualConfig::fromUri(link);
        ASSERT_TRUE(again) << c.name << ": the editor cannot read " << link.toStdString();
        EXPECT_EQ(again->toShareUri().toStdString(), c.link) << c.name;
    }
}

TEST(ManualConfigWriter, WritesVmessAsCompactJsonInTheWritersOrderWithKeptKeysLast) {
    const ManualConfig record(
        {.kind = ProtoKind::vmess,
         .address = "vm.example.com",
         .authId = "a3482e88-686a-4a58-8126-99c9df64b7bf",
         .transport = TransportKind::ws,
         .wsPath = "/ws",
         .wsHost = "cdn.example.com",
         .sni = "cdn.example.com",
         .alpn = "h2, ",
         .fingerprint = "",
         .allowInsecure = true,
         .vmessExtra = {{"ps", "not a second name"}, {"xudp", true}, {"Ps", "other case"}}});
    const QString link = record.toShareUri();
    ASSERT_TRUE(link.startsWith(u"vmess://"));
    const auto body =
        QByteArray::fromBase64Encoding(link.mid(8).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(body) << "standard base64";
    EXPECT_EQ((link.size() - 8) % 4, 0) << "padded";
    EXPECT_EQ(
        body.decoded.toStdString(),
        R"({"v":"2","ps":"vm.example.com","add":"vm.example.com","port":"443",)"
        R"("id":"a3482e88-686a-4a58-8126-99c9df64b7bf","aid":"0","scy":"auto","net":"ws","type":"none",)"
        R"("host":"cdn.example.com","path":"/ws","tls":"tls","sni":"cdn.example.com","alpn":"h2",)"
        R"("allowInsecure":true,"xudp":true,"Ps":"other case"})");
    expectProfile(
        link,
        R"({"type":"vmess","tag":"vm.example.com","network":"ws","path":"/ws","tls":true,"insecure":true})",
        "vmess ws");
}

TEST(ManualConfigWriter, WritesTheVmessPathOnTcpOnlyForTheHttpHeader) {
    struct Case {
        std::string name;
        TransportKind transport;
        QString headerType;
        std::optional<std::string> path;  // in the JSON, none when left out
        std::string network;              // of the parsed profile
    };
    const std::vector<Case> cases = {
        {"tcp with the http header", TransportKind::tcp, "http", "/get", "http"},
        {"tcp with the header in capitals and blanks", TransportKind::tcp, " HTTP ", "/get", "http"},
        {"tcp without a header", TransportKind::tcp, "none", std::nullopt, "tcp"},
        {"grpc writes its service name", TransportKind::grpc, "none", "svc", "grpc"},
        {"httpupgrade writes the path", TransportKind::httpUpgrade, "none", "/get", "httpupgrade"},
    };
    for (const Case& c : cases) {
        const ManualConfig record({.kind = ProtoKind::vmess,
                                   .address = "vm.example.com",
                                   .authId = "id",
                                   .transport = c.transport,
                                   .wsPath = "/get",
                                   .grpcServiceName = "svc",
                                   .security = SecurityKind::none,
                                   .vmessHeaderType = c.headerType});
        const QString link = record.toShareUri();
        const Json doc = Json::parse(QByteArray::fromBase64(link.mid(8).toLatin1()).toStdString());
        if (c.path)
            EXPECT_EQ(doc.value("path", ""), *c.path) << c.name;
        else
            EXPECT_FALSE(doc.contains("path")) << c.name;
        EXPECT_FALSE(doc.contains("tls")) << c.name;
        std::string profile = R"({"network":")" + c.network + R"("})";
        expectProfile(link, profile, c.name);
    }
}

TEST(ManualConfigWriter, PutsTheHopSpecIntoTheAuthorityWithoutRepeatingThePort) {
    struct Case {
        std::string name;
        QString port;
        QString hopPorts;
        bool inAuthority;
        std::string authorityPort;  // after the host's ":"
        std::string mport;          // "" when not in the query
    };
    const std::vector<Case> cases = {
        {"port first, then the other items", "443", "443, 20000-30000", true, "443,20000-30000", ""},
        {"port not among the items is put in front", "20000", "443,20000-30000", true,
         "20000,443,20000-30000", ""},
        {"only exact items equal to the port go", "443", "4430,443,443-444", true, "443,4430,443-444", ""},
        {"a spec of the port alone leaves the port", "443", " 443 ", true, "443", ""},
        {"in the query as mport, blanks removed", "443", "20000 - 30000, 40000", false, "443",
         "20000-30000%2C40000"},
        {"no spec, no mport", "443", "", false, "443", ""},
    };
    for (const Case& c : cases) {
        for (ProtoKind kind : {ProtoKind::hysteria2, ProtoKind::hysteria}) {
            const ManualConfig record({.kind = kind,
                                       .address = "hy.example.com",
                                       .port = c.port,
                                       .authId = "pw",
                                       .hopPorts = c.hopPorts,
                                       .hopInAuthority = c.inAuthority});
            const QString link = record.toShareUri();
            const std::string label = c.name + " (" + nameOf(kind).toStdString() + ")";
            const qsizetype start = link.indexOf(u"hy.example.com:") + 15;
            qsizetype end = start;
            while (end < link.size() && link[end] != u'?' && link[end] != u'#') ++end;
            EXPECT_EQ(link.mid(start, end - start).toStdString(), c.authorityPort)
                << label << ": " << link.toStdString();
            const qsizetype m = link.indexOf(u"mport=");
            const std::string mport =
                m < 0 ? "" : link.mid(m + 6).section(u'&', 0, 0).section(u'#', 0, 0).toStdString();
            EXPECT_EQ(mport, c.mport) << label;
            EXPECT_TRUE(ConfigParser::parse(link)) << label << ": " << link.toStdString();
        }
    }
}

TEST(ManualConfigWriter, WritesTheConfLayoutWithAmneziaParametersAfterTheMtuLine) {
    const ManualConfig record(
        {.kind = ProtoKind::wireguard,
         .remark = " Home ",
         .address = "2001:db8::10",
         .port = "32100",
         .wgFormat = WgFormat::ini,
         .wgPrivateKey = QString(" ") + kWgPrivate,
         .wgPeerPublicKey = kWgPeer,
         .wgPreSharedKey = "tMtUoq4BL5R4V0fHBlUQDbilOtlLoURLyVbGqYTEJ8g=",
         .wgAddress = "10.8.1.3/32, fd00::3/128",
         .wgAllowedIps = "0.0.0.0/0, ::/0",
         .wgReserved = "1,2,3",
         .wgMtu = "1280",
         .wgKeepalive = "25",
         .wgDns = "1.1.1.1, 1.0.0.1",
         .wgIniExtra = {{"Jc", "4"}, {"Jmin", "40"}, {"ListenPort", "51000"}, {"H1", "1063471385"}},
         .extra = {{"jc", "9"}}});
    const std::string expected =
        "# Name = Home\n"
        "[Interface]\n"
        "PrivateKey = eIAhCjz2JdCgwDpd+WOeOChY/LQhjJXQ9oLHklYaBkI=\n"
        "Address = 10.8.1.3/32, fd00::3/128\n"
        "DNS = 1.1.1.1, 1.0.0.1\n"
        "MTU = 1280\n"
        "Jc = 4\n"
        "Jmin = 40\n"
        "ListenPort = 51000\n"
        "H1 = 1063471385\n"
        "\n"
        "[Peer]\n"
        "PublicKey = THRT+8O7ycbWa+6lV8BAly+2AU69iq/TjBv9APgpe0U=\n"
        "PresharedKey = tMtUoq4BL5R4V0fHBlUQDbilOtlLoURLyVbGqYTEJ8g=\n"
        "AllowedIPs = 0.0.0.0/0, ::/0\n"
        "Endpoint = [2001:db8::10]:32100\n"
        "PersistentKeepalive = 25\n"
        "Reserved = 1,2,3";
    const QString text = record.toShareUri();
    EXPECT_EQ(text.toStdString(), expected);
    const std::optional<ManualConfig> again = ManualConfig::fromUri(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toShareUri().toStdString(), expected);
    expectProfile(text, R"({"type":"wireguard","tag":"Home","server":"2001:db8::10","port":32100,
                            "wgPrivateKey":"eIAhCjz2JdCgwDpd+WOeOChY/LQhjJXQ9oLHklYaBkI=",
                            "wgDns":["1.1.1.1","1.0.0.1"],"wgReserved":[1,2,3],"wgMtu":1280,"wgKeepalive":25,"awgParams":{"jc":"4","jmin":"40","h1":"1063471385"}})",
                  "conf text");

    ManualConfig nameless = record;
    nameless.remark = "  ";
    nameless.wgIniExtra.clear();
    nameless.wgPreSharedKey.clear();
    nameless.wgDns.clear();
    nameless.wgKeepalive.clear();
    nameless.wgReserved.clear();
    nameless.address = "wg.example.com";
    EXPECT_EQ(nameless.toShareUri().toStdString(),
              "[Interface]\n"
              "PrivateKey = eIAhCjz2JdCgwDpd+WOeOChY/LQhjJXQ9oLHklYaBkI=\n"
              "Address = 10.8.1.3/32, fd00::3/128\n"
              "MTU = 1280\n"
              "\n"
              "[Peer]\n"
              "PublicKey = THRT+8O7ycbWa+6lV8BAly+2AU69iq/TjBv9APgpe0U=\n"
              "AllowedIPs = 0.0.0.0/0, ::/0\n"
              "Endpoint = wg.example.com:32100");
}

TEST(ManualConfigWriter, WritesAnOpenVpnProfileAsAnOvpnLinkThatDecodesToTheSameText) {
    const QString profile = QString::fromStdString(test::fixtureText("openvpn/userpass_tcp.ovpn"));
    const ManualConfig record({.kind = ProtoKind::openvpn, .remark = " Office VPN ", .ovpnText = profile});
    const QString link = record.toShareUri();
    EXPECT_TRUE(link.startsWith(u"ovpn://")) << link.left(20).toStdString();
    EXPECT_TRUE(link.endsWith(u"#Office%20VPN"));
    EXPECT_FALSE(link.section(u'#', 0, 0).contains(u'=')) << "unpadded";
    EXPECT_EQ(OpenVpnProfile::decodeShareUri(link), profile);
    expectProfile(link, R"({"type":"openvpn","tag":"Office VPN","server":"198.51.100.7","port":443})",
                  "ovpn");
}

TEST(ManualConfigWriter, KeptKeysNeverOverrideOrRepeatTheWritersOwnWhateverTheirCase) {
    ManualConfig record({.kind = ProtoKind::vless,
                         .address = "v.example.com",
                         .authId = "id",
                         .security = SecurityKind::none,
                         .extra = {{"SNI", "kept.example"}, {"Fp", "kept"}, {"zz", "1"}, {"aa", "2"}}});
    EXPECT_EQ(record.toShareUri().toStdString(),
              "vless://"
              "id@v.example.com:443?encryption=none&security=none&type=tcp&SNI=kept.example&Fp=kept&zz=1&aa=2"
              "#v.example.com");
    // Turning TLS on with a server name of its own: the writer's sni and fp win.
    record.security = SecurityKind::tls;
    record.sni = "real.example";
    EXPECT_EQ(
        record.toShareUri().toStdString(),
        "vless://"
        "id@v.example.com:443?encryption=none&security=tls&type=tcp&sni=real.example&fp=chrome&zz=1&aa=2"
        "#v.example.com");
}

TEST(ManualConfigWriter, UsesARememberedSchemeOnlyForTheKindItBelongsTo) {
    struct Case {
        std::string name;
        ProtoKind kind;
        QString schemeLiteral;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {"hysteria2 keeps hy2", ProtoKind::hysteria2, "hy2", "hy2://"},
        {"hysteria2 keeps hysteria", ProtoKind::hysteria2, "hysteria", "hysteria://"},
        {"hysteria2 after a socks link was switched", ProtoKind::hysteria2, "socks5", "hysteria2://"},
        {"wireguard keeps wg", ProtoKind::wireguard, "wg", "wg://"},
        {"wireguard keeps amneziawg", ProtoKind::wireguard, "amneziawg", "amneziawg://"},
        {"wireguard after a hysteria2 link was switched", ProtoKind::wireguard, "hy2", "wireguard://"},
        {"socks keeps socks5", ProtoKind::socks, "socks5", "socks5://"},
        {"socks after an awg link was switched", ProtoKind::socks, "awg", "socks://"},
    };
    for (const Case& c : cases) {
        const ManualConfig record({.kind = c.kind,
                                   .address = "x.example.com",
                                   .authId = "pw",
                                   .schemeLiteral = c.schemeLiteral,
                                   .wgPrivateKey = kWgPrivate,
                                   .wgPeerPublicKey = kWgPeer});
        const QString link = record.toShareUri();
        EXPECT_TRUE(link.startsWith(QString::fromStdString(c.prefix)))
            << c.name << ": " << link.toStdString();
        EXPECT_TRUE(ConfigParser::parse(link)) << c.name << ": " << link.toStdString();
    }
}

TEST(ManualConfigWriter, RefusesAnInvalidRecordWithItsFirstErrorAndLeavesItUnchanged) {
    const ManualConfig record;
    const ManualConfig before = record;
    try {
        (void)record.toShareUri();
        FAIL() << "a record with all defaults was written";
    } catch (const harlix::ConfigFormatException& general) {
        const auto* e = dynamic_cast<const ConfigFormatException*>(&general);
        ASSERT_NE(e, nullptr) << "caught as a format error, but not the editor's";
        EXPECT_EQ(e->key().toStdString(), "cfgErrAddress");
        EXPECT_EQ(e->message().toStdString(), "Server address is required");
        EXPECT_EQ(e->toString().toStdString(),
                  "ConfigFormatException(cfgErrAddress): Server address is required");
        EXPECT_STREQ(e->what(), "ConfigFormatException(cfgErrAddress): Server address is required");
    }
    EXPECT_TRUE(static_cast<const ManualConfigFields&>(record) == before);

    ManualConfig noPassword({.kind = ProtoKind::tuic, .address = "t.example.com", .authId = "uuid"});
    try {
        (void)noPassword.toShareUri();
        FAIL() << "a tuic record without its password was written";
    } catch (const ConfigFormatException& e) {
        EXPECT_EQ(e.key().toStdString(), "cfgErrTuicPassword");
        EXPECT_EQ(e.message().toStdString(), "TUIC needs a password as well as a UUID");
    }
}

}  // namespace
}  // namespace harlix::config_builder
