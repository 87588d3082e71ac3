/*
 * Feeds JSON texts to ConfigParser and checks the profiles that come out: single outbounds marked
 * by `protocol` or by `type`, documents with an `outbounds` list, and plain arrays. Most tests are
 * tables whose rows pair a text with a check or with the expectation that there is no profile.
 * parseJson answers with an optional, so a refusal is an empty value and not an exception.
 * parseSubscription answers with a vector, in which unusable items are simply absent. The inputs
 * are literals or are built in place, so the rows depend neither on each other nor on files.
 */
#include "vpn_core/parse/config_parser.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

namespace harlix {
namespace {

// Inputs and expected `raw` texts go through this same UTF-8 conversion, so they can be compared
// character by character.
QString q(const char* s) { return QString::fromUtf8(s); }

// Builds an expected value for comparison as parsed JSON, so line breaks and spacing in the
// literal do not matter.
Json obj(const char* s) { return Json::parse(s); }

// For tests that cannot go on without a profile. It throws instead of dereferencing an empty
// optional, and GoogleTest reports the exception, with the document's text in it, as a failure of
// the running test.
ProxyProfile mustParse(const QString& text) {
    std::optional<ProxyProfile> p = ConfigParser::parseJson(text);
    if (!p) throw std::runtime_error("no profile for " + text.toStdString());
    return *p;
}

// One row for runCases. A row that ends in `{}` leaves the std::function empty, and an empty
// function tests false, which is how a refusal is written.
struct Case {
    const char* name;
    const char* json;
    std::function<void(const ProxyProfile&)> check;  // empty: no profile expected
};

// Runs a table of single outbounds. The checks common to accepted rows live here: the profile is
// marked as named, and `raw` is the input text unchanged, including the line breaks inside the
// literal. Entries taken out of a larger document or array can have a different `raw`, so those
// tests have loops of their own.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProxyProfile> p = ConfigParser::parseJson(q(c.json));
        // Must come before the ASSERT below, which would fail on a row that rightly has no
        // profile.
        if (!c.check) {
            EXPECT_FALSE(p.has_value());
            continue;
        }
        // A failed ASSERT returns from runCases, so the rows after it are not run; going on would
        // dereference an empty optional.
        ASSERT_TRUE(p.has_value());
        EXPECT_TRUE(p->hasName);
        EXPECT_EQ(p->raw, q(c.json));
        // An ASSERT that fails inside a check returns from that lambda alone, and the next row
        // still runs.
        c.check(*p);
    }
}

