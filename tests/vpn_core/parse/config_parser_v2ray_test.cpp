/*
 * Feeds share links of the vless, trojan, vmess and ss schemes to the parser and compares the
 * resulting profile, field by field, with expected text. Four tables of named rows run through one
 * parameterized test; a row pairs a link with the fields to look at, and the rows for links that
 * must yield no profile leave that list empty. Small helpers build the base64 links, so their
 * payload stays readable here. The plain tests at the end call the parser directly for what a row
 * cannot express: agreement between several spellings, extreme nesting depth and extreme size.
 */
#include "vpn_core/parse/config_parser.h"

#include "profile_fields.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace harlix {
namespace {

using testing::expectFields;

using Case = testing::LinkCase;
// Goes to the instantiations below as the generator of test name suffixes. GoogleTest accepts just
// letters, digits and underscores there and needs the suffixes of one instantiation to be unique,
// so a new row must not reuse a name from its own table. The same name in two tables, such as
// ws_tls, is fine because the prefixes Vless and Trojan differ.
constexpr auto caseName = testing::linkCaseName;

// Base64 output is plain ASCII, so the Latin-1 conversion to QString loses nothing.
QString b64(const QByteArray& text, bool urlSafeUnpadded = false) {
    // The two flags turn '+' and '/' into '-' and '_' and drop the trailing '='. The
    // url_safe_unpadded row depends on this: in {"ps":"safe?>> the bytes f, e and ? form one
    // base64 group whose last six bits are 63, which is '/' in the standard alphabet and '_' in
    // this one.
    if (urlSafeUnpadded)
        return QString::fromLatin1(
            text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return QString::fromLatin1(text.toBase64());
}

// Encodes the whole JSON text, so a row can vary one member without a hand-made base64 string. The
// text ends at its first NUL, as for any C string.
QString vmess(const char* json, bool urlSafeUnpadded = false) {
    return QStringLiteral("vmess://") + b64(QByteArray(json), urlSafeUnpadded);
}

// Empty on purpose: it carries just the parameter type, and the four instantiations share its one
// test body. A full test name reads Vless/ShareLinkTest.ReadsFields/reality_vision.
class ShareLinkTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShareLinkTest, ReadsFields) { testing::expectLinkReads(GetParam()); }

const Case kVless[] = {
    {"reality_vision",
     QStringLiteral(
         "vless://b831381d-6324-4d53-ad4f-8cda48b30811@203.0.113.10:443?encryption=none&flow=xtls-"
         "rprx-vision&security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZ"
         "wwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2&spx=%2F&type=tcp&headerType=none#Reality%20node"),
     {{"type", "vless"},
      {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
      {"server", "203.0.113.10"},
      {"port", "443"},
      {"tag", "Reality node"},
      {"hasName", "true"},
      {"flow", "xtls-rprx-vision"},
      {"encryption", ""},
      {"tls", "true"},
      {"sni", "www.example.com"},
      {"fingerprint", "chrome"},
      {"realityPublicKey", "SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"},
      {"realityShortId", "6ba85179e30d4fc2"},
      {"realitySpiderX", "/"},
      {"network", "tcp"},
      {"insecure", "false"},
      {"tlsFragment", "false"}}},
    {"tls_ignores_reality_keys",
     QStringLiteral("vless://id@example.com:443?security=tls&pbk=KEY&sid=ab&spx=%2F"),
     {{"tls", "true"},
      {"realityPublicKey", "<none>"},
      {"realityShortId", "<none>"},
      {"realitySpiderX", "<none>"}}},
    {"ws_tls",
     QStringLiteral(
         "vless://id@example.com:8443?encryption=none&security=tls&sni=cdn.example.com&alpn=h2%2Chttp%"
         "2F1.1&fp=randomized&type=ws&host=cdn.example.com&path=%2Fws%3Fed%3D2048#ws"),
     {{"network", "ws"},
      {"port", "8443"},
      {"path", "/ws?ed=2048"},
      {"host", "cdn.example.com"},
      {"sni", "cdn.example.com"},
      {"alpn", "h2|http/1.1"},
      {"fingerprint", "randomized"}}},
    {"grpc",
     QStringLiteral("vless://id@example.com:443?security=tls&type=grpc&serviceName=grpc-svc&mode=gun"),
     {{"network", "grpc"}, {"serviceName", "grpc-svc"}, {"xhttpMode", "gun"}, {"tag", "example.com"}}},
    {"gun_alias", QStringLiteral("vless://id@example.com?type=gun"), {{"network", "grpc"}, {"port", "443"}}},
    {"xhttp_with_extra",
     QStringLiteral(
         "vless://id@example.com:443?security=tls&type=xhttp&path=%2Fxh&mode=auto&extra=%7B%22xPaddi"
         "ngBytes%22%3A%22100-1000%22%2C%22noGRPCHeader%22%3Atrue%2C%22headers%22%3A%7B%22X-A%22%3A%22"
         "1%22%2C%22X-B%22%3A%22two%22%7D%7D#xh"),
     {{"network", "xhttp"},
      {"path", "/xh"},
      {"xhttpMode", "auto"},
      {"xPaddingBytes", "100-1000"},
      {"noGrpcHeader", "true"},
      {"headers", "X-A=1;X-B=two"}}},
    {"xhttp_bad_extra_ignored",
     QStringLiteral("vless://id@example.com?type=splithttp&extra=%7Bnot-json"),
     {{"network", "xhttp"}, {"xPaddingBytes", "<none>"}, {"headers", ""}, {"noGrpcHeader", "false"}}},
    {"tcp_http_header",
     QStringLiteral("vless://id@example.com:80?type=tcp&headerType=http&host=a.example.com"),
     {{"network", "http"}, {"tls", "false"}, {"sni", "a.example.com"}}},
    {"unlisted_transport_refused", QStringLiteral("vless://id@example.com:443?type=kcp"), {}},
    {"empty_sni_kept",
     QStringLiteral("vless://id@example.com:443?security=tls&sni=&host=h.example.com"),
     {{"sni", ""}, {"host", "h.example.com"}}},
    {"post_quantum_encryption",
     QStringLiteral("vless://id@example.com:443?encryption=mlkem768x25519plus.native.0rtt.AbC-d_"),
     {{"encryption", "mlkem768x25519plus.native.0rtt.AbC-d_"}}},
    {"insecure_any_case",
     QStringLiteral("vless://id@example.com:443?security=tls&AllowInsecure=TRUE"),
     {{"insecure", "true"}}},
    {"insecure_off",
     QStringLiteral("vless://id@example.com:443?security=tls&allowInsecure=0"),
     {{"insecure", "false"}}},
    {"insecure_last_value_counts",
     QStringLiteral("vless://id@example.com:443?insecure=1&sni=s&insecure=0"),
     {{"insecure", "false"}}},
    {"ipv6_host_no_name",
     QStringLiteral("vless://id@[2001:db8::1]:2053?security=none"),
     {{"server", "2001:db8::1"},
      {"port", "2053"},
      {"tag", "2001:db8::1"},
      {"tls", "false"},
      {"hasName", "true"}}},
    {"leading_blanks",
     QStringLiteral("   vless://id@example.com:443#n  "),
     {{"tag", "n"}, {"server", "example.com"}}},
    {"upper_case_scheme_not_read", QStringLiteral("VLESS://id@example.com:443"), {}},
    {"percent_in_uuid", QStringLiteral("vless://a%2Db@example.com"), {{"uuid", "a-b"}}},
    {"lone_percent_in_name",
     QStringLiteral("vless://id@example.com#100%25%20fast%"),
     {{"tag", "100% fast%"}}},
    {"name_not_utf8_refused", QStringLiteral("vless://id@example.com#%C3%28"), {}},
    {"port_not_number_refused", QStringLiteral("vless://id@example.com:44x3"), {}},
    {"ech_name_and_doh",
     QStringLiteral(
         "vless://id@example.com:443?security=tls&ech=cloudflare-ech.com+https://1.1.1.1/dns-query"),
     {{"echQueryServerName", "cloudflare-ech.com"}, {"echConfig", "<none>"}}},
    {"ech_name_and_doh_escaped",
     QStringLiteral(
         "vless://id@example.com:443?security=tls&ech=cloudflare-ech.com%2Bhttps%3A%2F%2F1.1.1.1%2F"),
     {{"echQueryServerName", "cloudflare-ech.com"}, {"echConfig", "<none>"}}},
    {"ech_config_list",
     QStringLiteral("vless://id@example.com:443?security=tls&echConfigList=AEX-DQBB_w%3D%3D"),
     {{"echConfig", "AEX-DQBB_w"}, {"echQueryServerName", "<none>"}}},
};
// ValuesIn copies the rows, and a row added to the table becomes a test without any change here.
INSTANTIATE_TEST_SUITE_P(Vless, ShareLinkTest, ::testing::ValuesIn(kVless), caseName);

// Unlike vless, TLS is on when the link does not mention security; security=none turns it off.
// With security=reality TLS stays on, but pbk is not read. The password is unescaped after the
// link has been split, so p%40ss becomes p@ss and its '@' does not end the credentials early. A
// link without a port gets 443, and one without a name is tagged with its server. The insecure
// switch is also read when spelled allow_insecure=yes.
const Case kTrojan[] = {
    {"ws_tls",
     QStringLiteral(
         "trojan://p%40ss@example.com:443?security=tls&sni=t.example.com&type=ws&host=t.example.com&"
         "path=%2Ftrojan&alpn=http%2F1.1#Trojan%20WS"),
     {{"type", "trojan"},
      {"password", "p@ss"},
      {"server", "example.com"},
      {"tls", "true"},
      {"sni", "t.example.com"},
      {"network", "ws"},
      {"path", "/trojan"},
      {"alpn", "http/1.1"},
      {"tag", "Trojan WS"},
      {"uuid", "<none>"},
      {"flow", ""}}},
    {"tls_without_security",
     QStringLiteral("trojan://secret@203.0.113.4"),
     {{"tls", "true"}, {"port", "443"}, {"tag", "203.0.113.4"}, {"sni", "<none>"}}},
    {"security_none", QStringLiteral("trojan://secret@203.0.113.4:8080?security=none"), {{"tls", "false"}}},
    {"reality_keys_not_read",
     QStringLiteral("trojan://s@example.com?security=reality&pbk=K&sid=1"),
     {{"tls", "true"}, {"realityPublicKey", "<none>"}}},
    {"tcp_http_header",
     QStringLiteral("trojan://s@example.com?type=tcp&headerType=http"),
     {{"network", "http"}}},
    {"grpc_insecure",
     QStringLiteral("trojan://s@example.com?type=grpc&serviceName=svc&allow_insecure=yes"),
     {{"network", "grpc"}, {"serviceName", "svc"}, {"insecure", "true"}}},
    {"bad_transport", QStringLiteral("trojan://s@example.com?type=quic"), {}},
};
INSTANTIATE_TEST_SUITE_P(Trojan, ShareLinkTest, ::testing::ValuesIn(kTrojan), caseName);

// The fields come from a JSON body whose numbers may be written as numbers or as text. Port text
// that is no integer falls back, so "44a" gives 443, but an integer outside 1 to 65535 refuses the
// link: 65535 passes, while 65536, 0 and -1 do not. An empty sni gives way to host here, unlike in
// a vless link. For grpc the path also serves as the service name. The extra member may be an
// object or a string holding JSON, and a range object with from 10 and to 20 reads as "10-20".
// Text after the base64 body, such as #name, makes the link unreadable.
const Case kVmess[] = {
    {"v2rayn_ws_tls",
     vmess(
         R"({"v":"2","ps":"vmess ws","add":"203.0.113.5","port":"443","id":"a3482e88-686a-4a58-8126-99c9df64b7bf",)"
         R"("aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com","path":"/vm","tls":"tls",)"
         R"("sni":"","alpn":"h2,http/1.1","fp":"chrome"})"),
     {{"type", "vmess"},
      {"tag", "vmess ws"},
      {"server", "203.0.113.5"},
      {"port", "443"},
      {"uuid", "a3482e88-686a-4a58-8126-99c9df64b7bf"},
      {"alterId", "0"},
      {"vmessSecurity", "auto"},
      {"network", "ws"},
      {"host", "cdn.example.com"},
      {"path", "/vm"},
      {"tls", "true"},
      {"sni", "cdn.example.com"},
      {"alpn", "h2|http/1.1"},
      {"fingerprint", "chrome"},
      {"insecure", "false"},
      {"hasName", "true"}}},
    {"numeric_port_and_aid",
     vmess(R"({"ps":"n","add":"example.com","port":8443,"id":"u","aid":2,"scy":"aes-128-gcm"})"),
     {{"port", "8443"},
      {"alterId", "2"},
      {"vmessSecurity", "aes-128-gcm"},
      {"tls", "false"},
      {"network", "tcp"}}},
    {"text_port",
     vmess(R"({"ps":"n","add":"example.com","port":"8443","id":"u"})"),
     {{"port", "8443"}, {"vmessSecurity", "auto"}, {"alterId", "0"}}},
    {"port_not_integer",
     vmess(R"({"ps":"n","add":"example.com","port":"44a","id":"u","aid":"x"})"),
     {{"port", "443"}, {"alterId", "0"}}},
    {"empty_ps_uses_add",
     vmess(R"({"ps":"","add":"example.com","port":1,"id":"u"})"),
     {{"tag", "example.com"}}},
    {"no_add", vmess(R"({"ps":"p","port":1,"id":"u"})"), {{"server", ""}, {"tag", "p"}}},
    {"grpc_path_is_service_name",
     vmess(R"({"add":"example.com","port":443,"id":"u","net":"grpc","path":"svc"})"),
     {{"network", "grpc"}, {"path", "svc"}, {"serviceName", "svc"}}},
    {"tcp_http_header",
     vmess(R"({"add":"example.com","id":"u","net":"tcp","type":"http","host":"h"})"),
     {{"network", "http"}, {"sni", "h"}}},
    {"sni_over_host",
     vmess(R"({"add":"example.com","id":"u","host":"h","sni":"s","tls":"TLS"})"),
     {{"sni", "s"}, {"tls", "true"}}},
    {"insecure_bool",
     vmess(R"({"add":"example.com","id":"u","allowInsecure":true})"),
     {{"insecure", "true"}}},
    {"insecure_text_one",
     vmess(R"({"add":"example.com","id":"u","allowInsecure":"1"})"),
     {{"insecure", "true"}}},
    {"insecure_zero", vmess(R"({"add":"example.com","id":"u","allowInsecure":0})"), {{"insecure", "false"}}},
    {"url_safe_unpadded",
     vmess(R"({"ps":"safe?>>","add":"example.com","port":"443","id":"u","path":"/??"})", true),
     {{"tag", "safe?>>"}, {"path", "/??"}}},
    {"xhttp_extra_object",
     vmess(R"({"add":"example.com","id":"u","net":"xhttp","mode":"packet-up",)"
           R"("extra":{"xPaddingBytes":{"from":10,"to":20},"headers":{"A":1}}})"),
     {{"network", "xhttp"}, {"xhttpMode", "packet-up"}, {"xPaddingBytes", "10-20"}, {"headers", "A=1"}}},
    {"xhttp_extra_text",
     vmess(R"({"add":"example.com","id":"u","net":"xhttp","extra":"{\"noGRPCHeader\":true}"})"),
     {{"noGrpcHeader", "true"}, {"xhttpMode", "<none>"}}},
    {"ech",
     vmess(R"({"add":"example.com","id":"u","tls":"tls","ech":"ech.example.com"})"),
     {{"echQueryServerName", "ech.example.com"}}},
    {"highest_port", vmess(R"({"add":"example.com","port":65535,"id":"u"})"), {{"port", "65535"}}},
    {"port_above_range_refused", vmess(R"({"add":"example.com","port":70000,"id":"u"})"), {}},
    {"port_text_above_range_refused", vmess(R"({"add":"example.com","port":"65536","id":"u"})"), {}},
    {"port_negative_refused", vmess(R"({"add":"example.com","port":"-1","id":"u"})"), {}},
    {"port_zero_refused", vmess(R"({"add":"example.com","port":0,"id":"u"})"), {}},
    {"bad_transport", vmess(R"({"add":"example.com","id":"u","net":"kcp"})"), {}},
    {"json_array_refused", vmess(R"([{"add":"example.com"}])"), {}},
    {"not_base64", QStringLiteral("vmess://not base64 at all!"), {}},
    {"name_after_base64_refused", vmess(R"({"add":"example.com","id":"u"})") + QStringLiteral("#name"), {}},
};
INSTANTIATE_TEST_SUITE_P(Vmess, ShareLinkTest, ::testing::ValuesIn(kVmess), caseName);

// Credentials may be base64 or plain text, and the older form encodes host and port too. The
// method ends at the first colon, so aes-256-cfb:pa:ss gives the password pa:ss. The plugin value
// splits at its first ';' into a name and options, simple-obfs becomes obfs-local, and none means
// no plugin. Nothing stands in for a missing port: without one in 1 to 65535 the link is refused.
// So are links that ask for ws or tls, or name an unknown plugin. Names are read more strictly
// than for vless: a lone '%' at the end refuses the link instead of staying in the name.
const Case kShadowsocks[] = {
    {"sip002_base64_unpadded",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#Example1"),
     {{"type", "shadowsocks"},
      {"method", "aes-128-gcm"},
      {"password", "test"},
      {"server", "192.168.100.1"},
      {"port", "8888"},
      {"tag", "Example1"},
      {"plugin", "<none>"},
      {"pluginOpts", "<none>"},
      {"tls", "false"},
      {"network", "tcp"},
      {"hasName", "true"}}},
    {"sip002_base64_padded",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA==@192.168.100.1:8888"),
     {{"method", "aes-128-gcm"}, {"password", "test"}, {"tag", "192.168.100.1"}}},
    {"sip002_plain_user_info",
     QStringLiteral("ss://aes-128-gcm:test@192.168.100.1:8888"),
     {{"method", "aes-128-gcm"}, {"password", "test"}}},
    {"sip002_with_plugin",
     QStringLiteral("ss://cmM0LW1kNTpwYXNzd2Q@192.168.100.1:8888/?plugin=obfs-local%3Bobfs%3Dhttp#Example2"),
     {{"method", "rc4-md5"},
      {"password", "passwd"},
      {"plugin", "obfs-local"},
      {"pluginOpts", "obfs=http"},
      {"tag", "Example2"}}},
    {"sip022_percent_encoded_key",
     QStringLiteral("ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2BOoDh5jEubIFBBOg4Bd3K8YC0%3D@192.168."
                    "100.1:8888#Example3"),
     {{"method", "2022-blake3-aes-256-gcm"}, {"password", "YcsZQ6C4sFYqG+mr4q+PhIg7xOvfXHMSWd4Fz8Z6PR2="}}},
    {"sip022_v2ray_plugin",
     QStringLiteral("ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2BOoDh5jEubIFBBOg4Bd3K8YC0%3D@192.168."
                    "100.1:8888/?plugin=v2ray-plugin%3Bserver#Example3"),
     {{"plugin", "v2ray-plugin"}, {"pluginOpts", "server"}}},
    {"simple_obfs_alias",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388?plugin=simple-obfs"),
     {{"plugin", "obfs-local"}, {"pluginOpts", "<none>"}}},
    {"plugin_none",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388?plugin=none"),
     {{"plugin", "<none>"}}},
    {"legacy_all_base64",
     QStringLiteral("ss://") + b64("aes-256-cfb:pa:ss@203.0.113.7:8388") + QStringLiteral("#legacy%20node"),
     {{"method", "aes-256-cfb"},
      {"password", "pa:ss"},
      {"server", "203.0.113.7"},
      {"port", "8388"},
      {"tag", "legacy node"}}},
    {"ipv6_brackets",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@[2001:db8::7]:8388#v6"),
     {{"server", "2001:db8::7"}, {"port", "8388"}}},
    {"udp_type_allowed",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388?type=udp"),
     {{"method", "aes-128-gcm"}}},
    {"ws_type_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388?type=ws"), {}},
    {"tls_security_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388?security=tls"), {}},
    {"unknown_plugin_refused",
     QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388?plugin=kcptun%3Bx"),
     {}},
    {"no_port_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8"), {}},
    {"port_not_integer_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:88a"), {}},
    {"highest_port", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:65535"), {{"port", "65535"}}},
    {"port_above_range_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:70000"), {}},
    {"port_negative_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:-1"), {}},
    {"port_zero_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:0"), {}},
    {"legacy_port_above_range_refused",
     QStringLiteral("ss://") + b64("aes-256-cfb:pw@203.0.113.7:70000"),
     {}},
    {"credentials_without_colon_refused",
     QStringLiteral("ss://") + b64("aes-128-gcm") + "@203.0.113.8:8388",
     {}},
    {"legacy_without_at_refused", QStringLiteral("ss://") + b64("aes-256-cfb:pw:203.0.113.7:8388"), {}},
    {"name_not_utf8_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388#%FF"), {}},
    {"name_bad_escape_refused", QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@203.0.113.8:8388#100%"), {}},
};
INSTANTIATE_TEST_SUITE_P(Shadowsocks, ShareLinkTest, ::testing::ValuesIn(kShadowsocks), caseName);

