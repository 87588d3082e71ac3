#pragma once

#include "data/models/json.h"
#include "vpn_core/build/build_options.h"
#include "vpn_core/build/singbox_outbounds.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/model/proxy_profile.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace harlix {

// What buildPing hands the measuring engine besides the document.
struct PingBuild {
    Json config;
    std::vector<OptText> tags;         // one per input position: the outbound tag, or none
    std::map<int, QString> dnsProbes;  // input position -> probe name of a DNS entry
};

// Writes the engine's configuration documents. Stateless: every call builds fresh maps, and
// nothing is kept between calls. Synchronous; only smart routing touches the rule-set cache.
class SingBoxBuilder {
public:
    SingBoxBuilder() = delete;

    // The full-tunnel document for one profile; a dns profile gets buildDnsOnly, an openvpn
    // profile fails with kOpenVpnError.
    static SingBoxResult build(const BuildOptions& options, const ProxyProfile& profile);
    // "proxy" is an automatic best-of-group selector over the usable profiles.
    static Json buildBest(const BuildOptions& options, const std::vector<ProxyProfile>& profiles);
    // Every DNS query goes to the entry's server, everything else direct.
    static Json buildDnsOnly(const BuildOptions& options, const ProxyProfile& profile);
    // The measuring engine's document: one authenticated user per profile on a loopback inbound.
    // Null entries of profiles stand for absent ones. A controller secret, when given, goes into
    // the controller's entry as DesktopVpnCore::_withClashApi would put it.
    static PingBuild buildPing(const std::optional<QString>& bindInterface, int controllerPort,
                               const QString& localDns, bool fragment, int probePort,
                               const QString& probePassword, const std::vector<const ProxyProfile*>& profiles,
                               const QString& controllerSecret = QString());
    static QString probeUser(int index);
    // A copy of a full-tunnel document rewritten for a local proxy; the input stays as it is.
    static Json toProxyMode(const Json& document, int controllerPort, const QString& secret, int proxyPort);
    static Json mixedInbound(int port);

    // The DNS address grammar, under the builder's name.
    static DnsParseResult _parseDns(const QString& text) { return parseDnsAddress(text); }
    static std::optional<DnsAddressError> validateDnsAddress(const QString& text) {
        return harlix::validateDnsAddress(text);
    }
    static std::optional<DnsParts> dnsParts(const QString& text) { return harlix::dnsParts(text); }
    static bool isEncryptedDns(const QString& text) { return harlix::isEncryptedDns(text); }

    static const QString kOpenVpnError;
    // Domestic suffixes that smart routing resolves locally and sends direct.
    static const QStringList& hardLocal();
    // Plain resolver used for every address that does not parse, and by "bootstrap-dns".
    static QString fallbackResolver();
    static QString connectivityCheckUrl();
    // DoT/DoH resolvers the DNS-only document refuses on 853 and 443.
    static const QStringList& blockedResolvers();

private:
    struct _RuleSets {
        static Json local(const QString& tag, const QString& path);
    };

    static Json _assemble(Json endpoints, const BuildOptions& options, Json outbounds,
                          const QStringList& names, const OptText& remoteDnsOverride = std::nullopt,
                          bool v6Unroutable = false);
    static Json _tun(const BuildOptions& options);
    static Json _dnsServer(const QString& tag, const QString& address, const QString& detour);
    static Json _localDns(const QString& address);
    static void _detour(Json& object, const QString& tag);
    static QStringList _domainsOf(const std::vector<const ProxyProfile*>& profiles);
    static Json _retagInbound(const Json& rule, const std::vector<std::string>& tags);
    static Json _log(const QString& level);
};

}  // namespace harlix