// Outbounds in the forms of the Xray documentation.
TEST(XrayOutbound, ReadsEachProtocolIntoTypedFields) {
    // The rows with `{}` at the end of this table are refusals. A wireguard peer needs an
    // endpoint, `freedom` is no proxy protocol, and `kcp` is no supported transport. A member of
    // the wrong JSON type, such as `streamSettings` given as text, costs the whole outbound
    // instead of being ignored. Hop ports must be present and ascending, so "300-200" is refused.
    runCases({
        {"vless reality vision",
         R"({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"203.0.113.5","port":443,
            "users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811","encryption":"none","flow":"xtls-rprx-vision"}]}]},
            "streamSettings":{"network":"tcp","security":"reality","realitySettings":{"serverName":"www.example.com",
            "fingerprint":"chrome","publicKey":"Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw","shortId":"6ba85179e30d4fc2",
            "spiderX":"/"}}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::vless);
             EXPECT_EQ(p.tag, "proxy");  // a lone outbound keeps even the generic tag
             EXPECT_EQ(p.server, "203.0.113.5");
             EXPECT_EQ(p.port, 443);
             EXPECT_EQ(p.uuid, "b831381d-6324-4d53-ad4f-8cda48b30811");
             EXPECT_EQ(p.flow, "xtls-rprx-vision");
             // The document's "none" is stored as an empty text. The post-quantum row further down
             // keeps its value.
             EXPECT_EQ(p.encryption, "");
             EXPECT_EQ(p.network, "tcp");
             // Reality counts as TLS, and the server name and fingerprint are taken from
             // `realitySettings`, since this document has no `tlsSettings`.
             EXPECT_TRUE(p.tls);
             EXPECT_EQ(p.sni, "www.example.com");
             EXPECT_EQ(p.fingerprint, "chrome");
             EXPECT_EQ(p.realityPublicKey, "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw");
             EXPECT_EQ(p.realityShortId, "6ba85179e30d4fc2");
             EXPECT_EQ(p.realitySpiderX, "/");
         }},
        {"vmess ws tls",
         R"({"protocol":"vmess","settings":{"vnext":[{"address":"vm.example.com","port":"8443",
            "users":[{"id":"27848739-7e62-4138-9fd3-098a63964b6b","alterId":"2","security":"auto"}]}]},
            "streamSettings":{"network":"ws","security":"tls","wsSettings":{"path":"/ray","headers":{"Host":"cdn.example.com"}},
            "tlsSettings":{"serverName":"vm.example.com","alpn":["h2","http/1.1"],"allowInsecure":true}}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::vmess);
             // There is no tag in this document, so the server address becomes the name.
             EXPECT_EQ(p.tag, "vm.example.com");
             // The port and `alterId` are written as strings here, "8443" and "2", and must still
             // arrive as numbers.
             EXPECT_EQ(p.port, 8443);
             EXPECT_EQ(p.alterId, 2);
             EXPECT_EQ(p.vmessSecurity, "auto");
             EXPECT_EQ(p.network, "ws");
             EXPECT_EQ(p.path, "/ray");
             // For ws the host is read from the `Host` entry of the `headers` object.
             EXPECT_EQ(p.host, "cdn.example.com");
             EXPECT_TRUE(p.tls);
             EXPECT_EQ(p.alpn, (QStringList{"h2", "http/1.1"}));
             EXPECT_TRUE(p.insecure);
         }},
        {"vmess tcp with http header camouflage",
         R"({"protocol":"vmess","settings":{"vnext":[{"address":"198.51.100.3","port":80,"users":[{"id":"u"}]}]},
            "streamSettings":{"network":"tcp","tcpSettings":{"header":{"type":"http"}}}})",
         [](const ProxyProfile& p) {
             // The header type inside `tcpSettings` decides: `network` says "tcp", but with an
             // "http" header the transport becomes "http".
             EXPECT_EQ(p.network, "http");
             EXPECT_FALSE(p.tls);
             // A user without `security` leaves the field unset; no default such as "auto" is
             // filled in.
             EXPECT_FALSE(p.vmessSecurity.has_value());
         }},
        {"trojan grpc is named after its server, not its tag",
         R"({"tag":"tr","protocol":"trojan","settings":{"servers":[{"address":"192.0.2.44","port":443,"password":"secret"}]},
            "streamSettings":{"network":"grpc","security":"tls","grpcSettings":{"serviceName":"TunService"},
            "tlsSettings":{"serverName":"tr.example.com","fingerprint":"firefox"}}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::trojan);
             // The tag "tr" is given up for the address, whereas the vless row above keeps its tag
             // and the socks row below keeps "corp". The naming rule therefore depends on the
             // protocol.
             EXPECT_EQ(p.tag, "192.0.2.44");
             EXPECT_EQ(p.password, "secret");
             EXPECT_EQ(p.network, "grpc");
             EXPECT_EQ(p.serviceName, "TunService");
             EXPECT_EQ(p.sni, "tr.example.com");
             EXPECT_EQ(p.fingerprint, "firefox");
             EXPECT_TRUE(p.tls);
         }},
        {"trojan over reality is TLS without reality fields",
         R"({"protocol":"trojan","settings":{"servers":[{"address":"192.0.2.45"}]},
            "streamSettings":{"security":"reality","realitySettings":{"publicKey":"k","shortId":"01"}}})",
         [](const ProxyProfile& p) {
             // For trojan, `security` "reality" still switches TLS on, but the public key and
             // short id in the document are not copied, so isReality() stays false.
             EXPECT_TRUE(p.tls);
             EXPECT_FALSE(p.realityPublicKey.has_value());
             EXPECT_FALSE(p.isReality());
         }},
        {"trojan without servers is imported with defaults", R"({"protocol":"trojan","settings":{}})",
         [](const ProxyProfile& p) {
             // With no tag and no address the name falls back to "imported". The missing server
             // does not refuse the outbound: `server` is empty and the port is 443.
             EXPECT_EQ(p.tag, "imported");
             EXPECT_EQ(p.server, "");
             EXPECT_EQ(p.port, 443);
             EXPECT_FALSE(p.tls);
         }},
        {"vless xtls security is no TLS",
         R"({"protocol":"vless","settings":{"vnext":[{"address":"192.0.2.46","port":443,"users":[{"id":"u"}]}]},
            "streamSettings":{"security":"xtls"}})",
         [](const ProxyProfile& p) { EXPECT_FALSE(p.tls); }},
        {"vless xhttp with extras, post-quantum encryption and an ECH resolver",
         R"({"protocol":"VLESS","settings":{"vnext":[{"address":"x.example.com","port":443,
            "users":[{"id":"u","encryption":" mlkem768x25519plus.native.0rtt.abc "}]}]},
            "streamSettings":{"network":"splithttp","security":"tls","xhttpSettings":{"path":"/xh","host":"h.example.com",
            "mode":"stream-up","extra":{"xPaddingBytes":{"from":100,"to":1000},"headers":{"X-Id":"7"},"noGRPCHeader":true}},
            "tlsSettings":{"echConfigList":"cloudflare-ech.com+https://1.1.1.1/dns-query"}}})",
         [](const ProxyProfile& p) {
             // The protocol is written "VLESS" in this row, so its letter case must not matter.
             EXPECT_EQ(p.type, ProxyType::vless);
             // The spaces around the value in the document are trimmed.
             EXPECT_EQ(p.encryption, "mlkem768x25519plus.native.0rtt.abc");
             // "splithttp" is another name for the same transport and is stored as "xhttp".
             EXPECT_EQ(p.network, "xhttp");
             EXPECT_EQ(p.path, "/xh");
             EXPECT_EQ(p.host, "h.example.com");
             EXPECT_EQ(p.xhttpMode, "stream-up");
             // The padding range is an object here; `from` 100 and `to` 1000 are joined into
             // "100-1000". It stands in `extra`, as do the headers and the gRPC flag, while path,
             // host and mode stand directly in `xhttpSettings`.
             EXPECT_EQ(p.xPaddingBytes, "100-1000");
             ASSERT_EQ(p.headers.size(), 1u);
             EXPECT_EQ(p.headers.begin()->second, "7");
             EXPECT_TRUE(p.noGrpcHeader);
             // The value has the form name+resolver URL. The part before "+" is kept as the name
             // to query, and since no configuration list is given, `echConfig` stays unset.
             EXPECT_EQ(p.echQueryServerName, "cloudflare-ech.com");
             EXPECT_FALSE(p.echConfig.has_value());
         }},
        {"shadowsocks from servers",
         R"({"protocol":"shadowsocks","tag":"ss-out","settings":{"servers":[{"address":"198.51.100.9","port":8388,
            "method":"2022-blake3-aes-128-gcm","password":"c2VjcmV0c2VjcmV0c2VjcmV0"}]}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::shadowsocks);
             // Shadowsocks is named after its server, like trojan: "ss-out" is dropped.
             EXPECT_EQ(p.tag, "198.51.100.9");
             EXPECT_EQ(p.port, 8388);
             EXPECT_EQ(p.method, "2022-blake3-aes-128-gcm");
             EXPECT_EQ(p.password, "c2VjcmV0c2VjcmV0c2VjcmV0");
             EXPECT_FALSE(p.tls);
         }},
        {"socks with a user",
         R"({"protocol":"socks","tag":"corp","settings":{"servers":[{"address":"192.0.2.60","port":1081,
            "users":[{"user":"alice","pass":"pw"}]}]}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::socks);
             // A telling tag survives for socks. In the http row that follows, the generic tag
             // "proxy" gives way to the address.
             EXPECT_EQ(p.tag, "corp");
             EXPECT_EQ(p.port, 1081);
             EXPECT_EQ(p.username, "alice");
             EXPECT_EQ(p.password, "pw");
         }},
        {"http over tls with flat settings and default port",
         R"({"protocol":"http","tag":"proxy","settings":{"address":"192.0.2.61"},
            "streamSettings":{"security":"tls","tlsSettings":{"serverName":"p.example.com","alpn":"h2"}}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::http);
             EXPECT_EQ(p.tag, "192.0.2.61");
             // The address stands directly in `settings`, without a `servers` list. The default
             // port is 80 for http, even with TLS on.
             EXPECT_EQ(p.port, 80);
             EXPECT_TRUE(p.tls);
             // `alpn` is a plain string in this row and does no harm for http. The same string in
             // a vless outbound refuses it, as a row near the end of the table shows.
             EXPECT_EQ(p.sni, "p.example.com");
         }},
        {"hysteria with salamander, bandwidth and port hopping",
         R"({"protocol":"hysteria","settings":{"address":"203.0.113.30","port":8443},
            "streamSettings":{"security":"tls","tlsSettings":{"serverName":"hy.example.com","alpn":["h3"]},
            "hysteriaSettings":{"version":2,"auth":"letmein"},
            "finalmask":{"udp":[{"type":"salamander","settings":{"password":"first"}},{"type":"other"},
            {"type":"salamander","settings":{"password":"obfs-pass"}}],
            "quicParams":{"brutalUp":"100 Mbps","brutalDown":"500mbps","udpHop":{"ports":"20000-30000,443","interval":30}}}}})",
         [](const ProxyProfile& p) {
             // The document says `hysteria` with version 2; the profile's type is hysteria2.
             EXPECT_EQ(p.type, ProxyType::hysteria2);
             EXPECT_EQ(p.tag, "203.0.113.30");
             EXPECT_EQ(p.port, 8443);
             EXPECT_EQ(p.password, "letmein");
             // Two entries of type "salamander" carry a password, "first" and "obfs-pass". The
             // later one wins, and the "other" entry between them is passed over.
             EXPECT_EQ(p.obfsPassword, "obfs-pass");
             // "100 Mbps" and "500mbps" are both read as plain numbers, so neither the space nor
             // the letter case of the unit matters.
             EXPECT_EQ(p.upMbps, 100);
             EXPECT_EQ(p.downMbps, 500);
             // Ranges are rewritten with a colon, and a single port becomes a range of one:
             // "20000-30000,443" gives "20000:30000" and "443:443". The outbound's own port, 8443,
             // is left as it is.
             EXPECT_EQ(p.serverPorts, (QStringList{"20000:30000", "443:443"}));
             // The interval is the bare number 30 in the document and is given the unit for
             // seconds.
             EXPECT_EQ(p.hopInterval, "30s");
             EXPECT_TRUE(p.tls);
             EXPECT_EQ(p.alpn, QStringList{"h3"});
         }},
        {"wireguard with a bracketed IPv6 endpoint",
         R"({"protocol":"wireguard","tag":"wg","settings":{"secretKey":"cHJpdmF0ZQ==","address":["10.0.0.2/32","fd00::2/128"],
            "reserved":[1,"x",3],"mtu":1280,"peers":[{"endpoint":"[2001:db8::7]:51821","publicKey":"cHVibGlj",
            "preSharedKey":"cHNr","allowedIPs":["0.0.0.0/0","::/0"],"keepAlive":25}]}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.type, ProxyType::wireguard);
             EXPECT_EQ(p.tag, "wg");
             // The endpoint is split after the closing bracket, not at the first colon, and the
             // brackets are removed: "[2001:db8::7]:51821" gives the address and port 51821.
             EXPECT_EQ(p.server, "2001:db8::7");
             EXPECT_EQ(p.port, 51821);
             EXPECT_EQ(p.wgPrivateKey, "cHJpdmF0ZQ==");
             EXPECT_EQ(p.wgPeerPublicKey, "cHVibGlj");
             EXPECT_EQ(p.wgPreSharedKey, "cHNr");
             EXPECT_EQ(p.wgAddress, (QStringList{"10.0.0.2/32", "fd00::2/128"}));
             EXPECT_EQ(p.wgAllowedIps, (QStringList{"0.0.0.0/0", "::/0"}));
             // The entry "x" is no number and becomes 0 instead of being dropped, so that 3 keeps
             // its third place.
             EXPECT_EQ(p.wgReserved, (QList<int>{1, 0, 3}));
             EXPECT_EQ(p.wgMtu, 1280);
             EXPECT_EQ(p.wgKeepalive, 25);
             EXPECT_TRUE(p.wgDns.isEmpty());
         }},
        {"wireguard endpoint without a port",
         R"({"protocol":"wireguard","settings":{"address":"10.0.0.3/32","peers":[{"endpoint":"wg.example.com"}]}})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.tag, "wg.example.com");
             // An endpoint without a port is taken whole as the host, and the port falls back to
             // 51820.
             EXPECT_EQ(p.port, 51820);
             // A single address given as text becomes a list of one.
             EXPECT_EQ(p.wgAddress, QStringList{"10.0.0.3/32"});
         }},
        {"wireguard without an endpoint", R"({"protocol":"wireguard","settings":{"peers":[{}]}})", {}},
        {"unknown protocol", R"({"protocol":"freedom","settings":{}})", {}},
        {"unsupported transport",
         R"({"protocol":"vless","settings":{"vnext":[{"address":"a","users":[{"id":"u"}]}]},
            "streamSettings":{"network":"kcp"}})",
         {}},
        {"alpn as a string breaks a TLS protocol",
         R"({"protocol":"vless","settings":{"vnext":[{"address":"a","users":[{"id":"u"}]}]},
            "streamSettings":{"security":"tls","tlsSettings":{"alpn":"h2"}}})",
         {}},
        {"streamSettings of the wrong type",
         R"({"protocol":"socks","settings":{},"streamSettings":"tcp"})",
         {}},
        {"ws headers of the wrong type",
         R"({"protocol":"trojan","settings":{"servers":[{"address":"a"}]},
            "streamSettings":{"network":"ws","wsSettings":{"headers":["Host"]}}})",
         {}},
        {"hop object without ports",
         R"({"protocol":"hysteria","settings":{"address":"a"},"streamSettings":{"finalmask":{"quicParams":{"udpHop":{}}}}})",
         {}},
        {"downward hop range",
         R"({"protocol":"hysteria","settings":{"address":"a"},
            "streamSettings":{"finalmask":{"quicParams":{"udpHop":{"ports":"300-200"}}}}})",
         {}},
    });
}

