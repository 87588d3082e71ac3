#pragma once

#include "data/models/json.h"
#include "data/models/ordered_map.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace harlix::config_builder {

// Declaration order matters: the protocol form lists the kinds in it and fromJson searches it.
// Not the order of ProxyType: never convert between the two by index.
enum class ProtoKind {
    vless,
    vmess,
    trojan,
    shadowsocks,
    hysteria2,
    tuic,
    anytls,
    socks,
    http,
    ssh,
    hysteria,
    wireguard,
    dns,
    openvpn,
};
enum class TransportKind { tcp, ws, grpc, http, httpUpgrade, xhttp };
enum class SecurityKind { none, tls, reality };
enum class WgFormat { ini, uri };

inline constexpr ProtoKind kAllProtoKinds[] = {
    ProtoKind::vless,     ProtoKind::vmess,   ProtoKind::trojan,   ProtoKind::shadowsocks,
    ProtoKind::hysteria2, ProtoKind::tuic,    ProtoKind::anytls,   ProtoKind::socks,
    ProtoKind::http,      ProtoKind::ssh,     ProtoKind::hysteria, ProtoKind::wireguard,
    ProtoKind::dns,       ProtoKind::openvpn,
};

// Member names ("hysteria2", "httpUpgrade", "reality", "ini").
QString nameOf(ProtoKind kind);
QString nameOf(TransportKind kind);
QString nameOf(SecurityKind kind);
QString nameOf(WgFormat format);
// "ProtoKind.vless", "TransportKind.httpUpgrade", ...
QString debugText(ProtoKind kind);
QString debugText(TransportKind kind);
QString debugText(SecurityKind kind);
QString debugText(WgFormat format);
// By exact member name; nothing for any other text.
std::optional<ProtoKind> protoKindNamed(const QString& name);
std::optional<TransportKind> transportKindNamed(const QString& name);
std::optional<SecurityKind> securityKindNamed(const QString& name);
std::optional<WgFormat> wgFormatNamed(const QString& name);
// The transport as links and JSON write it: "tcp", "ws", "grpc", "http", "httpupgrade", "xhttp".
QString linkName(TransportKind kind);

// vless, vmess, trojan and http: the security is the user's choice.
bool hasSecurityChoice(ProtoKind kind);
// Every kind but shadowsocks, wireguard, socks, ssh, dns and openvpn.
bool hasTlsFields(ProtoKind kind);

// Text to JSON value, in insertion order (unknown vmess keys).
using JsonMap = OrderedMap<QString, Json>;
// Field key -> message key, in the order the checks add them.
using FieldErrors = TextMap;

// The sixty fields in slot order, with their defaults. Texts are kept as typed or read;
// trimming happens where a link, the JSON form or a check uses them. Build with designated
// initializers: ManualConfig({.kind = ProtoKind::ssh, .username = "root"}).
struct ManualConfigFields {
    ProtoKind kind = ProtoKind::vless;
    QString remark{};
    QString address{};
    QString port = QStringLiteral("443");
    QString authId{};
    QString tuicPassword{};
    QString ssMethod = QStringLiteral("aes-128-gcm");
    QString ssPlugin{};
    QString flow{};
    QString encryption = QStringLiteral("none");
    TransportKind transport = TransportKind::tcp;
    QString headerType{};
    QString wsPath = QStringLiteral("/");
    QString wsHost{};
    QString grpcServiceName{};
    QString xhttpMode = QStringLiteral("auto");
    SecurityKind security = SecurityKind::tls;
    QString securityLiteral{};
    QString sni{};
    QString alpn{};
    QString fingerprint = QStringLiteral("chrome");
    bool allowInsecure = false;
    QString publicKey{};
    QString shortId{};
    QString spiderX{};
    QString vmessVer = QStringLiteral("2");
    QString vmessAid = QStringLiteral("0");
    QString vmessScy = QStringLiteral("auto");
    QString vmessHeaderType = QStringLiteral("none");
    QString hy2Obfs{};
    QString hy2ObfsPassword{};
    QString hy2Up{};
    QString hy2Down{};
    QString tuicCongestion{};
    QString tuicUdpRelayMode{};
    QString username{};
    QString socksVersion = QStringLiteral("5");
    QString schemeLiteral{};
    bool userInfoB64 = false;
    QString sshPrivateKey{};
    QString sshPassphrase{};
    QString sshHostKeys{};
    QString hopPorts{};
    bool hopInAuthority = false;
    QString hopInterval{};
    WgFormat wgFormat = WgFormat::uri;
    QString wgPrivateKey{};
    QString wgPeerPublicKey{};
    QString wgPreSharedKey{};
    QString wgAddress{};
    QString wgAllowedIps{};
    QString wgReserved{};
    QString wgMtu{};
    QString wgKeepalive{};
    QString wgDns{};
    TextMap wgIniExtra{};  // [Interface] keys without a field, as spelled, in reading order
    QString ovpnText{};
    TextMap extra{};         // link query keys no field takes, as spelled, in reading order
    JsonMap vmessExtra{};    // vmess JSON keys no field takes, with their JSON values
    TextMap paramAliases{};  // canonical query key -> the spelling the link used

