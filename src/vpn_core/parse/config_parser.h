#pragma once

#include "vpn_core/model/dns_parts.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/uri_reading.h"

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace harlix {

// Raised inside the readers for a link that is not in its form; the public entry points
// catch it, so it never reaches callers of parse or parseSubscription. _splitLink is the one
// helper other areas call directly and catch it from.
class ConfigFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SplitLink {
    QString scheme;    // lower case
    OptText userInfo;  // as written, not decoded; none without "@"
    QString host;      // IPv6 literal without brackets
    std::optional<int> port;
    QString path;      // begins with "/" or is empty
    TextMap query;     // loose query map
    QString fragment;  // leniently percent-decoded
};

// Reads every accepted form of configuration text into profiles. Static operations only;
// safe to call from several threads (the info memo is guarded).
class ConfigParser {
public:
    ConfigParser() = delete;

    static std::optional<ProxyProfile> parse(const QString& text);
    static std::vector<ProxyProfile> parseSubscription(const QString& body);

    static bool isDnsUri(const QString& text);
    static bool isHysteria1Link(const QString& text);
    static bool isAmneziaWgUri(const QString& text);
    static bool isInfoUri(const QString& text);
    static bool isPlaceholderHost(const QString& host);
    static bool looksLikeHttpProxyLink(const QString& text);

    // DNS entries.
    static std::optional<ProxyProfile> parseDns(const QString& text);
    static QString dnsUri(const DnsParts& parts, const QString& name);
    static std::optional<QString> dnsAddressOf(const QString& server, const std::optional<QString>& path,
                                               std::optional<int> port, const QString& type);

    // JSON documents (one object).
    static std::optional<ProxyProfile> parseJson(const QString& text);

    // Shared text helpers, also used by the editors and the identity keys.
    static bool _hasSchemePrefix(const QString& text, QStringView pattern);
    static std::optional<QString> _tryB64(const QString& text);
    // Unicode white space and the byte-order mark off both ends.
    static QString _trim(const QString& text);
    static QString _pct(const QString& text);
    static TextMap _looseQuery(const QString& text);
    static SplitLink _splitLink(const QString& link);  // throws ConfigFormatException
    static bool _httpProxyShaped(const QString& link, bool requireUserOrName);

    // WireGuard INI text (an interface and a peer section).
    static bool _looksLikeWgIni(const QString& text);
    static const QRegularExpression& _wgIfaceRe();
    static const QRegularExpression& _wgPeerRe();
    // "host:port" or "[v6]:port" of an endpoint; port 51820 when none is readable.
    static std::pair<QString, qint64> _splitHostPort(const QString& text);

private:
    // Readers: each takes the trimmed text, returns a profile or none, and may throw
    // ConfigFormatException (or std::exception from a number reader) for bad input.
    static std::optional<ProxyProfile> _vless(const QString& link);
    static std::optional<ProxyProfile> _vmess(const QString& link);
    static std::optional<ProxyProfile> _trojan(const QString& link);
    static std::optional<ProxyProfile> _ss(const QString& link);
    static std::optional<ProxyProfile> _wireguardUri(const QString& link);
    static std::optional<ProxyProfile> _hy2(const QString& link);
    static std::optional<ProxyProfile> _hysteria1(const QString& link);
    static std::optional<ProxyProfile> _tuic(const QString& link);
    static std::optional<ProxyProfile> _anytls(const QString& link);
    static std::optional<ProxyProfile> _socks(const QString& link);
    static std::optional<ProxyProfile> _ssh(const QString& link);
    static std::optional<ProxyProfile> _http(const QString& link);
    static std::vector<ProxyProfile> _amnezia(const QString& link);
    static std::vector<ProxyProfile> _ssd(const QString& link);
    static std::optional<ProxyProfile> _ovpn(const QString& link);
    static std::optional<ProxyProfile> _ovpnText(const QString& text);
    static std::optional<ProxyProfile> _ovpnProfile(const QString& text, const QString& name,
                                                    const std::optional<QString>& source);
    static ProxyProfile _dnsProfile(const DnsParts& parts, const QString& name,
                                    const std::optional<QString>& source);
    static std::optional<ProxyProfile> _dnst(const QString& link);
    static std::optional<ProxyProfile> _dns(const QString& link);
    static std::optional<ProxyProfile> _parseWgIni(const QString& text);
    static std::vector<ProxyProfile> _tryParseJsonList(const QString& text);

    // JSON documents: Xray and sing-box outbounds and whole configurations.
    static std::optional<ProxyProfile> _fromJsonObject(const Json& o, const QString& raw);
    // A whole configuration: its entry outbound, over its detour chain, under the document's name.
    static std::optional<ProxyProfile> _fromOutbounds(const Json& outbounds, const QString& docName,
                                                      const QString& raw);
    struct EntryOutbound {
        const Json* outbound;  // one of the candidates
        ProxyProfile profile;
    };
    // The first candidate that may be an entry and reads as a profile.
    static std::optional<EntryOutbound> _entryOutbound(const std::vector<Json>& candidates);
    static std::optional<ProxyProfile> _v2rayOutbound(const Json& o, const QString& raw);
    static std::optional<std::pair<Json, std::vector<Json>>> _detourChain(
        const Json& entry, const std::vector<Json>& candidates);
    static bool _xrayFragmentDialer(const Json& entry, const std::vector<Json>& candidates);

    // Amnezia containers.
    static std::optional<QString> _amneziaDecode(const QString& link);  // throws ConfigFormatException
    static std::optional<ProxyProfile> _amneziaContainer(const QString& kind, const Json& member,
                                                         const QString& hostName);
    static ProxyProfile _amneziaNamed(const ProxyProfile& profile, const QString& name);
};

}  // namespace harlix
