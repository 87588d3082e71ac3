#pragma once

#include "data/models/json.h"
#include "data/models/ordered_map.h"
#include "vpn_core/model/proxy_type.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

// Text-to-text map that keeps insertion order (headers and AmneziaWG parameters are written
// out in the order they were read).
using TextMap = OrderedMap<QString, QString>;
using OptText = std::optional<QString>;

// What copyWith changes; designated initializers pick the fields: copyWith({.tag = name}).
struct ProxyProfileChanges {
    OptText tag = std::nullopt;
    OptText raw = std::nullopt;
    std::optional<bool> hasName = std::nullopt;
    std::optional<bool> tlsFragment = std::nullopt;
};

// One server configuration as read from any input. Immutable once built: readers fill a
// value and hand it out; everybody else reads it through const references, and a changed
// profile is made with copyWith.
struct ProxyProfile {
    ProxyType type = ProxyType::vless;
    QString tag;
    QString server;
    qint64 port = 0;
    OptText uuid;
    OptText password;
    OptText method;
    int alterId = 0;
    OptText vmessSecurity;
    QString flow;
    QString encryption;
    QString network = QStringLiteral("tcp");
    OptText path;
    OptText host;
    OptText serviceName;
    OptText xhttpMode;
    bool tls = false;
    OptText sni;
    QStringList alpn;
    OptText fingerprint;
    bool insecure = false;
    OptText realityPublicKey;
    OptText realityShortId;
    OptText realitySpiderX;
    std::optional<int> upMbps;
    std::optional<int> downMbps;
    OptText obfsPassword;
    QStringList serverPorts;
    OptText hopInterval;
    OptText authStr;
    OptText obfs;
    OptText congestionControl;
    OptText udpRelayMode;
    bool zeroRttHandshake = false;
    OptText heartbeat;
    OptText username;
    OptText socksVersion;
    OptText sshPrivateKey;
    OptText sshKeyPassphrase;
    QStringList sshHostKeys;
    OptText plugin;
    OptText pluginOpts;
    OptText xPaddingBytes;
    TextMap headers;
    bool noGrpcHeader = false;
    OptText echConfig;
    OptText echQueryServerName;
    bool tlsFragment = false;
    OptText wgPrivateKey;
    OptText wgPeerPublicKey;
    OptText wgPreSharedKey;
    QStringList wgAddress;
    QStringList wgAllowedIps;
    QList<int> wgReserved;
    std::optional<int> wgMtu;
    std::optional<int> wgKeepalive;
    QStringList wgDns;
    TextMap awgParams;
    OptText dnsServer;
    OptText ovpnConfig;
    OptText dnsttPublicKey;
    OptText dnsttBackend;
    OptText dnsttUser;
    QStringList dnsttResolvers;
    std::optional<Json> rawOutbound;  // a JSON object
    std::vector<Json> supportOutbounds;
    QString raw;
    bool hasName = false;

    using Changes = ProxyProfileChanges;
    ProxyProfile copyWith(const Changes& changes = {}) const;

    bool isReality() const;       // realityPublicKey or realityShortId not empty
    bool wgHasIpv6() const;       // some wgAddress entry contains ":"
    OptText wgTunnelDns() const;  // the DNS server the tunnel uses for a WireGuard profile
    QString ovpnConfigText() const;
};

// The outcome of one latency measurement: exactly one of the two is set.
struct PingResult {
    std::optional<int> delay;  // milliseconds
    OptText error;

    static PingResult ok(int ms) { return {ms, std::nullopt}; }
    static PingResult failed(QString text) { return {std::nullopt, std::move(text)}; }
};

// Resolvers used by DNS-tunnel entries that name none of their own.
class DnsTunnelResolvers {
public:
    static QStringList parse(const QString& text);
    static const QStringList& builtIn();
    // The list in force; the settings replace it.
    static QStringList current();
    static void setCurrent(QStringList list);
    // True when the list is the built-in constant itself (not a user's equal list).
    static bool isBuiltIn(const QStringList& list);
};

// Lenient readers the stores use on their own JSON.
std::optional<QDateTime> asDate(const Json& value);  // throws std::range_error past the date range
OptText asStringOrNull(const Json& value);
QString asString(const Json& value);

}  // namespace harlix