// The three spellings of one Shadowsocks server give one server, method and password.
TEST(ShadowsocksForms, AgreeOnServerAndCredentials) {
    // In order: base64 for the credentials alone, plain text throughout, and base64 for everything
    // after the scheme. In the last one the '@' before the host shows up only after decoding, so
    // the parser has to tell the forms apart before it can split off the server.
    const QString forms[] = {
        QStringLiteral("ss://") + b64("chacha20-ietf-poly1305:s3cr3t") + QStringLiteral("@198.51.100.9:8388"),
        QStringLiteral("ss://chacha20-ietf-poly1305:s3cr3t@198.51.100.9:8388"),
        QStringLiteral("ss://") + b64("chacha20-ietf-poly1305:s3cr3t@198.51.100.9:8388"),
    };
    for (const QString& link : forms) {
        const std::optional<ProxyProfile> p = ConfigParser::parse(link);
        // The fatal form leaves the test before an empty optional is dereferenced, and the printed
        // link tells which spelling failed.
        ASSERT_TRUE(p.has_value()) << link.toStdString();
        expectFields(*p, {{"server", "198.51.100.9"},
                          {"port", "8388"},
                          {"method", "chacha20-ietf-poly1305"},
                          {"password", "s3cr3t"}});
    }
}

// Text forms of nested values print recursively; a deeply nested member must be refused
// rather than exhaust the stack.
TEST(VmessRobustness, DeeplyNestedMemberIsRefused) {
    // Each bracket is closed, so the JSON is well formed, and its 400,027 bytes become about
    // 533,000 base64 characters, well under the 1 MiB link bound. Depth is therefore the one thing
    // left to refuse. Raising the number much further would let the length bound answer first and
    // the test would no longer reach the nesting. Unbounded recursion would show up as a crash of
    // the test program, not as a failed expectation.
    const int depth = 200000;
    QByteArray json = R"({"add":"example.com","ps":)";
    json += QByteArray(depth, '[');
    json += QByteArray(depth, ']');
    json += "}";
    EXPECT_FALSE(ConfigParser::parse(QStringLiteral("vmess://") + b64(json)).has_value());
}

