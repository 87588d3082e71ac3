// fieldErrors: whether a record can be written as a link, and which field is wrong.
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser.h"

#include <QRegularExpression>

namespace harlix::config_builder {

namespace {

// The length limit comes before the conversion, so toInt sees at most 99999 and cannot overflow.
// The digit loop rejects signs and non-ASCII digits; "00443" passes as 443, and "65536" fails only
// at the range test.
bool isValidPort(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 5) return false;
    for (const QChar ch : t)
        if (ch < u'0' || ch > u'9') return false;
    const int value = t.toInt();
    return value >= 1 && value <= 65535;
}

// Only the name before the first ";" is judged, not the options: "obfs-local;obfs=http" is tested
// as "obfs-local". An empty spec and "none" pass because no plugin is wanted.
bool isSupportedSsPlugin(const QString& spec) {
    const QString name = spec.trimmed().section(u';', 0, 0).trimmed().toLower();
    return name.isEmpty() || name == u"none" || name == u"obfs-local" || name == u"simple-obfs" ||
           name == u"obfs" || name == u"v2ray-plugin" || name == u"v2ray";
}

// Checks the shape of the list, with blanks allowed around numbers, dashes and commas: "443,
// 20000-30000" passes, while "443," and "20000-" do not.
bool isHopSpec(const QString& text) {
    // ASCII digits only: the writer puts these items into the link as they are.
    static const QRegularExpression& re = *new QRegularExpression(
        QStringLiteral(R"(^\s*[0-9]{1,5}(\s*-\s*[0-9]{1,5})?(\s*,\s*[0-9]{1,5}(\s*-\s*[0-9]{1,5})?)*\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re.match(text).hasMatch();
}

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

FieldErrors ManualConfig::fieldErrors() const {
    FieldErrors errors;
    // The first message for a field wins, so the order of the checks decides which one the user
    // sees.
    const auto add = [&errors](const char* field, const char* key) {
        const QString name = QString::fromLatin1(field);
        if (!errors.contains(name)) errors[name] = QString::fromLatin1(key);
    };

    // The server and credentials of this kind are inside the profile text, so the address, port
    // and authId checks must not run. Unreadable and invalid profiles give the same message.
    if (kind == ProtoKind::openvpn) {
        const std::optional<OpenVpnProfile>& profile = openVpnProfile();
        if (!profile || profile->validationError()) add("ovpn", "openVpnBadProfile");
        return errors;
    }
    if (blank(address)) add("address", "cfgErrAddress");
    // A DNS record is described by its address alone, so it returns before the port check. A blank
    // address keeps the "required" message and is not parsed.
    if (kind == ProtoKind::dns) {
        if (!blank(address) && !ConfigParser::parseDns(address.trimmed())) add("address", "cfgErrDnsAddress");
        return errors;
    }
    if (!isValidPort(port)) add("port", "cfgErrPort");

    switch (kind) {
        case ProtoKind::vless:
        case ProtoKind::vmess:
        case ProtoKind::trojan:
        case ProtoKind::hysteria2:
        case ProtoKind::anytls:
            if (blank(authId)) add("authId", "cfgErrAuth");
            break;
        case ProtoKind::tuic:
            if (blank(authId)) add("authId", "cfgErrAuth");
            if (blank(tuicPassword)) add("tuicPassword", "cfgErrTuicPassword");
            break;
        case ProtoKind::shadowsocks:
            if (blank(authId)) add("authId", "cfgErrSsPassword");
            if (blank(ssMethod)) add("ssMethod", "cfgErrSsMethod");
            if (!isSupportedSsPlugin(ssPlugin)) add("ssPlugin", "cfgErrSsPlugin");
            break;
        case ProtoKind::ssh:
            if (blank(username)) add("username", "cfgErrSshUser");
            // Either credential is enough; the error goes to the password field only when both are
            // blank.
            if (blank(authId) && blank(sshPrivateKey)) add("authId", "cfgErrSshAuth");
            break;
        case ProtoKind::wireguard:
            if (blank(wgPrivateKey)) add("wgPrivateKey", "cfgErrWgPrivateKey");
            if (blank(wgPeerPublicKey)) add("wgPeerPublicKey", "cfgErrWgPublicKey");
            break;
        default:  // socks, http and hysteria need no credential
            break;
    }
    // Switching the kind clears nothing, so reality may be left over from a vless record. Without
    // the kind test it would demand a public key of a kind that is not checked for one.
    if (kind == ProtoKind::vless && security == SecurityKind::reality && blank(publicKey))
        add("publicKey", "cfgErrRealityKey");
    // Blank hop ports mean no hopping and are valid. The kind test keeps ports left from an
    // earlier hysteria record from blocking another kind.
    if ((kind == ProtoKind::hysteria2 || kind == ProtoKind::hysteria) && !blank(hopPorts) &&
        !isHopSpec(hopPorts))
        add("hopPorts", "cfgErrHopPorts");
    return errors;
}

// Covers the message keys that fieldErrors adds. A new key there needs a text here, because an
// unlisted key is returned as it is and would appear in place of a sentence.
QString ManualConfig::_englishFor(const QString& key) {
    static const TextMap texts = {
        {QStringLiteral("cfgErrAddress"), QStringLiteral("Server address is required")},
        {QStringLiteral("cfgErrDnsAddress"), QStringLiteral("Not a DNS server address")},
        {QStringLiteral("cfgErrPort"), QStringLiteral("Port must be between 1 and 65535")},
        {QStringLiteral("cfgErrAuth"), QStringLiteral("UUID or password is required")},
        {QStringLiteral("cfgErrSsPassword"), QStringLiteral("Shadowsocks password is required")},
        {QStringLiteral("cfgErrSshAuth"), QStringLiteral("SSH needs a password or a private key")},
        {QStringLiteral("cfgErrSsMethod"), QStringLiteral("Encryption method is required")},
        {QStringLiteral("cfgErrSsPlugin"),
         QStringLiteral("This plugin is not supported (only obfs-local and v2ray-plugin)")},
        {QStringLiteral("cfgErrTuicPassword"), QStringLiteral("TUIC needs a password as well as a UUID")},
        {QStringLiteral("cfgErrSshUser"), QStringLiteral("SSH needs a user name")},
        {QStringLiteral("cfgErrWgPrivateKey"), QStringLiteral("Private key is required")},
        {QStringLiteral("cfgErrWgPublicKey"), QStringLiteral("Peer public key is required")},
        {QStringLiteral("cfgErrRealityKey"), QStringLiteral("Reality needs a public key")},
        {QStringLiteral("cfgErrHopPorts"), QStringLiteral("Ports must look like 443 or 20000-30000")},
        {QStringLiteral("openVpnBadProfile"), QStringLiteral("This .ovpn profile could not be read")},
    };
    const QString* text = texts.get(key);
    return text ? *text : key;
}

}  // namespace harlix::config_builder