// An outbound with `type` is not taken apart into typed fields. Its JSON is kept in `rawOutbound`,
// and the name, server and port are read out beside it.
TEST(SingBoxOutbound, IsCarriedWholeAsARawProfile) {
    runCases({
        {"hysteria2",
         R"({"type":"hysteria2","tag":"hy2-out","server":"198.51.100.7","server_port":8443,"password":"pw",
            "tls":{"enabled":true,"server_name":"hy.example.com"}})",
         [](const ProxyProfile& p) {
             // The type is `raw` even though hysteria2 has a profile type of its own, which the
             // `protocol` form uses.
             EXPECT_EQ(p.type, ProxyType::raw);
             EXPECT_EQ(p.tag, "hy2-out");
             EXPECT_EQ(p.server, "198.51.100.7");
             EXPECT_EQ(p.port, 8443);
             EXPECT_EQ(*p.rawOutbound, obj(R"({"type":"hysteria2","tag":"hy2-out","server":"198.51.100.7",
                 "server_port":8443,"password":"pw","tls":{"enabled":true,"server_name":"hy.example.com"}})"));
             EXPECT_TRUE(p.supportOutbounds.empty());
         }},
        {"tuic named after its server",
         R"({"type":"tuic","server":"tuic.example.com","server_port":"10443","uuid":"u","password":"p",
            "congestion_control":"bbr"})",
         [](const ProxyProfile& p) {
             // Without a tag the server gives the name. The port is the string "10443" here and is
             // read as a number.
             EXPECT_EQ(p.tag, "tuic.example.com");
             EXPECT_EQ(p.port, 10443);
         }},
        {"wireguard endpoint object without a server",
         R"({"type":"wireguard","tag":"wg-ep","address":["10.0.0.2/32"],"private_key":"a2V5",
            "peers":[{"address":"203.0.113.9","port":51820,"public_key":"cHVi","allowed_ips":["0.0.0.0/0"]}]})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.tag, "wg-ep");
             // The address and port of the peer are not lifted to the profile: `server` stays
             // empty and the port is the fallback 443. The peer's 51820 is found only in the
             // carried JSON.
             EXPECT_EQ(p.server, "");
             EXPECT_EQ(p.port, 443);
             EXPECT_EQ((*p.rawOutbound)["peers"][0]["port"], 51820);
         }},
        {"a lone direct outbound", R"({"type":"direct","tag":"out"})",
         [](const ProxyProfile& p) { EXPECT_EQ(p.tag, "out"); }},
        {"no tag and no server", R"({"type":"vless"})",
         [](const ProxyProfile& p) {
             EXPECT_EQ(p.tag, "imported");
             // The same 443 replaces the ports 0 and -5 in the next two rows: a port that cannot
             // be used is replaced and does not refuse the outbound. The last two rows are refused
             // because `type` is no string or is missing.
             EXPECT_EQ(p.port, 443);
         }},
        {"zero port", R"({"type":"vless","server":"a","server_port":0})",
         [](const ProxyProfile& p) { EXPECT_EQ(p.port, 443); }},
        {"negative port", R"({"type":"vless","server":"a","server_port":-5})",
         [](const ProxyProfile& p) { EXPECT_EQ(p.port, 443); }},
        {"type that is no string", R"({"type":5,"server":"a"})", {}},
        {"neither protocol nor type", R"({"server":"a"})", {}},
    });
}

