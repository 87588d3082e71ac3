// The documents beside the plain full tunnel: best of a group, DNS only, the measuring engine's
// probe document and the proxy-mode rewrite.
#include "vpn_core/build/singbox_config_builder.h"

#include "vpn_core/build/singbox_outbound_json.h"

#include <QRandomGenerator>

#include <algorithm>

namespace harlix {

namespace {

std::string u8(const QString& s) { return sbjson::text(s); }

Json direct(const char* tag = "direct") { return Json{{"type", "direct"}, {"tag", tag}}; }

bool usable(const ProxyProfile& p) { return !p.server.isEmpty() && p.port > 0; }

// Only makes probe names unique; need not be cryptographic.
QRandomGenerator& _rng() {
    static QRandomGenerator rng(QRandomGenerator::system()->generate());
    return rng;
}

}  // namespace

QString SingBoxBuilder::connectivityCheckUrl() {
    return QStringLiteral("http://www.gstatic.com/generate_204");
}

const QStringList& SingBoxBuilder::blockedResolvers() {
    static const QStringList list = {
        // Google, Cloudflare (plain, malware and family), Quad9, AdGuard, OpenDNS.
        QStringLiteral("8.8.8.8/32"),
        QStringLiteral("8.8.4.4/32"),
        QStringLiteral("1.1.1.1/32"),
        QStringLiteral("1.0.0.1/32"),
        QStringLiteral("1.1.1.2/32"),
        QStringLiteral("1.0.0.2/32"),
        QStringLiteral("1.1.1.3/32"),
        QStringLiteral("1.0.0.3/32"),
        QStringLiteral("9.9.9.9/32"),
        QStringLiteral("149.112.112.112/32"),
        QStringLiteral("94.140.14.14/32"),
        QStringLiteral("94.140.15.15/32"),
        QStringLiteral("208.67.222.222/32"),
        QStringLiteral("208.67.220.220/32"),
        QStringLiteral("2001:4860:4860::8888/128"),
        QStringLiteral("2001:4860:4860::8844/128"),
        QStringLiteral("2606:4700:4700::1111/128"),
        QStringLiteral("2606:4700:4700::1001/128"),
        QStringLiteral("2620:fe::fe/128"),
        QStringLiteral("2620:fe::9/128"),
        QStringLiteral("2a10:50c0::ad1:ff/128"),
        QStringLiteral("2a10:50c0::ad2:ff/128"),
        QStringLiteral("2620:119:35::35/128"),
        QStringLiteral("2620:119:53::53/128"),
    };
    return list;
}

Json SingBoxBuilder::buildBest(const BuildOptions& options, const std::vector<ProxyProfile>& profiles) {
    std::vector<const ProxyProfile*> kept;
    kept.reserve(profiles.size());
    for (const ProxyProfile& p : profiles)
        if (p.type != ProxyType::dns && p.type != ProxyType::openvpn && usable(p)) kept.push_back(&p);

    OutboundOptions o;
    o.fragment = options.enableFragment;
    o.mux = options.enableMux;
    o.muxProtocol = options.muxProtocol;

    Json endpoints = Json::array();
    Json outbounds = Json::array();
    Json members = Json::array();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const ProxyProfile& p = *kept[i];
        const QString tag = QStringLiteral("node_") + QString::number(i);
        if (SingBoxOutbounds::isPlainWireGuard(p)) {
            endpoints.push_back(SingBoxOutbounds::toSingBoxEndpoint(p, tag));
        } else {
            // The kinds without an outbound were filtered above, so this cannot fail.
            SingBoxResult main = SingBoxOutbounds::toSingBoxOutbound(p, tag, o);
            if (!main) continue;
            for (Json& s : SingBoxOutbounds::toSingBoxSupportOutbounds(p, tag))
                outbounds.push_back(std::move(s));
            outbounds.push_back(std::move(main).value());
        }
        members.push_back(u8(tag));
    }