// A body past the bounds is refused (the link is longer than 1 MiB, its base64 decodes past
// 16 MiB); one that keeps the link under 1 MiB is read whole.
TEST(VmessRobustness, OversizedBodyIsRefused) {
    // 17 MiB of filler gives a link of nearly 24 million characters, which is past both bounds, so
    // either one is enough to refuse it.
    const QByteArray json =
        R"({"add":"example.com","id":"u","ps":")" + QByteArray(17 * 1024 * 1024, 'a') + "\"}";
    EXPECT_FALSE(ConfigParser::parse(QStringLiteral("vmess://") + b64(json)).has_value());
    // 512 KiB grows by a third in base64 to about 699,000 characters, still under the 1,048,576 of
    // 1 MiB. The filler cannot be doubled without crossing that bound.
    const QByteArray small = R"({"add":"example.com","id":"u","ps":")" + QByteArray(512 * 1024, 'a') + "\"}";
    const std::optional<ProxyProfile> p = ConfigParser::parse(QStringLiteral("vmess://") + b64(small));
    ASSERT_TRUE(p.has_value());
    // The filler is ASCII, so one byte becomes one QString unit and the tag length must equal the
    // byte count; a smaller size would mean the name had been cut.
    EXPECT_EQ(p->tag.size(), 512 * 1024);
}

// Counterpart of the deep nesting test: a name that is not a string is still accepted when its
// nesting is shallow, and the tag becomes the member's compact JSON text, without added blanks.
TEST(VmessRobustness, ShallowNestedMemberIsPrinted) {
    const QString link = vmess(R"({"add":"example.com","id":"u","ps":["a",{"b":1}]})");
    const std::optional<ProxyProfile> p = ConfigParser::parse(link);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->tag, QStringLiteral(R"(["a",{"b":1}])"));
}

}  // namespace
}  // namespace harlix
