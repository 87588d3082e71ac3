// Time per engine document: best-of-group over 1,000 profiles of mixed kinds, the probe document
// over the same set, and the single full-tunnel build. Prints the median and spread over many builds.
#include "vpn_core/build/singbox_config_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace harlix;

namespace {

ProxyProfile memberOf(int i) {
    ProxyProfile p;
    p.tag = QStringLiteral("node %1").arg(i);
    p.server = QStringLiteral("s%1.example.com").arg(i);
    p.port = 443;
    p.raw = QStringLiteral("raw");
    p.tls = true;
    p.sni = p.server;
    switch (i % 6) {
        case 0:
            p.type = ProxyType::vless;
            p.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
            p.realityPublicKey = QStringLiteral("Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw");
            p.realityShortId = QStringLiteral("6ba85179e30d4fc2");
            break;
        case 1:
            p.type = ProxyType::vmess;
            p.uuid = QStringLiteral("27848739-7e62-4138-9fd3-098a63964b6b");
            p.network = QStringLiteral("ws");
            p.path = QStringLiteral("/ws");
            p.host = p.server;
            break;
        case 2:
            p.type = ProxyType::trojan;
            p.password = QStringLiteral("pw");
            p.network = QStringLiteral("grpc");
            p.serviceName = QStringLiteral("svc");
            break;
        case 3:
            p.type = ProxyType::shadowsocks;
            p.server = QStringLiteral("198.51.100.%1").arg(i % 250);
            p.method = QStringLiteral("aes-256-gcm");
            p.password = QStringLiteral("pw");
            break;
        case 4:
            p.type = ProxyType::hysteria2;
            p.password = QStringLiteral("pw");
            p.serverPorts = {QStringLiteral("20000:30000")};
            break;
        default:
            p.type = ProxyType::wireguard;
            p.wgPrivateKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
            p.wgPeerPublicKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
            p.wgAddress = {QStringLiteral("10.7.0.2/32")};
            break;
    }
    return p;
}

void report(const char* what, int runs, const std::function<std::size_t()>& build) {
    std::vector<double> ms;
    ms.reserve(runs);
    std::size_t sink = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        sink += build();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.3f ms   p10 %8.3f   p90 %8.3f   (%d builds, %zu)\n", what, ms[ms.size() / 2],
                ms[ms.size() / 10], ms[ms.size() * 9 / 10], runs, sink % 10);
}

}  // namespace

int main() {
    std::vector<ProxyProfile> group;
    for (int i = 0; i < 1000; ++i) group.push_back(memberOf(i));
    std::vector<const ProxyProfile*> probeSet;
    for (const ProxyProfile& p : group) probeSet.push_back(&p);

    BuildOptions options;
    options.remoteDns = QStringLiteral("https://dns.example.net/dns-query");
    options.enableFakedns = true;
    options.enableMux = true;

    report("buildBest, 1000 profiles", 300,
           [&] { return SingBoxBuilder::buildBest(options, group)["outbounds"].size(); });
    report("buildBest, 1000 profiles, serialised", 300,
           [&] { return SingBoxBuilder::buildBest(options, group).dump().size(); });
    report("buildPing, 1000 profiles", 300, [&] {
        return SingBoxBuilder::buildPing(std::nullopt, 9090, QStringLiteral("local"), false, 20800,
                                         QStringLiteral("pw"), probeSet)
            .tags.size();
    });
    report("build, one VLESS Reality profile", 3000,
           [&] { return SingBoxBuilder::build(options, group[0]).value()["outbounds"].size(); });
    return 0;
}