// The engine runs as root, so imported outbounds must not make it start programs or read files.
TEST(SingBoxOutbound, RefusesOutboundsThatRunProgramsOrReadFiles) {
    // The refusal goes by member names, at any depth and in any letter case: `executable_path` is
    // found inside an array in an object, and `Private_Key_PATH` is matched too. The type "tor" is
    // refused by itself, without any such member. The accepted rows mark the limit of the rule: a
    // bare `path`, a name ending in `_paths`, and a certificate given inline must still pass.
    const struct {
        const char* name;
        const char* json;
        bool accepted;
    } cases[] = {
        {"tor", R"({"type":"tor","tag":"t","executable_path":"/usr/bin/tor"})", false},
        {"tor without paths", R"({"type":"Tor","tag":"t"})", false},
        {"nested executable path",
         R"({"type":"socks","server":"a","x":{"y":[{"executable_path":"/bin/sh"}]}})", false},
        {"extra args", R"({"type":"vless","server":"a","extra_args":["-x"]})", false},
        {"data directory", R"({"type":"vless","server":"a","data_directory":"/root"})", false},
        {"torrc", R"({"type":"vless","server":"a","torrc":{"ClientOnly":1}})", false},
        {"certificate file",
         R"({"type":"trojan","server":"a","tls":{"enabled":true,"certificate_path":"/etc/shadow"}})", false},
        {"key file in another case",
         R"({"type":"ssh","server":"a","Private_Key_PATH":"/root/.ssh/id_ed25519"})", false},
        {"a transport path is fine",
         R"({"type":"vless","server":"a","transport":{"type":"ws","path":"/ws"}})", true},
        {"a member ending in paths is fine", R"({"type":"vless","server":"a","sub_paths":["/a"]})", true},
        {"inline certificate is fine",
         R"({"type":"trojan","server":"a","tls":{"certificate":["-----BEGIN"]}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfigParser::parseJson(q(c.json)).has_value(), c.accepted);
    }
}

TEST(WholeConfiguration, RefusedEntryGivesWayAndRefusedHopDropsTheDocument) {
    // A refused outbound does not spoil its neighbours: the tor entry is skipped and the next
    // candidate, "ss", is used.
    const ProxyProfile p = mustParse(q(R"({"outbounds":[
        {"type":"tor","tag":"tor-out"},
        {"type":"shadowsocks","tag":"ss","server":"198.51.100.2","server_port":8388,"method":"aes-128-gcm","password":"p"}]})"));
    EXPECT_EQ(p.tag, "ss");

    // Here the refused outbound is a hop of the entry. The result must be no profile at all,
    // neither the entry without its hop nor the hop as an entry. A detour to a tag that does not
    // exist is treated differently; see DetourEdgeCases.
    EXPECT_FALSE(ConfigParser::parseJson(q(R"({"outbounds":[
        {"type":"vless","tag":"entry","server":"192.0.2.1","detour":"hop"},
        {"type":"socks","tag":"hop","server":"127.0.0.1","server_port":9050,"x":{"executable_path":"/usr/bin/tor"}}]})")));
}

