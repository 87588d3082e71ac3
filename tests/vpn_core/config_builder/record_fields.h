#pragma once

// Renders the fields of an editable record as text, so that a table row lists only the fields it
// cares about: flags are "true"/"false", enumerations their member names, maps "key=value"
// joined with ";" (JSON values in their compact form).

#include "vpn_core/config_builder/manual_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Failed comparisons of texts print the text, not its characters one by one.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace harlix::config_builder::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string text(const QString& s) { return s.toStdString(); }
inline std::string text(bool b) { return b ? "true" : "false"; }
inline std::string text(ProtoKind k) { return nameOf(k).toStdString(); }
inline std::string text(TransportKind k) { return nameOf(k).toStdString(); }
inline std::string text(SecurityKind k) { return nameOf(k).toStdString(); }
inline std::string text(WgFormat f) { return nameOf(f).toStdString(); }
inline std::string text(const TextMap& m) {
    std::string out;
    for (const auto& [k, v] : m) out += (out.empty() ? "" : ";") + k.toStdString() + "=" + v.toStdString();
    return out;
}
inline std::string text(const JsonMap& m) {
    std::string out;
    for (const auto& [k, v] : m) out += (out.empty() ? "" : ";") + k.toStdString() + "=" + v.dump();
    return out;
}

using FieldReader = std::function<std::string(const ManualConfig&)>;

// The sixty fields in slot order.
inline const std::vector<std::pair<std::string, FieldReader>>& recordFields() {
#define HARLIX_FIELD(name)                                        \
    {                                                             \
#name, [](const ManualConfig& c) { return text(c.name); } \
    }
    static const std::vector<std::pair<std::string, FieldReader>> readers = {
        HARLIX_FIELD(kind),
        HARLIX_FIELD(remark),
        HARLIX_FIELD(address),
        HARLIX_FIELD(port),
        HARLIX_FIELD(authId),
        HARLIX_FIELD(tuicPassword),
        HARLIX_FIELD(ssMethod),
        HARLIX_FIELD(ssPlugin),
        HARLIX_FIELD(flow),
        HARLIX_FIELD(encryption),
        HARLIX_FIELD(transport),
        HARLIX_FIELD(headerType),
        HARLIX_FIELD(wsPath),
        HARLIX_FIELD(wsHost),
        HARLIX_FIELD(grpcServiceName),
        HARLIX_FIELD(xhttpMode),
        HARLIX_FIELD(security),
        HARLIX_FIELD(securityLiteral),
        HARLIX_FIELD(sni),
        HARLIX_FIELD(alpn),
        HARLIX_FIELD(fingerprint),
        HARLIX_FIELD(allowInsecure),
        HARLIX_FIELD(publicKey),
        HARLIX_FIELD(shortId),
        HARLIX_FIELD(spiderX),
        HARLIX_FIELD(vmessVer),
        HARLIX_FIELD(vmessAid),
        HARLIX_FIELD(vmessScy),
        HARLIX_FIELD(vmessHeaderType),
        HARLIX_FIELD(hy2Obfs),
        HARLIX_FIELD(hy2ObfsPassword),
        HARLIX_FIELD(hy2Up),
        HARLIX_FIELD(hy2Down),
        HARLIX_FIELD(tuicCongestion),
        HARLIX_FIELD(tuicUdpRelayMode),
        HARLIX_FIELD(username),
        HARLIX_FIELD(socksVersion),
        HARLIX_FIELD(schemeLiteral),
        HARLIX_FIELD(userInfoB64),
        HARLIX_FIELD(sshPrivateKey),
        HARLIX_FIELD(sshPassphrase),
        HARLIX_FIELD(sshHostKeys),
        HARLIX_FIELD(hopPorts),
        HARLIX_FIELD(hopInAuthority),
        HARLIX_FIELD(hopInterval),
        HARLIX_FIELD(wgFormat),
        HARLIX_FIELD(wgPrivateKey),
        HARLIX_FIELD(wgPeerPublicKey),
        HARLIX_FIELD(wgPreSharedKey),
        HARLIX_FIELD(wgAddress),
        HARLIX_FIELD(wgAllowedIps),
        HARLIX_FIELD(wgReserved),
        HARLIX_FIELD(wgMtu),
        HARLIX_FIELD(wgKeepalive),
        HARLIX_FIELD(wgDns),
        HARLIX_FIELD(wgIniExtra),
        HARLIX_FIELD(ovpnText),
        HARLIX_FIELD(extra),
        HARLIX_FIELD(vmessExtra),
        HARLIX_FIELD(paramAliases),
    };
#undef HARLIX_FIELD
    return readers;
}

inline std::string fieldText(const ManualConfig& c, const std::string& field) {
    for (const auto& [name, read] : recordFields())
        if (name == field) return read(c);
    ADD_FAILURE() << "unknown field " << field;
    return {};
}

inline void expectFields(const ManualConfig& c, const Fields& fields) {
    for (const auto& [field, expected] : fields)
        EXPECT_EQ(fieldText(c, field), expected) << "field " << field;
}

// The fields in which two records differ, by name.
inline std::vector<std::string> differingFields(const ManualConfig& a, const ManualConfig& b) {
    std::vector<std::string> out;
    for (const auto& [name, read] : recordFields())
        if (read(a) != read(b)) out.push_back(name);
    return out;
}

}  // namespace harlix::config_builder::testing
