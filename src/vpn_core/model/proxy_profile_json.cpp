/*
 * Builds a JSON object from a proxy profile, one key per field. Small overloaded helpers turn each
 * kind of field into a JSON value, so the compiler picks the form from the field's type, and plain
 * numbers and flags are assigned directly. Data flows one way, from the record into a fresh
 * object, and the record is left unchanged.
 */
#include "vpn_core/model/proxy_profile_json.h"

namespace harlix {

namespace {

Json text(const QString& s) { return toStd(s); }
// An absent optional becomes null while a present but empty string becomes "", so the two stay
// distinguishable in the output. Both branches name Json because the conditional needs one common
// type.
Json text(const OptText& s) { return s ? Json(toStd(*s)) : Json(nullptr); }
Json number(const std::optional<int>& n) { return n ? Json(*n) : Json(nullptr); }

// Starting from Json::array() makes an empty list come out as [] instead of null.
Json list(const QStringList& items) {
    Json out = Json::array();
    for (const QString& s : items) out.push_back(toStd(s));
    return out;
}

Json list(const QList<int>& items) {
    Json out = Json::array();
    for (int n : items) out.push_back(n);
    return out;
}

// The explicit object makes an empty map come out as {}; a default-constructed value would be
// null.
Json map(const TextMap& items) {
    Json out = Json::object();
    for (const auto& [key, value] : items) out[toStd(key)] = toStd(value);
    return out;
}

}  // namespace

Json profileToJson(const ProxyProfile& p) {
    Json o = Json::object();
    // The type goes out by name, not by enum value, so the output stays readable without the
    // enum's numbering.
    o["type"] = toStd(proxyTypeName(p.type));
    o["tag"] = text(p.tag);
    o["server"] = text(p.server);
    o["port"] = p.port;
    o["uuid"] = text(p.uuid);
    o["password"] = text(p.password);
    o["method"] = text(p.method);
    o["alterId"] = p.alterId;
    o["vmessSecurity"] = text(p.vmessSecurity);
    o["flow"] = text(p.flow);
    o["encryption"] = text(p.encryption);
    o["network"] = text(p.network);
    o["path"] = text(p.path);
    o["host"] = text(p.host);
    o["serviceName"] = text(p.serviceName);
    o["xhttpMode"] = text(p.xhttpMode);
    o["tls"] = p.tls;
    o["sni"] = text(p.sni);
    o["alpn"] = list(p.alpn);
    o["fingerprint"] = text(p.fingerprint);
    o["insecure"] = p.insecure;
    o["realityPublicKey"] = text(p.realityPublicKey);
    o["realityShortId"] = text(p.realityShortId);
    o["realitySpiderX"] = text(p.realitySpiderX);
    o["upMbps"] = number(p.upMbps);
    o["downMbps"] = number(p.downMbps);
    o["obfsPassword"] = text(p.obfsPassword);
    o["serverPorts"] = list(p.serverPorts);
    o["hopInterval"] = text(p.hopInterval);
    o["authStr"] = text(p.authStr);
    o["obfs"] = text(p.obfs);
    o["congestionControl"] = text(p.congestionControl);
    o["udpRelayMode"] = text(p.udpRelayMode);
    o["zeroRttHandshake"] = p.zeroRttHandshake;
    o["heartbeat"] = text(p.heartbeat);
    o["username"] = text(p.username);
    o["socksVersion"] = text(p.socksVersion);
    o["sshPrivateKey"] = text(p.sshPrivateKey);
    o["sshKeyPassphrase"] = text(p.sshKeyPassphrase);
    o["sshHostKeys"] = list(p.sshHostKeys);
    o["plugin"] = text(p.plugin);
    o["pluginOpts"] = text(p.pluginOpts);
    o["xPaddingBytes"] = text(p.xPaddingBytes);
    o["headers"] = map(p.headers);
    o["noGrpcHeader"] = p.noGrpcHeader;
    o["echConfig"] = text(p.echConfig);
    o["echQueryServerName"] = text(p.echQueryServerName);
    o["tlsFragment"] = p.tlsFragment;
    o["wgPrivateKey"] = text(p.wgPrivateKey);
    o["wgPeerPublicKey"] = text(p.wgPeerPublicKey);
    o["wgPreSharedKey"] = text(p.wgPreSharedKey);
    o["wgAddress"] = list(p.wgAddress);
    o["wgAllowedIps"] = list(p.wgAllowedIps);
    o["wgReserved"] = list(p.wgReserved);
    o["wgMtu"] = number(p.wgMtu);
    o["wgKeepalive"] = number(p.wgKeepalive);
    o["wgDns"] = list(p.wgDns);
    o["awgParams"] = map(p.awgParams);
    o["dnsServer"] = text(p.dnsServer);
    o["ovpnConfig"] = text(p.ovpnConfig);
    o["dnsttPublicKey"] = text(p.dnsttPublicKey);
    o["dnsttBackend"] = text(p.dnsttBackend);
    o["dnsttUser"] = text(p.dnsttUser);
    o["dnsttResolvers"] = list(p.dnsttResolvers);
    // A present raw outbound is nested as JSON, not as quoted text, so its own keys stay directly
    // reachable.
    o["rawOutbound"] = p.rawOutbound ? *p.rawOutbound : Json(nullptr);
    // The elements are JSON values already and are appended as they are, in order. The key is
    // written even when there are none, then with an empty array.
    Json support = Json::array();
    for (const Json& s : p.supportOutbounds) support.push_back(s);
    o["supportOutbounds"] = std::move(support);
    o["raw"] = text(p.raw);
    o["hasName"] = p.hasName;
    return o;
}

}  // namespace harlix