TEST(WholeConfiguration, XrayDocumentSkipsFreedomAndKeepsTheWholeText) {
    const QString doc = q(R"({"log":{"loglevel":"warning"},"remarks":"Amsterdam VLESS",
        "outbounds":[{"tag":"direct","protocol":"freedom","settings":{}},
        {"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"203.0.113.50","port":443,"users":[{"id":"u"}]}]}},
        {"tag":"block","protocol":"blackhole","settings":{}}]})");
    const ProxyProfile named = mustParse(doc);
    EXPECT_EQ(named.type, ProxyType::vless);
    // `remarks` names the whole document and goes before the outbound's own tag "proxy".
    EXPECT_EQ(named.tag, "Amsterdam VLESS");
    // The text of the whole document is kept, including the outbounds that were skipped.
    EXPECT_EQ(named.raw, doc);
    EXPECT_FALSE(named.tlsFragment);

    QString unnamed = doc;
    // The removed text must match the document to the character. Otherwise nothing is removed, the
    // name stays "Amsterdam VLESS" and the next check fails.
    unnamed.remove(q(R"("remarks":"Amsterdam VLESS",)"));
    const ProxyProfile p = mustParse(unnamed);
    EXPECT_EQ(p.tag, "proxy");
    EXPECT_EQ(p.raw, unnamed);

    // A document without any usable entry gives no profile. `direct` is not a candidate here,
    // although the same outbound standing alone is accepted in the sing-box table.
    EXPECT_FALSE(ConfigParser::parseJson(q(R"({"outbounds":[{"protocol":"freedom","settings":{}},
        {"type":"direct","tag":"d"},{"type":"selector","tag":"s","outbounds":["d"]},{"tag":"x"}]})")));
}

