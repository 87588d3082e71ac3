#include "vpn_core/build/singbox_config_builder.h"

#include "vpn_core/build/singbox_outbound_json.h"

#include "vpn_core/build/rule_set_cache.h"

#include <QSet>

namespace harlix {

const QString SingBoxBuilder::kOpenVpnError = QStringLiteral(
    "OpenVPN profiles have no sing-box config: connect this entry through the native OpenVPN core, not "
    "SingBoxBuilder.");

namespace {

std::string u8(const QString& s) { return sbjson::text(s); }

Json textList(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(u8(s));
    return out;
}

Json direct() { return Json{{"type", "direct"}, {"tag", "direct"}}; }

}  // namespace

const QStringList& SingBoxBuilder::hardLocal() {
    static const QStringList list = {
        QStringLiteral(".ir"),
        QStringLiteral("digikala.com"),
        QStringLiteral("aparat.com"),
        QStringLiteral("varzesh3.com"),
        QStringLiteral("torob.com"),
        QStringLiteral("filimo.com"),
        QStringLiteral("telewebion.com"),
        QStringLiteral("eitaa.com"),
        QStringLiteral("ninisite.com"),
        QStringLiteral("sheypoor.com"),
        QStringLiteral("tamasha.com"),
        QStringLiteral("bale.ai"),
    };
    return list;
}

QString SingBoxBuilder::fallbackResolver() { return QStringLiteral("1.1.1.1"); }

Json SingBoxBuilder::_log(const QString& level) {
    Json log = sbjson::object();
    log["level"] = u8(level);
    log["timestamp"] = true;
    return log;
}

Json SingBoxBuilder::_RuleSets::local(const QString& tag, const QString& path) {
    Json r = sbjson::object();
    r["type"] = "local";
    r["tag"] = u8(tag);
    r["format"] = "binary";
    r["path"] = u8(path);
    return r;
}

void SingBoxBuilder::_detour(Json& object, const QString& tag) {
    if (tag != u"direct") object["detour"] = u8(tag);
}

Json SingBoxBuilder::_dnsServer(const QString& tag, const QString& address, const QString& detour) {
    DnsParseResult parsed = _parseDns(address);
    if (!parsed.parts) parsed = _parseDns(fallbackResolver());
    const DnsParts& d = *parsed.parts;

    Json s = sbjson::object();
    s["tag"] = u8(tag);
    s["type"] = u8(d.type);
    if (d.type == u"local") return s;
    if (d.type == u"dhcp") {
        _detour(s, detour);
        return s;
    }
    s["server"] = u8(d.server);
    if (d.port) s["server_port"] = *d.port;
    if (d.path) s["path"] = u8(*d.path);
    if (!isIpLiteral(d.server) && tag != u"local-dns") s["domain_resolver"] = "local-dns";
    _detour(s, detour);
    return s;
}

Json SingBoxBuilder::_localDns(const QString& address) {
    Json server = _dnsServer(QStringLiteral("local-dns"), address, QStringLiteral("direct"));
    auto it = server.find("server");
    if (it != server.end() && it->is_string() &&
        !isIpLiteral(QString::fromStdString(it->get<std::string>()))) {
        server["domain_resolver"] = "bootstrap-dns";
        Json bootstrap = sbjson::object();
        bootstrap["tag"] = "bootstrap-dns";
        bootstrap["type"] = "udp";
        bootstrap["server"] = u8(fallbackResolver());
        return Json::array({std::move(bootstrap), std::move(server)});
    }
    return Json::array({std::move(server)});
}

Json SingBoxBuilder::_tun(const BuildOptions& options) {
    Json tun = sbjson::object();
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    tun["address"] = Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"});
    tun["auto_route"] = true;
    // Always strict, whatever the kill-switch setting says: the engine keeps no leak path open.
    tun["strict_route"] = true;
    tun["stack"] = u8(options.tunStack);
    if (options.mtu > 0) tun["mtu"] = options.mtu;
    const SplitTunnel& split = options.split;
    if (split.mode == SplitMode::include && !split.packages.isEmpty()) {
        tun["include_package"] = textList(split.packages);
    } else if (split.mode == SplitMode::exclude && !split.packages.isEmpty()) {
        tun["exclude_package"] = textList(split.packages);
    }
    return tun;
}

QStringList SingBoxBuilder::_domainsOf(const std::vector<const ProxyProfile*>& profiles) {
    QStringList names;
    QSet<QString> seen;
    auto add = [&](const QString& name) {
        if (name.isEmpty() || seen.contains(name)) return;
        seen.insert(name);
        names.append(name);
    };
    for (const ProxyProfile* p : profiles) {
        add(p->server);
        for (const Json& member : p->supportOutbounds) {
            if (!member.is_object()) continue;
            auto it = member.find("server");
            if (it != member.end() && it->is_string()) add(QString::fromStdString(it->get<std::string>()));
        }
    }
    return names;
}

Json SingBoxBuilder::_assemble(Json endpoints, const BuildOptions& options, Json outbounds,
                               const QStringList& names, const OptText& remoteDnsOverride,
                               bool v6Unroutable) {
    const bool smart = options.routingMode == RoutingMode::smart;

    Json ruleSets = Json::array();
    bool geosite = false;
    bool geoip = false;
    if (smart) {
        RuleSetCache& cache = RuleSetCache::instance();
        cache.kick();
        const auto paths = cache.cachedPaths();
        if (auto it = paths.find(QStringLiteral("geosite-a")); it != paths.end()) {
            ruleSets.push_back(_RuleSets::local(QStringLiteral("geosite-a"), it->second));
            geosite = true;
        }
        if (auto it = paths.find(QStringLiteral("geoip-a")); it != paths.end()) {
            ruleSets.push_back(_RuleSets::local(QStringLiteral("geoip-a"), it->second));
            geoip = true;
        }
    }

    Json servers = Json::array();
    servers.push_back(_dnsServer(QStringLiteral("proxy-dns"), remoteDnsOverride.value_or(options.remoteDns),
                                 QStringLiteral("proxy")));
    for (Json& s : _localDns(options.localDns)) servers.push_back(std::move(s));
    if (options.enableFakedns) {
        Json fake = sbjson::object();
        fake["tag"] = "fake-dns";
        fake["type"] = "fakeip";
        fake["inet4_range"] = "198.18.0.0/15";
        if (options.ipv6) fake["inet6_range"] = "fc00::/18";
        servers.push_back(std::move(fake));
    }

    Json dnsRules = Json::array();
    Json hostNames = Json::array();
    for (const QString& n : names)
        if (!isIpLiteral(n)) hostNames.push_back(u8(n));
    if (!hostNames.empty())
        dnsRules.push_back(Json{{"domain", std::move(hostNames)}, {"server", "local-dns"}});
    if (smart) dnsRules.push_back(Json{{"domain_suffix", textList(hardLocal())}, {"server", "local-dns"}});
    if (smart && geosite) dnsRules.push_back(Json{{"rule_set", "geosite-a"}, {"server", "local-dns"}});
    if (options.enableFakedns)
        dnsRules.push_back(Json{{"query_type", Json::array({"A", "AAAA"})}, {"server", "fake-dns"}});

    Json dns = sbjson::object();
    dns["servers"] = std::move(servers);
    dns["rules"] = std::move(dnsRules);
    dns["final"] = "proxy-dns";
    dns["strategy"] = options.ipv6 && !v6Unroutable ? "prefer_ipv4" : "ipv4_only";
    dns["independent_cache"] = true;

    Json rules = Json::array();
    if (v6Unroutable) {
        // The tunnel has no IPv6 address: refuse global IPv6 at once rather than let it hang,
        // but leave DNS (53) alone.
        Json reject = sbjson::object();
        reject["ip_version"] = 6;
        reject["ip_cidr"] = Json::array({"2000::/3"});
        reject["port_range"] = Json::array({"1:52", "54:65535"});
        reject["action"] = "reject";
        rules.push_back(std::move(reject));
    }
    rules.push_back(Json{{"action", "sniff"}});
    rules.push_back(Json{{"protocol", "dns"}, {"action", "hijack-dns"}});
    rules.push_back(Json{{"ip_is_private", true}, {"outbound", "direct"}});
    if (smart) rules.push_back(Json{{"domain_suffix", textList(hardLocal())}, {"outbound", "direct"}});
    if (!ruleSets.empty()) {
        Json tags = Json::array();
        if (geosite) tags.push_back("geosite-a");
        if (geoip) tags.push_back("geoip-a");
        rules.push_back(Json{{"rule_set", std::move(tags)}, {"outbound", "direct"}});
    }

    Json route = sbjson::object();
    route["rules"] = std::move(rules);
    route["final"] = "proxy";
    route["auto_detect_interface"] = true;
    route["default_domain_resolver"] = Json{{"server", "local-dns"}};
    if (!ruleSets.empty()) route["rule_set"] = std::move(ruleSets);

    Json doc = sbjson::object();
    doc["log"] = _log(options.logLevel);
    doc["dns"] = std::move(dns);
    doc["inbounds"] = Json::array({_tun(options)});
    doc["outbounds"] = std::move(outbounds);
    if (!endpoints.empty()) doc["endpoints"] = std::move(endpoints);
    doc["route"] = std::move(route);
    return doc;
}

SingBoxResult SingBoxBuilder::build(const BuildOptions& options, const ProxyProfile& profile) {
    if (profile.type == ProxyType::dns) return SingBoxResult::of(buildDnsOnly(options, profile));
    if (profile.type == ProxyType::openvpn) return SingBoxResult::failure(kOpenVpnError);

    const QString tag = QStringLiteral("proxy");
    Json endpoints = Json::array();
    Json outbounds = Json::array();
    const bool plainWg = SingBoxOutbounds::isPlainWireGuard(profile);
    if (plainWg) {
        endpoints.push_back(SingBoxOutbounds::toSingBoxEndpoint(profile, tag));
    } else {
        for (Json& s : SingBoxOutbounds::toSingBoxSupportOutbounds(profile, tag))
            outbounds.push_back(std::move(s));
        OutboundOptions o;
        o.fragment = options.enableFragment;
        o.mux = options.enableMux;
        o.muxProtocol = options.muxProtocol;
        SingBoxResult main = SingBoxOutbounds::toSingBoxOutbound(profile, tag, o);
        if (!main) return main;
        outbounds.push_back(std::move(main).value());
    }
    outbounds.push_back(direct());

    const QStringList names = _domainsOf({&profile});
    if (plainWg)
        return SingBoxResult::of(_assemble(std::move(endpoints), options, std::move(outbounds), names,
                                           profile.wgTunnelDns(), !profile.wgHasIpv6()));
    return SingBoxResult::of(_assemble(std::move(endpoints), options, std::move(outbounds), names));
}

}  // namespace harlix