    Json selector = sbjson::object();
    selector["type"] = "urltest";
    selector["tag"] = "proxy";
    selector["outbounds"] = std::move(members);
    selector["url"] = u8(connectivityCheckUrl());
    selector["interval"] = "10m";
    selector["tolerance"] = 1000;
    selector["idle_timeout"] = "30m";
    selector["interrupt_exist_connections"] = false;
    outbounds.push_back(std::move(selector));
    outbounds.push_back(direct());

    return _assemble(std::move(endpoints), options, std::move(outbounds), _domainsOf(kept));
}

Json SingBoxBuilder::buildDnsOnly(const BuildOptions& options, const ProxyProfile& profile) {
    const QString address =
        profile.dnsServer.value_or(QString()).isEmpty() ? fallbackResolver() : *profile.dnsServer;
    Json servers = Json::array();
    servers.push_back(_dnsServer(QStringLiteral("proxy-dns"), address, QStringLiteral("direct")));
    for (Json& s : _localDns(options.localDns)) servers.push_back(std::move(s));

    Json dnsRules = Json::array();
    if (!profile.server.isEmpty() && !isIpLiteral(profile.server))
        dnsRules.push_back(Json{{"domain", Json::array({u8(profile.server)})}, {"server", "local-dns"}});

    Json blocked = Json::array();
    for (const QString& cidr : blockedResolvers()) blocked.push_back(u8(cidr));
    Json rules = Json::array();
    rules.push_back(Json{{"action", "sniff"}});
    rules.push_back(Json{{"protocol", "dns"}, {"action", "hijack-dns"}});
    // Programs that bring their own DoT/DoH fall back to plain DNS, which the TUN captures.
    Json reject = sbjson::object();
    reject["ip_cidr"] = std::move(blocked);
    reject["port"] = Json::array({853, 443});
    reject["action"] = "reject";
    reject["method"] = "default";
    rules.push_back(std::move(reject));

    Json dns = sbjson::object();
    dns["servers"] = std::move(servers);
    dns["rules"] = std::move(dnsRules);
    dns["final"] = "proxy-dns";
    dns["strategy"] = options.ipv6 ? "prefer_ipv4" : "ipv4_only";
    dns["independent_cache"] = true;

    Json route = sbjson::object();
    route["rules"] = std::move(rules);
    route["final"] = "direct";
    route["auto_detect_interface"] = true;
    route["default_domain_resolver"] = Json{{"server", "local-dns"}};

    Json doc = sbjson::object();
    doc["log"] = _log(options.logLevel);
    doc["dns"] = std::move(dns);
    doc["inbounds"] = Json::array({_tun(options)});
    doc["outbounds"] = Json::array({direct()});
    doc["route"] = std::move(route);
    return doc;
}

QString SingBoxBuilder::probeUser(int index) { return QStringLiteral("u") + QString::number(index); }