    friend bool operator==(const ManualConfigFields&, const ManualConfigFields&) = default;
};

// The one editable record of a configuration that every editor works on, on the UI thread.
// It holds the fields of all kinds side by side; switching the kind clears nothing.
class ManualConfig : public ManualConfigFields {
public:
    ManualConfig() = default;
    explicit ManualConfig(ManualConfigFields fields) : ManualConfigFields(std::move(fields)) {}

    // Reading any configuration text; nothing when it is none this editor reads. Never throws.
    static std::optional<ManualConfig> fromUri(const QString& text);
    // The stored link (or .conf text); throws ConfigFormatException when fieldErrors is not empty.
    QString toShareUri() const;
    // Field key -> message key; empty means the record can be written.
    FieldErrors fieldErrors() const;
    // The editor's JSON document, and back; fromJson throws ConfigFormatException
    // ("cfgErrJsonProtocol") for an unknown protocol and for nothing else.
    Json toJson() const;
    static ManualConfig fromJson(const Json& map);
    // English text of a message key of fieldErrors; other keys come back unchanged.
    static QString _englishFor(const QString& key);

    // The profile parsed from ovpnText, reparsed when ovpnText changed; nothing when blank or
    // unreadable.
    const std::optional<OpenVpnProfile>& openVpnProfile() const;

    // AmneziaWG parameters of the active WireGuard map (wgIniExtra for ini, extra for uri),
    // under their canonical names ("jc", "jmin", ..., "i5").
    TextMap awgParams() const;
    // Sets one parameter in the active map in whatever spelling it already has there; an
    // empty value removes every spelling of it.
    void setAwgParam(const QString& name, const QString& value);

    // "tls"/"xtls" -> tls, "reality" -> reality, anything else -> none (any case).
    static SecurityKind _securityFrom(const QString& text);
    // securityLiteral when it names the current security, else the security's name.
    QString _securityValue() const;
    // Comma items trimmed, empty ones dropped; _csv joins them again with ",".
    static QStringList _list(const QString& text);
    static QString _csv(const QString& text);
    // Link transport names: ws/websocket, grpc, http/h2, httpupgrade/http-upgrade,
    // xhttp/splithttp (any case); anything else is tcp.
    static TransportKind _transportFrom(const QString& name);
    // The canonical AmneziaWG spelling: lower case, "_" and "-" removed.
    static QString _awgCanon(const QString& key);
    static const QStringList& awgParamNames();

private:
    TextMap& activeWgMap();
    const TextMap& activeWgMap() const;

    mutable std::optional<QString> ovpnCacheText_;
    mutable std::optional<OpenVpnProfile> ovpnCache_;
};

}  // namespace harlix::config_builder
