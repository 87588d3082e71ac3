/*
 * Decides what a start hands to the core by parsing the chosen entries into an engine, a
 * configuration text and the facts the controller needs later. A best-of start merges the usable
 * sing-box nodes into one configuration and turns to OpenVPN when there are none. A single start
 * plans the first entry by its type. Unusable input comes back as a refusal with a key, while a
 * builder error is thrown.
 */
#include "features/vpn/start_plan.h"

#include "data/models/json.h"
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <stdexcept>

namespace harlix {

namespace {

bool isOtherThanDnsOrOpenVpn(const ProxyProfile& profile) {
    return profile.type != ProxyType::dns && profile.type != ProxyType::openvpn;
}

}  // namespace

// configText stays empty and engine keeps its default, so callers must test refusal before using
// either.
StartPlan StartPlan::refused(QString key, std::optional<QString> detail) {
    StartPlan plan;
    plan.refusal = std::move(key);
    plan.detail = std::move(detail);
    return plan;
}

StartPlan StartPlan::of(bool best, const std::vector<ConfigEntry>& entries, const BuildOptions& options) {
    if (best) {
        // The pointers refer into the caller's vector, which stays unchanged during this call.
        // Entries that do not parse are skipped, so one bad link does not spoil the pool.
        std::vector<std::pair<const ConfigEntry*, ProxyProfile>> kept;
        for (const ConfigEntry& entry : entries) {
            if (ConfigParser::isInfoUri(entry.uri)) continue;
            if (std::optional<ProxyProfile> profile = ConfigParser::parse(entry.uri))
                kept.emplace_back(&entry, std::move(*profile));
        }
        std::vector<ProxyProfile> nodes;
        std::vector<ConfigEntry> members;
        // A profile with port 0 still goes to the builder through nodes but is not listed in
        // members, so members can be shorter than nodes.
        for (const auto& [entry, profile] : kept) {
            if (!isOtherThanDnsOrOpenVpn(profile)) continue;
            nodes.push_back(profile);
            // The builder leaves out what has no server or port; so do the members.
            if (!profile.server.isEmpty() && profile.port > 0) members.push_back(*entry);
        }
        if (!nodes.empty()) {
            StartPlan plan;
            plan.configText = dumpJson(SingBoxBuilder::buildBest(options, nodes));
            plan.members = std::move(members);
            return plan;
        }
        // Reached when the pool held nothing but DNS and OpenVPN profiles. A pool of one DNS and
        // two OpenVPN entries starts the first OpenVPN one; a pool of DNS entries alone is
        // refused.
        for (const auto& [entry, profile] : kept)
            if (profile.type == ProxyType::openvpn) return _openVpn(*entry, profile);
        return refused(QStringLiteral("invalidConfig"));
    }

    if (entries.empty()) return refused(QStringLiteral("invalidConfig"));
    // A single start ignores any entries after the first.
    const ConfigEntry& entry = entries.front();
    std::optional<ProxyProfile> profile = ConfigParser::parse(entry.uri);
    if (!profile) {
        // The parse has already failed, so this merely selects the refusal key. Raw profile text
        // must span several lines to count as OpenVPN, which keeps a one-line link from being
        // tested as a profile.
        if (OpenVpnProfile::looksLikeShareUri(entry.uri) ||
            (entry.uri.contains(QLatin1Char('\n')) && OpenVpnProfile::looksLikeOvpn(entry.uri)))
            return refused(
                QStringLiteral("openVpnBadProfile"),
                QStringLiteral("the profile parsed to no usable server (most often: no `remote` line)"));
        return refused(QStringLiteral("invalidConfig"));
    }
    if (profile->type == ProxyType::openvpn) return _openVpn(entry, *profile);

    StartPlan plan;
    if (profile->type == ProxyType::dns) {
        plan.configText = dumpJson(SingBoxBuilder::buildDnsOnly(options, *profile));
        plan.dnsOnly = true;
    } else {
        SingBoxResult built = SingBoxBuilder::build(options, *profile);
        if (!built) throw std::runtime_error(built.error().toStdString());
        plan.configText = dumpJson(built.value());
    }
    plan.uri = entry.uri;
    return plan;
}

// Shared by the single start and the best-of fallback. The text must be present, parse and pass
// validation before a plan is made, and each failure gives the same key with its own detail.
StartPlan StartPlan::_openVpn(const ConfigEntry& entry, const ProxyProfile& profile) {
    const QString text = profile.ovpnConfigText();
    std::optional<OpenVpnProfile> ovpn;
    if (!text.isEmpty()) ovpn = OpenVpnProfile::parse(text);
    if (!ovpn)
        return refused(QStringLiteral("openVpnBadProfile"),
                       QStringLiteral("the ovpn:// payload did not decode to OpenVPN config text"));
    if (std::optional<QString> why = ovpn->validationError())
        return refused(QStringLiteral("openVpnBadProfile"), why);

    StartPlan plan;
    // The core receives the normalised text, while needsAuth and the inline credentials are read
    // from the profile parsed before that step.
    plan.configText = OpenVpnProfile::normalizeAuth(text);
    plan.engine = VpnEngine::openvpn;
    plan.uri = entry.uri;
    plan.needsAuth = ovpn->needsAuth();
    plan.inlineAuth = OpenVpnCredentialStore::inlineOf(ovpn);
    return plan;
}

}  // namespace harlix
