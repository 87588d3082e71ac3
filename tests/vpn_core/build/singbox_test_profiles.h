#pragma once

// Profiles of every kind as the readers would hand them to the builder, on documentation
// addresses so that nothing is ever reached.
#include "vpn_core/model/proxy_profile.h"

namespace harlix::test {

inline ProxyProfile profileOf(ProxyType type, const char* server, qint64 port) {
    ProxyProfile p;
    p.type = type;
    p.tag = QStringLiteral("row");
    p.server = QString::fromLatin1(server);
    p.port = port;
    p.raw = QStringLiteral("raw");
    p.hasName = true;
    return p;
}

inline ProxyProfile vlessPlain() {
    ProxyProfile p = profileOf(ProxyType::vless, "vless.example.com", 443);
    p.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    p.tls = true;
    p.sni = QStringLiteral("vless.example.com");
    return p;
}

inline ProxyProfile vlessReality() {
    ProxyProfile p = profileOf(ProxyType::vless, "203.0.113.10", 443);
    p.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    p.flow = QStringLiteral("xtls-rprx-vision");
    p.sni = QStringLiteral("www.example.com");
    p.realityPublicKey = QStringLiteral("Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw");
    p.realityShortId = QStringLiteral("6ba85179e30d4fc2");
    p.realitySpiderX = QStringLiteral("/spider");
    p.echConfig = QStringLiteral("AEX+DQBBpQAgACB/RkpQ");
    return p;
}

inline ProxyProfile vlessWs() {
    ProxyProfile p = vlessPlain();
    p.network = QStringLiteral("ws");
    p.path = QStringLiteral("/ws?ed=2048");
    p.host = QStringLiteral("cdn.example.com");
    p.fingerprint = QStringLiteral("firefox");
    return p;
}

inline ProxyProfile vlessGrpc() {
    ProxyProfile p = vlessPlain();
    p.network = QStringLiteral("grpc");
    p.serviceName = QStringLiteral("grpc-svc");
    p.alpn = {QStringLiteral("h2")};
    return p;
}

inline ProxyProfile vlessXhttp() {
    ProxyProfile p = vlessPlain();
    p.network = QStringLiteral("xhttp");
    p.path = QStringLiteral("/xh");
    p.host = QStringLiteral("xh.example.com");
    p.xhttpMode = QStringLiteral("packet-up");
    p.headers = {{QStringLiteral("X-One"), QStringLiteral("1")},
                 {QStringLiteral("A-Two"), QStringLiteral("2")}};
    p.xPaddingBytes = QStringLiteral("100-1000");
    p.noGrpcHeader = true;
    p.encryption = QStringLiteral("mlkem768x25519plus.native.0rtt.AAAA");
    return p;
}

inline ProxyProfile vmess() {
    ProxyProfile p = profileOf(ProxyType::vmess, "vmess.example.com", 8443);
    p.uuid = QStringLiteral("27848739-7e62-4138-9fd3-098a63964b6b");
    p.alterId = 0;
    p.network = QStringLiteral("httpupgrade");
    p.path = QStringLiteral("/up");
    p.host = QStringLiteral("up.example.com");
    p.tls = true;
    return p;
}

inline ProxyProfile trojan() {
    ProxyProfile p = profileOf(ProxyType::trojan, "trojan.example.com", 443);
    p.password = QStringLiteral("trojan-pass");
    p.network = QStringLiteral("http");
    p.path = QStringLiteral("/h2");
    p.host = QStringLiteral("h2.example.com");
    p.sni = QString();  // present but empty: still written as the server name
    return p;
}

inline ProxyProfile shadowsocks() {
    ProxyProfile p = profileOf(ProxyType::shadowsocks, "198.51.100.7", 8388);
    p.method = QStringLiteral("chacha20-ietf-poly1305");
    p.password = QStringLiteral("ss-pass");
    return p;
}

inline ProxyProfile shadowsocksPlugin() {
    ProxyProfile p = shadowsocks();
    p.plugin = QStringLiteral("obfs-local");
    p.pluginOpts = QStringLiteral("obfs=http;obfs-host=www.example.com");
    return p;
}

inline ProxyProfile hysteria() {
    ProxyProfile p = profileOf(ProxyType::hysteria, "hy.example.com", 443);
    p.authStr = QStringLiteral("hy-auth");
    p.obfs = QStringLiteral("hy-obfs");
    p.sni = QStringLiteral("hy.example.com");
    return p;
}

inline ProxyProfile hysteria2Hopping() {
    ProxyProfile p = profileOf(ProxyType::hysteria2, "hy2.example.com", 443);
    p.password = QStringLiteral("hy2-pass");
    p.serverPorts = {QStringLiteral("20000:30000"), QStringLiteral("40000:40100")};
    p.hopInterval = QStringLiteral("15s");
    p.upMbps = 20;
    p.downMbps = 100;
    p.obfsPassword = QStringLiteral("salamander-pass");
    p.sni = QStringLiteral("hy2.example.com");
    p.insecure = true;
    return p;
}

inline ProxyProfile tuic() {
    ProxyProfile p = profileOf(ProxyType::tuic, "tuic.example.com", 443);
    p.uuid = QStringLiteral("1d2a5f8e-9a3b-4f4e-8a6c-3f9d7f1b2c3d");
    p.password = QStringLiteral("tuic-pass");
    p.congestionControl = QStringLiteral("bbr");
    p.udpRelayMode = QStringLiteral("native");
    p.zeroRttHandshake = true;
    p.heartbeat = QStringLiteral("10s");
    p.alpn = {QStringLiteral("h3")};
    p.tls = true;
    return p;
}

inline ProxyProfile anytls() {
    ProxyProfile p = profileOf(ProxyType::anytls, "anytls.example.com", 443);
    p.password = QStringLiteral("anytls-pass");
    p.sni = QStringLiteral("anytls.example.com");
    p.alpn = {QStringLiteral("h2"), QStringLiteral("http/1.1")};
    return p;
}

inline ProxyProfile socks() {
    ProxyProfile p = profileOf(ProxyType::socks, "192.0.2.20", 1080);
    p.username = QStringLiteral("user");
    p.password = QStringLiteral("pass");
    return p;
}

inline ProxyProfile http() {
    ProxyProfile p = profileOf(ProxyType::http, "proxy.example.com", 8443);
    p.username = QStringLiteral("user");
    p.password = QStringLiteral("pass");
    p.tls = true;
    p.sni = QStringLiteral("proxy.example.com");
    return p;
}

inline ProxyProfile ssh() {
    ProxyProfile p = profileOf(ProxyType::ssh, "ssh.example.com", 22);
    p.username = QStringLiteral("admin");
    p.sshPrivateKey = QStringLiteral(
        "-----BEGIN OPENSSH PRIVATE KEY-----\r\nb3BlbnNzaC1rZXktdjEAAAAA\r\n\r\n-----END OPENSSH PRIVATE "
        "KEY-----\r\n");
    p.sshKeyPassphrase = QStringLiteral("phrase");
    p.sshHostKeys = {QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB")};
    return p;
}

inline ProxyProfile wireguard() {
    ProxyProfile p = profileOf(ProxyType::wireguard, "wg.example.com", 51820);
    p.wgPrivateKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
    p.wgPeerPublicKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
    p.wgPreSharedKey = QStringLiteral("FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=");
    p.wgAddress = {QStringLiteral("10.7.0.2"), QStringLiteral("fd00:7::2/64")};
    p.wgAllowedIps = {QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")};
    p.wgReserved = {1, 2, 3};
    p.wgMtu = 1280;
    p.wgDns = {QStringLiteral("2606:4700:4700::1111"), QStringLiteral("1.1.1.1")};
    return p;
}

inline ProxyProfile wireguardV4Only() {
    ProxyProfile p = wireguard();
    p.wgAddress = {QStringLiteral("10.7.0.2/32")};
    return p;
}

inline ProxyProfile amneziawg() {
    ProxyProfile p = wireguardV4Only();
    p.server = QStringLiteral("192.0.2.30");
    p.awgParams = {
        {QStringLiteral("jc"), QStringLiteral(" 4 ")},  {QStringLiteral("jmin"), QStringLiteral("40")},
        {QStringLiteral("jmax"), QStringLiteral("70")}, {QStringLiteral("s1"), QStringLiteral("0")},
        {QStringLiteral("s2"), QStringLiteral("-1")},   {QStringLiteral("h1"), QStringLiteral("1234567")},
        {QStringLiteral("h2"), QStringLiteral("  ")},   {QStringLiteral("i1"), QStringLiteral("<b 0xf6ab>")},
        {QStringLiteral("x9"), QStringLiteral("5")}};
    return p;
}

inline ProxyProfile rawOutbound() {
    ProxyProfile p = profileOf(ProxyType::raw, "raw.example.com", 443);
    p.rawOutbound =
        Json::parse(R"({"type":"vless","tag":"from-doc","server":"raw.example.com","server_port":443,
        "uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","tls":{"enabled":true,"server_name":"raw.example.com"}})");
    return p;
}

inline ProxyProfile dnsEntry() {
    ProxyProfile p = profileOf(ProxyType::dns, "dns.example.com", 853);
    p.dnsServer = QStringLiteral("tls://dns.example.com:853");
    return p;
}

inline ProxyProfile dnstt() {
    ProxyProfile p = profileOf(ProxyType::dnstt, "t.example.com", 53);
    p.dnsttPublicKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    p.dnsttBackend = QStringLiteral("shadowsocks");
    p.method = QStringLiteral("aes-256-gcm");
    p.password = QStringLiteral("tunnel-pass");
    p.dnsttResolvers = {QStringLiteral("192.0.2.53"), QStringLiteral("198.51.100.53:5353")};
    return p;
}

// A JSON document's chain: the main outbound leaves through "_d0", which leaves through "_d1".
inline ProxyProfile detourChain() {
    ProxyProfile p = profileOf(ProxyType::raw, "exit.example.com", 443);
    p.rawOutbound =
        Json::parse(R"({"type":"trojan","tag":"exit","server":"exit.example.com","server_port":443,
        "password":"exit-pass","tls":{"enabled":true},"detour":"_d0"})");
    p.supportOutbounds = {
        Json::parse(R"({"type":"shadowsocks","tag":"_d0","server":"hop1.example.com","server_port":8388,
            "method":"aes-128-gcm","password":"p1","detour":"_d1"})"),
        Json::parse(R"({"type":"socks","tag":"_d1","server":"192.0.2.40","server_port":1080,"version":"5"})"),
    };
    return p;
}

inline ProxyProfile openvpn() {
    ProxyProfile p = profileOf(ProxyType::openvpn, "vpn.example.com", 1194);
    p.ovpnConfig = QStringLiteral("client\nremote vpn.example.com 1194\n");
    return p;
}

}  // namespace harlix::test
