/*
 * Converts a ManualConfig record to a JSON document and back. toJson writes the shared members,
 * lets putKindKeys add those of the protocol, then attaches nested objects such as tls, transport
 * and hop. Optional fields that are empty are mostly left out, and fromJson turns a missing member
 * back into an empty string or a default. fromJson settles the protocol first, because an unknown
 * one ends the read with an exception; after that it is lenient about types and places. All its
 * look-ups go through a Reader, which only refers to the document, so the document must outlive
 * it.
 */
#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"

namespace harlix::config_builder {

namespace {

// A whole decimal number in the trimmed text, for members that read better as JSON numbers.
std::optional<qint64> wholeNumber(const QString& trimmed) {
    QStringView digits(trimmed);
    if (digits.startsWith(u'-')) digits = digits.mid(1);
    // Eighteen digits always fit a qint64, whose largest value has nineteen, so the conversion
    // below cannot overflow. A lone "-" has nothing left by now and is no number.
    if (digits.isEmpty() || digits.size() > 18) return std::nullopt;
    // The plain range check lets only ASCII digits through, so "+5", "1.5" and digits of other
    // scripts all stay text.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    return trimmed.toLongLong();
}

// The trimmed text as a number when it is one; otherwise the given text.
Json numberOr(const QString& text, const QString& fallback) {
    // " 1420 " becomes the number 1420, while "1420 b" fails the test and goes out as the fallback
    // text. The fallback is a separate argument so that a caller can choose a trimmed or an
    // untouched spelling.
    if (const std::optional<qint64> n = wholeNumber(text.trimmed())) return *n;
    return toStd(fallback);
}

// Starting from Json::array() matters for text without items: the result is then [] and not null.
Json stringList(const QString& text) {
    Json list = Json::array();
    for (const QString& item : ManualConfig::_list(text)) list.push_back(toStd(item));
    return list;
}

// The map's keys are distinct: appending skips the object's linear look-up per member, which a
// link with hundreds of unknown keys would pay on every keystroke.
Json textObject(const TextMap& map) {
    Json object = Json::object();
    // get_ref gives the container inside the JSON value, so emplace_back adds members without any
    // check for a key that is already there. Only a source with distinct keys may be written this
    // way.
    Json::object_t& members = object.get_ref<Json::object_t&>();
    members.reserve(map.size());
    for (const auto& [key, value] : map) members.emplace_back(toStd(key), toStd(value));
    return object;
}

// Emptiness is tested on the text as it stands, so a value made of blanks is still written.
void putIfSet(Json& object, const char* key, const QString& value) {
    if (!value.isEmpty()) object[key] = toStd(value);
}

Json transportObject(const ManualConfig& c) {
    Json t = Json::object();
    t["type"] = toStd(linkName(c.transport));
    putIfSet(t, "headerType", c.headerType);
    putIfSet(t, "path", c.wsPath);
    putIfSet(t, "host", c.wsHost);
    putIfSet(t, "serviceName", c.grpcServiceName);
    putIfSet(t, "mode", c.xhttpMode);
    return t;
}

Json tlsObject(const ManualConfig& c) {
    Json t = Json::object();
    // Kinds without a security choice have TLS built in, so their mode is the fixed "tls" whatever
    // the record's security field holds.
    t["mode"] = toStd(hasSecurityChoice(c.kind) ? c._securityValue() : QStringLiteral("tls"));
    putIfSet(t, "sni", c.sni);
    if (!c.alpn.isEmpty()) t["alpn"] = stringList(c.alpn);
    putIfSet(t, "fingerprint", c.fingerprint);
    if (c.allowInsecure) t["allowInsecure"] = true;
    // The record may still hold these keys after a switch to another security; the check keeps
    // such leftovers out of the document.
    if (c.security == SecurityKind::reality) {
        putIfSet(t, "publicKey", c.publicKey);
        putIfSet(t, "shortId", c.shortId);
        putIfSet(t, "spiderX", c.spiderX);
    }
    return t;
}

void putBandwidth(Json& o, const ManualConfig& c) {
    if (!c.hy2Up.isEmpty()) o["upMbps"] = numberOr(c.hy2Up, c.hy2Up);
    if (!c.hy2Down.isEmpty()) o["downMbps"] = numberOr(c.hy2Down, c.hy2Down);
}

Json wireguardObject(const ManualConfig& c) {
    Json w = Json::object();
    // The format is always written, because fromJson takes anything other than "ini" as the URI
    // form.
    w["format"] = toStd(nameOf(c.wgFormat));
    w["privateKey"] = toStd(c.wgPrivateKey);
    w["peerPublicKey"] = toStd(c.wgPeerPublicKey);
    putIfSet(w, "preSharedKey", c.wgPreSharedKey);
    if (!c.wgAddress.isEmpty()) w["address"] = stringList(c.wgAddress);
    if (!c.wgAllowedIps.isEmpty()) w["allowedIps"] = stringList(c.wgAllowedIps);
    // Written as the text stands, unlike the list fields around it; fromJson accepts both this
    // form and an array.
    putIfSet(w, "reserved", c.wgReserved);
    if (!c.wgMtu.isEmpty()) w["mtu"] = numberOr(c.wgMtu, c.wgMtu);
    if (!c.wgKeepalive.isEmpty()) w["keepalive"] = numberOr(c.wgKeepalive, c.wgKeepalive);
    if (!c.wgDns.isEmpty()) w["dns"] = stringList(c.wgDns);
    if (!c.wgIniExtra.empty()) w["interfaceExtra"] = textObject(c.wgIniExtra);
    return w;
}

// The one field authId goes out under the name its protocol uses: "uuid" for vless, "password" for
// trojan, "auth" for hysteria. The credential branches in fromJson must match this switch, or a
// saved record would lose its credential on reading.
void putKindKeys(Json& o, const ManualConfig& c) {
    switch (c.kind) {
        case ProtoKind::vless:
            o["uuid"] = toStd(c.authId);
            putIfSet(o, "flow", c.flow);
            putIfSet(o, "encryption", c.encryption);
            break;
        case ProtoKind::vmess: {
            o["uuid"] = toStd(c.authId);
            Json v = Json::object();
            putIfSet(v, "v", c.vmessVer);
            putIfSet(v, "alterId", c.vmessAid);
            putIfSet(v, "cipher", c.vmessScy);
            putIfSet(v, "headerType", c.vmessHeaderType);
            o["vmess"] = std::move(v);
            break;
        }
        case ProtoKind::trojan:
        case ProtoKind::anytls:
            o["password"] = toStd(c.authId);
            break;
        case ProtoKind::shadowsocks:
            o["method"] = toStd(c.ssMethod);
            o["password"] = toStd(c.authId);
            putIfSet(o, "plugin", c.ssPlugin);
            break;
        case ProtoKind::hysteria2:
            o["password"] = toStd(c.authId);
            // Either field alone is enough for the object. A password "x" without a type gives
            // {"type":"salamander","password":"x"}; a type without a password gives the type only.
            if (!c.hy2Obfs.isEmpty() || !c.hy2ObfsPassword.isEmpty()) {
                Json obfs = Json::object();
                obfs["type"] = toStd(c.hy2Obfs.isEmpty() ? QStringLiteral("salamander") : c.hy2Obfs);
                putIfSet(obfs, "password", c.hy2ObfsPassword);
                o["obfs"] = std::move(obfs);
            }
            putBandwidth(o, c);
            break;
        case ProtoKind::tuic:
            o["uuid"] = toStd(c.authId);
            o["password"] = toStd(c.tuicPassword);
            putIfSet(o, "congestionControl", c.tuicCongestion);
            putIfSet(o, "udpRelayMode", c.tuicUdpRelayMode);
            break;
        case ProtoKind::socks:
            putIfSet(o, "username", c.username);
            putIfSet(o, "password", c.authId);
            o["version"] = toStd(c.socksVersion);
            break;
        case ProtoKind::http:
            putIfSet(o, "username", c.username);
            putIfSet(o, "password", c.authId);
            break;
        case ProtoKind::ssh: {
            putIfSet(o, "username", c.username);
            putIfSet(o, "password", c.authId);
            Json s = Json::object();
            putIfSet(s, "privateKey", c.sshPrivateKey);
            putIfSet(s, "passphrase", c.sshPassphrase);
            if (!c.sshHostKeys.isEmpty()) s["hostKeys"] = stringList(c.sshHostKeys);
            o["ssh"] = std::move(s);
            break;
        }
        case ProtoKind::hysteria:
            putIfSet(o, "auth", c.authId);
            // The obfuscation type has no place here; the link writes "xplus" for it.
            putIfSet(o, "obfs", c.hy2ObfsPassword);
            putBandwidth(o, c);
            break;
        case ProtoKind::wireguard:
            o["wireguard"] = wireguardObject(c);
            break;
        // The address of a dns record is already in "server", so there is nothing to add.
        case ProtoKind::dns:
            break;
        case ProtoKind::openvpn:
            // The inner braces hold a string and a value, which the JSON library reads as a key
            // with its member, so this builds an object and not an array.
            o["openvpn"] = Json{{"config", toStd(c.ovpnText)}};
            break;
    }
}

// Members of the document read leniently: any value through its text form, a null like a
// missing member.
class Reader {
public:
    explicit Reader(const Json& top) : top_(top) {}

