// toShareUri: the record back into the text the app stores and connects with.
#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <QHash>
#include <QSet>

#include <utility>
#include <vector>

namespace harlix::config_builder {

namespace {

// Letters, digits and -_.!~*'() kept; a blank is %20.
QString componentEncode(const QString& text) {
    // Qt keeps letters, digits and -._~ by itself; the argument adds the remaining marks. "a b/c"
    // gives "a%20b%2Fc". The encoded bytes are pure ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!*'()"));
}

// Letters, digits and -._~ kept; a blank is "+" ("+" itself is %2B, so the swap is safe).
QString formEncode(const QString& text) {
    // The swap has to follow the encoding: by then a literal "%" is already "%25", so "%20" can
    // only stand for a blank. "a b+c" ends as "a+b%2Bc".
    QByteArray bytes = text.toUtf8().toPercentEncoding();
    bytes.replace("%20", "+");
    return QString::fromLatin1(bytes);
}

QString base64Url(const QString& text) {
    // This alphabet without padding needs no percent-encoding, so the result can go straight in
    // front of the "@".
    return QString::fromLatin1(
        text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The result may hold "+", "/" and "=", so inside a query it relies on formEncode, which
// Query::suffix applies to every value.
QString base64Standard(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// The query as an ordered map; a key set twice keeps its first place. Kept unknown keys are
// merged after the writer's own, never over them.
class Query {
public:
    // Setting sni, alpn and then sni again leaves the order sni, alpn, with the newer sni value.
    void put(const QString& key, const QString& value) {
        if (const auto it = index_.constFind(key); it != index_.constEnd()) {
            pairs_[*it].second = value;
            return;
        }
        // The index entry must come before the append, because the current size is the position
        // the new pair is about to take.
        index_.insert(key, pairs_.size());
        pairs_.emplace_back(key, value);
    }
    // A text field: trimmed, and only when something is left.
    void text(const QString& key, const QString& value) {
        const QString t = value.trimmed();
        if (!t.isEmpty()) put(key, t);
    }
    void flag(const QString& key, bool on) {
        if (on) put(key, QStringLiteral("1"));
    }
    // The argument must already be in lower case, as only the stored keys are folded.
    bool hasLower(const QString& lowerKey) const {
        for (const auto& [key, value] : pairs_)
            if (key.toLower() == lowerKey) return true;
        return false;
    }
    void mergeExtra(const TextMap& extra) {
        if (extra.empty()) return;
        // The writer's keys are collected before anything is merged, and compared without case: an
        // extra "allowinsecure" is dropped when "allowInsecure" was written. Extras are not added
        // to the set, so two of them that differ only in case both stay.
        QSet<QString> own;
        own.reserve(static_cast<qsizetype>(pairs_.size()));
        for (const auto& [key, value] : pairs_) own.insert(key.toLower());
        for (const auto& [key, value] : extra)
            if (!own.contains(key.toLower())) put(key, value);
    }
    bool empty() const { return pairs_.empty(); }
    // "?" and the encoded pairs, or nothing for an empty query.
    QString suffix() const {
        if (pairs_.empty()) return QString();
        QString out = QStringLiteral("?");
        bool first = true;
        for (const auto& [key, value] : pairs_) {
            if (!first) out += u'&';
            first = false;
            out += formEncode(key);
            out += u'=';
            out += formEncode(value);
        }
        return out;
    }

private:
    std::vector<std::pair<QString, QString>> pairs_;
    // Maps each key to its position in pairs_. Pairs are never removed or reordered, which keeps
    // the positions valid; the output order comes from pairs_ alone.
    QHash<QString, std::size_t> index_;
};

bool isOneOf(const QString& text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (text == QLatin1String(name)) return true;
    return false;
}

// Builds the text for one record. The port and the fragment are worked out once in the
// constructor, and the method for the kind then combines them with its own query. It does not
// validate the fields; toShareUri does that before creating a Writer.
class Writer {
public:
    explicit Writer(const ManualConfig& c) : c_(c) {
        bool ok = false;
        const int value = c.port.trimmed().toInt(&ok);
        // Text that is no number gives port 0 here without an error.
        p_ = ok ? value : 0;
        const QString remark = c.remark.trimmed();
        // A record without a name is labelled with its address, so the part after "#" is not left
        // blank while there is an address.
        fragment_ = componentEncode(remark.isEmpty() ? c.address.trimmed() : remark);
    }

    QString write() const {
        switch (c_.kind) {
            case ProtoKind::vless:
                return vless();
            case ProtoKind::vmess:
                return vmess();
            case ProtoKind::trojan:
                return trojan();
            case ProtoKind::shadowsocks:
                return shadowsocks();
            case ProtoKind::hysteria2:
                return hysteria2();
            case ProtoKind::tuic:
                return tuic();
            case ProtoKind::anytls:
                return anytls();
            case ProtoKind::socks:
                return socks();
            case ProtoKind::http:
                return http();
            case ProtoKind::ssh:
                return ssh();
            case ProtoKind::hysteria:
                return hysteria();
            case ProtoKind::wireguard:
                // One kind has two outputs: the INI form is a multi-line profile and not a link.
                return c_.wgFormat == WgFormat::ini ? wireguardIni() : wireguardUri();
            case ProtoKind::dns:
                return dns();
            case ProtoKind::openvpn:
                return OpenVpnProfile::toShareUri(c_.ovpnText, c_.remark.trimmed());
        }
        return QString();
    }

private:
    // The key as the source link spelled it, else the canonical name.
    QString k(const char* name) const {
        const QString canonical = QString::fromLatin1(name);
        // If paramAliases maps "sni" to "servername", the value is written as servername=..., so a
        // link that is read and written again keeps its own key.
        const QString* spelled = c_.paramAliases.get(canonical);
        return spelled ? *spelled : canonical;
    }

    QString hostPart() const {
        const QString host = c_.address.trimmed();
        // A colon in the host means an IPv6 literal, which needs brackets to keep its colons apart
        // from the port: "::1" with port 443 gives "[::1]:443". A host that already starts with a
        // bracket is left alone.
        if (host.contains(u':') && !host.startsWith(u'[')) return u'[' + host + u']';
        return host;
    }

    QString hostPort() const { return hostPart() + u':' + QString::number(p_); }

    QString tail(const Query& query) const { return query.suffix() + u'#' + fragment_; }

    // The result carries its own "@", so callers simply append the host, and it is empty when
    // there are no credentials. User "bob" with password "x" gives "bob:x@", the user alone
    // "bob@", the password alone ":x@". In the Base64 form the colon is inside the encoded text
    // and is kept even with an empty password.
    QString userInfo(const QString& user, const QString& password) const {
        const QString u = user.trimmed();
        const QString pw = password.trimmed();
        if (u.isEmpty() && pw.isEmpty()) return QString();
        if (c_.userInfoB64) return base64Url(u + u':' + pw) + u'@';
        QString out = componentEncode(u);
        if (!pw.isEmpty()) out += u':' + componentEncode(pw);
        return out + u'@';
    }

    // A literal scheme spelling is used only when it names this kind: the kind may have been
    // switched since the link was read.
    QString scheme(const char* canonical, std::initializer_list<const char*> spellings) const {
        // For a hysteria2 record, "HY2" comes out as "hy2", while a "vless" left from an earlier
        // kind is not in the list and gives way to "hysteria2".
        const QString literal = c_.schemeLiteral.trimmed().toLower();
        if (!literal.isEmpty() && isOneOf(literal, spellings)) return literal;
        return QString::fromLatin1(canonical);
    }

    void tlsKeys(Query& q, bool withReality) const {
        // Values for sni, alpn and the rest may still be in the record after security is switched
        // off; returning here keeps them out of the link.
        if (c_.security == SecurityKind::none) return;
        q.text(k("sni"), c_.sni);
        q.text(QStringLiteral("alpn"), ManualConfig::_csv(c_.alpn));
        q.text(QStringLiteral("fp"), c_.fingerprint);
        q.flag(k("allowInsecure"), c_.allowInsecure);
        if (withReality && c_.security == SecurityKind::reality) {
            q.text(QStringLiteral("pbk"), c_.publicKey);
            q.text(QStringLiteral("sid"), c_.shortId);
            q.text(QStringLiteral("spx"), c_.spiderX);
        }
    }

    // Takes the header type as an argument because vmess keeps its own in vmessHeaderType, while
    // the query-based links use headerType.
    bool tcpHttpHeader(const QString& headerType) const {
        return c_.transport == TransportKind::tcp && headerType.trimmed().toLower() == u"http";
    }

    void transportKeys(Query& q) const {
        switch (c_.transport) {
            case TransportKind::tcp:
                // Plain tcp adds no keys, so a host or path left over from another transport is
                // not written.
                if (tcpHttpHeader(c_.headerType)) {
                    q.put(QStringLiteral("headerType"), QStringLiteral("http"));
                    q.text(QStringLiteral("host"), c_.wsHost);
                    q.text(QStringLiteral("path"), c_.wsPath);
                }
                break;
            case TransportKind::ws:
            case TransportKind::http:
            case TransportKind::httpUpgrade:
                q.text(QStringLiteral("path"), c_.wsPath);
                q.text(QStringLiteral("host"), c_.wsHost);
                break;
            case TransportKind::grpc:
                q.text(QStringLiteral("serviceName"), c_.grpcServiceName);
                break;
            case TransportKind::xhttp:
                q.text(QStringLiteral("path"), c_.wsPath);
                q.text(QStringLiteral("host"), c_.wsHost);
                q.text(QStringLiteral("mode"), c_.xhttpMode);
                break;
        }
    }

    // The port with the hop spec in the authority, or the port alone (the spec then goes
    // into the query as mport).
    QString portSpec() const {
        const QString port = QString::number(p_);
        QString spec = c_.hopPorts;
        spec.removeIf([](QChar ch) { return ch.isSpace(); });
        if (!c_.hopInAuthority || spec.isEmpty()) return port;
        // The main port goes first and an identical entry in the list is dropped: port 443 with
        // "443, 5000-6000" gives "443,5000-6000". Only an exact match is removed; a range that
        // contains the port stays whole.
        QStringList others;
        for (const QString& item : spec.split(u','))
            if (item != port) others.append(item);
        return others.isEmpty() ? port : port + u',' + others.join(u',');
    }

    void mport(Query& q) const {
        // The counterpart of portSpec: both test hopInAuthority, so the hop ports appear either
        // after the host or in the query, not in both.
        if (c_.hopInAuthority) return;
        QString spec = c_.hopPorts;
        spec.removeIf([](QChar ch) { return ch.isSpace(); });
        if (!spec.isEmpty()) q.put(QStringLiteral("mport"), spec);
    }

    QString vless() const {
        Query q;
        q.text(QStringLiteral("encryption"), c_.encryption);
        // Security and type are written even for the defaults, whereas the keys added with text()
        // appear only when they hold something.
        q.put(QStringLiteral("security"), c_._securityValue());
        q.put(QStringLiteral("type"), linkName(c_.transport));
        transportKeys(q);
        tlsKeys(q, true);
        q.text(QStringLiteral("flow"), c_.flow);
        q.mergeExtra(c_.extra);
        return QStringLiteral("vless://") + componentEncode(c_.authId.trimmed()) + u'@' + hostPort() +
               tail(q);
    }

    QString trojan() const {
        Query q;
        q.put(QStringLiteral("type"), linkName(c_.transport));
        // No security is spelled out as security=none, so the key is present in each trojan link.
        q.put(QStringLiteral("security"),
              c_.security == SecurityKind::none ? QStringLiteral("none") : c_._securityValue());
        transportKeys(q);
        tlsKeys(q, false);
        q.mergeExtra(c_.extra);
        return QStringLiteral("trojan://") + componentEncode(c_.authId.trimmed()) + u'@' + hostPort() +
               tail(q);
    }

    QString vmess() const {
        // The fields of a vmess link travel as one Base64-encoded JSON object, so there is no
        // query, no fragment and no percent-encoding.
        Json j = Json::object();
        const auto text = [&j](const char* key, const QString& value) {
            const QString t = value.trimmed();
            if (!t.isEmpty()) j[key] = toStd(t);
        };
        text("v", c_.vmessVer);
        const QString remark = c_.remark.trimmed();
        // The plain name is used and not fragment_, which is already percent-encoded for the end
        // of a URL.
        j["ps"] = toStd(remark.isEmpty() ? c_.address.trimmed() : remark);
        j["add"] = toStd(c_.address.trimmed());
        // The port is written as JSON text, "443" and not 443.
        j["port"] = toStd(QString::number(p_));
        j["id"] = toStd(c_.authId.trimmed());
        text("aid", c_.vmessAid);
        text("scy", c_.vmessScy);
        j["net"] = toStd(linkName(c_.transport));
        text("type", c_.vmessHeaderType);
        text("host", c_.wsHost);
        switch (c_.transport) {
            // The object has no member of its own for the gRPC service name, so it travels in
            // "path".
            case TransportKind::grpc:
                text("path", c_.grpcServiceName);
                break;
            case TransportKind::tcp:
                // The reader builds its HTTP header transport with this path.
                if (tcpHttpHeader(c_.vmessHeaderType)) text("path", c_.wsPath);
                break;
            default:
                text("path", c_.wsPath);
                break;
        }
        if (c_.security != SecurityKind::none) j["tls"] = "tls";
        text("sni", c_.sni);
        text("alpn", ManualConfig::_csv(c_.alpn));
        text("fp", c_.fingerprint);
        if (c_.allowInsecure) j["allowInsecure"] = true;
        // Kept unknown fields only fill gaps: an extra "port" cannot replace the one written
        // above. Unlike Query::mergeExtra, this comparison respects case.
        for (const auto& [key, value] : c_.vmessExtra) {
            const std::string name = toStd(key);
            if (!j.contains(name)) j[name] = value;
        }
        return QStringLiteral("vmess://") + base64Standard(dumpJson(j));
    }

    QString shadowsocks() const {
        Query q;
        q.text(QStringLiteral("plugin"), c_.ssPlugin);
        q.mergeExtra(c_.extra);
        // URL-safe: the standard alphabet's "/" would end the authority for other readers.
        const QString credentials = base64Url(c_.ssMethod.trimmed() + u':' + c_.authId.trimmed());
        return QStringLiteral("ss://") + credentials + u'@' + hostPort() + tail(q);
    }

    QString hysteria2() const {
        Query q;
        q.text(k("sni"), c_.sni);
        q.text(QStringLiteral("alpn"), ManualConfig::_csv(c_.alpn));
        // The name of this flag differs by protocol: "insecure" here, "allow_insecure" for tuic
        // and "allowInsecure" in tlsKeys. Each goes through k, so the spelling of the source link
        // still wins.
        q.flag(k("insecure"), c_.allowInsecure);
        const QString obfs = c_.hy2Obfs.trimmed();
        const QString obfsPassword = c_.hy2ObfsPassword.trimmed();
        // A password without a type gets "salamander", the same default toJson uses. A type
        // without a password is written alone.
        if (!obfsPassword.isEmpty()) {
            q.put(QStringLiteral("obfs"), obfs.isEmpty() ? QStringLiteral("salamander") : obfs);
            q.put(QStringLiteral("obfs-password"), obfsPassword);
        } else {
            q.text(QStringLiteral("obfs"), obfs);
        }
        q.text(QStringLiteral("upmbps"), c_.hy2Up);
        q.text(QStringLiteral("downmbps"), c_.hy2Down);
        mport(q);
        q.text(k("hopInterval"), c_.hopInterval);
        q.mergeExtra(c_.extra);
        // Host and port are joined by hand, because hostPort knows the single port only and the
        // hop ports may have to follow it.
        return scheme("hysteria2", {"hysteria2", "hy2", "hysteria"}) + QStringLiteral("://") +
               componentEncode(c_.authId.trimmed()) + u'@' + hostPart() + u':' + portSpec() + tail(q);
    }

    QString tuic() const {
        Query q;
        q.text(k("sni"), c_.sni);
        q.text(QStringLiteral("alpn"), ManualConfig::_csv(c_.alpn));
        q.flag(k("allow_insecure"), c_.allowInsecure);
        q.text(k("congestion_control"), c_.tuicCongestion);
        q.text(QStringLiteral("udp_relay_mode"), c_.tuicUdpRelayMode);
        q.mergeExtra(c_.extra);
        // The two parts are encoded separately, so a colon inside either becomes %3A and the one
        // between them remains the only separator.
        return QStringLiteral("tuic://") + componentEncode(c_.authId.trimmed()) + u':' +
               componentEncode(c_.tuicPassword.trimmed()) + u'@' + hostPort() + tail(q);
    }

    QString anytls() const {
        Query q;
        q.text(k("sni"), c_.sni);
        q.text(QStringLiteral("alpn"), ManualConfig::_csv(c_.alpn));
        q.text(QStringLiteral("fp"), c_.fingerprint);
        q.flag(k("insecure"), c_.allowInsecure);
        q.mergeExtra(c_.extra);
        return QStringLiteral("anytls://") + componentEncode(c_.authId.trimmed()) + u'@' + hostPort() +
               tail(q);
    }

    QString socks() const {
        const QString version = c_.socksVersion.trimmed();
        QString name = QStringLiteral("socks");
        if (version == u"4")
            name = QStringLiteral("socks4");
        else if (version == u"4a")
            name = QStringLiteral("socks4a");
        else if (c_.schemeLiteral.trimmed().toLower() == u"socks5")
            name = QStringLiteral("socks5");
        // socks4 and socks4a carry the user alone.
        const bool withPassword = version.isEmpty() || version == u"5";
        Query q;
        q.mergeExtra(c_.extra);
        return name + QStringLiteral("://") + userInfo(c_.username, withPassword ? c_.authId : QString()) +
               hostPort() + tail(q);
    }

    QString http() const {
        // c_.extra is not merged here, unlike in the other links with a query, since a foreign key
        // would break the rule noted below. Without security tlsKeys adds nothing, and the link
        // has no query at all.
        Query q;
        tlsKeys(q, false);
        // The link parser takes an http(s) link for a proxy only with TLS keys alone.
        const QString name =
            c_.security == SecurityKind::none ? QStringLiteral("http") : QStringLiteral("https");
        return name + QStringLiteral("://") + userInfo(c_.username, c_.authId) + hostPort() + tail(q);
    }

    QString ssh() const {
        Query q;
        const QString key = c_.sshPrivateKey.trimmed();
        // Trimming takes away the line break at the end of the key text, so exactly one is put
        // back before encoding.
        if (!key.isEmpty()) q.put(QStringLiteral("pk"), base64Standard(key + u'\n'));
        q.text(QStringLiteral("pkp"), c_.sshPassphrase);
        q.text(QStringLiteral("hk"), ManualConfig::_csv(c_.sshHostKeys));
        q.mergeExtra(c_.extra);
        return QStringLiteral("ssh://") + userInfo(c_.username, c_.authId) + hostPort() + tail(q);
    }

    QString hysteria() const {
        Query q;
        // The credential goes into the query here; this link has no user part before the host.
        q.text(QStringLiteral("auth"), c_.authId);
        q.text(k("peer"), c_.sni);
        q.text(QStringLiteral("alpn"), ManualConfig::_csv(c_.alpn));
        q.flag(k("insecure"), c_.allowInsecure);
        q.text(QStringLiteral("upmbps"), c_.hy2Up);
        q.text(QStringLiteral("downmbps"), c_.hy2Down);
        const QString obfsPassword = c_.hy2ObfsPassword.trimmed();
        // A type without a password is not written, unlike for hysteria2.
        if (!obfsPassword.isEmpty()) {
            const QString obfs = c_.hy2Obfs.trimmed();
            q.put(QStringLiteral("obfs"), obfs.isEmpty() ? QStringLiteral("xplus") : obfs);
            q.put(k("obfsParam"), obfsPassword);
        }
        mport(q);
        q.text(k("hopInterval"), c_.hopInterval);
        q.mergeExtra(c_.extra);
        // Without one of these keys the link would read as version 2.
        const bool markedV1 = q.hasLower(QStringLiteral("auth")) || q.hasLower(QStringLiteral("obfsparam")) ||
                              q.hasLower(QStringLiteral("upmbps")) ||
                              q.hasLower(QStringLiteral("protocol")) || q.hasLower(QStringLiteral("peer"));
        // The test runs after mergeExtra because a kept extra key can serve as the mark too. If
        // the server name is spelled "sni" through an alias and no other mark is set,
        // "protocol=udp" is added.
        if (!markedV1) q.put(QStringLiteral("protocol"), QStringLiteral("udp"));
        return QStringLiteral("hysteria://") + hostPart() + u':' + portSpec() + tail(q);
    }

    // The private key takes the place of the user name. DNS servers and the extra interface lines
    // have no key here and appear only in the INI form.
    QString wireguardUri() const {
        Query q;
        q.text(QStringLiteral("publickey"), c_.wgPeerPublicKey);
        q.text(QStringLiteral("presharedkey"), c_.wgPreSharedKey);
        q.text(QStringLiteral("address"), ManualConfig::_csv(c_.wgAddress));
        q.text(QStringLiteral("allowedips"), ManualConfig::_csv(c_.wgAllowedIps));
        q.text(QStringLiteral("reserved"), ManualConfig::_csv(c_.wgReserved));
        q.text(QStringLiteral("mtu"), c_.wgMtu);
        q.text(QStringLiteral("keepalive"), c_.wgKeepalive);
        q.mergeExtra(c_.extra);
        return scheme("wireguard", {"wireguard", "wg", "awg", "amneziawg"}) + QStringLiteral("://") +
               componentEncode(c_.wgPrivateKey.trimmed()) + u'@' + hostPort() + tail(q);
    }

    QString wireguardIni() const {
        QString out;
        const auto line = [&out](const QString& text) {
            out += text;
            out += u'\n';
        };
        // Leaves the whole line out when the value is blank, so the profile has no keys without a
        // value. Values are written as typed, with no encoding.
        const auto optional = [&line](const char* key, const QString& value) {
            const QString t = value.trimmed();
            if (!t.isEmpty()) line(QString::fromLatin1(key) + QStringLiteral(" = ") + t);
        };
        // The name becomes a comment line, and without one the line is omitted; the address does
        // not stand in for it here.
        const QString remark = c_.remark.trimmed();
        if (!remark.isEmpty()) line(QStringLiteral("# Name = ") + remark);
        line(QStringLiteral("[Interface]"));
        line(QStringLiteral("PrivateKey = ") + c_.wgPrivateKey.trimmed());
        optional("Address", c_.wgAddress);
        optional("DNS", c_.wgDns);
        optional("MTU", c_.wgMtu);
        // These lines must stay above [Peer]: an INI key belongs to the section header before it,
        // so further down they would become peer settings.
        for (const auto& [key, value] : c_.wgIniExtra) line(key + QStringLiteral(" = ") + value);
        line(QString());
        line(QStringLiteral("[Peer]"));
        line(QStringLiteral("PublicKey = ") + c_.wgPeerPublicKey.trimmed());
        optional("PresharedKey", c_.wgPreSharedKey);
        optional("AllowedIPs", c_.wgAllowedIps);
        line(QStringLiteral("Endpoint = ") + hostPort());
        optional("PersistentKeepalive", c_.wgKeepalive);
        optional("Reserved", c_.wgReserved);
        // Cuts the final line break and any other blanks at the end, so the text stops at its last
        // visible character.
        qsizetype end = out.size();
        while (end > 0 && out[end - 1].isSpace()) --end;
        out.truncate(end);
        return out;
    }

    QString dns() const {
        // The whole address field is parsed here, and the port field plays no part. An address
        // that cannot be split ends in an exception, not in an empty link.
        const std::optional<DnsParts> parts = dnsParts(c_.address.trimmed());
        if (!parts)
            throw ConfigFormatException(QStringLiteral("cfgErrDnsAddress"),
                                        ManualConfig::_englishFor(QStringLiteral("cfgErrDnsAddress")));
        return ConfigParser::dnsUri(*parts, c_.remark.trimmed());
    }

    // Only a reference, so a Writer must not outlive its record; toShareUri uses it as a temporary
    // within one statement.
    const ManualConfig& c_;
    int p_ = 0;
    QString fragment_;
};

}  // namespace

QString ManualConfig::toShareUri() const {
    // The check has to come first, because Writer would turn a bad port into 0 without complaint.
    // If several fields are wrong, only the first entry is reported: its key goes into the
    // exception and also selects the English message.
    const FieldErrors errors = fieldErrors();
    if (!errors.empty()) {
        const QString key = errors.begin()->second;
        throw ConfigFormatException(key, _englishFor(key));
    }
    return Writer(*this).write();
}

}  // namespace harlix::config_builder
