#pragma once

#include "data/models/json.h"
#include "vpn_core/model/proxy_profile.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace harlix {

// A built engine object or document, or the state error that says why a profile has none.
// The texts of the errors are fixed: the editors show them in place of the JSON.
class SingBoxResult {
public:
    static SingBoxResult of(Json value) {
        SingBoxResult r;
        r.value_ = std::move(value);
        return r;
    }
    static SingBoxResult failure(QString message) {
        SingBoxResult r;
        r.error_ = std::move(message);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const Json& value() const& { return *value_; }
    Json&& value() && { return std::move(*value_); }

    // Empty when ok().
    const QString& error() const { return error_; }

private:
    SingBoxResult() = default;
    std::optional<Json> value_;
    QString error_;
};

struct OutboundOptions {
    bool fragment = false;  // TLS ClientHello fragmentation on every TLS object
    bool mux = false;       // multiplex on VLESS, VMess, Trojan and Shadowsocks
    QString muxProtocol = QStringLiteral("h2mux");
};

// The engine objects a profile turns into. The caller picks the tag ("proxy", "node_3", ...)
// and writes toSingBoxSupportOutbounds before toSingBoxOutbound, or toSingBoxEndpoint alone
// for plain WireGuard.
class SingBoxOutbounds {
public:
    SingBoxOutbounds() = delete;

    // Fails for wireguard, dns and openvpn profiles that carry no rawOutbound.
    static SingBoxResult toSingBoxOutbound(const ProxyProfile& p, const QString& tag,
                                           const OutboundOptions& options = {});
    // The rest of a detour chain, or the DNS-tunnel transport; often empty.
    static std::vector<Json> toSingBoxSupportOutbounds(const ProxyProfile& p, const QString& tag);
    // The WireGuard (or AmneziaWG) entry of the document's endpoints.
    static Json toSingBoxEndpoint(const ProxyProfile& p, const QString& tag);

    // True for a wireguard profile without rawOutbound: it goes to endpoints, not outbounds.
    static bool isPlainWireGuard(const ProxyProfile& p);

    static const QString kWireGuardError;
    static const QString kDnsError;
    static const QString kOpenVpnError;

private:
    static std::optional<Json> _tls(const ProxyProfile& p, bool fragment);
    static std::optional<Json> _ech(const ProxyProfile& p);
    static bool _isReality(const ProxyProfile& p);
    // The TLS object of a protocol that always runs over TLS, for a link that sets no TLS options.
    static Json _basicTls(const ProxyProfile& p, const QStringList& defaultAlpn);
    static std::optional<Json> _transport(const ProxyProfile& p);
    static Json _multiplex(const QString& protocol);
    static void _retagDetour(Json& object, const std::string& tag);
    static void _awgFields(const ProxyProfile& p, Json& endpoint);
    static QString _asPrefix(const QString& address);

    static Json _dnstt(const ProxyProfile& p, const QString& tag);
};

}  // namespace harlix