PingBuild SingBoxBuilder::buildPing(const std::optional<QString>& bindInterface, int controllerPort,
                                    const QString& localDns, bool fragment, int probePort,
                                    const QString& probePassword,
                                    const std::vector<const ProxyProfile*>& profiles,
                                    const QString& controllerSecret) {
    PingBuild result;
    result.tags.reserve(profiles.size());

    OutboundOptions o;
    o.fragment = fragment;

    Json probeServers = Json::array();
    Json probeRules = Json::array();
    Json endpoints = Json::array();
    Json outbounds = Json::array();
    Json users = Json::array();
    Json userRules = Json::array();

    for (std::size_t at = 0; at < profiles.size(); ++at) {
        const int i = static_cast<int>(at);
        const ProxyProfile* p = profiles[at];
        if (!p || !usable(*p) || p->type == ProxyType::openvpn) {
            result.tags.emplace_back();
            continue;
        }
        if (p->type == ProxyType::dns) {
            result.tags.emplace_back();
            const QString name = QStringLiteral("p") + QString::number(i) + QLatin1Char('-') +
                                 QString::number(_rng().generate(), 36) + QStringLiteral(".invalid");
            result.dnsProbes[i] = name;
            const QString serverTag = QStringLiteral("dns_") + QString::number(i);
            const QString address =
                p->dnsServer.value_or(QString()).isEmpty() ? fallbackResolver() : *p->dnsServer;
            probeServers.push_back(_dnsServer(serverTag, address, QStringLiteral("direct")));
            probeRules.push_back(Json{{"domain_suffix", Json::array({u8(name)})}, {"server", u8(serverTag)}});
            continue;
        }

        const QString tag = QStringLiteral("out_") + QString::number(i);
        if (SingBoxOutbounds::isPlainWireGuard(*p)) {
            endpoints.push_back(SingBoxOutbounds::toSingBoxEndpoint(*p, tag));
        } else {
            SingBoxResult main = SingBoxOutbounds::toSingBoxOutbound(*p, tag, o);
            if (!main) {
                result.tags.emplace_back();
                continue;
            }
            for (Json& s : SingBoxOutbounds::toSingBoxSupportOutbounds(*p, tag))
                outbounds.push_back(std::move(s));
            outbounds.push_back(std::move(main).value());
        }
        result.tags.emplace_back(tag);
        const std::string user = u8(probeUser(i));
        users.push_back(Json{{"username", user}, {"password", u8(probePassword)}});
        userRules.push_back(Json{{"auth_user", Json::array({user})}, {"outbound", u8(tag)}});
    }

    outbounds.push_back(direct());
    if (bindInterface && !bindInterface->isEmpty()) outbounds.push_back(direct("bindcheck"));

    const bool haveProbes = !probeRules.empty();
    const bool haveUsers = !users.empty();

    Json servers = std::move(probeServers);
    for (Json& s : _localDns(localDns)) servers.push_back(std::move(s));
    Json dns = sbjson::object();
    dns["servers"] = std::move(servers);
    if (haveProbes) dns["rules"] = std::move(probeRules);
    dns["final"] = "local-dns";
    dns["strategy"] = "ipv4_only";
    if (haveProbes) dns["independent_cache"] = true;

    Json route = sbjson::object();
    if (haveUsers) {
        userRules.push_back(Json{{"inbound", Json::array({"probe-in"})}, {"action", "reject"}});
        route["rules"] = std::move(userRules);
    }
    route["default_domain_resolver"] = Json{{"server", "local-dns"}};
    if (bindInterface) route["default_interface"] = u8(*bindInterface);

    Json doc = sbjson::object();
    doc["log"] = _log(QStringLiteral("warn"));
    doc["dns"] = std::move(dns);
    if (haveUsers) {
        Json inbound = sbjson::object();
        inbound["type"] = "mixed";
        inbound["tag"] = "probe-in";
        inbound["listen"] = "127.0.0.1";
        inbound["listen_port"] = probePort;
        inbound["users"] = std::move(users);
        doc["inbounds"] = Json::array({std::move(inbound)});
    }
    doc["outbounds"] = std::move(outbounds);
    if (!endpoints.empty()) doc["endpoints"] = std::move(endpoints);
    doc["route"] = std::move(route);
    Json clash = sbjson::object();
    clash["external_controller"] = "127.0.0.1:" + std::to_string(controllerPort);
    if (!controllerSecret.isEmpty()) clash["secret"] = u8(controllerSecret);
    doc["experimental"] = Json{{"clash_api", std::move(clash)}};
    result.config = std::move(doc);
    return result;
}

Json SingBoxBuilder::mixedInbound(int port) {
    Json in = sbjson::object();
    in["type"] = "mixed";
    in["tag"] = "mixed-in";
    in["listen"] = "127.0.0.1";
    in["listen_port"] = port;
    in["set_system_proxy"] = false;
    return in;
}