TEST(WholeConfiguration, FragmentDialerSetsTheFlag) {
    // Puts `dialer` in unquoted as the value of `sockopt`, so that a row can pass an object or, as
    // with "frag" in quotes, a value of the wrong type. The second argument becomes the other
    // outbound of the list.
    const auto doc = [](const char* dialer, const char* fragmentOutbound) {
        return QString::fromUtf8(
                   R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":
            "203.0.113.51","port":443,"users":[{"id":"u"}]}]},"streamSettings":{"security":"tls","sockopt":)") +
               q(dialer) + q("}},") + q(fragmentOutbound) + q("]}");
    };
    const char* fragmenting =
        R"({"tag":"frag","protocol":"freedom","settings":{"fragment":{"packets":"tlshello","length":"100-200","interval":"10-20"}}})";
    // The flag is set if `dialerProxy` names the tag of an outbound whose protocol is exactly
    // "freedom" and whose settings have `fragment`. If one of these does not hold, as with
    // "Freedom" in capitals, the profile is still made with the flag off. A `sockopt` or
    // `settings` of the wrong type gives no profile.
    const struct {
        const char* name;
        QString text;
        std::optional<bool> fragment;  // none: no profile
    } cases[] = {
        {"freedom with fragment", doc(R"({"dialerProxy":"frag"})", fragmenting), true},
        {"freedom without fragment",
         doc(R"({"dialerProxy":"frag"})", R"({"tag":"frag","protocol":"freedom","settings":{}})"), false},
        {"not freedom",
         doc(R"({"dialerProxy":"frag"})",
             R"({"tag":"frag","protocol":"Freedom","settings":{"fragment":{}}})"),
         false},
        {"other tag", doc(R"({"dialerProxy":"other"})", fragmenting), false},
        {"empty dialer", doc(R"({"dialerProxy":""})", fragmenting), false},
        {"sockopt of the wrong type", doc(R"("frag")", fragmenting), std::nullopt},
        {"named outbound's settings of the wrong type",
         doc(R"({"dialerProxy":"frag"})", R"({"tag":"frag","protocol":"freedom","settings":[1]})"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProxyProfile> p = ConfigParser::parseJson(c.text);
        // After this line both optionals are filled or both are empty, so testing `p` is enough
        // before `*c.fragment` is read.
        ASSERT_EQ(p.has_value(), c.fragment.has_value());
        if (p) {
            EXPECT_EQ(p->tlsFragment, *c.fragment);
        }
    }
}

TEST(WholeConfiguration, DetourChainIsRetaggedAndCarried) {
    // The chain runs entry, middle, last, while the list starts with "middle". The order of the
    // hops must therefore come from following `detour`, not from their place in the list.
    const QString doc = q(R"({"outbounds":[
        {"type":"socks","tag":"middle","server":"198.51.100.60","server_port":1080,"detour":"last"},
        {"type":"vless","tag":"entry","server":"203.0.113.60","server_port":443,"uuid":"u","detour":"middle"},
        {"type":"shadowsocks","tag":"last","server":"192.0.2.60","server_port":8388,"method":"aes-128-gcm","password":"p"},
        {"type":"direct","tag":"direct"}]})");
    const ProxyProfile p = mustParse(doc);
    EXPECT_EQ(p.type, ProxyType::raw);
    EXPECT_EQ(p.tag, "entry");  // the first candidate is a hop, never the entry
    EXPECT_EQ(p.server, "203.0.113.60");
    EXPECT_EQ(p.port, 443);
    EXPECT_EQ(p.raw, doc);
    // Hops are renamed in chain order and the references follow: the entry points to "_d0"
    // (middle), which points to "_d1" (last). The entry keeps its own tag.
    EXPECT_EQ((*p.rawOutbound)["detour"], "_d0");
    EXPECT_EQ((*p.rawOutbound)["tag"], "entry");
    // Two hops and no more: the `direct` outbound is in the document, but nothing detours to it.
    // The size is asserted first because the lines below index the list.
    ASSERT_EQ(p.supportOutbounds.size(), 2u);
    EXPECT_EQ(p.supportOutbounds[0]["tag"], "_d0");
    EXPECT_EQ(p.supportOutbounds[0]["server"], "198.51.100.60");
    EXPECT_EQ(p.supportOutbounds[0]["detour"], "_d1");
    EXPECT_EQ(p.supportOutbounds[1]["tag"], "_d1");
    EXPECT_EQ(p.supportOutbounds[1]["server"], "192.0.2.60");
    // The end of the chain had no `detour` and must not be given one.
    EXPECT_FALSE(p.supportOutbounds[1].contains("detour"));
}