    // Returns a pointer into the document, or nullptr when the parent is no object, the key is
    // missing or the value is null. Callers therefore need just one test.
    const Json* at(const Json& object, const char* key) const {
        if (!object.is_object()) return nullptr;
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }
    const Json& objectAt(const char* key) const {
        // The static object gives the returned reference something lasting to bind to. A missing
        // section, or one of the wrong type, then behaves like an empty one and needs no check in
        // fromJson.
        static const Json empty = Json::object();
        const Json* v = at(top_, key);
        return v && v->is_object() ? *v : empty;
    }
    // The member of the object, else of the top level, else the same for the second key.
    QString s(const Json& object, const char* key, const char* second = nullptr) const {
        // Both places are tried for the first key before the second key counts. With s(tls,
        // "mode", "security"), a top-level "mode" beats a "security" inside tls. An empty string
        // counts as found and ends the search; only null and missing members are passed over.
        for (const char* k : {key, second}) {
            if (!k) break;
            if (const Json* v = at(object, k)) return asString(*v);
            if (const Json* v = at(top_, k)) return asString(*v);
        }
        return QString();
    }
    QString s(const char* key, const char* second = nullptr) const { return s(top_, key, second); }

    // Brings both spellings of a list to the comma-separated text of the record: ["h2", " http/1.1
    // "] and "h2,http/1.1" both give "h2,http/1.1".
    static QString list(const Json* value) {
        if (!value) return QString();
        if (!value->is_array()) return asString(*value);
        QStringList items;
        for (const Json& item : *value) items.append(asString(item).trimmed());
        return items.join(u',');
    }
    // Nothing here looks for duplicates; fromDistinct gets the pairs as they are, which relies on
    // the keys of a JSON object being distinct.
    static TextMap map(const Json* value) {
        if (!value || !value->is_object()) return TextMap();
        std::vector<std::pair<QString, QString>> items;
        for (auto it = value->begin(); it != value->end(); ++it)
            items.emplace_back(toQ(it.key()), asString(it.value()));
        return TextMap::fromDistinct(std::move(items));
    }
    // Only a real JSON true counts; the text "true" or the number 1 reads as false.
    bool isTrue(const Json& object, const char* key) const {
        const Json* v = at(object, key);
        return v && v->is_boolean() && v->get<bool>();
    }
    const Json& top() const { return top_; }

private:
    const Json& top_;
};

// The second spelling kindOf accepts. Kinds without a short form return their normal name, so the
// extra comparison changes nothing for them.
QString shortName(ProtoKind kind) {
    switch (kind) {
        case ProtoKind::shadowsocks:
            return QStringLiteral("ss");
        case ProtoKind::openvpn:
            return QStringLiteral("ovpn");
        default:
            return nameOf(kind);
    }
}

ProtoKind kindOf(const Reader& r) {
    // "type" is consulted only when "protocol" is missing or null. An unknown "protocol" is an
    // error even if "type" names a valid kind.
    const Json* named = r.at(r.top(), "protocol");
    if (!named) named = r.at(r.top(), "type");
    // Lower-casing makes "SS" and "ss" equal. Without either member the name is empty, and the
    // error below then shows an empty pair of quotes.
    const QString protocol = named ? asString(*named).toLower() : QString();
    for (const ProtoKind kind : kAllProtoKinds) {
        if (protocol == nameOf(kind) || protocol == shortName(kind)) return kind;
    }
    throw ConfigFormatException(QStringLiteral("cfgErrJsonProtocol"),
                                QStringLiteral("Unknown protocol \"") + protocol + u'"');
}

}  // namespace

Json ManualConfig::toJson() const {
    Json o = Json::object();
    o["protocol"] = toStd(nameOf(kind));
    o["name"] = toStd(remark);
    o["server"] = toStd(address);
    // " 443 " is written as the number 443, while "44x" stays the text "44x", so an unfinished
    // entry survives being saved and read again.
    o["port"] = numberOr(port, port.trimmed());
    putKindKeys(o, *this);
    if (kind == ProtoKind::vless || kind == ProtoKind::vmess || kind == ProtoKind::trojan)
        o["transport"] = transportObject(*this);
    if (hasTlsFields(kind)) o["tls"] = tlsObject(*this);
    // Ports or an interval are needed for this object; hopInAuthority says only where the ports go
    // and is not written on its own.
    if ((kind == ProtoKind::hysteria2 || kind == ProtoKind::hysteria) &&
        (!hopPorts.isEmpty() || !hopInterval.isEmpty())) {
        Json hop = Json::object();
        putIfSet(hop, "ports", hopPorts);
        if (hopInAuthority) hop["inAuthority"] = true;
        putIfSet(hop, "interval", hopInterval);
        o["hop"] = std::move(hop);
    }
    putIfSet(o, "scheme", schemeLiteral);
    if (userInfoB64) o["userInfoBase64"] = true;
    if (!extra.empty()) o["extraParams"] = textObject(extra);
    // These values are JSON already, so numbers and booleans keep their type. That is why
    // textObject, which writes text only, is not used here.
    if (!vmessExtra.empty()) {
        Json v = Json::object();
        Json::object_t& members = v.get_ref<Json::object_t&>();
        for (const auto& [key, value] : vmessExtra) members.emplace_back(toStd(key), value);
        o["extraVmessFields"] = std::move(v);
    }
    if (!paramAliases.empty()) o["paramAliases"] = textObject(paramAliases);
    return o;
}

ManualConfig ManualConfig::fromJson(const Json& map) {
    const Reader r(map);
    const ProtoKind kind = kindOf(r);
    // Each of these refers either into the document or to the Reader's shared empty object, so
    // they stay valid as long as map does.
    const Json& tls = r.objectAt("tls");
    const Json& transport = r.objectAt("transport");
    const Json& wireguard = r.objectAt("wireguard");
    const Json& vmess = r.objectAt("vmess");
    const Json& obfs = r.objectAt("obfs");
    const Json& openvpn = r.objectAt("openvpn");
    const Json& ssh = r.objectAt("ssh");
    const Json& hop = r.objectAt("hop");

    ManualConfig c;
    c.kind = kind;
    c.remark = r.s("name", "remark");
    c.address = r.s("server", "address");
    c.port = r.s("port");
    // A tuic document holds both a uuid and a password, and hysteria has its own "auth", so each
    // reads exactly its key. The other kinds take "uuid", then "password".
    if (kind == ProtoKind::tuic) {
        c.authId = r.s("uuid");
    } else if (kind == ProtoKind::hysteria) {
        c.authId = r.s("auth");
    } else {
        const Json* credential = r.at(map, "uuid");
        if (!credential) credential = r.at(map, "password");
        c.authId = credential ? asString(*credential) : QString();
    }
    // For other kinds "password" has already gone into authId, so it must not be copied here as
    // well.
    c.tuicPassword = kind == ProtoKind::tuic ? r.s("password") : QString();
    c.username = r.s("username", "user");
    c.socksVersion = r.s("version");
    if (c.socksVersion.isEmpty()) c.socksVersion = QStringLiteral("5");
    c.sshPrivateKey = r.s(ssh, "privateKey");
    c.sshPassphrase = r.s(ssh, "passphrase");
    c.sshHostKeys = Reader::list(r.at(ssh, "hostKeys"));
    c.hopPorts = r.s(hop, "ports");
    c.hopInterval = r.s(hop, "interval");
    c.hopInAuthority = r.isTrue(hop, "inAuthority");
    c.schemeLiteral = r.s("scheme");
    c.userInfoB64 = r.isTrue(map, "userInfoBase64");
    c.ssMethod = r.s("method");
    if (c.ssMethod.isEmpty()) c.ssMethod = QStringLiteral("aes-128-gcm");
    c.ssPlugin = r.s("plugin");
    c.flow = r.s("flow");
    c.encryption = r.s("encryption");
    c.transport = _transportFrom(r.s(transport, "type"));
    c.headerType = r.s(transport, "headerType");
    c.wsPath = r.s(transport, "path");
    c.wsHost = r.s(transport, "host");
    c.grpcServiceName = r.s(transport, "serviceName");
    c.xhttpMode = r.s(transport, "mode");
    c.securityLiteral = r.s(tls, "mode", "security");
    c.security = _securityFrom(c.securityLiteral);
    c.sni = r.s(tls, "sni");
    c.fingerprint = r.s(tls, "fingerprint");
    const Json* alpn = r.at(tls, "alpn");
    // The pointer goes to list and not through s, because an array has to be joined with commas.
    // The top level is asked only when tls has no alpn.
    c.alpn = Reader::list(alpn ? alpn : r.at(map, "alpn"));
    // Presence is tested apart from the value, so an explicit false inside tls wins over a true at
    // the top level.
    c.allowInsecure =
        r.at(tls, "allowInsecure") ? r.isTrue(tls, "allowInsecure") : r.isTrue(map, "allowInsecure");
    c.publicKey = r.s(tls, "publicKey");
    c.shortId = r.s(tls, "shortId");
    c.spiderX = r.s(tls, "spiderX");
    c.vmessVer = r.s(vmess, "v");
    c.vmessAid = r.s(vmess, "alterId");
    c.vmessScy = r.s(vmess, "cipher");
    c.vmessHeaderType = r.s(vmess, "headerType");
    // Type and password of the obfuscation come from its own object only: the top level holds
    // the protocol name and the auth password under the same keys.
    c.hy2Obfs.clear();
    c.hy2ObfsPassword.clear();
    // objectAt gives an empty object when "obfs" is a string, so the plain form that toJson writes
    // for hysteria is picked up in the second branch. There the string is the password, and the
    // type stays empty.
    if (!obfs.empty()) {
        if (const Json* v = r.at(obfs, "type")) c.hy2Obfs = asString(*v);
        if (const Json* v = r.at(obfs, "password")) c.hy2ObfsPassword = asString(*v);
    } else if (kind == ProtoKind::hysteria) {
        if (const Json* v = r.at(map, "obfs"); v && v->is_string()) c.hy2ObfsPassword = asString(*v);
    }
    c.hy2Up = r.s("upMbps");
    c.hy2Down = r.s("downMbps");
    c.tuicCongestion = r.s("congestionControl");
    c.tuicUdpRelayMode = r.s("udpRelayMode");
    c.wgFormat = r.s(wireguard, "format") == u"ini" ? WgFormat::ini : WgFormat::uri;
    c.wgPrivateKey = r.s(wireguard, "privateKey");
    c.wgPeerPublicKey = r.s(wireguard, "peerPublicKey");
    c.wgPreSharedKey = r.s(wireguard, "preSharedKey");
    c.wgMtu = r.s(wireguard, "mtu");
    c.wgKeepalive = r.s(wireguard, "keepalive");
    c.wgAddress = Reader::list(r.at(wireguard, "address"));
    c.wgAllowedIps = Reader::list(r.at(wireguard, "allowedIps"));
    c.wgReserved = Reader::list(r.at(wireguard, "reserved"));
    c.wgDns = Reader::list(r.at(wireguard, "dns"));
    c.wgIniExtra = Reader::map(r.at(wireguard, "interfaceExtra"));
    // The profile text may be under "config" or "ovpn", inside the openvpn object or at the top
    // level. Other kinds leave the field empty.
    c.ovpnText = kind == ProtoKind::openvpn ? r.s(openvpn, "config", "ovpn") : QString();
    c.extra = Reader::map(r.at(map, "extraParams"));
    // The values are copied as JSON and not turned into text, so they come back with the types
    // toJson wrote.
    if (const Json* v = r.at(map, "extraVmessFields"); v && v->is_object()) {
        std::vector<std::pair<QString, Json>> items;
        for (auto it = v->begin(); it != v->end(); ++it) items.emplace_back(toQ(it.key()), it.value());
        c.vmessExtra = JsonMap::fromDistinct(std::move(items));
    }
    c.paramAliases = Reader::map(r.at(map, "paramAliases"));
    return c;
}

}  // namespace harlix::config_builder