Json SingBoxBuilder::_retagInbound(const Json& rule, const std::vector<std::string>& tags) {
    auto it = rule.find("inbound");
    if (it == rule.end()) return rule;
    auto known = [&](const Json& v) {
        return v.is_string() && std::find(tags.begin(), tags.end(), v.get<std::string>()) != tags.end();
    };
    if (it->is_string()) {
        if (!known(*it)) return rule;
        Json copy = rule;
        copy["inbound"] = "mixed-in";
        return copy;
    }
    if (it->is_array()) {
        Json copy = rule;
        for (Json& v : copy["inbound"])
            if (known(v)) v = "mixed-in";
        return copy;
    }
    return rule;
}

Json SingBoxBuilder::toProxyMode(const Json& document, int controllerPort, const QString& secret,
                                 int proxyPort) {
    Json doc = document.is_object() ? document : sbjson::object();
    doc.get_ref<Json::object_t&>().reserve(doc.size() + 4);

    std::vector<std::string> tunTags;
    Json inbounds = Json::array({mixedInbound(proxyPort)});
    if (auto it = doc.find("inbounds"); it != doc.end() && it->is_array()) {
        for (Json& in : *it) {
            if (!in.is_object()) continue;
            auto type = in.find("type");
            if (type != in.end() && type->is_string() && type->get<std::string>() == "tun") {
                auto tag = in.find("tag");
                if (tag != in.end() && tag->is_string()) tunTags.push_back(tag->get<std::string>());
                continue;
            }
            inbounds.push_back(std::move(in));
        }
    }
    doc["inbounds"] = std::move(inbounds);

    Json& route = doc["route"];
    if (!route.is_object()) route = sbjson::object();
    route["auto_detect_interface"] = false;
    route.erase("default_interface");
    route.erase("override_android_vpn");
    Json& rules = route["rules"];
    if (!rules.is_array()) rules = Json::array();
    for (Json& rule : rules)
        if (rule.is_object()) rule = _retagInbound(rule, tunTags);

    if (auto dnsIt = doc.find("dns"); dnsIt != doc.end() && dnsIt->is_object()) {
        Json& dns = *dnsIt;
        std::vector<std::string> fakeTags;
        Json* servers = dns.contains("servers") && dns["servers"].is_array() ? &dns["servers"] : nullptr;
        if (servers) {
            for (const Json& s : *servers) {
                if (!s.is_object()) continue;
                auto type = s.find("type");
                auto tag = s.find("tag");
                if (type != s.end() && type->is_string() && type->get<std::string>() == "fakeip" &&
                    tag != s.end() && tag->is_string())
                    fakeTags.push_back(tag->get<std::string>());
            }
        }
        auto isFake = [&](const Json& v) {
            return v.is_string() &&
                   std::find(fakeTags.begin(), fakeTags.end(), v.get<std::string>()) != fakeTags.end();
        };
        if (!fakeTags.empty()) {
            Json kept = Json::array();
            for (Json& s : *servers) {
                const bool fake = s.is_object() && s.contains("tag") && isFake(s["tag"]);
                if (!fake) kept.push_back(std::move(s));
            }
            *servers = std::move(kept);
            if (auto r = dns.find("rules"); r != dns.end() && r->is_array()) {
                Json keptRules = Json::array();
                for (Json& rule : *r) {
                    const bool fake = rule.is_object() && rule.contains("server") && isFake(rule["server"]);
                    if (!fake) keptRules.push_back(std::move(rule));
                }
                *r = std::move(keptRules);
            }
            if (auto f = dns.find("final"); f != dns.end() && isFake(*f)) dns.erase(f);
        }
    }

    Json& log = doc["log"];
    if (!log.is_object()) log = sbjson::object();
    log["level"] = "warn";
    log.erase("output");

    Json& experimental = doc["experimental"];
    if (!experimental.is_object()) experimental = sbjson::object();
    experimental["clash_api"] =
        Json{{"external_controller", "127.0.0.1:" + std::to_string(controllerPort)}, {"secret", u8(secret)}};
    return doc;
}

}  // namespace harlix