TEST(WholeConfiguration, DetourEdgeCases) {
    // The check also gets the document text, because `raw` is not the whole document in every
    // case.
    const struct {
        const char* name;
        const char* json;
        std::function<void(const ProxyProfile&, const QString&)> check;
    } cases[] = {
        {"detour to a plain direct outbound is dropped",
         R"({"outbounds":[{"type":"vless","tag":"e","server":"a","detour":"d"},{"type":"direct","tag":"d"}]})",
         [](const ProxyProfile& p, const QString&) {
             // A `direct` outbound with nothing but type and tag adds nothing to the path, so the
             // reference is removed and no hop is carried.
             EXPECT_FALSE(p.rawOutbound->contains("detour"));
             EXPECT_TRUE(p.supportOutbounds.empty());
         }},
        {"detour to a direct outbound with options is a hop",
         R"({"outbounds":[{"type":"vless","tag":"e","server":"a","detour":"d"},
             {"type":"direct","tag":"d","bind_interface":"eth1"}]})",
         [](const ProxyProfile& p, const QString&) {
             // With `bind_interface` the same kind of outbound has an effect of its own and has to
             // be carried as a hop.
             EXPECT_EQ((*p.rawOutbound)["detour"], "_d0");
             ASSERT_EQ(p.supportOutbounds.size(), 1u);
             EXPECT_EQ(p.supportOutbounds[0]["bind_interface"], "eth1");
         }},
        {"missing detour leaves the entry alone",
         R"({"outbounds":[{"type":"vless","tag":"e","server":"a","detour":"nowhere"}]})",
         [](const ProxyProfile& p, const QString& doc) {
             // A reference to an unknown tag stays as written; the entry is neither refused nor
             // changed.
             EXPECT_EQ((*p.rawOutbound)["detour"], "nowhere");
             EXPECT_TRUE(p.supportOutbounds.empty());
             // With no chain to carry, `raw` is the entry alone, written compactly with its
             // members in their order, and not the document.
             EXPECT_NE(p.raw, doc);
             EXPECT_EQ(p.raw, q(R"({"type":"vless","tag":"e","server":"a","detour":"nowhere"})"));
         }},
        {"missing detour further down the chain drops the chain",
         R"({"outbounds":[{"type":"vless","tag":"e","server":"a","detour":"h"},
             {"type":"socks","tag":"h","server":"b","detour":"gone"}]})",
         [](const ProxyProfile& p, const QString&) {
             // The hop "h" exists, but its own detour "gone" does not. The entry still says "h"
             // and not "_d0", so references are rewritten only once the whole chain has been
             // found.
             EXPECT_EQ((*p.rawOutbound)["detour"], "h");
             EXPECT_TRUE(p.supportOutbounds.empty());
         }},
        {"cycle ends at the first repeated hop",
         R"({"outbounds":[{"type":"vless","tag":"e","server":"a","detour":"h1"},
             {"type":"socks","tag":"h1","server":"b","detour":"h2"},{"type":"socks","tag":"h2","server":"c","detour":"h1"}]})",
         [](const ProxyProfile& p, const QString&) {
             // The walk goes h1, h2 and stops when h1 turns up again, so there are two hops and no
             // endless loop. The reference from h2 back to h1 is renamed like the others, to
             // "_d0".
             ASSERT_EQ(p.supportOutbounds.size(), 2u);
             EXPECT_EQ(p.supportOutbounds[0]["detour"], "_d1");
             EXPECT_EQ(p.supportOutbounds[1]["detour"], "_d0");
         }},
        {"entry without a server takes the first hop's",
         R"({"outbounds":[{"type":"shadowtls","tag":"e","detour":"h"},
             {"type":"socks","tag":"h","server":"192.0.2.70","server_port":"1085"}]})",
         [](const ProxyProfile& p, const QString&) {
             // The entry has no server, so address and port come from the first hop, where the
             // port is the string "1085".
             EXPECT_EQ(p.server, "192.0.2.70");
             EXPECT_EQ(p.port, 1085);
         }},
        {"document name replaces the entry's tag",
         R"({"remarks":"Chain","outbounds":[{"type":"vless","tag":"e","server":"a","detour":"h"},
             {"type":"socks","tag":"h","server":"b"}]})",
         [](const ProxyProfile& p, const QString&) { EXPECT_EQ(p.tag, "Chain"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString doc = q(c.json);
        const std::optional<ProxyProfile> p = ConfigParser::parseJson(doc);
        // Every row expects a profile: none of these oddities in a chain may refuse the document.
        ASSERT_TRUE(p.has_value());
        c.check(*p, doc);
    }
}

TEST(JsonDocuments, ArraysAreListsOnlyInSubscriptions) {
    // Of the five items two are usable. The number, the vless item with text as `settings` and the
    // socks item with a number as `streamSettings` are dropped one by one, without spoiling the
    // rest.
    const QString list = q(R"([{"type":"vless","tag":"one","server":"192.0.2.1"},42,
        {"protocol":"vless","settings":"bad"},{"protocol":"socks","settings":{},"streamSettings":1},
        {"protocol":"trojan","settings":{"servers":[{"address":"192.0.2.2","password":"p"}]}}])");
    // parseJson yields one profile at most and does not pick one out of an array.
    EXPECT_FALSE(ConfigParser::parseJson(list).has_value());
    const std::vector<ProxyProfile> all = ConfigParser::parseSubscription(list);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].tag, "one");
    // Each item's `raw` is its own text, not that of the list, so that it can stand alone as a
    // profile.
    EXPECT_EQ(all[0].raw, q(R"({"type":"vless","tag":"one","server":"192.0.2.1"})"));
    EXPECT_EQ(all[1].type, ProxyType::trojan);
    EXPECT_EQ(all[1].raw,
              q(R"({"protocol":"trojan","settings":{"servers":[{"address":"192.0.2.2","password":"p"}]}})"));

    // A list with nothing usable gives an empty vector, not an error.
    EXPECT_TRUE(ConfigParser::parseSubscription(q(R"([1,{"type":7}])")).empty());
}

TEST(JsonDocuments, SurvivesHostileInput) {
    // At this depth, code that recurses once per level, whether reading the text or destroying the
    // tree, can exhaust the stack and bring the process down.
    const int deep = 200000;
    // The brackets are balanced, so this is well-formed JSON in an otherwise acceptable outbound.
    // It is the depth that has to refuse it.
    const QString nestedObject =
        q(R"({"type":"vless","server":"a","x":)") + QString(deep, u'[') + QString(deep, u']') + q("}");
    const QString nestedList = q("[") + nestedObject + q("]");
    const QString deepOutbounds =
        q(R"({"outbounds":[)") + q(R"({"a":)").repeated(deep) + q("1") + QString(deep, u'}') + q("]}");
    // The short texts cover an unfinished object, empty input, an empty list, `null`, `outbounds`
    // that is no list, and a list whose items are no objects. An exception from either parser
    // would end the test as a failure.
    for (const QString& text : {nestedObject, nestedList, deepOutbounds, q("{"), q(""), q("[]"), q("null"),
                                q(R"({"outbounds":{}})"), q(R"({"outbounds":[[],"x",null]})")}) {
        EXPECT_FALSE(ConfigParser::parseJson(text).has_value());
        EXPECT_TRUE(ConfigParser::parseSubscription(text).empty());
    }
}

TEST(JsonDocuments, ReadersRunConcurrently) {
    // The document has a detour, so the threads go through the following and renaming of hops as
    // well as the reading.
    const QString doc = q(R"({"outbounds":[{"type":"vless","tag":"e","server":"a","detour":"h"},
        {"type":"socks","tag":"h","server":"b"}]})");
    std::vector<std::thread> threads;
    // Shared by all eight threads, hence atomic. The threads only count successes, and the
    // comparison is made once, after they are done.
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (auto p = ConfigParser::parseJson(doc); p && p->supportOutbounds.size() == 1) ++good;
        });
    // The lambdas hold references to `doc` and `good`, so every thread must be joined before these
    // go out of scope and before the count is read.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 8 * 200);
}

}  // namespace
}  // namespace harlix
